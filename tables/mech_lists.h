// The list of the mechs of one kind, as the mech editor's lists and the print selection show it:
// one builder, so both find, show and locate the mechs alike.
#pragma once

#include <cstdint>

#include "data/mech_kind.h"
#include "ui/list_pattern.h"

namespace kestrand::tables {

// Fills in what every list of the mechs of `kind` shares into `look`: the mech
// file in the order of its key MEC:MECH_TONNS (type, technology base, class, tonnage, name), only
// the mechs of the kind's type, the rows from window row 6 with the bar at column 4 (44 wide),
// the name at column 5, the class at 32 and "Inner" or "Clan" at 42, and the name locator: the
// text typed positions the list at the first mech at or after the key of that name within the
// technology base, class and tonnage of the mech read last. `look` gives the window, its texts,
// the page size, the colours, the form and keys; `place` says where the locator stands. `kind` is
// one of the kinds' static descriptions.
struct LocatorPlace {
  int row;
  int col;
  int max_chars;
  uint8_t attr;
};
void MechListOfKind(const data::MechKind& kind, LocatorPlace place, ui::ListSpec& look);

}  // namespace kestrand::tables
