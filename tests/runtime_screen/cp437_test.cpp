// The CP437 table: every code shows as one Unicode character and typed characters map back.
#include "runtime/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrand {
namespace {

TEST(Cp437, EveryCodeRoundTrips) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    char32_t u = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(u).second)
        << "code " << code << " shares U+" << std::hex << uint32_t(u);
    // Control codes show as their PC symbols; typed back they are the symbols, not controls.
    if (code < 0x20 || code == 0x7F) {
      EXPECT_GE(uint32_t(u), 0x80u) << "code " << code;
    }
    EXPECT_EQ(UnicodeToCp437(u), code) << "code " << code;
  }
  EXPECT_EQ(uint32_t(Cp437ToUnicode(0)), uint32_t(U' '));
}

TEST(Cp437, DrawingCharactersMatchTheirGlyphs) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  const Case cases[] = {
      {0xC9, U'╔'}, {0xCD, U'═'}, {0xBB, U'╗'}, {0xBA, U'║'}, {0xC8, U'╚'},      {0xBC, U'╝'},
      {0xDA, U'┌'}, {0xC4, U'─'}, {0xBF, U'┐'}, {0xB3, U'│'}, {0xC0, U'└'},      {0xD9, U'┘'},
      {0xCC, U'╠'}, {0xB9, U'╣'}, {0xC7, U'╟'}, {0xB6, U'╢'}, {0xC3, U'├'},      {0xB4, U'┤'},
      {0xC6, U'╞'}, {0xB5, U'╡'}, {0xC5, U'┼'}, {0xCE, U'╬'}, {0x18, U'↑'},      {0x19, U'↓'},
      {0x1A, U'→'}, {0x1B, U'←'}, {0x12, U'↕'}, {0xB0, U'░'}, {0xB1, U'▒'},      {0xB2, U'▓'},
      {0xDB, U'█'}, {0xDC, U'▄'}, {0xDD, U'▌'}, {0xDE, U'▐'}, {0xDF, U'▀'},      {0xFE, U'■'},
      {0x81, U'ü'}, {0xE1, U'ß'}, {0xF8, U'°'}, {0xFA, U'·'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uint32_t(Cp437ToUnicode(c.code)), uint32_t(c.unicode))
        << "code 0x" << std::hex << int(c.code);
}

TEST(Cp437, TypedCharactersOutsideTheSetAreRefused) {
  EXPECT_EQ(UnicodeToCp437(U'A'), 'A');
  EXPECT_EQ(UnicodeToCp437(U'\r'), '\r');  // controls stay controls
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);   // beta typed for the sharp s it looks like
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'中'), -1);
  EXPECT_EQ(UnicodeToCp437(0x1F600), -1);
}

TEST(Cp437, TextBecomesUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB Ok \x1B\x12\x1A"), "╔═╗ Ok ←↕→");
  EXPECT_EQ(Cp437ToUtf8(std::string_view("a\0b", 3)), "a b");
}

// A report keeps its line breaks and page ends; boxes and the empty-box cell become characters.
TEST(Cp437, ReportTextKeepsItsControlCodes) {
  EXPECT_EQ(Cp437TextToUtf8("\r\xDA\xC4\xBF\n\r\xB3\xFEO\xB3\n\r\f\t\x7F"),
            "\r┌─┐\n\r│■O│\n\r\f\t\x7F");
  EXPECT_EQ(Cp437TextToUtf8("\x80\xE1\xFF"), "Çß\u00A0");
}

TEST(Cp437, Utf8BecomesCp437) {
  struct Case {
    const char* utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"┌─┬┐│└┴┘├┤ ■ O", "\xDA\xC4\xC2\xBF\xB3\xC0\xC1\xD9\xC3\xB4 \xFE O"},
      {"line\r\n\f", "line\r\n\f"},  // controls stay controls
      {"中 😀", "? ?"},               // not in the set
      {"a\xC3", "a?"},               // cut short
      {"\xE2\x94x",
       "?"
       "?x"},              // a continuation byte missing
      {"\x80\xFF", "??"},  // bytes that start nothing
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
  for (int code = 1; code < 256; ++code) {
    const std::string one(1, static_cast<char>(code));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << "code " << code;
  }
}

}  // namespace
}  // namespace kestrand
