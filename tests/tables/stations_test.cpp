// Two stations as two real processes on the same weapons file, each driving the weapons list
// through its own headless screen: a change that crosses another station's save, and a row
// deleted while the other station has it highlighted.
#include "tests/support/stations.h"

#include <functional>
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "runtime/program.h"
#include "tables/tables.h"
#include "tests/support/notice.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

class StationsTest : public TablesTest {
 protected:
  // Runs the weapons list in a station with the keys and checks `script` gives it.
  static pid_t StartStation(const std::function<void(screen::HeadlessBackend&)>& script) {
    return testing::StartStation(script, [] {
      ACTION = 0;
      WEAPONS_TBL();
    });
  }
  static int Finish(pid_t pid) { return FinishStation(pid); }
  // The stations open the files themselves; this process keeps none open meanwhile.
  static void CloseFiles() {
    for (RecordFile* f :
         {&data::WeaponsFile(), &data::InternalFile(), &data::MechFile(), &data::EnginesFile()})
      f->Close();
  }
};

TEST_F(StationsTest, SecondSaveOfTheSameWeaponSeesTheFirstStationsValues) {
  AddWeapon("GUN");
  AddWeapon("ROCKET");
  CloseFiles();
  auto [a, b] =
      RunCrossingSaves({.procedure =
                            [] {
                              ACTION = 0;
                              WEAPONS_TBL();
                            },
                        .first = "ALPHA",
                        .second = "BRAVO",
                        .third = "CHARLIE",
                        .closed = [](screen::HeadlessBackend& s) { return !s.Contains("ITEM:"); }});
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  OpenFiles();
  EXPECT_EQ(WeaponItems(), (std::vector<std::string>{"CHARLIE", "ROCKET"}));
}

TEST_F(StationsTest, EnterOnARowAnotherStationDeletedTellsSo) {
  AddWeapons(3);
  CloseFiles();
  Notice b_listed, a_deleted;
  pid_t a = StartStation([&](screen::HeadlessBackend& s) {
    s.Then([&] { Require(b_listed.Wait(), "the other station shows the row"); });
    s.Keys({kDown, kDel, kEnter});
    s.Then([&] { a_deleted.Post(); });
    s.Keys({kEsc});
  });
  pid_t b = StartStation([&](screen::HeadlessBackend& s) {
    s.Keys({kDown});
    s.Then([&] {
      Require(RowValue(s, kWeaponsPlace, 2) == "W02", "W02 highlighted");
      b_listed.Post();
      Require(a_deleted.Wait(), "the other station deleted it");
    });
    s.Keys({kEnter});
    s.Then([&] {
      Require(s.Row(25).find("Record Was Deleted!") != std::string::npos, "the notice");
      Require(s.beeps() > 0, "the notice beeps");
    });
    s.Keys({' '});
    s.Then([&] {
      Require(RowValue(s, kWeaponsPlace, 1) == "W01" && RowValue(s, kWeaponsPlace, 2) == "W03",
              "the first page without the deleted row");
    });
    s.Keys({kEsc});
  });
  EXPECT_EQ(Finish(a), 0);
  EXPECT_EQ(Finish(b), 0);
  OpenFiles();
  EXPECT_EQ(WeaponItems(), (std::vector<std::string>{"W01", "W03"}));
}

}  // namespace
}  // namespace kestrand::testing
