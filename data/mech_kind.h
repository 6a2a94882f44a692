// What tells a standard (two-legged) mech from a quad: one description per kind, read by the mech
// lists, the editors, the design rules, the slot model, the view and the record sheets.
#pragma once

#include <array>
#include <string_view>

#include "data/records.h"

namespace kestrand::data {

// The eight locations in record order, as MechSlots(mec, i) numbers them.
enum Location : int {
  kHead,
  kLeftArm,
  kRightArm,
  kLeftTorso,
  kCentreTorso,
  kRightTorso,
  kLeftLeg,
  kRightLeg
};

struct MechKind {
  char type;              // MEC:MEC_TYPE of this kind: 'N' standard, 'Q' quad
  std::string_view name;  // "BattleMech", "Quad BattleMech"
  int weapon_entries;     // weapon-list entries the editor uses: 18 or 15
  int total_slots;        // the "Critical Slots Left" total starts here: 78 or 66
  // Slots a location holds, by Location; the editors never write beyond it.
  std::array<int, kSlotLocations> capacity;
  // Labels behind the weapons of the arm arrays (standard: arm actuators; quad: front-leg
  // actuators), k = 1 shoulder or hip .. 4 hand or foot.
  std::array<std::string_view, 4> arm_labels;
  // Labels of leg slots 1 to 4 (standard legs, quad rear legs), written by the pre-fill.
  std::array<std::string_view, 4> leg_labels;
  // The arm actuators are chosen by the user (standard); otherwise all four are always present
  // (quad front legs: USED2 = 4 and every flag "Y").
  bool actuator_switches;
  // MASC, L.A.M. and triple-strength myomer exist for this kind: their fields, weights, slots
  // and fill labels ("MASC", "TRIP MYO").
  bool masc_lam_myomer;
  bool hatchets;  // the hatchet checks of the weapon flow
  // Where a jump jet may go, as location codes.
  std::array<bool, kSlotLocations> jump_jet_allowed;
};

inline constexpr MechKind kStandard{
    .type = 'N',
    .name = "BattleMech",
    .weapon_entries = 18,
    .total_slots = 78,
    .capacity = {6, 12, 12, 12, 12, 12, 6, 6},
    .arm_labels = {"Shoulder", "Upper Ac", "Lower Ac", "Hand"},
    .leg_labels = {"Hip", "Upper Ac", "Lower Ac", "Foot Act"},
    .actuator_switches = true,
    .masc_lam_myomer = true,
    .hatchets = true,
    .jump_jet_allowed = {false, false, false, true, true, true, true, true},
};

inline constexpr MechKind kQuad{
    .type = 'Q',
    .name = "Quad BattleMech",
    .weapon_entries = 15,
    .total_slots = 66,
    .capacity = {6, 6, 6, 12, 12, 12, 6, 6},
    .arm_labels = {"Hip", "Upper Ac", "Lower Ac", "Foot"},
    .leg_labels = {"Hip", "Upper", "Lower", "Foot"},
    .actuator_switches = false,
    .masc_lam_myomer = false,
    .hatchets = false,
    .jump_jet_allowed = {false, true, true, true, true, true, true, true},
};

constexpr int TotalCapacity(const MechKind& k) {
  int n = 0;
  for (int c : k.capacity) n += c;
  return n;
}
static_assert(TotalCapacity(kStandard) == kStandard.total_slots);
static_assert(TotalCapacity(kQuad) == kQuad.total_slots);

// The kind of a stored record by its MEC:MEC_TYPE ("Q" quad, anything else standard).
inline const MechKind& KindOf(const MecRecord& mec) {
  return mec.MEC_TYPE.view() == "Q" ? kQuad : kStandard;
}

}  // namespace kestrand::data
