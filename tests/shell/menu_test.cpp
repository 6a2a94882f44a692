// The menu loop: the Esc chain through the invisible fields, the last key surviving the splash,
// the items starting their procedures, and the keys that leave the splash and farewell screens.
#include <functional>
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/record_file.h"
#include "runtime/screen.h"
#include "shell/shell.h"
#include "tests/shell/shell_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

class MenuTest : public ShellTest {};

// The key that leaves the splash decides whether the main menu is ever seen; the farewell
// screen shows either way once the program ends normally.
struct SplashCase {
  const char* name;
  int splash_key;
  bool menu_seen;
};

TEST_F(MenuTest, SplashKeyDecidesWhetherTheMainMenuShows) {
  const SplashCase cases[] = {
      {"Enter", kEnter, true},
      {"Ctrl-Enter", kCtrlEnter, true},
      {"Esc", kEsc, false},
      {"Ctrl-Esc", kCtrlEsc, false},
  };
  CopyShipped("WEP1.DAT");
  for (const SplashCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    int farewells = 0;
    screen().Then([this] { EXPECT_TRUE(screen().Contains("Press Any Key to Continue")); });
    screen().Keys({c.splash_key});
    if (c.menu_seen) {
      screen().Then([this] {
        EXPECT_TRUE(screen().Contains("Kestrand Main Menu"));
        EXPECT_FALSE(screen().Contains("Press Any Key to Continue"));
      });
      screen().Keys({kEsc});
    }
    screen().Then([this, &farewells] {
      ++farewells;
      EXPECT_TRUE(screen().Contains("Thank You For Trying Kestrand!"));
      EXPECT_FALSE(screen().Contains("Kestrand Main Menu"));
    });
    screen().Keys({kEnter});
    ExpectNoMoreWaits();
    RecordFile::SetHoldInterval(1);
    KESTRAND();
    EXPECT_EQ(RecordFile::HoldInterval(), 15.0);
    EXPECT_EQ(farewells, 0) << "the farewell belongs to the end of the program";
    try {
      EndNormally(0);
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(farewells, 1);
    EXPECT_EQ(screen().pending(), 0u);
  }
}

TEST_F(MenuTest, EscWalksBackThroughThePrintMenus) {
  screen().Then([this] { EXPECT_TRUE(screen().Contains("Pick BattleMech Type")); });
  screen().Keys({kEnter});
  screen().Then([this] { EXPECT_TRUE(screen().Contains("Print Mech Menu")); });
  screen().Keys({kEsc});
  screen().Then([this] {
    EXPECT_FALSE(screen().Contains("Print Mech Menu"));
    EXPECT_TRUE(screen().Contains("Pick BattleMech Type"));
  });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  PRTMECMNU();
  EXPECT_EQ(screen().pending(), 0u);
  EXPECT_FALSE(screen().Contains("Pick BattleMech Type"));
}

// Keys that keep a menu on its item list, followed by the key that leaves it.
TEST_F(MenuTest, OnlyEscAndCtrlEscLeaveTheItemList) {
  struct Case {
    const char* name;
    std::vector<int> staying;
    int leaving;
  };
  const Case cases[] = {
      {"Esc", {}, kEsc},
      {"Ctrl-Esc", {}, kCtrlEsc},
      {"Shift-Tab goes back to the item list", {kShiftTab}, kEsc},
      {"arrows move the highlight", {kUp, kDown, kDown}, kCtrlEsc},
      {"a key without meaning", {'z'}, kEsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    for (int key : c.staying) {
      screen().Keys({key});
      screen().Then([this] { EXPECT_TRUE(screen().Contains("Edit Tables")); });
    }
    screen().Keys({c.leaving});
    ExpectNoMoreWaits();
    TABLES();
    EXPECT_EQ(screen().pending(), 0u);
    EXPECT_FALSE(screen().Contains("Edit Tables"));
  }
}

// Each item starts its own procedure; the menu waits on its item list again afterwards, even
// though the procedure ended on Esc.
TEST_F(MenuTest, ItemsStartTheirProceduresAndTheMenuComesBack) {
  OpenFiles();
  constexpr const char* kPrintList = "Press ENTER to Print";
  struct Case {
    const char* name;
    void (*menu)();
    const char* title;
    std::vector<int> keys;  // from the menu's item list to the procedure's first wait
    const char* shown;
    int back = 1;  // Escs from there back to the menu (one Esc leaves a menu through its fields)
  };
  const Case cases[] = {
      // An empty mech file: each list goes straight into its editor.
      {"create standard", CREATE_MEC, "Pick Mech Type", {kEnter}, "Record will be Added"},
      {"create quad", CREATE_MEC, "Pick Mech Type", {kDown, kEnter}, "Quad Mech Editor"},
      // The print lists: which list each item opens is the print selection's own test.
      {"standard damage", PRTSTDMECMNU, "Print Mech Menu", {kEnter}, kPrintList},
      {"standard status", PRTSTDMECMNU, "Print Mech Menu", {kDown, kEnter}, kPrintList},
      {"standard both", PRTSTDMECMNU, "Print Mech Menu", {kEnd, kEnter}, kPrintList},
      {"quad damage", PRTQADMECMNU, "Print Mech Menu", {kEnter}, kPrintList},
      {"quad status", PRTQADMECMNU, "Print Mech Menu", {kDown, kEnter}, kPrintList},
      {"quad both", PRTQADMECMNU, "Print Mech Menu", {kEnd, kEnter}, kPrintList},
      {"print type quad",
       PRTMECMNU,
       "Pick BattleMech Type",
       {kDown, kEnter, kEnd, kEnter},
       kPrintList,
       2},
      {"main create", MAIN, "Kestrand Main Menu", {kEnter}, "Pick Mech Type"},
      {"main print", MAIN, "Kestrand Main Menu", {kDown, kEnter}, "Pick BattleMech Type"},
      {"main tables", MAIN, "Kestrand Main Menu", {kEnd, kEnter}, "Edit Tables"},
  };
  OpenFiles();  // the mech lists read the mech file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    const bool main_menu = c.menu == MAIN;
    if (main_menu) screen().Keys({kEnter});  // the splash
    for (int key : c.keys) screen().Keys({key});
    screen().Then([this, &c] { EXPECT_TRUE(screen().Contains(c.shown)) << screen().Text(); });
    for (int i = 0; i < c.back; ++i) screen().Keys({kEsc});
    screen().Then([this, &c] {
      EXPECT_TRUE(screen().Contains(c.title));
      EXPECT_FALSE(screen().Contains(c.shown));
    });
    screen().Keys({kEsc});
    if (main_menu) screen().Keys({kEnter});  // the farewell, once the program ends
    ExpectNoMoreWaits();
    c.menu();
    if (main_menu) {
      EXPECT_THROW(EndNormally(0), ProgramExit);
    }
    EXPECT_EQ(screen().pending(), 0u);
  }
}

// The splash and the farewell screen leave on Enter, Ctrl-Enter, Esc and Ctrl-Esc only; every
// other key beeps and the prompt waits again.
TEST_F(MenuTest, SplashAndFarewellLeaveOnTheFourKeysOnly) {
  struct Screen {
    const char* name;
    void (*procedure)();
    const char* prompt;
  };
  const Screen screens[] = {{"splash", OPENING, " Press Any Key to Continue "},
                            {"farewell", THEEXIT, " *** Press Enter To Exit *** "}};
  const int beeping[] = {'x', ' ', kTab, kUp, kDown, kShiftTab, kF1, kBackspace};
  for (const Screen& s : screens) {
    for (int leaving : {kEnter, kCtrlEnter, kEsc, kCtrlEsc}) {
      SCOPED_TRACE(std::string(s.name) + " leaving on " + std::to_string(leaving));
      NewScreen();
      const int beeps_before = screen().beeps();
      for (int key : beeping) screen().Keys({key});
      screen().Then([this, &s, beeps_before, &beeping] {
        EXPECT_TRUE(screen().Contains(s.prompt));
        EXPECT_EQ(screen().beeps() - beeps_before, static_cast<int>(std::size(beeping)));
      });
      screen().Keys({leaving});
      ExpectNoMoreWaits();
      s.procedure();
      EXPECT_EQ(screen().pending(), 0u);
      EXPECT_EQ(screen::LastKey(), leaving);
      EXPECT_FALSE(screen().Contains(s.prompt));
    }
  }
}

}  // namespace
}  // namespace kestrand::testing
