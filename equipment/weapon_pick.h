// The weapon pick list of the mech editors: the location menu first, then the items of the
// mech's technology base that fit the location's free slots and the tonnage left.
#pragma once

#include "data/mech_kind.h"

namespace kestrand::equipment {

// What the pick lists of the mech kinds differ in.
struct PickSpec {
  const data::MechKind& kind;
  // The kind's location menu: sets CRIT_LOC and SLOTS_OFFERED when a location was chosen.
  void (*location_menu)();
};

// Runs the location menu and, when a location was chosen, the pick list. REQUIRES: ACTION 4.
// On return ACTION is 0 and the weapons buffer holds the chosen item, or ACTION is 4 when
// nothing was chosen (the menu or the list was left, or no item fits).
void PickWeapon(const PickSpec& pick);

}  // namespace kestrand::equipment

// The pick lists of the standard and the quad editor.
void PICK_WEP1();
void PICK_WEP1Q();
