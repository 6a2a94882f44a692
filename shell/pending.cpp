// Menu choices whose procedures this version does not have yet: each says so in a notice and
// returns to its menu, doing nothing else.
#include <string>
#include <string_view>

#include "printing/selection.h"
#include "shell/shell.h"

namespace {
void NotYetAvailable(std::string_view what) {
  PAUSEMSG_(std::string(what) + " is not available in this version");
}
}  // namespace

void BATDAMTBL() {
  NotYetAvailable("Printing the Battle Damage Sheet");
}
void MECSTATBL() {
  NotYetAvailable("Printing the Mech Status Sheet");
}
void REP1() {
  NotYetAvailable("Printing both sheets");
}
void BATDAMTBLQ() {
  NotYetAvailable("Printing the Quad Battle Damage Sheet");
}
void MECSTATBLQ() {
  NotYetAvailable("Printing the Quad Mech Status Sheet");
}
void REP1Q() {
  NotYetAvailable("Printing both Quad sheets");
}
