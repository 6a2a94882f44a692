// The record form on the weapons and internal-structure tables: the changed flag and "Lose
// Changes?", the save after a record vanished meanwhile, and the duplicate-key refusal.
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "tables/tables.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

class FormTest : public TablesTest {
 protected:
  // Puts weapon `recno` into the buffer as a list does before a change or delete.
  static void ReadWeapon(long recno) { ASSERT_EQ(data::WeaponsFile().GetByPos(recno), Err::kOk); }
};

// Leaving the change form of weapon "GUN", after typing "X" into ITEM or not.
struct LeaveCase {
  const char* name;
  std::vector<int> keys;
  bool asks;           // "Lose Changes?" shown
  short action;        // ACTION afterwards
  std::string stored;  // ITEM in the file afterwards
};

TEST_F(FormTest, LeavingAskedOnlyWhenSomethingChanged) {
  const LeaveCase cases[] = {
      {"Esc without changes", {kEsc}, false, 2, "GUN"},
      {"Ctrl-Esc without changes", {kCtrlEsc}, false, 2, "GUN"},
      {"Esc after a change, then Ctrl-Esc", {'X', kEsc, kEsc, kCtrlEsc}, true, 2, "GUN"},
      {"Esc after a change, another key, then Ctrl-Enter",
       {'X', kEsc, 'q', kCtrlEnter},
       true,
       0,
       "X"},
      {"Ctrl-Esc on a later field, then Ctrl-Enter in the question",
       {'X', kEnter, kEnter, kCtrlEsc, kCtrlEnter},
       true,
       0,
       "X"},
      // Only Esc leaves through the first field; Up and Shift-Tab come back to ITEM.
      {"Up on ITEM, then Esc", {kUp, kEsc}, false, 2, "GUN"},
      {"Shift-Tab on ITEM after a change, then Ctrl-Enter",
       {'X', kShiftTab, kCtrlEnter},
       false,
       0,
       "X"},
  };
  long recno = AddWeapon("GUN");
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    bool asked = false;
    for (int k : c.keys) {
      screen().Then([&] { asked = asked || screen().Contains("Lose Changes?"); });
      screen().Keys({k});
    }
    ExpectNoMoreWaits();
    ReadWeapon(recno);
    ACTION = 2;
    UPD_WEAPONS();
    EXPECT_EQ(asked, c.asks);
    EXPECT_EQ(ACTION, c.action);
    EXPECT_EQ(screen().pending(), 0u);
    EXPECT_TRUE(MESSAGE.blank()) << "closing clears the message";
    EXPECT_EQ(WeaponItems(), std::vector<std::string>{c.stored});
    // Back to the starting state.
    ReadWeapon(recno);
    WEP.ITEM = "GUN";
    ASSERT_EQ(data::WeaponsFile().Put(), Err::kOk);
  }
}

TEST_F(FormTest, QuestionIgnoresEscAndReturnsToTheFieldOnOtherKeys) {
  long recno = AddWeapon("GUN");
  screen().Keys({'X', kEsc});
  screen().Then([this] { EXPECT_TRUE(screen().Contains("Lose Changes?")); });
  screen().Keys({kEsc});
  screen().Then([this] { EXPECT_TRUE(screen().Contains("Lose Changes?")) << "Esc is ignored"; });
  screen().Keys({'q'});
  screen().Then([this] {
    EXPECT_FALSE(screen().Contains("Lose Changes?"));
    EXPECT_TRUE(screen().cursor_visible()) << "editing ITEM again";
  });
  screen().Keys({kCtrlEsc, kCtrlEsc});
  ExpectNoMoreWaits();
  ReadWeapon(recno);
  ACTION = 2;
  UPD_WEAPONS();
  EXPECT_EQ(ACTION, 2);
}

TEST_F(FormTest, ChangeOfARecordDeletedMeanwhileAddsIt) {
  long recno = AddWeapon("GUN");
  AddWeapon("OTHER");
  OtherStation<data::WepRecord> other(data::WepLayout(), "WEP1.DAT");
  screen().Type("LASER");
  screen().Then([&] {
    ASSERT_EQ(other.file().Hold(recno), Err::kOk);
    ASSERT_EQ(other.file().Delete(), Err::kOk);
  });
  screen().Keys({kCtrlEnter});
  ExpectNoMoreWaits();
  ReadWeapon(recno);
  ACTION = 2;
  UPD_WEAPONS();
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(WeaponItems(), (std::vector<std::string>{"OTHER", "LASER"}));
  EXPECT_GT(data::WeaponsFile().Pointer(), recno) << "the new record is current";
}

TEST_F(FormTest, DeleteOfARecordDeletedMeanwhileEnds) {
  long recno = AddWeapon("GUN");
  OtherStation<data::WepRecord> other(data::WepLayout(), "WEP1.DAT");
  screen().Then([&] {
    ASSERT_EQ(other.file().Hold(recno), Err::kOk);
    ASSERT_EQ(other.file().Delete(), Err::kOk);
  });
  screen().Keys({kEnter});
  ExpectNoMoreWaits();
  ReadWeapon(recno);
  ACTION = 3;
  UPD_WEAPONS();
  EXPECT_EQ(ACTION, 0);
  EXPECT_TRUE(WeaponItems().empty());
}

TEST_F(FormTest, DuplicateKeyAtTheSaveGoesBackToTheFirstField) {
  // The tonnage is free when typed; another station takes it before the save.
  AddInternal(30, 3.0);
  OtherStation<data::IntRecord> other(data::IntLayout(), "INTERNAL.DAT");
  const int top = (25 - 11) / 2 + 1, left = (80 - 36) / 2 + 1;
  screen().Type("50");
  screen().Keys({kEnter});
  screen().Then([&] {
    other.rec.TOT_TONS = 50;
    ASSERT_EQ(other.file().Add(), Err::kOk);
  });
  screen().Keys({kCtrlEnter});
  screen().Then([&] {
    EXPECT_EQ(Trim(TextAt(top + 2, left + 3, 30)), "CREATES DUPLICATE KEY");
    EXPECT_EQ(screen().cursor_row(), top + 3);
    EXPECT_EQ(screen().cursor_col(), left + 23);
  });
  screen().Keys({kCtrlEsc, kCtrlEsc});
  ExpectNoMoreWaits();
  data::InternalFile().ClearBuffer();
  data::InternalFile().ClearPosition();
  ACTION = 1;
  UPD_INTERNAL();
  EXPECT_EQ(ACTION, 1);
  EXPECT_EQ(data::InternalFile().Records(), 2);
}

}  // namespace
}  // namespace kestrand::testing
