// Small builders for the design-rule and slot tests: a cleared mech record, reference rows and
// weapons records, and the slot labels of a location as one line of text.
#pragma once

#include <string>
#include <string_view>

#include "data/mech_kind.h"
#include "data/records.h"
#include "runtime/fields.h"

namespace kestrand::testing {

using data::EngRecord;
using data::IntRecord;
using data::MechKind;
using data::MecRecord;
using data::WepRecord;

template <class Record>
Record Cleared(const RecordLayout& layout) {
  Record r;
  for (const FieldInfo& f : layout.fields) ClearField(f, reinterpret_cast<uint8_t*>(&r));
  return r;
}

// A cleared mech record (strings blank, numbers zero) of the kind's type; the slot elements
// beyond each location's capacity hold `beyond`, so a test can see that nothing reached them.
inline MecRecord NewMech(const MechKind& kind, std::string_view beyond = "beyond capacity") {
  MecRecord m = Cleared<MecRecord>(data::MecLayout());
  m.MEC_TYPE = std::string_view(&kind.type, 1);
  m.TECH_BASE = "I";
  for (int i = 0; i < data::kSlotLocations; ++i) {
    data::SlotArea a = data::MechSlots(m, i);
    for (int k = kind.capacity[i] + 1; k <= a.size; ++k) a[k] = beyond;
  }
  return m;
}

// The internal-structure row of a tonnage (the figures of the shipped table).
inline IntRecord StructureRow(double tons, double in_st, double ct, double lr, double arm,
                              double leg) {
  IntRecord r = Cleared<IntRecord>(data::IntLayout());
  r.TOT_TONS = tons;
  r.IN_ST_TONS = in_st;
  r.C_TORSO = ct;
  r.LR_TORSO = lr;
  r.EACH_ARM = arm;
  r.EACH_LEG = leg;
  return r;
}

inline EngRecord EngineRow(int rating, double tons) {
  EngRecord r = Cleared<EngRecord>(data::EngLayout());
  r.RATEING = rating;
  r.MAN = "Fusion";
  r.TONS = tons;
  return r;
}

inline WepRecord Item(std::string_view short_name, double tons, int crt,
                      std::string_view tech = "I") {
  WepRecord r = Cleared<WepRecord>(data::WepLayout());
  r.ITEM = short_name;
  r.SHORT = short_name;
  r.TECH = tech;
  r.TONS = tons;
  r.CRT = crt;
  return r;
}

// Slots 1..n of a location (its whole array when n is 0) as "label|label|...", trailing
// blanks dropped.
inline std::string SlotText(MecRecord& mec, int location, int n = 0) {
  data::SlotArea a = data::MechSlots(mec, location);
  std::string s;
  for (int k = 1; k <= (n ? n : a.size); ++k) {
    if (k > 1) s += '|';
    s += a[k].trimmed();
  }
  return s;
}

}  // namespace kestrand::testing
