// Two stations as two real processes changing the same mech through the mech list and the
// editor: the second to save sees "Changed By Another Station!" with the first one's values.
#include "tests/support/stations.h"

#include <string>

#include "design/design.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

class EditorStationsTest : public EditorTest {};

TEST_F(EditorStationsTest, SecondSaveOfTheSameMechSeesTheFirstStationsValues) {
  long recno = StoreMech(data::kStandard, "ORIGINAL", 50, 200, {{"MedLaser", "CT"}});
  for (RecordFile* f :
       {&data::WeaponsFile(), &data::InternalFile(), &data::MechFile(), &data::EnginesFile()})
    f->Close();
  auto [a, b] = RunCrossingSaves({.procedure =
                                      [] {
                                        ACTION = 0;
                                        M_EDIT_TBL();
                                      },
                                  .first = "ALFA",
                                  .second = "BRAVO",
                                  .third = "CHARLIE",
                                  .closed =
                                      [](screen::HeadlessBackend& s) {
                                        return s.Contains("Mech List") && !s.Contains("Mech Name:");
                                      }});
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  OpenFiles();
  EXPECT_EQ(data::MechFile().Records(), 1);
  EXPECT_EQ(Stored(recno).MECH_NAME.trimmed(), "CHARLIE");
}

}  // namespace
}  // namespace kestrand::testing
