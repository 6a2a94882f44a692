// The keyboard and exit procedures that reach below the screen and record-file services.
#include "common/common.h"
#include "runtime/program.h"
#include "runtime/screen.h"

void CLRKCD() {
  kestrand::screen::ClearLastKey();
}

// The end-of-program procedure (the farewell screen) is skipped: this is the fatal-error exit.
void GODOS(short code) {
  kestrand::EndAtOnce(code);
}
