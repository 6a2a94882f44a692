// The real mech editor in tmux, read by its styles: the field being edited is the one place in
// the focus colour (an entry's text, a menu's choice, the actuator prompt), field after field of
// every kind; an over-weight design names the tons over; Enter through a new mech stores every
// arm actuator; Enter through a stored quad with a standard engine keeps it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "tests/e2e_design/program_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;

constexpr int kLong = 10000;          // ms: a deadline for waits on a loaded machine
constexpr int kFocusBackground = 45;  // the focus colour's magenta, as tmux reports it

// Where the screen shows the focus colour: each run of cells on a row with its background,
// 1-based row and column.
struct FocusRun {
  int row;
  int col;
  int length;
  bool operator==(const FocusRun&) const = default;
};
std::ostream& operator<<(std::ostream& o, const FocusRun& r) {
  return o << "(" << r.row << "," << r.col << " x" << r.length << ")";
}

// Reads a capture with its SGR sequences: the background in force at every cell.
std::vector<FocusRun> FocusRuns(const std::string& coloured) {
  std::vector<FocusRun> runs;
  int row = 1, col = 1, background = 49;
  auto mark = [&] {
    if (background != kFocusBackground) return;
    if (!runs.empty() && runs.back().row == row && runs.back().col + runs.back().length == col)
      ++runs.back().length;
    else
      runs.push_back({row, col, 1});
  };
  for (size_t i = 0; i < coloured.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(coloured[i]);
    if (c == '\n') {
      ++row;
      col = 1;
      continue;
    }
    if (c == 0x1b && i + 1 < coloured.size() && coloured[i + 1] == '[') {
      size_t end = coloured.find('m', i);
      if (end == std::string::npos) break;
      std::vector<int> params;
      std::stringstream in(coloured.substr(i + 2, end - i - 2));
      std::string part;
      while (std::getline(in, part, ';')) params.push_back(part.empty() ? 0 : std::stoi(part));
      if (params.empty()) params.push_back(0);
      for (size_t k = 0; k < params.size(); ++k) {
        const int p = params[k];
        if (p == 0 || p == 49) background = 49;
        if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) background = p >= 100 ? p - 60 : p;
        if (p == 38 || p == 48) {  // extended colours: 5;n or 2;r;g;b
          const bool indexed = k + 1 < params.size() && params[k + 1] == 5;
          if (p == 48 && indexed && k + 2 < params.size() && params[k + 2] < 16)
            background = 40 + params[k + 2] % 8;
          else if (p == 48)
            background = 48;
          k += indexed ? 2 : 4;
        }
      }
      i = end;
      continue;
    }
    if ((c & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
    mark();
    ++col;
  }
  return runs;
}

class EditorE2eTest : public ProgramE2eTest {
 protected:
  // From the main menu to the list of a kind; with no mech of it, the editor of a new one.
  static void OpenList(TmuxSession& s, bool quad, const char* shows) {
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Pick Mech Type", kLong)) << s.Capture();
    if (quad) s.SendKeys({"Down"});
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor(shows, kLong)) << s.Capture();
  }
  static void Quit(TmuxSession& s) {
    for (int i = 0; i < 5 && !s.WaitFor("Thank You For Trying Kestrand!", 300); ++i)
      s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitFor("Thank You For Trying Kestrand!", kLong)) << s.Capture();
    for (int i = 0; i < 10 && !s.WaitExit(500); ++i) s.SendKeys({"Enter"});
  }
  // Polls until the focus colour stands in exactly one place, starting at row, col.
  static bool WaitFocusAt(TmuxSession& s, int row, int col, std::vector<FocusRun>* seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLong);
    for (;;) {
      *seen = FocusRuns(s.Capture(true));
      if (seen->size() == 1 && (*seen)[0].row == row && (*seen)[0].col == col) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }
  static std::string Cursor(TmuxSession& s) {
    return s.Query("#{cursor_y},#{cursor_x},#{cursor_flag}");
  }
  // The designs of MECH.DAT as the tool writes them out: one text per mech.
  std::string Exported(const std::string& folder) {
    const fs::path here = fs::current_path();
    fs::current_path(dir_.path());
    ProgramRun run =
        RunProgram({KESTRAND_DATA_TOOL, "mtf-export", "MECH.DAT", folder}, logs_.path());
    fs::current_path(here);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string all;
    for (const auto& e : fs::directory_iterator(fs::path(dir_.path()) / folder)) {
      std::ifstream in(e.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  TempDir logs_;
};

TEST_F(EditorE2eTest, TheFocusedFieldIsFoundByItsStyleAlone) {
  auto session = Station();
  TmuxSession& s = *session;
  OpenList(s, false, "Record will be Added");
  struct Stop {
    const char* field;
    std::vector<std::string> keys;  // typed on the field before (text first, then named keys)
    int row, col;                   // where the focus colour starts (0: no focus colour)
    int length;
    bool cursor;  // the cursor stands where the colour starts
  };
  const Stop stops[] = {
      {"name (text entry)", {}, 4, 18, 25, true},
      {"technology base (menu)", {"=NEWBIE", "Enter"}, 5, 32, 1, true},
      {"tonnage (number entry)", {"Enter"}, 6, 15, 3, true},
      {"endo steel (menu)", {"=50", "Enter"}, 6, 38, 1, true},
      {"engine (number entry)", {"Enter"}, 7, 23, 3, true},
      {"X/L (menu)", {"=200", "Enter"}, 7, 40, 1, true},
      {"heat sinks", {"Enter"}, 8, 18, 2, true},
      {"double", {"Enter"}, 8, 32, 1, true},
      {"ferro", {"Enter"}, 9, 23, 1, true},
      {"M.A.S.C", {"Enter"}, 9, 39, 1, true},
      {"L.A.M.", {"Enter"}, 10, 17, 1, true},
      {"myomer", {"Enter"}, 10, 39, 1, true},
      {"head armour", {"Enter"}, 12, 35, 2, true},
      {"left hand actuator (menu)",
       {"Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter"},
       14,
       58,
       1,
       true},
      {"right hand actuator", {"Enter"}, 14, 76, 1, true},
      {"Enter if Ok (pause)", {"Enter"}, 13, 45, 35, false},
      {"weapon slot 1", {"Enter"}, 19, 8, 8, true},
      {"save prompt (pause, its own colours)", {"F10"}, 0, 0, 0, false},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.field);
    for (const std::string& k : stop.keys) {
      if (k.front() == '=')
        s.SendText(k.substr(1));
      else
        s.SendKeys({k});
    }
    std::vector<FocusRun> seen;
    if (stop.row == 0) {
      ASSERT_TRUE(s.WaitFor("Press ENTER to Add mech to File", kLong)) << s.Capture();
      EXPECT_TRUE(FocusRuns(s.Capture(true)).empty()) << s.Capture(true);
      continue;
    }
    ASSERT_TRUE(WaitFocusAt(s, stop.row, stop.col, &seen)) << ::testing::PrintToString(seen) << "\n"
                                                           << s.Capture();
    EXPECT_EQ(seen[0].length, stop.length);
    if (stop.cursor) {
      EXPECT_EQ(Cursor(s),
                std::to_string(stop.row - 1) + "," + std::to_string(stop.col - 1) + ",1");
    }
  }
  s.SendKeys({"C-q"});
  Quit(s);
}

TEST_F(EditorE2eTest, OverWeightNamesTheTonsOverAndANewMechHasItsActuators) {
  auto session = Station();
  TmuxSession& s = *session;
  OpenList(s, false, "Record will be Added");
  s.SendText("HEAVY");
  s.SendKeys({"Enter", "Enter"});
  s.SendText("30");
  s.SendKeys({"Enter", "Enter"});
  s.SendText("400");
  s.SendKeys({"Enter", "Enter"});  // the pass after X/L counts the 400 engine
  // 3 tons of structure, 52.5 of engine, 7 of cockpit and gyro on 30 tons.
  EXPECT_TRUE(s.WaitFor("Over Weight by 32.50 Tons", kLong)) << s.Capture();
  s.SendText("180");
  s.SendKeys({"Enter"});
  EXPECT_TRUE(s.WaitFor("Was Over, Now 15.00 of 30 t", kLong)) << s.Capture();
  // F3 to the first weapon slot through the rest; F10 and Enter save the mech without weapons.
  s.SendKeys({"F3"});
  std::vector<FocusRun> seen;
  ASSERT_TRUE(WaitFocusAt(s, 19, 8, &seen)) << s.Capture();
  s.SendKeys({"F10"});
  ASSERT_TRUE(s.WaitFor("Press ENTER to Add mech to File", kLong)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Mech List", kLong)) << s.Capture();
  ASSERT_TRUE(s.WaitGone("Mech Name:", kLong)) << s.Capture();
  Quit(s);
  const std::string mtf = Exported("out");
  for (const char* arm : {"Left Arm:", "Right Arm:"}) {
    size_t at = mtf.find(arm);
    ASSERT_NE(at, std::string::npos) << mtf;
    const std::string slots = mtf.substr(at, 120);
    for (const char* actuator :
         {"Shoulder", "Upper Arm Actuator", "Lower Arm Actuator", "Hand Actuator"})
      EXPECT_NE(slots.find(actuator), std::string::npos) << arm << " " << actuator << "\n" << slots;
  }
}

TEST_F(EditorE2eTest, EnterThroughAStoredQuadWithAStandardEngineKeepsIt) {
  auto session = Station();
  TmuxSession& s = *session;
  OpenList(s, true, "Record will be Added");
  s.SendText("TORTOISE");
  s.SendKeys({"Enter", "Enter"});
  s.SendText("50");
  s.SendKeys({"Enter", "Enter"});
  s.SendText("200");
  s.SendKeys({"Enter", "F3"});
  std::vector<FocusRun> seen;
  ASSERT_TRUE(WaitFocusAt(s, 20, 8, &seen)) << s.Capture();
  s.SendKeys({"F10"});
  ASSERT_TRUE(s.WaitFor("Press ENTER to Add mech to File", kLong)) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Mech List", kLong)) << s.Capture();
  ASSERT_TRUE(s.WaitFor("TORTOISE", kLong)) << s.Capture();
  Quit(s);
  const std::string before = Exported("before");
  ASSERT_NE(before.find("Fusion Engine"), std::string::npos) << before;
  ASSERT_EQ(before.find("XL"), std::string::npos) << before;

  // Again: Enter on the quad, then Enter field by field through the header (its X/L menu shows
  // "N" in the focus colour) to the first weapon slot, F10 and the save.
  session = Station();
  TmuxSession& again = *session;
  OpenList(again, true, "TORTOISE");
  again.SendKeys({"Enter"});
  ASSERT_TRUE(again.WaitFor("Record will be Changed", kLong)) << again.Capture();
  again.SendKeys({"Enter", "Enter", "Enter", "Enter"});  // name (to tonnage), tonnage, endo, engine
  ASSERT_TRUE(WaitFocusAt(again, 7, 42, &seen)) << "X/L on its stored \"N\"\n" << again.Capture();
  for (int i = 0; i < 14; ++i) again.SendKeys({"Enter"});  // X/L to weapon slot 1
  ASSERT_TRUE(WaitFocusAt(again, 20, 8, &seen)) << again.Capture();
  again.SendKeys({"F10"});
  ASSERT_TRUE(again.WaitFor("Press ENTER to Add mech to File", kLong)) << again.Capture();
  again.SendKeys({"Enter"});
  ASSERT_TRUE(again.WaitGone("Quad Mech Editor", kLong)) << again.Capture();
  Quit(again);
  EXPECT_EQ(Exported("after"), before);
}

}  // namespace
}  // namespace kestrand::testing
