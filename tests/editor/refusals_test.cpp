// What the editor tells the player: the refusals with their figures on the message line, the
// focused field in its own colour, a new mech's actuators, F3 to the first empty weapon slot
// and the F1 help of a field.
#include <string>
#include <vector>

#include "design/design.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

constexpr int kToWeapons = keys::F(3);

class RefusalsTest : public EditorTest {
 protected:
  bool MessageSays(std::string_view text) {
    return screen().Row(2).find(std::string(text)) != std::string::npos;
  }
  void ExpectCursor(int row, int col, const char* where) {
    EXPECT_EQ(screen().cursor_row(), row) << where;
    EXPECT_EQ(screen().cursor_col(), col) << where;
  }
  // Cells of the editor in the focus colour.
  int FocusCells() {
    int n = 0;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (screen().AttrAt(r, c) == screen::kFocusAttr) ++n;
    return n;
  }
};

// The engine raised above what the tonnage carries, then put back: the first pass after each
// change beeps and steps back (the weight check counts the pass before), and the message line
// tells which: the tons over, then that the weight is within again. The cursor's field is the
// one cell run in the focus colour.
TEST_F(RefusalsTest, OverWeightNamesTheTonsOver) {
  long recno = StoreMech(data::kStandard, "LIGHT", 30, 180);
  Script s;
  s.Key(kEnter, 3).Enter("400");  // name (on to the tonnage), tonnage, endo steel, engine
  s.Then([&] { EXPECT_EQ(screen().beeps(), 0); });
  s.Key(kEnter).Then([&] {  // X/L: the pass counts the 400 engine
    EXPECT_EQ(screen().beeps(), 1);
    EXPECT_TRUE(MessageSays("Over Weight by 32.50 Tons")) << screen().Row(2);
    ExpectCursor(7, 23, "back on the engine");
  });
  s.Enter("180").Then([&] {
    EXPECT_EQ(screen().beeps(), 2);
    EXPECT_TRUE(MessageSays("Was Over, Now 15.00 of 30 t")) << screen().Row(2);
    ExpectCursor(6, 38, "on \"Endo Steel?\"");
    EXPECT_EQ(screen().AttrAt(6, 38), screen::kFocusAttr);
    EXPECT_EQ(FocusCells(), 1) << "only the choice of the menu being edited";
  });
  s.Key(kCtrlEsc).Play(screen());
  Edit(recno, 2);
  EXPECT_EQ(ACTION, 2);
}

TEST_F(RefusalsTest, ArmourAboveItsMaximumNamesTheMaximum) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // from the head armour on
    const char* message;
    int row, col;  // where the cursor stays
  };
  // 50 tons: centre torso I.S. 16 (most 32, front and rear together), arms 8 (most 16).
  const Case cases[] = {
      {"head", {"10"}, "Armor Here: 0 to 9", 12, 35},
      {"centre front", {"9", "33"}, "Armor Here: 0 to 32", 13, 34},
      {"centre rear", {"9", "30", "5"}, "Armor Here: 0 to 2", 13, 37},
      {"arms", {"9", "30", "2", "24", "0", "24", "0", "17"}, "Armor Here: 0 to 16", 16, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    long recno = StoreMech(data::kStandard, "ARMOUR", 50, 200);
    Script s;
    s.Key(kEnter, 11);
    for (const std::string& t : c.typed) s.Enter(t);
    s.Then([&] {
      EXPECT_EQ(screen().beeps(), 1);
      EXPECT_TRUE(MessageSays(c.message)) << screen().Row(2);
      ExpectCursor(c.row, c.col, "the entry stays");
    });
    s.Key(kCtrlEsc).Play(screen());
    Edit(recno, 2);
  }
}

// Heat sinks whose slots the mech has not: the message the editor has always given, on the
// message line, and the cursor kept on the field.
TEST_F(RefusalsTest, HeatSinksWithoutSlotsSayNoCriticalSlotsFree) {
  long recno = StoreMech(data::kStandard, "SINKS", 50, 200, {}, [] { MEC.HEAT_SINK = 30; });
  Script s;
  s.Key(kEnter, 6).Then([&] { ExpectCursor(8, 32, "on \"Double?\""); });
  s.Item(2).Then([&] {  // 22 double heat sinks beyond the engine's 8 take 66 slots
    EXPECT_EQ(screen().beeps(), 1);
    EXPECT_TRUE(MessageSays("NO CRITICAL SLOTS FREE")) << screen().Row(2);
    ExpectCursor(8, 34, "stays on \"Double?\"");
  });
  s.Key(kCtrlEsc).Play(screen());
  Edit(recno, 2);
}

// Enter through a new mech (F3 from the engine on, F10 and Enter on the first slot) saves it with
// every arm actuator, and their slot labels.
TEST_F(RefusalsTest, ANewMechStartsWithEveryArmActuator) {
  Script s;
  s.Enter("FITTED").Key(kEnter).Enter("50").Key(kEnter).Enter("200");
  s.Key(kToWeapons).Then([&] {
    ExpectCursor(19, 8, "on weapon slot 1");
    for (int row = 14; row <= 17; ++row) {
      EXPECT_EQ(TextAt(row, 58, 1), "Y");
      EXPECT_EQ(TextAt(row, 76, 1), "Y");
    }
  });
  s.Key(kF10).Key(kEnter).Key(kEnter);  // the save prompt, the save notice
  s.Play(screen());
  data::MechFile().ClearBuffer();
  MEC.MEC_TYPE = "N";
  ACTION = 1;
  MECH_UPD();
  ASSERT_EQ(ACTION, 0);
  EXPECT_EQ(MEC.LAS.str() + MEC.LAU.str() + MEC.LAL.str() + MEC.LAH.str(), "YYYY");
  EXPECT_EQ(MEC.RAS.str() + MEC.RAU.str() + MEC.RAL.str() + MEC.RAH.str(), "YYYY");
  EXPECT_EQ(static_cast<int>(MEC.C_LA_USED2), 4);
  EXPECT_EQ(static_cast<int>(MEC.C_RA_USED2), 4);
  ExpectSlots({{"LA", {"Shoulder", "Upper Ac", "Lower Ac", "Hand"}},
               {"RA", {"Shoulder", "Upper Ac", "Lower Ac", "Hand"}}});
}

// F3 from the name takes the cursor to the first empty slot of a stored mech in one key, and
// stops where Enter would have been refused on the way.
TEST_F(RefusalsTest, F3WalksToTheFirstEmptySlotThroughTheChecks) {
  long recno = StoreMech(data::kStandard, "WALKER", 50, 200, {{"MedLaser", "RA"}});
  Script s;
  s.Key(kToWeapons).Then([&] {
    ExpectCursor(19, 33, "on weapon slot 2");
    EXPECT_EQ(screen().beeps(), 0);
  });
  s.Key(kToWeapons).Then([&] { ExpectCursor(19, 33, "stays on weapon slot 2"); });
  s.Key(kF10).Key(kToWeapons).Then([&] { ExpectCursor(19, 33, "back from the save prompt"); });
  s.Key(kCtrlEsc).Play(screen());
  Edit(recno, 2);

  NewScreen();
  long bad = StoreMech(data::kStandard, "BADHEAD", 50, 200, {}, [] { MEC.A_HEAD = 12; });
  Script t;
  t.Key(kToWeapons).Then([&] {
    ExpectCursor(12, 35, "stopped on the head armour");
    EXPECT_EQ(screen().beeps(), 1);
    EXPECT_TRUE(MessageSays("Armor Here: 0 to 9")) << screen().Row(2);
  });
  t.Key(kCtrlEsc).Play(screen());
  Edit(bad, 2);
}

TEST_F(RefusalsTest, F1ShowsTheKeysAndTheRuleOfTheField) {
  struct Case {
    const char* name;
    int enters;  // from the name of a stored 50-ton mech
    std::vector<std::string> shown;
    int row, col;  // the cursor after the help closed
  };
  const Case cases[] = {
      {"name", 0, {"Type the value", "25 characters"}, 4, 18},
      {"X/L menu", 4, {"Left, Right, Up and Down", "XL engine"}, 7, 40},
      {"head armour", 11, {"This entry: 0 to 9"}, 12, 35},
      {"weapon slot", 30, {"F2 adds an item", "HATCHET4", "never the head"}, 19, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    long recno = StoreMech(data::kStandard, "HELPED", 50, 200, {{"MedLaser", "RA"}});
    Script s;
    s.Key(kEnter, c.enters).Key(kF1).Then([&] {
      for (const std::string& text : c.shown) EXPECT_TRUE(screen().Contains(text)) << text;
    });
    s.Key(' ').Then([&] {
      EXPECT_FALSE(screen().Contains("Any key closes this window"));
      ExpectCursor(c.row, c.col, "the same field");
      EXPECT_EQ(screen().beeps(), 0);
    });
    s.Key(kCtrlEsc).Play(screen());
    Edit(recno, 2);
    EXPECT_EQ(ACTION, 2);
  }
}

// A location chosen where no item of the weapons file fits the tons left: the message says what
// the pick list looked for.
TEST_F(RefusalsTest, NothingFitsSaysWhatWasLookedFor) {
  // 20 tons: structure 2, engine 8.5, cockpit and gyro 5, 69 armour points 4.5: 20.0 used.
  long recno = StoreMech(data::kStandard, "FULL", 20, 200, {}, [] {
    MEC.A_HEAD = 9;
    MEC.A_CTF = 12;
    MEC.A_LTF = MEC.A_RTF = 10;
    MEC.A_LA = MEC.A_RA = 6;
    MEC.A_LL = MEC.A_RL = 8;
  });
  Script s;
  s.Key(kToWeapons).Key(kF2).Item(kMenuCT).Then([&] {
    EXPECT_TRUE(MessageSays("None Fits 2 Slots/0.0 Tons")) << screen().Row(2);
    EXPECT_EQ(screen().beeps(), 1);
  });
  s.Key(kCtrlEsc).Play(screen());
  Edit(recno, 2);
}

}  // namespace
}  // namespace kestrand::testing
