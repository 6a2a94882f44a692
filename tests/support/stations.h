// Several stations as several real processes for the procedure tests: a station is a child
// process on its own headless screen running one procedure on the data files of the current
// directory, and stations tell each other how far they got through pipes, with a deadline.
#pragma once

#include <sys/types.h>

#include <functional>
#include <utility>

#include "runtime/headless.h"
#include "tests/support/notice.h"

namespace kestrand::testing {

// Inside a station: counts a failed expectation (the station's exit code becomes 1) and tells it
// on standard error.
void Require(bool ok, const char* what);

// Forks a station: it opens the four data files shared, lets `script` give its screen keys and
// checks, runs `procedure`, and exits 0 when every Require held and every key was used (1: a
// Require failed or keys were left over, 2: an exception, 3: it waited for a key the script did
// not give). The calling process should have no data file open meanwhile.
pid_t StartStation(const std::function<void(screen::HeadlessBackend&)>& script,
                   const std::function<void()>& procedure);
// The exit code of a station, or -1 when it did not end normally.
int FinishStation(pid_t pid);

// Two stations cross their saves of one record: each runs `procedure` (a list) and opens the
// highlighted record with Enter; the first types `first` into the form's first field and saves
// with Ctrl-Enter; then the second types `second` and saves, and must see "Changed By Another
// Station!" with `first` shown and `second` gone; it types `third` and saves again. `closed`
// tells whether a station's form closed after a save. Gives the two stations' exit codes.
struct CrossingSaves {
  std::function<void()> procedure;
  const char* first;
  const char* second;
  const char* third;
  std::function<bool(screen::HeadlessBackend&)> closed;
};
std::pair<int, int> RunCrossingSaves(const CrossingSaves& c);

}  // namespace kestrand::testing
