// Menu choices whose procedures this version does not have yet: each says so in a notice and
// returns to its menu, doing nothing else.
#include <string>
#include <string_view>

#include "design/design.h"
#include "equipment/equipment.h"
#include "shell/shell.h"

namespace {
void NotYetAvailable(std::string_view what) {
  PAUSEMSG_(std::string(what) + " is not available in this version");
}
}  // namespace

void M_EDIT_TBL() {
  NotYetAvailable("The Standard BattleMech list");
}
void E_QUAD_TBL() {
  NotYetAvailable("The Quad BattleMech list");
}
