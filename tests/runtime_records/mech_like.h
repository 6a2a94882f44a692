// A record shaped like the mech record (2181 bytes, the 5-component key at the mech's offsets),
// for the record-file tests and benchmark, which know nothing of the real mech definition.
#pragma once

#include <cstring>
#include <random>
#include <string>

#include "runtime/fields.h"
#include "runtime/record_file.h"

namespace kestrand::testing {

struct MechLike {
  String<25> MECH_NAME;
  String<1> MEC_TYPE;
  String<1> TECH_BASE;
  Decimal<3, 0> TONNAGE;
  uint8_t gap[2];
  String<8> CLASS;
  uint8_t rest[2181 - 39];
};
static_assert(sizeof(MechLike) == 2181);

// Key 0: MEC_TYPE, TECH_BASE, CLASS, TONNAGE, MECH_NAME; duplicates allowed.
inline const RecordLayout& MechLikeLayout() {
  static const RecordLayout layout = {"MEC",
                                      sizeof(MechLike),
                                      {{"MECH_NAME", FieldKind::kString, 0, 25, 0, 0, 1},
                                       {"MEC_TYPE", FieldKind::kString, 25, 1, 0, 0, 1},
                                       {"TECH_BASE", FieldKind::kString, 26, 1, 0, 0, 1},
                                       {"TONNAGE", FieldKind::kDecimal, 27, 2, 3, 0, 1},
                                       {"CLASS", FieldKind::kString, 31, 8, 0, 0, 1},
                                       {"REST", FieldKind::kString, 39, 2181 - 39, 0, 0, 1}},
                                      {{"MECH_TONNS", {1, 2, 4, 3, 0}, false, false}}};
  return layout;
}

// A mech of random type, tech base, class, tonnage and name (names repeat: `names` of them).
inline MechLike RandomMech(std::mt19937& rng, unsigned names = 1000000) {
  static const char* classes[] = {"Light", "Medium", "Heavy", "Assault"};
  MechLike m;
  std::memset(&m, ' ', sizeof m);
  m.MECH_NAME = "Mech " + std::to_string(rng() % names);
  m.MEC_TYPE = rng() % 4 ? "N" : "Q";
  m.TECH_BASE = rng() % 2 ? "I" : "C";
  m.TONNAGE = 20 + 5 * static_cast<int>(rng() % 17);
  m.CLASS = classes[rng() % 4];
  return m;
}

}  // namespace kestrand::testing
