// The location menu and the rear-mounting dialog: the free slots each location offers, the
// refusal of a full one, leaving without a choice, and placing or not placing an item.
#include <string>
#include <vector>

#include "equipment/equipment.h"
#include "runtime/keys.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// The tests work on an unsaved mech in MEC and on the globals that the menu and the dialog use as
// input and output. Those keep their values between calls, so each case sets them again before it
// opens a window.
class PlacementTest : public EditorTest {};

// The location menu window, centred: 20 rows by 77 columns.
constexpr int kMenuTop = 3, kMenuLeft = 2;
// Where each location's free count stands (window row, column), in the menu's order.
constexpr int kCountAt[8][2] = {{5, 39},  {11, 10}, {11, 24}, {11, 38},
                                {11, 52}, {11, 67}, {17, 28}, {17, 47}};

struct MenuCase {
  const char* name;
  const data::MechKind* kind;
  void (*menu)();
  void (*prepare)();       // changes to the new mech before the menu opens
  std::vector<int> shown;  // free counts in the menu's order
  std::vector<int> keys;
  // Upper limit for the slots offered: a location with 12 free offers 5 when only 5 are left. The
  // counts on the screen stay uncapped.
  int crits_left;
  std::string loc;  // CRIT_LOC afterwards
  int offered;      // SLOTS_OFFERED afterwards
  short action;     // ACTION afterwards (4 on entry)
};

TEST_F(PlacementTest, LocationMenuOffersTheFreeSlotsOfTheChosenLocation) {
  // An X/L engine takes 3 slots of each side torso, leaving 12 - 3 = 9. The left arm loses 4 to
  // actuators and 2 to the laser, leaving 6, while the right arm keeps its 12.
  auto xl_and_a_hand = [] {
    MEC.C_LT_USED2 = 3;
    MEC.C_RT_USED2 = 3;
    MEC.C_LA_USED2 = 4;
    equipment::Place(MEC, data::kStandard, "LA", "MedLaser", 2);
  };
  // A front leg has 6 slots, 4 of them taken by actuators, so the empty left one offers 2. The two
  // slots of "SRM 4" bring the right one to 0.
  auto quad_front_legs = [] {
    MEC.C_LA_USED2 = 4;
    MEC.C_RA_USED2 = 4;
    equipment::Place(MEC, data::kQuad, "RA", "SRM 4", 2);
  };
  // The menu runs HD, LA, LT, CT, RT, RA, LL, RL and starts on HD. Left from HD wraps to RL, so
  // three Lefts end on RA, as do End and two Ups. Enter on a full RA leaves the menu open, and the
  // next keys still count.
  const MenuCase cases[] = {
      {"standard: the first location",
       &data::kStandard,
       MECH_UPD2,
       [] {},
       {1, 12, 12, 2, 12, 12, 2, 2},
       {kEnter},
       40,
       "HD",
       1,
       0},
      {"capped by the slots left",
       &data::kStandard,
       MECH_UPD2,
       [] {},
       {1, 12, 12, 2, 12, 12, 2, 2},
       {kRight, kRight, kEnter},
       5,
       "LT",
       5,
       0},
      {"counters of XL engine and actuators",
       &data::kStandard,
       MECH_UPD2,
       xl_and_a_hand,
       {1, 6, 9, 2, 9, 12, 2, 2},
       {kRight, kEnter},
       40,
       "LA",
       6,
       0},
      {"left with Esc: no location",
       &data::kStandard,
       MECH_UPD2,
       [] {},
       {1, 12, 12, 2, 12, 12, 2, 2},
       {kDown, kEsc},
       40,
       "xx",
       0,
       4},
      {"left with Ctrl-Esc",
       &data::kStandard,
       MECH_UPD2,
       [] {},
       {1, 12, 12, 2, 12, 12, 2, 2},
       {kCtrlEsc},
       40,
       "xx",
       0,
       4},
      {"quad: an empty front leg has 2",
       &data::kQuad,
       MECH_UPD2Q,
       quad_front_legs,
       {1, 2, 12, 2, 12, 0, 2, 2},
       {kRight, kEnter},
       40,
       "LA",
       2,
       0},
      {"quad: a full front leg is refused",
       &data::kQuad,
       MECH_UPD2Q,
       quad_front_legs,
       {1, 2, 12, 2, 12, 0, 2, 2},
       {kLeft, kLeft, kLeft, kEnter, kEsc},
       40,
       "xx",
       0,
       4},
      {"then another location",
       &data::kQuad,
       MECH_UPD2Q,
       quad_front_legs,
       {1, 2, 12, 2, 12, 0, 2, 2},
       {kEnd, kUp, kUp, kEnter, kEnd, kEnter},
       40,
       "RL",
       2,
       0},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    NewMech(*c.kind);
    c.prepare();
    CRITS_LEFT = c.crits_left;
    // Neither "CT" nor 9 is the result of a case, so a menu that left these globals alone would be
    // noticed.
    CRIT_LOC = "CT";
    SLOTS_OFFERED = 9;
    screen().Then([&] {
      std::vector<int> shown;
      // Positions in the table count from 1 within the window, hence the - 1: the left arm's count
      // at (11, 10) is read from screen row 3 + 11 - 1 = 13, column 2 + 10 - 1 = 11. The "0" put
      // in front makes a blank field read as 0, where std::stoi would throw on an empty string.
      for (const auto& at : kCountAt)
        shown.push_back(std::stoi("0" + At(kMenuTop + at[0] - 1, kMenuLeft + at[1] - 1, 2)));
      EXPECT_EQ(shown, c.shown);
      EXPECT_TRUE(screen().Contains(c.kind == &data::kQuad ? "F Left Leg" : "Left Arm"));
    });
    for (int k : c.keys) screen().Keys({k});
    ExpectNoMoreWaits();
    // 4 is an arbitrary entry value. It becomes 0 only when a location was chosen, which is how
    // the caller can tell a choice from leaving.
    ACTION = 4;
    c.menu();
    EXPECT_EQ(CRIT_LOC.trimmed(), c.loc);
    EXPECT_EQ(static_cast<int>(SLOTS_OFFERED), c.offered);
    EXPECT_EQ(ACTION, c.action);
    EXPECT_EQ(screen().beeps(), 0) << "a full location is refused silently";
    EXPECT_EQ(screen().pending(), 0u);
  }
}

struct RearCase {
  const char* name;
  std::vector<int> keys;
  bool placed;
  std::string rear;  // REAR_ANSWER afterwards ("Y" on entry)
  int beeps;
};

TEST_F(PlacementTest, RearDialogPlacesOnlyWhenCompleted) {
  // The dialog has two stops, the question and a pause, and places the item only after both. The
  // question starts on the "Y" given on entry; Home moves to "N" and Right goes back to "Y".
  // Leaving at either stop keeps the entry value and places nothing.
  const RearCase cases[] = {
      {"Enter twice", {kHome, kEnter, kEnter}, true, "N", 0},
      {"Y, then Enter twice", {kHome, kRight, kEnter, kEnter}, true, "Y", 0},
      {"Ctrl-Enter", {kCtrlEnter}, true, "Y", 0},
      {"another key on the pause beeps", {kHome, kEnter, 'x', kEnter}, true, "N", 1},
      {"Ctrl-Esc on the question", {kCtrlEsc}, false, "Y", 0},
      {"Ctrl-Esc on the pause", {kEnter, kCtrlEsc}, false, "Y", 0},
      {"Esc on the question", {kEsc}, false, "Y", 0},
      {"Esc on the pause", {kEnter, kEsc}, false, "Y", 0},
  };
  for (const RearCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    NewMech(data::kStandard);
    // These four globals are the dialog's input: where, what, how many slots, and the answer to
    // start from. With a count of 2 a placed item fills slots 1 and 2 and leaves slot 3 empty.
    CRIT_LOC = "LT";
    CRIT_ITEM = "LRM 10";
    CRIT_COUNT = 2;
    REAR_ANSWER = "Y";
    screen().Then([&] { EXPECT_TRUE(screen().Contains("Mount This Weapon to Rear?")); });
    for (int k : c.keys) screen().Keys({k});
    ExpectNoMoreWaits();
    ACTION = 1;
    UPD_CRT_LOC();
    // 0 reports a placed item, and the 1 set before the call survives when the dialog is left.
    EXPECT_EQ(ACTION, c.placed ? 0 : 1);
    EXPECT_EQ(REAR_ANSWER.trimmed(), c.rear);
    EXPECT_EQ(static_cast<int>(MEC.C_LT_USED), c.placed ? 2 : 0);
    EXPECT_EQ(Label("LT", 1), c.placed ? "LRM 10" : "________");
    EXPECT_EQ(Label("LT", 2), c.placed ? "LRM 10" : "________");
    EXPECT_EQ(Label("LT", 3), "________");
    EXPECT_EQ(screen().beeps(), c.beeps);
    EXPECT_FALSE(screen().Contains("Mount This Weapon")) << "the dialog closed";
  }
}

}  // namespace
}  // namespace kestrand::testing
