// Facts about a mech record that the editor's rules, the sheets and the lists all show: its
// armour total and the texts of its technology base and type, each told in this one place.
#pragma once

#include <string_view>

#include "data/records.h"

namespace kestrand::data {

// The eleven armour fields summed, whatever the one-byte total stored beside them (A_POINTS)
// says.
double ArmourTotal(const MecRecord& mec);

// Whether the record is of the Clan: MEC:TECH_BASE holds "I" for the Inner Sphere, and anything
// else is shown as Clan.
bool IsClan(const MecRecord& mec);
// The name of a technology base: "Clan" or "Inner Sphere".
std::string_view TechBaseName(bool clan);
// Its short form on the mech lists and the status sheet: "Clan" or "Inner".
std::string_view TechBaseShortName(bool clan);

// The type column of the printed mech list: "Std" (MEC:MEC_TYPE "N"), "Quad" ("Q"), blank for
// anything else.
std::string_view TypeShortName(const MecRecord& mec);

}  // namespace kestrand::data
