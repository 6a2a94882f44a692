// The critical-slot model of a mech record: new-record blanking, the fixed labels, placement and
// removal of items, the save-time build and the free-slot figures, for any mech kind.
//
// Invariants the functions keep on a record they built:
// - A location is never written beyond its capacity (MechKind::capacity); the elements behind it
//   keep what they held (legs and quad front legs have 12 elements but 6 slots).
// - Head, centre torso and legs: USED counts the fixed items (5, 10, 4) and the weapon slots.
//   Arms (quad: front legs) and side torsos: USED counts the weapon slots, USED2 the fixed ones
//   (actuators, X/L engine slots) that the save writes behind them.
// - After BuildAtSave, a location holds from slot 1: its layout (weapons and fixed items in the
//   order of its kind), then the distributed items of the build, then "________" up to capacity.
#pragma once

#include <optional>
#include <string_view>

#include "data/mech_kind.h"
#include "data/records.h"

namespace kestrand::equipment {

using data::MechKind;
using data::MecRecord;

// A free slot.
inline constexpr std::string_view kEmptySlot = "________";

// The location with that code ("HD", "LA", "RA", "LT", "CT", "RT", "LL", "RL") as a
// data::Location; none for any other text, "xx" included.
std::optional<int> LocationIndex(std::string_view code);

// Slots of location `location` (a data::Location) that hold fixed items ahead of the weapons:
// head 5, centre torso 10, each leg 4, 0 elsewhere (arms and side torsos keep theirs behind).
int FixedAhead(int location);

// New-record blanking: when centre-torso slot 1 is not "Engine" (a record that never had its
// fixed labels), every slot of every location up to the kind's capacity becomes "________".
// Returns true when it blanked. The caller decides that the record is new (ACTION 1).
bool BlankNewRecord(MecRecord& mec, const MechKind& kind);

// Pre-fill of the fixed labels, each tested on slot 1 of its location only:
// - centre torso slot 1 not "Engine": USED := 10, slots 1-6 "Engine", 7-10 "Gyro";
// - head slot 1 not "Life Support": USED := 5, slots 1-5 "Life Support", "Sensors", "Cockpit",
//   "Sensors", "Life Support";
// - left leg slot 1 not the kind's first leg label: both legs USED := 4 and slots 1-4 := the
//   kind's leg labels (the right leg is rewritten with the left).
void PreFill(MecRecord& mec, const MechKind& kind);

// Free slots of a location as the location menu shows them: capacity − USED (− USED2 where the
// location has one), never below 0. `location` is a data::Location.
int FreeSlots(const MecRecord& mec, const MechKind& kind, int location);
// Slots of a location its items and fixed parts take: USED (+ USED2 where the location has
// one); more than the capacity when a record was written by other means.
int UsedSlots(const MecRecord& mec, const MechKind& kind, int location);
// The same by code; 0 for an unknown code.
int FreeSlots(const MecRecord& mec, const MechKind& kind, std::string_view code);

// "Critical Slots Left": kind.total_slots − HEAT_CRIT − the USED counters of all eight
// locations − FERRO_CRIT − ENDO_CRIT − the four USED2 counters, and, when kind.masc_lam_myomer,
// − MASC_USED − TRIPMYO_USED (whole parts). Negative when the design needs more than it has.
int SlotsLeft(const MecRecord& mec, const MechKind& kind);

// Placement: writes `item` into `count` slots behind USED alone (slots USED+1 .. USED+count; in
// arms and side torsos this overwrites the fixed labels, which the save rewrites) and advances
// USED by `count`. Refuses (returns false, writes nothing) for an unknown code, a negative count
// or a count above FreeSlots; a count of 0 places nothing and succeeds.
bool Place(MecRecord& mec, const MechKind& kind, std::string_view code, std::string_view item,
           int count);

// Removal of the last placed item of `count` slots: head, centre torso, side torsos and legs
// blank slots USED, USED−1, ...; arms (front legs) blank USED+USED2, USED+USED2−1, ... (the tail
// of the actuator block, which the save rewrites over the removed item's labels). Then USED −=
// count. Only what placement can have written is undone: the count is cut to USED less the
// fixed items ahead of the weapons, and no slot beyond capacity is written. Returns the number
// of slots removed (0 for an unknown code).
int RemoveLast(MecRecord& mec, const MechKind& kind, std::string_view code, int count);

// The save-time slot build, run just before the record is written:
// 1. every location's free area (behind its placed and fixed items, up to capacity) becomes
//    "________", so removed items and a dropped X/L engine leave no old labels;
// 2. side torsos: slots USED+1 .. USED+USED2 := "Engine";
// 3. arms / front legs, k = 1..4, right side first: flag (RAS/LAS, RAU/LAU, RAL/LAL, RAH/LAH)
//    "Y" and USED2 >= k: slot USED+k := kind.arm_labels[k-1]; flag not "Y": that slot becomes
//    "________" when it holds the k-th label;
// 4. MEC_TYPE := kind.type;
// 5. the distributed items "HeatSink" × HEAT_CRIT, "Endo" × ENDO_CRIT, "Ferro" × FERRO_CRIT and,
//    when kind.masc_lam_myomer, "MASC" × MASC_USED, "TRIP MYO" × TRIPMYO_USED, slot by slot into
//    the free area of HD, LA, RA, LT, RT, CT, LL, RL in that order, each location filled to its
//    capacity before the next; what finds no room is left out (SlotsLeft shows the shortfall).
// Never writes beyond a location's capacity. Running it twice gives the same record.
void BuildAtSave(MecRecord& mec, const MechKind& kind);

}  // namespace kestrand::equipment
