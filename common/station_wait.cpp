// The notice shown while another station is in the way, and the key that gives the wait up.
#include "common/station_wait.h"

#include <string>

#include "common/colours.h"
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
  // Keys typed meanwhile are kept for the form once the wait is over; only Esc gives it up. The
  // Esc is taken here and is nobody's last key: the procedure learns of it from the error.
  return !wait.can_give_up || !screen::TakeWaitingEsc();
}

void ShowRebuildWhileRunning(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  if (Upper(name).ends_with(".DAT")) name.resize(name.size() - 4);
  screen::SendNotice(screen::kRows,
                     Centre("Rebuilding Key Files For " + Upper(name), screen::kCols),
                     kRebuildAttr);
}

void InstallStationWait() {
  RecordFile::SetWaitHook(WaitForStation);
  RecordFile::SetRebuildHook(ShowRebuildWhileRunning);
}

}  // namespace kestrand::common
