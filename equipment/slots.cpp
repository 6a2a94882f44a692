// The critical-slot model: every write goes through one guarded helper, so no operation can
// reach an element beyond its location's capacity.
#include "equipment/slots.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrand::equipment {
namespace {

using data::MechSlots;
using data::SlotArea;

constexpr std::string_view kEngine = "Engine";
constexpr std::array<std::string_view, 5> kHeadLabels = {"Life Support", "Sensors", "Cockpit",
                                                         "Sensors", "Life Support"};
// The distributed items go to the locations in this order.
constexpr std::array<int, data::kSlotLocations> kFillOrder = {
    data::kHead,       data::kLeftArm,     data::kRightArm, data::kLeftTorso,
    data::kRightTorso, data::kCentreTorso, data::kLeftLeg,  data::kRightLeg};

// One location of a record with its capacity for the kind.
struct Area {
  SlotArea slots;
  int capacity;

  int used() const { return slots.used; }
  int used2() const { return slots.used2 ? int(*slots.used2) : 0; }
  // The first slot behind the placed and fixed items, less one.
  int behind() const { return used() + used2(); }
  // Writes slot k when it lies inside the location; anything else is left alone.
  void Write(int k, std::string_view label) const {
    if (k >= 1 && k <= capacity) slots[k] = label;
  }
  bool Holds(int k, std::string_view label) const {
    return k >= 1 && k <= capacity && slots[k] == label;
  }
};

Area AreaOf(const MecRecord& mec, const MechKind& kind, int location) {
  // The slot table hands out references into the record; reading through them is all the const
  // callers do.
  SlotArea s = MechSlots(const_cast<MecRecord&>(mec), location);
  return Area{s, std::min(kind.capacity[location], s.size)};
}

bool IsArm(int location) {
  return location == data::kLeftArm || location == data::kRightArm;
}

// Whole slot count of a decimal counter (MASC and myomer slots are stored as decimals).
int WholeCount(double v) {
  return v > 0 ? static_cast<int>(std::trunc(v)) : 0;
}

}  // namespace

std::optional<int> LocationIndex(std::string_view code) {
  static MecRecord probe{};
  for (int i = 0; i < data::kSlotLocations; ++i)
    if (code == MechSlots(probe, i).code) return i;
  return std::nullopt;
}

int FixedAhead(int location) {
  switch (location) {
    case data::kHead:
      return 5;
    case data::kCentreTorso:
      return 10;
    case data::kLeftLeg:
    case data::kRightLeg:
      return 4;
    default:
      return 0;
  }
}

bool BlankNewRecord(MecRecord& mec, const MechKind& kind) {
  if (mec.C_CT[1] == kEngine) return false;
  for (int i = 0; i < data::kSlotLocations; ++i) {
    Area a = AreaOf(mec, kind, i);
    for (int k = 1; k <= a.capacity; ++k) a.Write(k, kEmptySlot);
  }
  return true;
}

void PreFill(MecRecord& mec, const MechKind& kind) {
  if (!(mec.C_CT[1] == kEngine)) {
    Area ct = AreaOf(mec, kind, data::kCentreTorso);
    ct.slots.used = 10;
    for (int k = 1; k <= 6; ++k) ct.Write(k, kEngine);
    for (int k = 7; k <= 10; ++k) ct.Write(k, "Gyro");
  }
  if (!(mec.C_HD[1] == kHeadLabels[0])) {
    Area hd = AreaOf(mec, kind, data::kHead);
    hd.slots.used = 5;
    for (int k = 1; k <= 5; ++k) hd.Write(k, kHeadLabels[k - 1]);
  }
  if (!(mec.C_LL[1] == kind.leg_labels[0])) {
    for (int leg : {data::kLeftLeg, data::kRightLeg}) {
      Area a = AreaOf(mec, kind, leg);
      a.slots.used = 4;
      for (int k = 1; k <= 4; ++k) a.Write(k, kind.leg_labels[k - 1]);
    }
  }
}

int FreeSlots(const MecRecord& mec, const MechKind& kind, int location) {
  Area a = AreaOf(mec, kind, location);
  return std::max(0, a.capacity - a.behind());
}

int UsedSlots(const MecRecord& mec, const MechKind& kind, int location) {
  return AreaOf(mec, kind, location).behind();
}

int FreeSlots(const MecRecord& mec, const MechKind& kind, std::string_view code) {
  std::optional<int> i = LocationIndex(code);
  return i ? FreeSlots(mec, kind, *i) : 0;
}

int SlotsLeft(const MecRecord& mec, const MechKind& kind) {
  int left = kind.total_slots - mec.HEAT_CRIT - mec.FERRO_CRIT - mec.ENDO_CRIT;
  for (int i = 0; i < data::kSlotLocations; ++i) left -= AreaOf(mec, kind, i).behind();
  if (kind.masc_lam_myomer) left -= WholeCount(mec.MASC_USED) + WholeCount(mec.TRIPMYO_USED);
  return left;
}

bool Place(MecRecord& mec, const MechKind& kind, std::string_view code, std::string_view item,
           int count) {
  std::optional<int> i = LocationIndex(code);
  if (!i || count < 0 || count > FreeSlots(mec, kind, *i)) return false;
  Area a = AreaOf(mec, kind, *i);
  for (int k = 1; k <= count; ++k) a.Write(a.used() + k, item);
  a.slots.used = a.used() + count;
  return true;
}

int RemoveLast(MecRecord& mec, const MechKind& kind, std::string_view code, int count) {
  std::optional<int> i = LocationIndex(code);
  if (!i) return 0;
  Area a = AreaOf(mec, kind, *i);
  int n = std::clamp(count, 0, std::max(0, a.used() - FixedAhead(*i)));
  int top = IsArm(*i) ? a.behind() : a.used();
  for (int k = 0; k < n; ++k) a.Write(top - k, kEmptySlot);
  a.slots.used = a.used() - n;
  return n;
}

void BuildAtSave(MecRecord& mec, const MechKind& kind) {
  for (int i = 0; i < data::kSlotLocations; ++i) {
    Area a = AreaOf(mec, kind, i);
    for (int k = a.behind() + 1; k <= a.capacity; ++k) a.Write(k, kEmptySlot);
  }

  for (int torso : {data::kLeftTorso, data::kRightTorso}) {
    Area a = AreaOf(mec, kind, torso);
    for (int k = 1; k <= a.used2(); ++k) a.Write(a.used() + k, kEngine);
  }

  struct ArmFlags {
    int location;
    std::array<const String<1>*, 4> flags;  // shoulder or hip, upper, lower, hand or foot
  };
  const ArmFlags arms[] = {
      {data::kRightArm, {&mec.RAS, &mec.RAU, &mec.RAL, &mec.RAH}},
      {data::kLeftArm, {&mec.LAS, &mec.LAU, &mec.LAL, &mec.LAH}},
  };
  for (const ArmFlags& arm : arms) {
    Area a = AreaOf(mec, kind, arm.location);
    for (int k = 1; k <= 4; ++k) {
      std::string_view label = kind.arm_labels[k - 1];
      if (*arm.flags[k - 1] == "Y") {
        if (a.used2() >= k) a.Write(a.used() + k, label);
      } else if (a.Holds(a.used() + k, label)) {
        a.Write(a.used() + k, kEmptySlot);
      }
    }
  }

  mec.MEC_TYPE = std::string_view(&kind.type, 1);

  struct Fill {
    std::string_view label;
    int count;
  };
  const Fill items[] = {
      {"HeatSink", mec.HEAT_CRIT},
      {"Endo", mec.ENDO_CRIT},
      {"Ferro", mec.FERRO_CRIT},
      {"MASC", kind.masc_lam_myomer ? WholeCount(mec.MASC_USED) : 0},
      {"TRIP MYO", kind.masc_lam_myomer ? WholeCount(mec.TRIPMYO_USED) : 0},
  };
  // The fill counters of this build: the next free slot of each location, less one.
  std::array<int, data::kSlotLocations> next{};
  for (int i = 0; i < data::kSlotLocations; ++i) next[i] = AreaOf(mec, kind, i).behind();
  size_t at = 0;  // position in kFillOrder; the locations before it are full
  for (const Fill& item : items) {
    for (int n = 0; n < item.count; ++n) {
      while (at < kFillOrder.size() &&
             next[kFillOrder[at]] >= AreaOf(mec, kind, kFillOrder[at]).capacity)
        ++at;
      if (at == kFillOrder.size()) return;
      int loc = kFillOrder[at];
      AreaOf(mec, kind, loc).Write(++next[loc], item.label);
    }
  }
}

}  // namespace kestrand::equipment
