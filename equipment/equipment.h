// Equipment and critical slots: the location menu and the rear-mounting dialog that place an
// item into a mech's slots, for either mech kind (the pick lists: equipment/weapon_pick.h).
#pragma once

// The location menu (standard: arms and legs; quad: front and rear legs). Shows the free slots
// of each location, counted once when it opens. Choosing a location with free slots sets
// CRIT_LOC to its code, SLOTS_OFFERED to its free slots (at most CRITS_LEFT) and ACTION to 0;
// a location without free slots is refused and the menu stays open. Leaving without a choice
// (Esc, Ctrl-Esc) sets CRIT_LOC to "xx" and SLOTS_OFFERED to 0 and leaves ACTION as it was, so
// that nothing is placed.
void MECH_UPD2();
void MECH_UPD2Q();

// The rear-mounting dialog and the placement: asks whether the item is mounted facing the rear
// (REAR_ANSWER), then writes CRIT_ITEM into CRIT_COUNT slots of CRIT_LOC of the mech in MEC (its
// kind by MEC:MEC_TYPE) and sets ACTION to 0. Closed with Esc or Ctrl-Esc it places nothing and
// leaves ACTION as it was: the caller then abandons the addition.
void UPD_CRT_LOC();
