// The list of the mechs of one kind, as the mech editor's lists and the print selection show it:
// one builder, so both find, show and locate the mechs alike.
#pragma once

#include "data/mech_kind.h"
#include "ui/list_pattern.h"

namespace kestrand::tables {

// Fills in what every list of the mechs of `kind` shares and returns `look` with it: the mech
// file in the order of its key MEC:MECH_TONNS (type, technology base, class, tonnage, name), only
// the mechs of the kind's type, the rows from window row 6 with the bar at column 4 (44 wide),
// the name at column 5, the class at 32 and "Inner" or "Clan" at 42, and the name locator: the
// text typed positions the list at the first mech at or after the key of that name within the
// technology base, class and tonnage of the mech read last. `look` gives the window, its texts,
// the page size, the colours, the form and keys, and where the locator stands (its row, column,
// length and colour). `kind` is one of the kinds' static descriptions.
ui::ListSpec MechListOfKind(const data::MechKind& kind, ui::ListSpec look);

}  // namespace kestrand::tables
