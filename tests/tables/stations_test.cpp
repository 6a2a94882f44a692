// Two stations as two real processes on the same weapons file, each driving the weapons list
// through its own headless screen: a change that crosses another station's save, and a row
// deleted while the other station has it highlighted.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// What a station's child process found wrong; it becomes the child's exit code.
int station_failures = 0;
void Require(bool ok, const char* what) {
  if (ok) return;
  ++station_failures;
  std::fprintf(stderr, "station %d: %s\n", static_cast<int>(getpid()), what);
}

class StationsTest : public TablesTest {
 protected:
  // Runs the weapons list in a child process with the keys and checks `script` gives it.
  pid_t StartStation(const std::function<void(screen::HeadlessBackend&)>& script) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int code = 0;
    try {
      screen::HeadlessBackend& s = screen::UseHeadless();
      s.on_exhausted = [] { _exit(3); };
      for (RecordFile* f :
           {&data::WeaponsFile(), &data::InternalFile(), &data::MechFile(), &data::EnginesFile()})
        Require(f->Open(OpenMode::kShared) == Err::kOk, "opening the files");
      script(s);
      ACTION = 0;
      WEAPONS_TBL();
      Require(s.pending() == 0, "keys left over");
      code = station_failures == 0 ? 0 : 1;
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  // The exit code of a station, or -1 when it did not end normally.
  static int Finish(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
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
  Notice a_open, b_open, a_saved;
  pid_t a = StartStation([&](screen::HeadlessBackend& s) {
    s.Keys({kEnter});
    s.Then([&] {
      a_open.Post();
      Require(b_open.Wait(), "the other station opened the weapon");
    });
    s.Type("ALPHA");
    s.Keys({kCtrlEnter});
    s.Then([&] {
      Require(!s.Contains("ITEM:"), "the first save closes the form");
      a_saved.Post();
    });
    s.Keys({kEsc});
  });
  pid_t b = StartStation([&](screen::HeadlessBackend& s) {
    s.Keys({kEnter});
    s.Then([&] {
      b_open.Post();
      Require(a_open.Wait() && a_saved.Wait(), "the other station saved");
    });
    s.Type("BRAVO");
    s.Keys({kCtrlEnter});
    s.Then([&] {
      Require(s.Contains("Changed By Another Station!"), "the conflict is told");
      Require(s.Contains("ALPHA") && !s.Contains("BRAVO"), "the form shows the stored values");
    });
    s.Type("CHARLIE");
    s.Keys({kCtrlEnter});
    s.Then([&] { Require(!s.Contains("ITEM:"), "the next save closes the form"); });
    s.Keys({kEsc});
  });
  EXPECT_EQ(Finish(a), 0);
  EXPECT_EQ(Finish(b), 0);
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
