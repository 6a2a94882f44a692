// Field types: decimal rounding and saturation, packed bytes, integers, generic field access.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/runtime_records/test_files.h"

namespace kestrand::testing {
namespace {

// Stores values through the decimal, byte, short and string field types and compares what comes
// back with results worked out beforehand. Tables of cases drive most tests; each decimal row is
// rounded directly and also sent through pack, validate and unpack, which must agree. The last
// test reaches the same kinds of field through a record layout and raw bytes, and its steps build
// on one record in order.
struct RoundCase {
  int digits, decimals;
  double in, out;
};

TEST(FieldsTest, DecimalsRoundHalfToEvenOnTheBinaryValueAndSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Digits count both sides of the point, so 3 and 1 give a limit of 99.9. 2.25 is an exact tie
  // and goes to the even 2.2, but 0.35 is stored slightly below 0.35 and must give 0.3.
  // Multiplying it by 10 first would give exactly 3.5 and then 0.4. 99.96 would round to 100.0, so
  // it saturates.
  const RoundCase cases[] = {
      // DECIMAL(2,1)
      {3, 1, 2.25, 2.2},
      {3, 1, 3.75, 3.8},
      {3, 1, 0.35, 0.3},
      {3, 1, 0.25, 0.2},
      {3, 1, 0.05, 0.1},
      {3, 1, 0.15, 0.1},
      {3, 1, 0.45, 0.5},
      {3, 1, -2.25, -2.2},
      {3, 1, -3.75, -3.8},
      {3, 1, -0.35, -0.3},
      {3, 1, 99.9, 99.9},
      {3, 1, 99.96, 99.9},
      {3, 1, 100, 99.9},
      {3, 1, -1e9, -99.9},
      {3, 1, inf, 99.9},
      {3, 1, nan, 0},
      // DECIMAL(3,0)
      {3, 0, 2.5, 2},
      {3, 0, 3.5, 4},
      {3, 0, -2.5, -2},
      {3, 0, 998.6, 999},
      {3, 0, 1000, 999},
      {3, 0, -1000, -999},
      {3, 0, 0.49, 0},
      // DECIMAL(4,1)
      {5, 1, 1234.56, 1234.6},
      {5, 1, 9999.9, 9999.9},
      {5, 1, 12345, 9999.9},
      {5, 1, -12345, -9999.9},
      {5, 1, 0.65, 0.7},
      {5, 1, 1.45, 1.4},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "DECIMAL digits " << c.digits << "," << c.decimals << " of " << c.in);
    EXPECT_EQ(RoundDecimal(c.in, c.digits, c.decimals), c.out);
    uint8_t packed[3];
    // One half-byte for the sign plus one for each digit: 3 digits take 2 bytes and 5 digits take
    // 3, the most this buffer holds.
    size_t size = static_cast<size_t>(c.digits / 2 + 1);
    PackDecimal(c.in, c.digits, c.decimals, packed, size);
    EXPECT_TRUE(ValidPackedDecimal(packed, size));
    EXPECT_EQ(UnpackDecimal(packed, size, c.decimals), c.out);
  }
}

TEST(FieldsTest, PackedBytesAreSignBitThenOneDigitThenTwoDigitsAByte) {
  struct Case {
    double value;
    std::vector<uint8_t> bytes3_0, bytes4_1;
  } cases[] = {
      {0, {0x00, 0x00}, {0x00, 0x00, 0x00}},
      {123, {0x01, 0x23}, {0x00, 0x12, 0x30}},
      {-45, {0x80, 0x45}, {0x80, 0x04, 0x50}},
      {999, {0x09, 0x99}, {0x00, 0x99, 0x90}},
      {1234.5, {0x09, 0x99}, {0x01, 0x23, 0x45}},
      {-0.5, {0x00, 0x00}, {0x80, 0x00, 0x05}},  // -0 is stored as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Decimal<3, 0> a;
    a = c.value;
    EXPECT_EQ(std::vector<uint8_t>(a.bytes, a.bytes + 2), c.bytes3_0);
    Decimal<4, 1> b;
    b = c.value;
    EXPECT_EQ(std::vector<uint8_t>(b.bytes, b.bytes + 3), c.bytes4_1);
    // The scaled value counts tenths, so 1234.5 gives 12345.
    EXPECT_EQ(b.scaled(), std::llround(RoundDecimal(c.value, 5, 1) * 10));
  }
  Decimal<2, 1> t;
  t = 12.3;
  EXPECT_EQ(t.bytes[0], 0x01);
  EXPECT_EQ(t.bytes[1], 0x23);
  // A "negative zero" reads as zero; damaged nibbles read as 9 and are reported invalid.
  const uint8_t negative_zero[2] = {0x80, 0x00}, damaged[2] = {0x0F, 0xA1};
  EXPECT_EQ(UnpackDecimal(negative_zero, 2, 0), 0);
  // Negative zero compares equal to zero, so the sign has to be checked on its own.
  EXPECT_FALSE(std::signbit(UnpackDecimal(negative_zero, 2, 0)));
  // Half-bytes F and A each read as 9 and the last one as 1, which gives 991.
  EXPECT_EQ(UnpackDecimal(damaged, 2, 0), 991);
  EXPECT_FALSE(ValidPackedDecimal(damaged, 2));
  // 0x40 lies in the sign half-byte but is not the sign bit, so the value is invalid although its
  // digits are all zero.
  const uint8_t stray_bits[2] = {0x40, 0x00};
  EXPECT_FALSE(ValidPackedDecimal(stray_bits, 2));
}

// Fractions are cut toward zero, unlike decimals: 3.5 gives 3 and -1.5 gives -1. Values out of
// range stop at the limit instead of wrapping, so -1 in a byte is 0 and not 255, and NaN becomes
// 0.
TEST(FieldsTest, ByteAndShortKeepTheWholePartAndSaturateAtTheirLimits) {
  struct Case {
    double in;
    int byte, shrt;
  } cases[] = {
      {0, 0, 0},
      {-1, 0, -1},
      {255, 255, 255},
      {256, 255, 256},
      {1e9, 255, 32767},
      {-1e9, 0, -32768},
      {2.5, 2, 2},
      {3.5, 3, 3},
      {11.5, 11, 11},
      {2.99, 2, 2},
      {-1.5, 0, -1},
      {254.9, 254, 254},
      {32767.4, 255, 32767},
      {-32768.6, 0, -32768},
      {std::nan(""), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Byte b;
    b = c.in;
    EXPECT_EQ(int(b), c.byte);
    Short s;
    s = c.in;
    EXPECT_EQ(int(s), c.shrt);
  }
  Short s;
  s = -2;
  EXPECT_EQ(s.bytes[0], 0xFE);  // little-endian two's complement
  EXPECT_EQ(s.bytes[1], 0xFF);
}

TEST(FieldsTest, StringsPadWithBlanksAndCompareAsPadded) {
  String<5> s;
  s = "ab";
  EXPECT_EQ(s.str(), "ab   ");
  EXPECT_EQ(s.trimmed(), "ab");
  EXPECT_TRUE(s == "ab");
  EXPECT_TRUE(s == "ab  ");
  EXPECT_FALSE(s == "abc");
  s = "abcdefg";
  EXPECT_EQ(s.str(), "abcde");
  // Assignment cuts the text to five characters, but comparison does not cut its argument.
  EXPECT_FALSE(s == "abcdefg");
  s = s.view().substr(2);  // from its own bytes
  EXPECT_EQ(s.str(), "cde  ");
  s.clear();
  EXPECT_TRUE(s.blank());
  EXPECT_EQ(Divide(1, 0), 0);
  EXPECT_EQ(Divide(3, 2), 1.5);
}

TEST(FieldsTest, GenericAccessClearsSetsAndBoundsFields) {
  const RecordLayout& layout = PartLayout();
  Part p = MakePart("name", "IS", 12, -7, 2.25);
  // This pointer aliases the record, so changes made through the layout show up in p's members.
  auto* bytes = reinterpret_cast<uint8_t*>(&p);
  EXPECT_EQ(FieldText(layout.fields[0], bytes), "name");
  EXPECT_EQ(FieldText(layout.fields[2], bytes), "12");
  EXPECT_EQ(FieldText(layout.fields[3], bytes), "-7");
  EXPECT_EQ(FieldText(layout.fields[4], bytes), "2.2");
  EXPECT_TRUE(SetFieldText(layout.fields[4], bytes, " 3.75 "));
  EXPECT_EQ(p.TONS.value(), 3.8);
  // Text that is not wholly a number is refused and the old 12 stays, while empty text is accepted
  // as zero.
  EXPECT_FALSE(SetFieldText(layout.fields[2], bytes, "12x"));
  EXPECT_EQ(p.NUM.value(), 12);
  EXPECT_TRUE(SetFieldText(layout.fields[2], bytes, ""));
  EXPECT_EQ(p.NUM.value(), 0);
  SetFieldNumber(layout.fields[4], bytes, -0.04);
  EXPECT_EQ(FieldText(layout.fields[4], bytes), "0.0");  // no "-0.0"

  for (const FieldInfo& f : layout.fields) SetFieldLowest(f, bytes);
  EXPECT_TRUE(p.NAME.blank());
  EXPECT_EQ(p.NUM.value(), -999);
  EXPECT_EQ(int(p.SHORT_VAL), -32768);
  EXPECT_EQ(p.TONS.value(), -99.9);
  for (const FieldInfo& f : layout.fields) SetFieldHighest(f, bytes);
  EXPECT_EQ(p.NAME.str(), std::string(4, '\xFF'));
  EXPECT_EQ(p.NUM.value(), 999);
  EXPECT_EQ(int(p.SHORT_VAL), 32767);
  for (const FieldInfo& f : layout.fields) ClearField(f, bytes);
  Part cleared;
  std::memset(&cleared, 0, sizeof cleared);
  cleared.NAME = "";
  cleared.CODE = "";
  // Comparing whole records shows that clearing leaves blanks in strings and zero bytes in
  // numbers.
  EXPECT_EQ(std::memcmp(&p, &cleared, sizeof p), 0);
}

}  // namespace
}  // namespace kestrand::testing
