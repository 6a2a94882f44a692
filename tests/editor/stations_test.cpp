// Two stations as two real processes changing the same mech through the mech list and the
// editor: the second to save sees "Changed By Another Station!" with the first one's values.
#include "tests/support/stations.h"

#include <string>

#include "design/design.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

class EditorStationsTest : public EditorTest {
 protected:
  static pid_t Station(const std::function<void(screen::HeadlessBackend&)>& script) {
    return StartStation(script, [] {
      ACTION = 0;
      M_EDIT_TBL();
    });
  }
};

TEST_F(EditorStationsTest, SecondSaveOfTheSameMechSeesTheFirstStationsValues) {
  long recno = StoreMech(data::kStandard, "ORIGINAL", 50, 200, {{"MedLaser", "CT"}});
  for (RecordFile* f :
       {&data::WeaponsFile(), &data::InternalFile(), &data::MechFile(), &data::EnginesFile()})
    f->Close();
  Notice a_open, b_open, a_saved;
  pid_t a = Station([&](screen::HeadlessBackend& s) {
    s.Keys({kEnter});
    s.Then([&] {
      Require(s.Contains("Record will be Changed"), "the editor is open");
      a_open.Post();
      Require(b_open.Wait(), "the other station opened the mech");
    });
    s.Type("ALFA");
    s.Keys({kCtrlEnter});
    s.Then([&] {
      Require(s.Contains("ALFA") && s.Contains("Mech List"), "saved, back on the list");
      a_saved.Post();
    });
    s.Keys({kEsc});
  });
  pid_t b = Station([&](screen::HeadlessBackend& s) {
    s.Keys({kEnter});
    s.Then([&] {
      b_open.Post();
      Require(a_open.Wait() && a_saved.Wait(), "the other station saved");
    });
    s.Type("BRAVO");
    s.Keys({kCtrlEnter});
    s.Then([&] {
      Require(s.Contains("Changed By Another Station!"), "the conflict is told");
      Require(s.Contains("ALFA") && !s.Contains("BRAVO"), "the editor shows the stored values");
    });
    s.Type("CHARLIE");
    s.Keys({kCtrlEnter});
    s.Then([&] { Require(s.Contains("CHARLIE") && s.Contains("Mech List"), "the next save"); });
    s.Keys({kEsc});
  });
  EXPECT_EQ(FinishStation(a), 0);
  EXPECT_EQ(FinishStation(b), 0);
  OpenFiles();
  EXPECT_EQ(data::MechFile().Records(), 1);
  EXPECT_EQ(Stored(recno).MECH_NAME.trimmed(), "CHARLIE");
}

}  // namespace
}  // namespace kestrand::testing
