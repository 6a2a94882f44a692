// The weapon list of a mech record (entries 1 to the kind's count): filling and emptying an
// entry with its slots and jump-jet figures, and the checks that refuse an addition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/mech_kind.h"
#include "data/records.h"

namespace kestrand::equipment {

using data::MechKind;
using data::MecRecord;
using data::WepRecord;

// The name of an empty entry.
inline constexpr std::string_view kEmptyWeapon = "********";
// The short name the jump-jet rules apply to.
inline constexpr std::string_view kJumpJet = "Jump Jet";

// Weight of one jump jet by mech tonnage: 10-55 → 0.5, 60-85 → 1, 90-100 → 2, otherwise 0.
double JumpJetWeight(double tonnage);
// True when a jump jet may go to the location with that code (kind.jump_jet_allowed).
bool JumpJetAllowed(const MechKind& kind, std::string_view code);
// True for the short name "Jump Jet" (trailing blanks ignored).
bool IsJumpJet(std::string_view short_name);

// An entry is empty when its name is "********" or blank. REQUIRES: 1 <= n <= 18.
bool EntryEmpty(const MecRecord& mec, int n);
// The first empty entry among 1..kind.weapon_entries; 0 when all are filled.
int FirstEmptyEntry(const MecRecord& mec, const MechKind& kind);
// The highest filled entry among 1..kind.weapon_entries; 0 when none is.
int LastFilledEntry(const MecRecord& mec, const MechKind& kind);

// New record: when entry 1's name is blank (a cleared buffer), the names of entries
// 1..kind.weapon_entries become "********"; entries beyond the kind's count are never touched.
// Returns true when it initialised. The caller decides that the record is new (ACTION 1).
bool InitWeaponList(MecRecord& mec, const MechKind& kind);

// Fills entry n from the chosen weapons record (the record side of an addition, without the
// slots): WEAPONn := WEP:SHORT, WEPLOCn := location, WEPCRTn := WEP:CRT, WEPTONn := WEP:TONS and
// WEPRn := "r" when rear, blank otherwise. A jump jet instead adds its band weight to JJ_TON and
// WEP:CRT to JUMP, and gets WEPTONn 0 and no rear flag. Entries are filled in order: refuses
// (false, nothing written) unless n is the entry right behind the last filled one and within
// 1..kind.weapon_entries.
bool FillEntry(MecRecord& mec, const MechKind& kind, int n, const WepRecord& wep,
               std::string_view location, bool rear);

// A whole addition, all or nothing: Place() of WEP:SHORT into WEP:CRT slots of `location`, then
// FillEntry(). False (record unchanged) when either refuses.
bool AddItem(MecRecord& mec, const MechKind& kind, int n, const WepRecord& wep,
             std::string_view location, bool rear);

// Empties entry m: a jump jet subtracts its band weight from JJ_TON and 1 from JUMP; then
// RemoveLast() clears WEPCRTm slots of WEPLOCm; then WEPTONm 0, WEPLOCm blank, WEPRm blank,
// WEPCRTm 0 and WEAPONm "********". Only the last filled entry can go (its labels are the top of
// its location): false, nothing written, for any other m.
bool ClearEntry(MecRecord& mec, const MechKind& kind, int m);

// "HATCHET1" .. "HATCHET8".
bool IsHatchet(std::string_view short_name);
// The hatchet size a mech of this tonnage needs: tonnage / 15 raised to the next whole number.
int HatchetSize(double tonnage);

// The hatchet checks of a pick (kinds with hatchets only; any other item passes). The location
// must be "LA" or "RA" (else " Hatchet Cannot Go There " and no further check); then the stored
// hand flag of that arm must be "Y" (" Mech Must have a Hand to use Hatchet ") and WEP:CRT must be
// HatchetSize (" Wrong Size Hatchet "); when both fail the last message stands. None: allowed.
std::optional<std::string> HatchetRefusal(const MecRecord& mec, const MechKind& kind,
                                          std::string_view location, const WepRecord& wep);

// Every refusal of a picked item after the pick list, in order: the hatchet checks, then
// " That weapon is too heavy " when WEP:TONS + actual_tons (the editor's Actual Tons) exceeds
// the tonnage, then " Jump Jets can not go there! " for a jump jet outside its locations.
// None: the item may be added.
std::optional<std::string> AdditionRefusal(const MecRecord& mec, const MechKind& kind,
                                           std::string_view location, const WepRecord& wep,
                                           double actual_tons);

}  // namespace kestrand::equipment
