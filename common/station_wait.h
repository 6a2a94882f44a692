// What the user sees while a record-file call waits on another station, and the choice to give
// the call up: the record-file services' wait hook.
#pragma once

#include "runtime/record_file.h"

namespace kestrand::common {

// After a quarter of a second of waiting, "Waiting for another station..." goes on row 25, sent
// at once and again while the wait lasts, with the seconds waited. Esc then gives the call up
// (a read waits on: it cannot be given up); other keys typed meanwhile are kept, in order, for
// after the wait. Returns false to give up.
bool WaitForStation(const WaitState& wait);

// Makes WaitForStation the wait hook of every data file (the program does this at start-up).
void InstallStationWait();

}  // namespace kestrand::common
