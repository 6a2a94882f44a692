// The report viewer driven by keys on the headless screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/globals.h"
#include "printing/printing.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "tests/support/procedure_test.h"

namespace kestrand::testing {
namespace {
namespace keys = kestrand::keys;

// Runs VIEW_ on scripted input and checks the screen between keys. A test writes its report into
// the current directory, queues keys with Keys and Type and checks with Then, and only afterwards
// calls VIEW_, which works through that queue in order. A script therefore ends with a key that
// leaves the viewer. The helpers fix the screen layout the tests rely on: row 1 holds messages and
// the search prompt, rows 2 to 24 hold 23 report lines, and row 25 holds the line and column
// ranges.
class ViewerTest : public ProcedureTest {
 protected:
  // Binary mode keeps the carriage returns and line feeds exactly as given. The stream closes on
  // return, so the bytes are in the file before VIEW_ opens it.
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }
  // "Line 001" .. "Line n", one per line, with the list's carriage returns.
  static std::string Numbered(int n) {
    std::string s;
    char buf[32];
    for (int i = 1; i <= n; ++i) {
      std::snprintf(buf, sizeof buf, "\rLine %03d\n", i);
      s += buf;
    }
    return s;
  }
  std::string Report(int row) { return screen().Row(row); }
  std::string Message() { return Clip(screen().Row(1)); }
  // Eleven characters are just enough for the widest range tested, "19978-20000"; the seven of
  // Columns() just fit "181-260".
  std::string Rows() { return Clip(screen().Row(25).substr(6, 11)); }
  std::string Columns() { return Clip(screen().Row(25).substr(27, 7)); }
  bool StartsWith(int row, const std::string& text) {
    return screen().Row(row).rfind(text, 0) == 0;
  }
  static int TempFiles() {
    int n = 0;
    // With a start position of 0, rfind can match only at the beginning of the name, so this is a
    // prefix test.
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().rfind("$T", 0) == 0) ++n;
    return n;
  }
};

// Ten lines fit in the 23 report rows, so no key can move the view; each one only brings up the
// message for its direction.
TEST_F(ViewerTest, ShortReportStaysOnItsFirstLine) {
  Write("R.TXT", Numbered(10));
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "Line 001"));
    EXPECT_TRUE(StartsWith(11, "Line 010"));
    EXPECT_EQ(Clip(Report(12)), "");
    EXPECT_EQ(Clip(Report(24)), "");
    EXPECT_EQ(Rows(), "1-10");
    EXPECT_EQ(Columns(), "1-80");
    EXPECT_EQ(TempFiles(), 1);  // the line index
  });
  for (int key : {keys::kPgDn, keys::kCtrlPgDn, keys::kDown}) {
    screen().Keys({key});
    // The key is captured by value because the check runs inside VIEW_, after this loop and its
    // variable are gone.
    screen().Then([&, key] {
      EXPECT_TRUE(StartsWith(2, "Line 001")) << key;
      EXPECT_EQ(Message(), " *** End of Report ***") << key;
    });
  }
  for (int key : {keys::kUp, keys::kPgUp, keys::kCtrlPgUp}) {
    screen().Keys({key});
    screen().Then([&, key] { EXPECT_EQ(Message(), " *** Start of Report ***") << key; });
  }
  screen().Keys({'x'});
  screen().Then([&] { EXPECT_EQ(Message(), ""); });  // a message lasts until the next key
  screen().Keys({keys::kEsc});
  VIEW_("R.TXT");
  EXPECT_EQ(screen().pending(), 0u);
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(ViewerTest, LongReportPagesAndScrolls) {
  Write("R.TXT", Numbered(100));
  struct Step {
    int key;
    const char* top;
    const char* rows;
    const char* message;
  };
  const Step steps[] = {
      {keys::kPgDn, "Line 024", "24-46", ""},
      {keys::kDown, "Line 025", "25-47", ""},
      {keys::kUp, "Line 024", "24-46", ""},
      {keys::kPgUp, "Line 001", "1-23", ""},
      {keys::kDown, "Line 002", "2-24", ""},
      {keys::kPgUp, "Line 001", "1-23", " *** Start of Report ***"},
      {keys::kCtrlPgDn, "Line 078", "78-100", " *** End of Report ***"},
      {keys::kDown, "Line 078", "78-100", " *** End of Report ***"},
      {keys::kPgUp, "Line 055", "55-77", ""},
      {keys::kPgDn, "Line 078", "78-100", ""},  // a full page follows: an ordinary move
      {keys::kCtrlPgUp, "Line 001", "1-23", " *** Start of Report ***"},
      {keys::kPgDn, "Line 024", "24-46", ""},
      {keys::kPgDn, "Line 047", "47-69", ""},
      {keys::kPgDn, "Line 070", "70-92", ""},
      {keys::kPgDn, "Line 078", "78-100", " *** End of Report ***"},
  };
  for (const Step& s : steps) {
    screen().Keys({s.key});
    screen().Then([&, s] {
      EXPECT_TRUE(StartsWith(2, s.top)) << s.key << " " << s.top << ": " << Report(2);
      EXPECT_EQ(Rows(), s.rows) << s.key << " " << s.top;
      EXPECT_EQ(Message(), s.message) << s.key << " " << s.top;
    });
  }
  // Ctrl-Esc leaves the viewer as Esc does, and the line index has to be removed on this way out
  // too.
  screen().Keys({keys::kCtrlEsc});
  VIEW_("R.TXT");
  EXPECT_EQ(TempFiles(), 0);
}

// The third and further empty lines of a run are not shown and get no number; a form feed and
// carriage returns show nothing.
TEST_F(ViewerTest, RunsOfEmptyLinesShowAsTwo) {
  Write("R.TXT", "\rFirst\n\r\n\n\r\n\f\r\n\n\rSecond\n\n\rThird");
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "First   "));
    EXPECT_EQ(Clip(Report(3)), "");
    EXPECT_EQ(Clip(Report(4)), "");
    EXPECT_TRUE(StartsWith(5, "Second  "));
    EXPECT_EQ(Clip(Report(6)), "");
    EXPECT_TRUE(StartsWith(7, "Third   "));
    EXPECT_EQ(Rows(), "1-6");
  });
  screen().Keys({keys::kEsc});
  VIEW_("R.TXT");
}

TEST_F(ViewerTest, ColumnsMoveByTensWithinTheLimits) {
  std::string wide(300, 'w');  // longer than a line holds
  // Each character is the last digit of its zero-based position, so a view that is off by a column
  // starts with the wrong digit.
  for (int i = 0; i < 300; ++i) wide[static_cast<size_t>(i)] = static_cast<char>('0' + i % 10);
  Write("R.TXT", "\r" + std::string(95, 'a') + "\nshort\n");
  Write("W.TXT", wide + "\n");
  struct Step {
    int key;
    const char* columns;
  };
  // The longest line has 95 characters, and 21-100 is the first step of ten that reaches its end
  // (11-90 does not). Right still goes past that point, so the length of the text does not limit
  // it.
  const Step steps[] = {{keys::kLeft, "1-80"},
                        {keys::kEnd, "21-100"},
                        {keys::kRight, "31-110"},
                        {keys::kLeft, "21-100"},
                        {keys::kHome, "1-80"}};
  for (const Step& s : steps) {
    screen().Keys({s.key});
    screen().Then([&, s] { EXPECT_EQ(Columns(), s.columns) << s.key; });
  }
  screen().Keys({keys::kEsc});
  VIEW_("R.TXT");

  // Eighteen steps reach the limit, 1 + 18 * 10 = 181; the other seven must leave the view there.
  for (int i = 0; i < 25; ++i) screen().Keys({keys::kRight});
  screen().Then([&] {
    EXPECT_EQ(Columns(), "181-260");
    // Columns 181 to 255 of the line, then nothing: a line holds 255 characters.
    EXPECT_EQ(Clip(Report(2)), wide.substr(180, 75));
  });
  screen().Keys({keys::kEnd});
  screen().Then([&] { EXPECT_EQ(Columns(), "181-260"); });
  screen().Keys({keys::kEsc});
  VIEW_("W.TXT");
}

TEST_F(ViewerTest, SearchFindsInCapitalsAndReportsNotFound) {
  std::string text = Numbered(60);
  text += "\rthe Target is here\n";  // line 61
  text += Numbered(48);              // lines 62-109
  text += "\rTARGET again\n";        // line 110
  text += Numbered(10);              // lines 111-120
  Write("R.TXT", text);
  screen().Keys({keys::kCtrlS});
  screen().Then([&] { EXPECT_TRUE(StartsWith(1, " Search for:")); });
  screen().Type("target");
  screen().Then([&] { EXPECT_TRUE(StartsWith(1, " Search for:TARGET")) << screen().Row(1); });
  screen().Keys({keys::kEnter});
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "the Target is here"));
    EXPECT_EQ(Message(), " *** Found ***");
  });
  // Again: the end of the report is not known yet, so the line comes to the top.
  screen().Keys({keys::kCtrlN});
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "TARGET again"));
    EXPECT_EQ(Message(), " *** Found ***");
  });
  // Once the end is known, a match near it shows the last page.
  screen().Keys({keys::kCtrlPgDn, keys::kCtrlPgUp, keys::kCtrlN});
  screen().Then([&] { EXPECT_TRUE(StartsWith(2, "the Target is here")); });
  screen().Keys({keys::kCtrlN});
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "Line 037")) << Report(2);  // line 98: the last page
    EXPECT_TRUE(StartsWith(14, "TARGET again"));
    EXPECT_EQ(Message(), " *** Found ***");
  });
  screen().Keys({keys::kCtrlPgUp, keys::kCtrlS});
  screen().Type("nowhere");
  screen().Keys({keys::kEnter});
  // A failed search leaves the view where it was, here on the first page.
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "Line 001"));
    EXPECT_EQ(Message(), " *** Not Found ***");
  });
  // Esc at the prompt clears the search text: Ctrl-N then asks again.
  screen().Keys({keys::kCtrlS, keys::kEsc, keys::kCtrlN});
  screen().Then([&] { EXPECT_TRUE(StartsWith(1, " Search for:                          ")); });
  // The first Esc leaves the prompt that Ctrl-N opened, the second the viewer.
  screen().Keys({keys::kEsc, keys::kEsc});
  VIEW_("R.TXT");
  EXPECT_EQ(screen().pending(), 0u);
}

TEST_F(ViewerTest, HelpWindowOpensAndAnyKeyClosesIt) {
  Write("R.TXT", Numbered(3));
  screen().Keys({keys::kF1});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains(" Help "));
    EXPECT_TRUE(screen().Contains("Next occurance (Search again)"));
    EXPECT_TRUE(screen().Contains("^ means press with [Ctrl] key"));
    EXPECT_TRUE(screen().Contains("^Q ^J ^R    Stand in for ^Esc ^Enter ^M"));
    // The window, 21 x 50 and centred, in black on cyan; "Ctrl" in white on cyan.
    const int top = 3, left = 16;
    // Centring gives top (25 - 21) / 2 + 1 = 3 and left (80 - 50) / 2 + 1 = 16. Checking for the
    // 'C' at row 21, column 46 makes sure that the colour read next belongs to the word "Ctrl".
    EXPECT_EQ(screen().CharAt(top + 18, left + 30), 'C');
    EXPECT_EQ(screen().AttrAt(top + 18, left + 30),
              kestrand::screen::Attr(kestrand::screen::kWhite, kestrand::screen::kCyan));
    EXPECT_EQ(screen().AttrAt(top + 18, left + 10),
              kestrand::screen::Attr(kestrand::screen::kBlack, kestrand::screen::kCyan));
  });
  // The key that closes the window is used up by it, so the viewer needs an Esc of its own.
  screen().Keys({'q'});
  screen().Then([&] { EXPECT_FALSE(screen().Contains("Next occurance")); });
  screen().Keys({keys::kEsc});
  VIEW_("R.TXT");
}

// Far more lines than one batch of the index: lines are found again by their stored positions.
TEST_F(ViewerTest, LargeReportIsReadBackThroughItsIndex) {
  std::string text;
  char buf[32];
  for (int i = 1; i <= 20000; ++i) {
    std::snprintf(buf, sizeof buf, "\rRow %05d\n", i);
    text += buf;
  }
  Write("R.TXT", text);
  screen().Keys({keys::kCtrlPgDn});
  // The last page starts at 20000 - 22 = 19978.
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "Row 19978"));
    EXPECT_EQ(Rows(), "19978-20000");
  });
  screen().Keys({keys::kCtrlPgUp, keys::kCtrlS});
  screen().Type("row 12345");
  screen().Keys({keys::kEnter});
  screen().Then([&] { EXPECT_TRUE(StartsWith(2, "Row 12345")); });
  screen().Keys({keys::kPgUp});
  // One page up from 12345 is 12322, and the bottom row then holds 12344, the line just above the
  // old top, with no overlap and no gap.
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "Row 12322"));
    EXPECT_TRUE(StartsWith(24, "Row 12344"));
  });
  screen().Keys({keys::kUp});
  screen().Then([&] { EXPECT_TRUE(StartsWith(2, "Row 12321")); });
  screen().Keys({keys::kEsc});
  VIEW_("R.TXT");
}

// A line of several megabytes shows its first 255 characters; the lines after it follow.
TEST_F(ViewerTest, HugeLineIsCutAndTheNextLinesFollow) {
  std::string huge(3 << 20, 'h');
  // The different first character shows later that Home really brings column 1 back.
  huge[0] = 'A';
  Write("R.TXT", huge + "\nEnd\n");
  // Eighteen steps of ten bring column 181 to the left edge, the furthest the view goes.
  for (int i = 0; i < 18; ++i) screen().Keys({keys::kRight});
  screen().Then([&] {
    EXPECT_EQ(Clip(Report(2)), std::string(75, 'h'));  // columns 181 to 255
    EXPECT_EQ(Clip(Report(3)), "");                    // "End" is shorter than column 181
    // The whole long line counts as one; what is cut off does not turn into further lines.
    EXPECT_EQ(Rows(), "1-2");
  });
  screen().Keys({keys::kHome});
  screen().Then([&] {
    EXPECT_TRUE(StartsWith(2, "Ahhh"));
    EXPECT_TRUE(StartsWith(3, "End "));
  });
  screen().Keys({keys::kEsc});
  VIEW_("R.TXT");
}

TEST_F(ViewerTest, MissingFileReturnsAtOnce) {
  screen().Keys({keys::kEsc});
  VIEW_("NOFILE.TXT");
  // The queued Esc is still waiting, which shows that VIEW_ returned without reading a key.
  EXPECT_EQ(screen().pending(), 1u);
  EXPECT_EQ(TempFiles(), 0);
}

}  // namespace
}  // namespace kestrand::testing
