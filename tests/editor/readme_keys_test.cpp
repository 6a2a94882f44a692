// The README's Keys table against the program: every key it lists is pressed once, in-process on
// the headless screen, where the README says it acts, and does what the README says. The table
// is read from README.md, so a key added there without a case here fails.
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "design/design.h"
#include "printing/printing.h"
#include "tables/tables.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// The mech list's window, centred: 13 rows by name from row 6.
constexpr ListPlace kListPlace{22, 50, 6, 13, 4, 5, 25};

// The first column of every row of the README's Keys table.
std::vector<std::string> ReadmeKeys() {
  // If README.md can't be opened, the first getline fails and the result is empty, which the test
  // turns into a failure before its loop.
  std::ifstream in(std::string(KESTRAND_SOURCE_DIR) + "/README.md");
  std::vector<std::string> keys;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // rfind with position 0 is a "starts with" test. Each level-two heading decides again whether
    // the lines below it count, so the next "## " ends the table, while a "### " heading changes
    // nothing.
    if (line.rfind("## ", 0) == 0) inside = line == "## Keys";
    // The separator row is skipped only when it has no space after its first bar, as in "|---|";
    // written as "| --- |" it would come back as a key.
    if (!inside || line.rfind("| ", 0) != 0 || line.rfind("| Key |", 0) == 0) continue;
    // "| Enter, Tab | ..." has its " |" at 12, so 12 - 2 = 10 characters from position 2 give
    // "Enter, Tab". A cell padded with more blanks keeps all but the last of them and then matches
    // no case.
    keys.push_back(line.substr(2, line.find(" |", 2) - 2));
  }
  return keys;
}

// Both helpers queue the whole script first and then call the program, which reads the keys as it
// runs. A check placed with Then is therefore made between two keys, while the window it looks at
// is still up.
class ReadmeKeysTest : public EditorTest {
 protected:
  // A stored 50-ton mech with one laser, and the editor opened on it with `keys`.
  void OnStoredMech(const Script& keys, short action = 2) {
    NewScreen();
    long recno = StoreMech(data::kStandard, "KEYS", 50, 200, {{"MedLaser", "RA"}});
    keys.Play(screen());
    Edit(recno, action);
  }
  // Twenty stored 50-ton mechs, and the mech list opened with `keys`.
  void OnMechList(const Script& keys) {
    NewScreen();
    // Twenty names overflow the 13 rows of the window, so PgDn has to scroll: a page that ends on
    // M20 can't begin with M01.
    StoreNumberedMechs(data::kStandard, 20);
    keys.Play(screen());
    ExpectNoMoreWaits();
    ACTION = 0;
    M_EDIT_TBL();
  }
  void ExpectCursor(int row, int col) {
    EXPECT_EQ(screen().cursor_row(), row);
    EXPECT_EQ(screen().cursor_col(), col);
  }
  bool Lit(int row, int col) { return screen().AttrAt(row, col) == screen::kFocusAttr; }
  std::string Message() { return screen().Row(2); }
};

// Each case sets up its own screen and data, so the order of the README's rows doesn't matter. The
// loop follows the README and not the map: a case whose row is gone from the table is simply not
// run.
TEST_F(ReadmeKeysTest, EveryDocumentedKeyDoesWhatTheReadmeSays) {
  // Field places of the standard editor (screen row, column).
  constexpr int kName[2] = {4, 18}, kTonnage[2] = {6, 15}, kEndoN[2] = {6, 38}, kEndoY[2] = {6, 40};
  // The map's key is the exact text of the README's first column, commas and blanks included.
  std::map<std::string, std::function<void()>> cases;
  cases["Enter, Tab"] = [&] {
    Script s;
    s.Key(kTab).Then([&] { ExpectCursor(kTonnage[0], kTonnage[1]); });
    s.Key(kEnter).Key(kRight).Key(kEnter).Then([&] { ExpectCursor(7, 23); });  // endo "Y" taken
    s.Key(kCtrlEsc);
    OnStoredMech(s);
    // Ctrl-Esc saved nothing; this reads the record buffer, where Enter had already put the
    // choice.
    EXPECT_EQ(MEC.INTERNAL_TYP.view(), "Y");
  };
  cases["Down"] = [&] {
    Script s;
    s.Key(kDown).Then([&] { ExpectCursor(kTonnage[0], kTonnage[1]); });
    // Down leaves an entry field but moves within a menu: the first press goes from the tonnage to
    // the endo menu, the second from its "N" in column 38 to its "Y" in column 40.
    s.Key(kDown).Key(kDown).Then([&] {
      EXPECT_TRUE(Lit(kEndoY[0], kEndoY[1])) << "the next item, still on the menu";
      ExpectCursor(kEndoY[0], kEndoY[1]);
    });
    s.Key(kCtrlEsc);
    OnStoredMech(s);
  };
  cases["Up"] = [&] {
    Script s;
    s.Key(kEnter).Key(kUp).Then([&] { ExpectCursor(kName[0], kName[1]); });
    // The menu starts on "N", its first item, so Up reaches "Y" by wrapping round to the last.
    s.Key(kEnter, 2).Key(kUp).Then([&] { EXPECT_TRUE(Lit(kEndoY[0], kEndoY[1])); });
    s.Key(kCtrlEsc);
    OnStoredMech(s);
  };
  cases["Left, Right"] = [&] {
    Script s;
    s.Key(kRight).Key(kRight).Then([&] { ExpectCursor(kName[0], kName[1] + 2); });
    s.Key(kLeft).Then([&] { ExpectCursor(kName[0], kName[1] + 1); });
    s.Key(kEnter, 2).Key(kRight).Then([&] { EXPECT_TRUE(Lit(kEndoY[0], kEndoY[1])); });
    s.Key(kLeft).Then([&] { EXPECT_TRUE(Lit(kEndoN[0], kEndoN[1])); });
    s.Key(kCtrlEsc);
    OnStoredMech(s);
  };
  cases["Home, End"] = [&] {
    Script s;
    s.Key(kEnd).Then([&] { ExpectCursor(kName[0], kName[1] + 4); });  // after "KEYS"
    s.Key(kHome).Then([&] { ExpectCursor(kName[0], kName[1]); });
    s.Key(kEnter, 2).Key(kEnd).Then([&] { EXPECT_TRUE(Lit(kEndoY[0], kEndoY[1])); });
    s.Key(kHome).Then([&] { EXPECT_TRUE(Lit(kEndoN[0], kEndoN[1])); });
    s.Key(kCtrlEsc);
    OnStoredMech(s);
  };
  cases["a letter"] = [&] {
    Script s;
    // The blanks after the "Z" matter: the first letter typed must clear the old name, not leave
    // "ZEYS".
    s.Type("Z").Then([&] { EXPECT_TRUE(screen().Contains("Z                        ")); });
    s.Key(kEnter, 2).Type("y").Then([&] { EXPECT_TRUE(Lit(kEndoY[0], kEndoY[1])); });
    s.Key(kCtrlEsc);
    OnStoredMech(s);
  };
  cases["Shift-Tab, Esc"] = [&] {
    Script s;
    s.Key(kEnter, 2).Key(kShiftTab).Then([&] { ExpectCursor(kTonnage[0], kTonnage[1]); });
    s.Key(kEsc).Then([&] { ExpectCursor(kName[0], kName[1]); });
    s.Key(kEsc);  // on the first field: the editor is left
    OnStoredMech(s);
    EXPECT_EQ(ACTION, 2);
    // No key left over means that the editor was still open for the last Esc and did not close on
    // the one before.
    EXPECT_EQ(screen().pending(), 0u);
  };
  cases["Ctrl-Esc"] = [&] {
    Script s;
    s.Type("CHANGED").Key(kCtrlEsc);  // no "Lose Changes?" in the editor
    OnStoredMech(s);
    // ACTION keeps the 2 it was opened with when nothing is saved; a save sets it to 0, as the
    // Ctrl-Enter case expects.
    EXPECT_EQ(ACTION, 2);
    EXPECT_EQ(screen().pending(), 0u);
    EXPECT_FALSE(screen().Contains("Lose Changes?"));
  };
  cases["Ctrl-Enter"] = [&] {
    Script s;
    s.Key(kCtrlEnter).Key(kEnter);  // every field, the save, the save notice
    OnStoredMech(s);
    EXPECT_EQ(ACTION, 0);
  };
  cases["PgUp, PgDn, Ctrl-PgUp, Ctrl-PgDn"] = [&] {
    Script s;
    s.Key(kPgDn).Then([&] {
      EXPECT_NE(Page(kListPlace).front(), "M01");
      EXPECT_EQ(Page(kListPlace).back(), "M20");
    });
    s.Key(kPgUp).Then([&] { EXPECT_EQ(Page(kListPlace).front(), "M01"); });
    s.Key(kCtrlPgDn).Then([&] { EXPECT_EQ(Highlighted(kListPlace), "M20"); });
    s.Key(kCtrlPgUp).Then([&] { EXPECT_EQ(Highlighted(kListPlace), "M01"); });
    s.Key(kEsc);
    OnMechList(s);
  };
  cases["Ins, Del"] = [&] {
    Script s;
    s.Key(kIns).Then([&] { EXPECT_TRUE(screen().Contains("Record will be Added")); });
    s.Key(kCtrlEsc).Key(kDel).Then(
        [&] { EXPECT_TRUE(screen().Contains("Press Enter to Delete")); });
    // The first key turns the deletion down, the second leaves the list.
    s.Key(kCtrlEsc).Key(kEsc);
    OnMechList(s);
  };
  cases["Ctrl-C"] = [&] {
    Script s;
    s.Key(kCtrlC).Then([&] {
      EXPECT_TRUE(screen().Contains("Record will be Added"));
      // Ins shows the same message, so the name already filled in is what tells a copy from a
      // blank new record.
      EXPECT_EQ(Trim(TextAt(4, 18, 25)), "M01");
    });
    s.Key(kCtrlEsc).Key(kEsc);
    OnMechList(s);
  };
  cases["Ctrl-M"] = [&] {
    Script s;
    s.Key(kCtrlM).Then([&] { EXPECT_TRUE(screen().Contains("Record will be Added")); });
    s.Key(kCtrlEsc).Key(kEsc);
    OnMechList(s);
  };
  cases["Ctrl-V"] = [&] {
    Script s;
    s.Key(kCtrlV).Then([&] { EXPECT_TRUE(screen().Contains("View Mech")); });
    s.Key(kEsc).Key(kEsc);
    OnMechList(s);
  };
  cases["Ctrl-S, Ctrl-N"] = [&] {
    NewScreen();
    {
      std::ofstream report("R.TXT");
      for (const char* mark : {"target one", "target two", "end"}) {
        for (int i = 0; i < 40; ++i) report << "\rline\n";
        report << "\r" << mark << "\n";
      }
    }
    screen().Keys({kCtrlS});
    screen().Type("target");
    screen().Keys({kEnter});
    screen().Then([&] {
      EXPECT_NE(screen().Row(2).find("target one"), std::string::npos) << screen().Text();
    });
    screen().Keys({kCtrlN});
    screen().Then([&] { EXPECT_NE(screen().Row(2).find("target two"), std::string::npos); });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    VIEW_("R.TXT");
  };
  cases["F1"] = [&] {
    Script s;
    s.Key(kF1).Then([&] { EXPECT_TRUE(screen().Contains("25 characters")); });
    s.Key(kEsc).Key(kCtrlEsc);
    OnStoredMech(s);
  };
  cases["F2, F5, F10"] = [&] {
    Script s;
    s.Key(keys::F(3)).Key(kF2).Then([&] { EXPECT_TRUE(screen().Contains("Add Weapons")); });
    // F5 is pressed on the empty slot 2 and clears slot 1, which holds the mech's only weapon.
    s.Key(kEsc).Key(kF5).Then([&] {
      EXPECT_TRUE(screen().Contains("Deleting Last added Weapon"));
      EXPECT_EQ(Trim(TextAt(19, 8, 8)), "********");
    });
    s.Key(kF10).Then([&] { EXPECT_TRUE(screen().Contains("Press ENTER to Add mech to File")); });
    s.Key(kCtrlEsc);
    OnStoredMech(s);
  };
  cases["F3"] = [&] {
    Script s;
    s.Key(keys::F(3)).Then([&] { ExpectCursor(19, 33); });  // weapon slot 2
    s.Key(kCtrlEsc);
    OnStoredMech(s);
  };
  cases["digits, Backspace"] = [&] {
    NewScreen();
    // "35" less its last digit is "3", and "00" makes it "300"; with a dead Backspace the entry
    // would be "3500".
    screen().Type("35");
    screen().Keys({kBackspace});
    screen().Type("00");
    screen().Then([&] { EXPECT_EQ(Highlighted(kEnginesPlace), "300"); });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    ACTION = 4;
    ENG_TBL();
  };
  cases["characters, Backspace"] = [&] {
    Script s;
    s.Type("M18").Then([&] { EXPECT_EQ(Highlighted(kListPlace), "M18"); });
    // Backspace shortens "M18" to "M1", so the "2" makes "M12": the search goes on from what is
    // left and does not start afresh.
    s.Key(kBackspace).Type("2").Then([&] { EXPECT_EQ(Highlighted(kListPlace), "M12"); });
    s.Key(kEsc);
    OnMechList(s);
  };

  const std::vector<std::string> documented = ReadmeKeys();
  // Without this, a missing README or a renamed heading would leave the loop nothing to do and the
  // test would pass.
  ASSERT_FALSE(documented.empty()) << "README.md has its Keys table";
  for (const std::string& key : documented) {
    SCOPED_TRACE(key);
    auto it = cases.find(key);
    // A failed ASSERT leaves the test here, so the end iterator is not dereferenced below; the
    // README's later rows are then not tried.
    ASSERT_NE(it, cases.end()) << "no case for the README's key \"" << key << "\"";
    it->second();
    // Only the check that no further key was waited for is left: every other one ran.
    EXPECT_EQ(screen().checks_pending(), 1u) << "a check was not reached";
  }
}

}  // namespace
}  // namespace kestrand::testing
