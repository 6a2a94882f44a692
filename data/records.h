// The four records of the data files, their keys, their one global buffer each, and the files.
// Each record struct is the byte image of its file layout: members in file order, alignment 1.
#pragma once

#include <cstddef>

#include "runtime/fields.h"
#include "runtime/record_file.h"

namespace kestrand::data {
using kestrand::Array;
using kestrand::Byte;
using kestrand::Decimal;
using kestrand::Short;
using kestrand::String;
}  // namespace kestrand::data

#define KESTRAND_MEMBER(name, ...) __VA_ARGS__ name;

// Weapons and equipment (WEP1.DAT), 61 bytes.
#define KESTRAND_WEP_FIELDS(X)  \
  X(ITEM, String<20>)           \
  X(SHORT, String<8>)           \
  X(TECH, String<1>)            \
  X(HEAT, Decimal<3, 0>)        \
  X(DAM, String<3>)             \
  X(MIN, String<2>)             \
  X(SHRT, String<5>)            \
  X(MED, String<5>)             \
  X(LONG, String<5>)            \
  X(TONS, Decimal<4, 1>)        \
  X(CRT, Decimal<3, 0>)         \
  X(AMMO, String<4>)            \
  X(SPARE, String<1>)

// Internal structure (INTERNAL.DAT), 13 bytes.
#define KESTRAND_INT_FIELDS(X) \
  X(TOT_TONS, Decimal<3, 0>)   \
  X(IN_ST_TONS, Decimal<4, 1>) \
  X(C_TORSO, Decimal<3, 0>)    \
  X(LR_TORSO, Decimal<3, 0>)   \
  X(EACH_ARM, Decimal<3, 0>)   \
  X(EACH_LEG, Decimal<3, 0>)

// Engines (ENGINES.DAT), 15 bytes.
#define KESTRAND_ENG_FIELDS(X) \
  X(RATEING, Short)            \
  X(MAN, String<10>)           \
  X(TONS, Decimal<4, 1>)

namespace kestrand::data {

struct WepRecord {
  KESTRAND_WEP_FIELDS(KESTRAND_MEMBER)
  static constexpr KeyId TECH_KEY = 0;
  static constexpr KeyId SHORT_KEY = 1;
};
struct IntRecord {
  KESTRAND_INT_FIELDS(KESTRAND_MEMBER)
  static constexpr KeyId INT_TONNS = 0;
};
struct EngRecord {
  KESTRAND_ENG_FIELDS(KESTRAND_MEMBER)
  static constexpr KeyId POWER = 0;
};
// MecRecord (MECH.DAT, 2181 bytes): see KESTRAND_MEC_FIELDS below once defined.

static_assert(sizeof(WepRecord) == 61);
static_assert(sizeof(IntRecord) == 13);
static_assert(sizeof(EngRecord) == 15);

const RecordLayout& WepLayout();
const RecordLayout& IntLayout();
const RecordLayout& EngLayout();

// The files, in the current directory, each working on its global buffer.
RecordFile& WeaponsFile();   // WEP1.DAT
RecordFile& InternalFile();  // INTERNAL.DAT
RecordFile& MechFile();      // MECH.DAT
RecordFile& EnginesFile();   // ENGINES.DAT

}  // namespace kestrand::data

// The one record buffer of each file.
extern kestrand::data::WepRecord WEP;
extern kestrand::data::IntRecord INT;
extern kestrand::data::EngRecord ENG;
