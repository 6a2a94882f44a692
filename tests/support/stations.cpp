// Stations as child processes, and the pipes between them.
#include "tests/support/stations.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "data/globals.h"
#include "data/records.h"
#include "runtime/keys.h"
#include "runtime/record_file.h"

namespace kestrand::testing {
namespace {

// Forks stations that each run one procedure under a script of keys and checks, and hands their
// results back as exit codes. The fork copies this counter, so a station adds up its own failures
// and the parent learns of them through FinishStation. RunCrossingSaves forks two stations this
// way and orders their steps with pipes.
int station_failures = 0;

}  // namespace

void Require(bool ok, const char* what) {
  if (ok) return;
  ++station_failures;
  std::fprintf(stderr, "station %d: %s\n", static_cast<int>(getpid()), what);
}

pid_t StartStation(const std::function<void(screen::HeadlessBackend&)>& script,
                   const std::function<void()>& procedure) {
  // Output still buffered would be copied into the child and could be written twice.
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
    procedure();
    Require(s.pending() == 0, "keys left over");
    code = station_failures == 0 ? 0 : 1;
  } catch (...) {
    // With the exit hook of ProcedureTest set, a procedure that ends the program also arrives
    // here, as a ProgramExit.
    code = 2;
  }
  // Skips the destructors and exit handlers inherited from the test process.
  _exit(code);
}

int FinishStation(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::pair<int, int> RunCrossingSaves(const CrossingSaves& c) {
  // Made before the forks so that both stations share them. Each station posts its opening before
  // it waits for the other's, so they can't deadlock.
  Notice a_open, b_open, a_saved;
  pid_t a = StartStation(
      [&](screen::HeadlessBackend& s) {
        s.Keys({keys::kEnter});
        s.Then([&] {
          a_open.Post();
          Require(b_open.Wait(), "the other station opened the record");
        });
        s.Type(c.first);
        s.Keys({keys::kCtrlEnter});
        s.Then([&] {
          Require(c.closed(s), "the first save closes the form");
          a_saved.Post();
        });
        s.Keys({keys::kEsc});
      },
      c.procedure);
  pid_t b = StartStation(
      [&](screen::HeadlessBackend& s) {
        s.Keys({keys::kEnter});
        s.Then([&] {
          b_open.Post();
          Require(a_open.Wait() && a_saved.Wait(), "the other station saved");
        });
        s.Type(c.second);
        s.Keys({keys::kCtrlEnter});
        s.Then([&] {
          Require(s.Contains("Changed By Another Station!"), "the conflict is told");
          // Needs a `second` that is not part of `first`: with "AB" and then "A" this would fail
          // although the right values are shown.
          Require(s.Contains(c.first) && !s.Contains(c.second), "the stored values are shown");
        });
        s.Type(c.third);
        s.Keys({keys::kCtrlEnter});
        s.Then([&] { Require(c.closed(s), "the next save closes the form"); });
        s.Keys({keys::kEsc});
      },
      c.procedure);
  return {FinishStation(a), FinishStation(b)};
}

}  // namespace kestrand::testing
