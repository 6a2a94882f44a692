// The notice shown while another station is in the way, and the key that gives the wait up.
#include "common/station_wait.h"

#include <string>

#include "common/colours.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/screen.h"

namespace kestrand::common {
namespace {

namespace screen = kestrand::screen;

// Shorter waits pass unseen: a station's own write takes a few milliseconds.
constexpr double kNoticeAfterSeconds = 0.25;

}  // namespace

bool WaitForStation(const WaitState& wait) {
  if (wait.seconds < kNoticeAfterSeconds) return true;
  std::string text =
      "Waiting for another station...  " + std::to_string(static_cast<long>(wait.seconds)) + " s";
  if (wait.can_give_up) text += "   Esc: give up";
  screen::SendNotice(screen::kRows, Centre(text, screen::kCols), kNoticeAttr);
  if (!wait.can_give_up || screen::PeekKey() != keys::kEsc) return true;
  // The Esc is taken here and is nobody's last key: the procedure learns of it from the error.
  const int last = screen::LastKey();
  (void)screen::ReadKeyFor(0);
  screen::SetLastKey(last);
  return false;
}

void InstallStationWait() {
  RecordFile::SetWaitHook(WaitForStation);
}

}  // namespace kestrand::common
