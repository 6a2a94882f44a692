// What the user sees while a record-file call waits on another station, and the choice to give
// the call up: the record-file services' wait hook; and the notice of a rebuild during a run.
#pragma once

#include "runtime/record_file.h"

namespace kestrand::common {

// After a quarter of a second of waiting, "Waiting for another station..." goes on row 25, sent
// at once and again while the wait lasts, with the seconds waited. Esc then gives the call up
// (a read waits on: it cannot be given up); other keys typed meanwhile are kept, in order, for
// after the wait. Returns false to give up.
bool WaitForStation(const WaitState& wait);

// The notice of a rebuild of a file's keys that a running station does when a read met damage in
// them: the start-up's "Rebuilding Key Files For " and the file's short name (its name without
// ".DAT"), in the same colours, until the next screen update.
void ShowRebuildWhileRunning(const std::string& path);

// Makes WaitForStation the wait hook and ShowRebuildWhileRunning the rebuild hook of every data
// file (the program does this at start-up).
void InstallStationWait();

}  // namespace kestrand::common
