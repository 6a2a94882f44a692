// The weapon pick list, behind a location menu that the test answers and behind the real menus
// of both kinds: the filters on slots offered, tonnage left and technology base, the locator,
// the pick, and the cases that close it with nothing chosen.
#include <string>
#include <vector>

#include "equipment/weapon_pick.h"
#include "runtime/keys.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// The pick list's window, centred: 14 rows by item name from row 5.
inline constexpr ListPlace kPickPlace{19, 34, 5, 14, 2, 3, 20};

// How the stand-in location menu answers: a location and its free slots, or no choice.
struct MenuAnswer {
  const char* loc = "LT";
  int slots = 12;
  bool chosen = true;
};
MenuAnswer g_answer;
int g_menu_calls = 0;

void AnsweringMenu() {
  ++g_menu_calls;
  ACTION = 7;  // whatever the menu does with ACTION, the pick list restores it
  if (!g_answer.chosen) return;
  CRIT_LOC = g_answer.loc;
  SLOTS_OFFERED = g_answer.slots;
}

const equipment::PickSpec kPick{.kind = data::kStandard, .location_menu = AnsweringMenu};

class PickListTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    g_answer = {};
    g_menu_calls = 0;
    MEC = {};
    MEC.TONNAGE = 50;
    TONS_USED = 20;
    MECH_TECH = "I";
    CRIT_LOC = "CT";
  }
  static void AddItem(const std::string& item, const std::string& shrt, const std::string& tech,
                      double tons, int crt) {
    RecordFile& f = data::WeaponsFile();
    f.ClearBuffer();
    WEP.ITEM = item;
    WEP.SHORT = shrt;
    WEP.TECH = tech;
    WEP.TONS = tons;
    WEP.CRT = crt;
    ASSERT_EQ(f.Add(), Err::kOk) << LastErrorText();
  }
  // A few items of both bases, in short-name order within each base.
  static void AddItems() {
    AddItem("Clan ER Small Laser", "CERSmLas", "C", 0.5, 1);
    AddItem("Clan Gauss Rifle", "CGauss", "C", 12, 6);
    AddItem("Clan Medium Pulse", "CMdPulse", "C", 2, 1);
    AddItem("Autocannon/20", "AC/20", "I", 14, 10);
    AddItem("Autocannon/5", "AC/5", "I", 8, 4);
    AddItem("Jump Jet", "Jump Jet", "I", 0.5, 1);
    AddItem("Large Laser", "LrgLaser", "I", 5, 2);
    AddItem("Machine Gun", "MG", "I", 0.5, 1);
    AddItem("Medium Laser", "MedLaser", "I", 1, 1);
    AddItem("PPC", "PPC", "I", 7, 3);
    AddItem("Small Laser", "SmLaser", "I", 0.5, 1);
  }
  // Runs the pick as the editor does, from no current weapon unless a test positioned one.
  static void Pick(bool from_start = true) {
    if (from_start) data::WeaponsFile().ClearPosition();
    ACTION = 4;
    equipment::PickWeapon(kPick);
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> rows = Page(kPickPlace);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  std::string LocatorText() { return TextAt(kPickPlace.Top() + 2, kPickPlace.Left() + 2, 8); }
};

TEST_F(PickListTest, ShowsOnlyTheItemsThatFitTheLocationAndTheTonnageLeft) {
  struct Case {
    const char* name;
    const char* tech;
    int slots;                        // offered by the location menu
    double tonnage;                   // MEC:TONNAGE
    double used;                      // TONS_USED
    std::vector<std::string> listed;  // in short-name order; none: the list closes at once
  };
  const Case cases[] = {
      {"everything fits",
       "I",
       12,
       100,
       0,
       {"Autocannon/20", "Autocannon/5", "Jump Jet", "Large Laser", "Machine Gun", "Medium Laser",
        "PPC", "Small Laser", "Tiny"}},
      {"two slots offered",
       "I",
       2,
       100,
       0,
       {"Jump Jet", "Large Laser", "Machine Gun", "Medium Laser", "Small Laser", "Tiny"}},
      {"45 tons with 44.5 used: half a ton left",
       "I",
       12,
       45,
       44.5,
       {"Jump Jet", "Machine Gun", "Small Laser", "Tiny"}},
      {"exactly the weight left passes",
       "I",
       12,
       50,
       43,
       {"Jump Jet", "Large Laser", "Machine Gun", "Medium Laser", "PPC", "Small Laser", "Tiny"}},
      // 50 - 49.7 is a little below 0.3 in binary; the tonnage left is kept to one decimal.
      {"0.3 t left", "I", 12, 50, 49.7, {"Tiny"}},
      {"over weight", "I", 12, 50, 50.5, {}},
      {"no slot offered", "I", 0, 100, 0, {}},
      {"a Clan mech lists only Clan items",
       "C",
       12,
       100,
       0,
       {"Clan ER Small Laser", "Clan Gauss Rifle", "Clan Medium Pulse"}},
  };
  AddItems();
  AddItem("Tiny", "Tiny", "I", 0.3, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    g_answer.slots = c.slots;
    MEC.TONNAGE = c.tonnage;
    TONS_USED = c.used;
    MECH_TECH = c.tech;
    if (!c.listed.empty()) {
      screen().Then([&] { EXPECT_EQ(Listed(), c.listed); });
      screen().Keys({kEsc});
    }
    ExpectNoMoreWaits();
    Pick();
    EXPECT_EQ(ACTION, 4) << "nothing chosen";
    EXPECT_EQ(screen().pending(), 0u);
  }
}

TEST_F(PickListTest, EnterPicksTheHighlightedItem) {
  AddItems();
  screen().Then([this] {
    EXPECT_TRUE(screen().Contains("Pick Weapons"));
    // Item, weight and criticals in their columns.
    const int row = kPickPlace.Top() + kPickPlace.first_row - 1;
    EXPECT_EQ(TextAt(row, kPickPlace.Left() + 2, 20), "Autocannon/20       ");
    EXPECT_EQ(TextAt(row, kPickPlace.Left() + 24, 4), "14.0");
    EXPECT_EQ(TextAt(row, kPickPlace.Left() + 30, 2), "10");
    EXPECT_EQ(TextAt(kPickPlace.Top() + 2, kPickPlace.Left() + 12, 6), "Locate");
  });
  // Ins and Del change nothing on the list; Ctrl-Enter does nothing.
  screen().Keys({kDown, kDown, kDown, kIns, kDel, kCtrlEnter});
  screen().Then([this] { EXPECT_EQ(Highlighted(kPickPlace), "Large Laser"); });
  screen().Keys({kEnter});
  ExpectNoMoreWaits();
  Pick();
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(WEP.SHORT.trimmed(), "LrgLaser");
  EXPECT_EQ(WEP.TONS, 5);
  EXPECT_EQ(WEP.CRT, 2);
  EXPECT_EQ(g_menu_calls, 1);
  EXPECT_EQ(CRIT_LOC, "LT");
}

TEST_F(PickListTest, LeavingTheLocationMenuCancelsTheAddition) {
  AddItems();
  g_answer.chosen = false;
  ExpectNoMoreWaits();  // the list is never shown
  Pick();
  EXPECT_EQ(ACTION, 4);
  EXPECT_EQ(g_menu_calls, 1);
  EXPECT_EQ(CRIT_LOC, "xx") << "the previous choice does not stand";
}

TEST_F(PickListTest, EscAndCtrlEscLeaveWithNothingChosen) {
  AddItems();
  for (int key : {kEsc, kCtrlEsc}) {
    NewScreen();
    screen().Keys({kDown, key});
    ExpectNoMoreWaits();
    Pick();
    EXPECT_EQ(ACTION, 4);
  }
}

TEST_F(PickListTest, LocatorFindsShortNamesWithinTheMechsTechBase) {
  struct Case {
    const char* name;
    const char* tech;
    std::vector<int> typed;
    std::vector<int> ahead;
    std::string locator;
    std::string highlighted;
  };
  const Case cases[] = {
      {"a short name", "I", {'M', 'e'}, {}, "Me      ", "Medium Laser"},
      {"typed ahead", "I", {'P'}, {'P', 'C'}, "PPC     ", "PPC"},
      {"Backspace", "I", {'S', 'm', kBackspace, kBackspace}, {}, "        ", "Autocannon/5"},
      {"beyond every name: the last item", "I", {'Z'}, {}, "Z       ", "Small Laser"},
      {"an item that does not fit is passed over",
       "C",
       {'C', 'G'},
       {},
       "CG      ",
       "Clan Medium Pulse"},
      {"a Clan list with an Inner Sphere name",
       "C",
       {'M', 'e', 'd'},
       {},
       "Med     ",
       "Clan Medium Pulse"},
      {"a key that is not typing clears it", "I", {'P', kPgUp}, {}, "        ", "Autocannon/5"},
  };
  AddItems();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    MECH_TECH = c.tech;
    TONS_USED = 40;  // 10 t left: neither the Clan Gauss Rifle nor the AC/20 fits
    for (int k : c.typed) screen().Keys({k});
    for (int k : c.ahead) screen().TypeAhead({k});
    screen().Then([&] {
      EXPECT_EQ(LocatorText(), c.locator);
      EXPECT_EQ(Highlighted(kPickPlace), c.highlighted);
      for (const std::string& row : Page(kPickPlace))
        EXPECT_TRUE(row.empty() || (row.rfind("Clan", 0) == 0) == (c.tech[0] == 'C')) << row;
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    Pick();
    EXPECT_EQ(screen().pending(), 0u);
  }
}

TEST_F(PickListTest, StartsAtTheItemTheEditorPositioned) {
  AddItems();
  // The editor reads the slot's item by its short name before the pick.
  data::WeaponsFile().ClearBuffer();
  WEP.TECH = "I";
  WEP.SHORT = "MG";
  ASSERT_EQ(data::WeaponsFile().Get(data::WepRecord::SHORT_KEY), Err::kOk);
  screen().Then([this] { EXPECT_EQ(Highlighted(kPickPlace), "Machine Gun"); });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  Pick(false);
}

// Through the real location menus: the box chosen by arrow keys, its free slots capped by the
// critical slots left.
TEST_F(PickListTest, TheLocationMenuOffersTheFreeSlotsCappedByTheSlotsLeft) {
  struct Case {
    const char* name;
    void (*pick)();
    std::vector<int> menu_keys;  // on the location menu (Head first)
    int lt_used, la_used2, la_used;
    int crits_left;
    std::vector<std::string> listed;  // none: nothing chosen
  };
  const std::vector<std::string> up_to_two = {"Jump Jet", "Large Laser", "Machine Gun",
                                              "Medium Laser", "Small Laser"};
  const Case cases[] = {
      {"a torso with 5 free, 2 slots left",
       PICK_WEP1,
       {kRight, kRight, kEnter},
       7,
       0,
       0,
       2,
       up_to_two},
      {"a torso with 2 free, 20 slots left",
       PICK_WEP1,
       {kRight, kRight, kEnter},
       10,
       0,
       0,
       20,
       up_to_two},
      {"the menu left with Esc", PICK_WEP1, {kEsc}, 0, 0, 0, 20, {}},
      {"the menu left with Ctrl-Esc", PICK_WEP1, {kRight, kCtrlEsc}, 0, 0, 0, 20, {}},
      {"a full torso is refused, then Esc",
       PICK_WEP1,
       {kRight, kRight, kEnter, kEsc},
       12,
       0,
       0,
       20,
       {}},
      {"a quad's front leg has 2 free", PICK_WEP1Q, {kRight, kEnter}, 0, 4, 0, 20, up_to_two},
      {"a quad's full front leg is refused", PICK_WEP1Q, {kRight, kEnter, kEsc}, 0, 4, 2, 20, {}},
  };
  AddItems();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    MEC = {};
    MEC.TONNAGE = 100;
    TONS_USED = 0;
    MECH_TECH = "I";
    MEC.C_LT_USED = c.lt_used;
    MEC.C_LA_USED2 = c.la_used2;
    MEC.C_LA_USED = c.la_used;
    CRITS_LEFT = c.crits_left;
    for (int k : c.menu_keys) screen().Keys({k});
    if (!c.listed.empty()) {
      screen().Then([&] { EXPECT_EQ(Listed(), c.listed); });
      screen().Keys({kEnter});
    }
    ExpectNoMoreWaits();
    data::WeaponsFile().ClearPosition();
    ACTION = 4;
    c.pick();
    EXPECT_EQ(screen().pending(), 0u);
    EXPECT_EQ(ACTION, c.listed.empty() ? 4 : 0);
    if (!c.listed.empty()) {
      EXPECT_EQ(WEP.ITEM.trimmed(), c.listed.front());
    }
  }
}

}  // namespace
}  // namespace kestrand::testing
