// The standard editor's modes and keys: change mode never visits the technology base, delete
// mode confirms with Enter, F10 jumps only from the weapon slots, the save prompt takes only
// Enter, Ctrl-Esc writes nothing, the check against another station, and a failed write.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "design/design.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// The colours of the chosen item in a Y/N menu. The X/L test compares attributes because both
// letters stand on the screen whichever is chosen.
constexpr uint8_t kLit = screen::Attr(screen::kBlue, screen::kLightGray);
constexpr std::string_view kSavePrompt = "Press ENTER to Add mech to File";
// Enter from the name of a stored 50-ton mech (change mode) to weapon slot 1.
constexpr int kEntersToSlot1 = 29;

// Tests queue keys and checks first, then run the editor; a check runs once the editor has used
// the keys before it. The checks capture locals by reference, so those must live until the editor
// returns.
class StandardEditorTest : public EditorTest {
 protected:
  // A stored 50-ton mech with a medium laser in the right arm, in the buffer.
  long Alpha() { return StoreMech(data::kStandard, "ALPHA", 50, 200, {{"MedLaser", "RA"}}); }
  bool SavePromptShown() { return screen().Contains(kSavePrompt); }
  void ExpectCursor(int row, int col, const char* where) {
    EXPECT_EQ(screen().cursor_row(), row) << where;
    EXPECT_EQ(screen().cursor_col(), col) << where;
  }
  // Compares every byte, so a change in a field that no test names is caught too.
  static bool SameRecord(const data::MecRecord& a, const data::MecRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};

// The cursor stops show the menu skipped both forwards and backwards. Edit allows no wait beyond
// the script, so the one Ctrl-Enter has to carry the editor through the save; ACTION 0 tells that
// it did.
TEST_F(StandardEditorTest, ChangeModeNeverVisitsTheTechnologyBase) {
  long recno = Alpha();
  const data::MecRecord before = Stored(recno);
  Script s;
  s.Key(kEnter).Then([&] { ExpectCursor(6, 15, "after the name: the tonnage"); });
  s.Key(kEsc).Then([&] { ExpectCursor(4, 18, "back from the tonnage: the name"); });
  s.Key(kCtrlEnter);  // a pass over every field passes the menu by too
  s.Play(screen());
  Edit(recno, 2);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(Stored(recno).TECH_BASE.trimmed(), "I");
  EXPECT_EQ(Stored(recno).MECH_NAME.trimmed(), before.MECH_NAME.trimmed());
}

// What an import kept beside a mech stays through an edit and goes with the mech's deletion.
TEST_F(StandardEditorTest, KeptTextStaysThroughAnEditAndGoesWithTheMech) {
  const data::MecRecord alpha = Stored(Alpha());
  // Alpha stored the mech without kept text, so that record is taken out and its copy added again
  // with the text.
  ASSERT_EQ(data::MechFile().Hold(data::MechFile().Pointer()), Err::kOk);
  ASSERT_EQ(data::MechFile().Delete(), Err::kOk);
  const std::string kept = "head:quirk:command_mech\n";
  std::vector<bool> added;
  ASSERT_EQ(data::MechFile().AddDistinct(&alpha, &kept, 1, {}, &added), Err::kOk);
  // The last record in record order is the one just added; the edit and the delete below go by its
  // number.
  data::MechFile().ClearPosition();
  ASSERT_EQ(data::MechFile().SetEnd(kRecordOrder), Err::kOk);
  ASSERT_EQ(data::MechFile().Previous(), Err::kOk);
  const long recno = data::MechFile().Pointer();
  auto text = [&] {
    // Starts from a word neither check expects, so a call that succeeds without filling the string
    // still fails the test.
    std::string t = "unread";
    EXPECT_EQ(data::MechFile().Companion(recno, &t), Err::kOk);
    return t;
  };
  ASSERT_EQ(text(), kept);
  // A pass over every field and the save: the record is written again, the text stays.
  Script s;
  s.Key(kCtrlEnter);
  s.Play(screen());
  Edit(recno, 2);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(text(), kept);
  NewScreen();
  screen().Keys({kEnter});
  Edit(recno, 3);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(data::MechFile().GetByPos(recno), Err::kRecordNotFound);
  // With the record gone, asking for its text still succeeds and gives an empty string.
  EXPECT_EQ(text(), "");
}

TEST_F(StandardEditorTest, DeleteConfirmsWithEnterOnly) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool deleted;
    int beeps;
  };
  // A letter and Esc only beep and leave the question standing, so those cases need a second key.
  // ACTION goes to 0 on a delete and stays 3 on Ctrl-Esc.
  const Case cases[] = {
      {"Enter", {kEnter}, true, 0},
      {"Ctrl-Enter", {kCtrlEnter}, true, 0},
      {"a letter beeps, then Enter", {'x', kEnter}, true, 1},
      {"Esc beeps too, then Ctrl-Esc", {kEsc, kCtrlEsc}, false, 1},
      {"Ctrl-Esc", {kCtrlEsc}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    long recno = Alpha();
    // Queued ahead of the keys, so the question is checked before one of them can answer it.
    screen().Then([&] { EXPECT_TRUE(screen().Contains("Press Enter to Delete")); });
    for (int k : c.keys) screen().Keys({k});
    Edit(recno, 3);
    EXPECT_EQ(ACTION, c.deleted ? 0 : 3);
    EXPECT_EQ(data::MechFile().GetByPos(recno), c.deleted ? Err::kRecordNotFound : Err::kOk);
    EXPECT_EQ(screen().beeps(), c.beeps);
    // Empties the file for the next case, which stores its own mech.
    if (!c.deleted) {
      ASSERT_EQ(data::MechFile().Hold(recno), Err::kOk);
      ASSERT_EQ(data::MechFile().Delete(), Err::kOk);
    }
  }
}

TEST_F(StandardEditorTest, XlMenuStartsFromTheStoredEngineAndKeepsIt) {
  struct Case {
    const char* eng_type;
    int lit_col;  // "N" at 40, "Y" at 42
    int side_torso_slots;
  };
  for (const Case& c : {Case{"N", 40, 0}, Case{"Y", 42, 3}}) {
    SCOPED_TRACE(c.eng_type);
    NewScreen();
    // StoreMech sets the engine type to N before it calls this, so the case's value wins and the
    // slot build that follows works from it.
    long recno = StoreMech(data::kStandard, "ALPHA", 50, 200, {}, [&] {
      MEC.ENG_TYPE = c.eng_type;
      MEC.C_LT_USED2 = MEC.C_RT_USED2 = c.side_torso_slots;
    });
    screen().Then([&] {
      EXPECT_EQ(screen().AttrAt(7, c.lit_col), kLit);
      // 82 is the sum of the two columns, so this is the other letter: 82 - 40 = 42 and 82 - 42 =
      // 40.
      EXPECT_NE(screen().AttrAt(7, 82 - c.lit_col), kLit);
    });
    Script().Key(kEnter, 5).Key(kCtrlEsc).Play(screen());  // name to heat sinks, past X/L
    Edit(recno, 2);
    // Nothing was saved, so these look at the buffer: passing the menu with Enter kept the stored
    // choice and the side torso slots.
    EXPECT_EQ(XL_CHOICE.trimmed(), c.eng_type);
    EXPECT_EQ(MEC.ENG_TYPE.trimmed(), c.eng_type);
    EXPECT_EQ(static_cast<int>(MEC.C_LT_USED2), c.side_torso_slots);
  }
}

TEST_F(StandardEditorTest, F10JumpsToTheSavePromptOnlyFromTheWeaponSlots) {
  struct Case {
    const char* name;
    int enters;  // from the name
    bool jumps;
  };
  // Each Enter moves one field on: 28 stop just before the slots, 29 on slot 1, 33 on slot 5 and
  // 46 on slot 18.
  const Case cases[] = {
      {"on the name", 0, false},
      {"on the head armour", 11, false},
      {"on \"Enter if Ok\"", kEntersToSlot1 - 1, false},
      {"on weapon slot 1", kEntersToSlot1, true},
      {"on weapon slot 5", kEntersToSlot1 + 4, true},
      {"on weapon slot 18", kEntersToSlot1 + 17, true},
  };
  long recno = Alpha();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    Script s;
    s.Key(kEnter, c.enters).Key(kF10).Then([&] { EXPECT_EQ(SavePromptShown(), c.jumps); });
    // Leaves from the save prompt or from the field without writing, so one stored mech serves all
    // the cases.
    s.Key(kCtrlEsc).Play(screen());
    Edit(recno, 2);
    EXPECT_EQ(ACTION, 2);
  }
}

TEST_F(StandardEditorTest, SavePromptBeepsOnALetterAndSavesOnEnter) {
  long recno = Alpha();
  Script s;
  s.Key(kEnter, kEntersToSlot1).Key(kF10).Key('x').Then([&] {
    EXPECT_EQ(screen().beeps(), 1);
    EXPECT_TRUE(SavePromptShown()) << "still waiting";
  });
  s.Key(kEnter).Play(screen());
  Edit(recno, 2);
  EXPECT_EQ(ACTION, 0);
  EXPECT_FALSE(screen().Contains("Adding Mech To File")) << "the save notice closed";
  // The prompt speaks of adding in change mode too, but the record is rewritten in place, so the
  // count stays at one.
  EXPECT_EQ(data::MechFile().Records(), 1);
}

TEST_F(StandardEditorTest, CtrlEscAfterChangesWritesNothingAndKeepsTheAction) {
  for (short action : {1, 2, 3}) {
    SCOPED_TRACE("ACTION " + std::to_string(action));
    NewScreen();
    long recno = Alpha();
    const data::MecRecord before = Stored(recno);
    Script s;
    if (action == 3) {
      s.Key('x');  // a delete edits nothing
    } else {
      // In change mode these fill the name, the tonnage, a menu, the engine, the X/L menu and the
      // heat sinks, so several fields differ from the stored record when Ctrl-Esc comes.
      s.Enter("ZULU").Enter("55").Item(2).Enter("255").Item(2).Enter("14");
    }
    s.Key(kCtrlEsc).Play(screen());
    Edit(recno, action);
    EXPECT_EQ(ACTION, action);
    EXPECT_EQ(data::MechFile().Records(), 1);
    EXPECT_TRUE(SameRecord(Stored(recno), before));
    ASSERT_EQ(data::MechFile().Hold(recno), Err::kOk);
    ASSERT_EQ(data::MechFile().Delete(), Err::kOk);
  }
}

TEST_F(StandardEditorTest, AddingTheSameKeyValuesAddsASecondRecord) {
  long recno = Alpha();
  screen().Keys({kCtrlEnter});
  ExpectNoMoreWaits();
  ReadMech(recno);
  // Lets go of the record just read, so its values stay in the buffer as those of a new mech. Edit
  // does not do this, so its other calls are made here.
  data::MechFile().ClearPosition();
  ACTION = 1;
  MECH_UPD();
  EXPECT_EQ(ACTION, 0);
  ASSERT_EQ(data::MechFile().Records(), 2);
  EXPECT_NE(data::MechFile().Pointer(), recno) << "the new record is current";
  EXPECT_EQ(MEC.MECH_NAME.trimmed(), "ALPHA");
}

TEST_F(StandardEditorTest, AnotherStationsChangeIsShownAtTheSave) {
  long recno = Alpha();
  OtherStation<data::MecRecord> other(data::MecLayout(), "MECH.DAT");
  Script s;
  // Completing the name is one of the 29 Enters to slot 1, so 28 are left. The other station
  // writes at that point, after this one read the mech and before it saves.
  s.Enter("CHARLIE").Key(kEnter, kEntersToSlot1 - 1).Then([&] {
    ASSERT_EQ(other.file().Hold(recno), Err::kOk);
    other.rec.MECH_NAME = "BRAVO";
    ASSERT_EQ(other.file().Put(), Err::kOk);
  });
  // The save finds the record changed and does not overwrite it: the form takes the other
  // station's values, CHARLIE is lost, and a second pass is needed to save.
  s.Key(kF10).Key(kEnter).Then([&] {
    EXPECT_TRUE(screen().Contains("Changed By Another Station!"));
    EXPECT_TRUE(screen().Contains("BRAVO") && !screen().Contains("CHARLIE"));
    ExpectCursor(4, 18, "editing goes on at the name");
  });
  s.Key(kCtrlEnter).Play(screen());
  Edit(recno, 2);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(Stored(recno).MECH_NAME.trimmed(), "BRAVO");
  EXPECT_EQ(data::MechFile().Records(), 1);
}

TEST_F(StandardEditorTest, GivingUpTheWaitForAnotherStationKeepsTheEdits) {
  long recno = Alpha();
  OtherStation<data::MecRecord> other(data::MecLayout(), "MECH.DAT");
  // Answering false for a hold makes the save give up. Waiting on would not help, as the other
  // station's release is itself a later step of this script.
  RecordFile::SetWaitHook([](const WaitState& w) { return w.kind != WaitKind::kHold; });
  // The hook is static and would outlast the test, so the destructor takes it off.
  struct Unhook {
    ~Unhook() { RecordFile::SetWaitHook(nullptr); }
  } unhook;
  Script s;
  s.Enter("CHARLIE").Key(kEnter, kEntersToSlot1 - 1).Then([&] {
    ASSERT_EQ(other.file().Hold(recno), Err::kOk);
  });
  s.Key(kF10).Key(kEnter).Then([&] {
    EXPECT_TRUE(screen().Contains("Not saved: the file is busy"));
    EXPECT_TRUE(screen().Contains("CHARLIE")) << "the edits stay";
    EXPECT_TRUE(SavePromptShown()) << "back on the save prompt";
    // Without this release the second Enter would meet the same held record.
    other.file().Release();
  });
  s.Key(kEnter).Play(screen());
  Edit(recno, 2);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(Stored(recno).MECH_NAME.trimmed(), "CHARLIE");
}

TEST_F(StandardEditorTest, AFailedWriteShowsTheStopBoxAndKeepsTheForm) {
  Alpha();
  data::MechFile().Close();
  // Permission is checked when a file is opened, so the file is closed before its mode changes and
  // opened again after.
  ASSERT_EQ(chmod("MECH.DAT", 0444), 0);
  ASSERT_EQ(data::MechFile().Open(OpenMode::kShared), Err::kOk);
  ASSERT_TRUE(data::MechFile().read_only());
  Script s;
  s.Key(kCtrlEnter).Then([&] {
    // The 32 characters are "Error: " 7, "ACCESS DENIED " 14, "Adding to " 10 and the M.
    EXPECT_TRUE(screen().Contains("Error: ACCESS DENIED Adding to M")) << "cut to 32";
  });
  s.Key(' ').Then([&] { EXPECT_TRUE(SavePromptShown()) << "back on the save prompt"; });
  s.Key(kCtrlEsc).Play(screen());
  ExpectNoMoreWaits();
  data::MechFile().ClearPosition();
  ACTION = 1;
  MECH_UPD();
  EXPECT_EQ(ACTION, 1) << "nothing was written";
  EXPECT_EQ(data::MechFile().Records(), 1);
  ASSERT_EQ(chmod("MECH.DAT", 0644), 0);
}

}  // namespace
}  // namespace kestrand::testing
