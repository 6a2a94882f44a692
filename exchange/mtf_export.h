// A stored mech as a design file of the community's format: the header values, the armour per
// location, the weapon list with locations and rear mounts, and every location's slots, each of
// our labels written as the format's name (exchange/mtf_names.h).
#pragma once

#include <string>

#include "data/records.h"
#include "exchange/mtf.h"
#include "exchange/mtf_names.h"

namespace kestrand::exchange {

// The design the record states. The weapon list holds every entry of the mech's list in its
// order (ammunition, equipment and jump jets too), so that reading the file back gives the
// same list. False, with `why` naming the label or item, when the names table has no name for
// one of them or the record has no name to write.
bool DesignOf(const data::MecRecord& mec, const exchange::mtf::Names& names,
              exchange::mtf::Design* design, std::string* why);

// The file text of the mech (DesignOf, then the format's writer).
bool ExportText(const data::MecRecord& mec, const exchange::mtf::Names& names, std::string* text,
                std::string* why);

// A CP437 text as UTF-8, and the other way (text that is not UTF-8 is read as Latin-1; a
// character our files cannot hold becomes "?").
std::string NameToUtf8(std::string_view cp437);
std::string NameFromFile(std::string_view text);

}  // namespace kestrand::exchange
