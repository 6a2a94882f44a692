// The four records of the data files, their keys, their one global buffer each, and the files.
// Each record struct is the byte image of its file layout: members in file order, alignment 1.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/fields.h"
#include "runtime/record_file.h"

namespace kestrand::data {
using kestrand::Array;
using kestrand::Byte;
using kestrand::Decimal;
using kestrand::Short;
using kestrand::String;

// Short names of the field types the mech record repeats, so that its field list reads as a table.
using Dec21 = Decimal<2, 1>;
using Dec30 = Decimal<3, 0>;
using Dec41 = Decimal<4, 1>;
using Slot = String<20>;
using Slots6 = Array<Slot, 6>;
using Slots12 = Array<Slot, 12>;
}  // namespace kestrand::data

// Each field list is X(NAME, type) in file order; the record structs, their layouts (names, kinds,
// offsets, sizes) and the layout tests all come from these lists.
#define KESTRAND_MEMBER(name, ...) __VA_ARGS__ name;

// Weapons and equipment (WEP1.DAT), 61 bytes.
#define KESTRAND_WEP_FIELDS(X) \
  X(ITEM, String<20>)          \
  X(SHORT, String<8>)          \
  X(TECH, String<1>)           \
  X(HEAT, Decimal<3, 0>)       \
  X(DAM, String<3>)            \
  X(MIN, String<2>)            \
  X(SHRT, String<5>)           \
  X(MED, String<5>)            \
  X(LONG, String<5>)           \
  X(TONS, Decimal<4, 1>)       \
  X(CRT, Decimal<3, 0>)        \
  X(AMMO, String<4>)           \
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

// One mech design (MECH.DAT), 2181 bytes. The fields of the 18 weapon-list entries are scattered
// through the record in this stored order; MechWeapon() gathers them by entry number.
// clang-format off
#define KESTRAND_MEC_FIELDS(X) \
  X(MECH_NAME, String<25>)   \
  X(MEC_TYPE, String<1>)     \
  X(TECH_BASE, String<1>)    \
  X(TONNAGE, Dec30)          \
  X(ACT_TON, Dec21)          \
  X(CLASS, String<8>)        \
  X(ENGINE, Dec30)           \
  X(ENG_TYPE, String<1>)     \
  X(INTERNAL_TON, Dec21)     \
  X(INTERNAL_TYP, String<1>) \
  X(ENDO_CRIT, Byte)         \
  X(WALK, Dec30)             \
  X(RUN, Dec30)              \
  X(JUMP, Dec30)             \
  X(HEAT_SINK, Dec30)        \
  X(HEAT_TYPE, String<1>)    \
  X(HEAT_POINT, Dec30)       \
  X(HEAT_CRIT, Byte)         \
  X(MASC_USED, Dec41)        \
  X(TRIPMYO_USED, Dec41)     \
  X(LAM_TONS, Dec41)         \
  X(MASC_TONS, Dec41)        \
  X(TRIPMYO_TON, Dec41)      \
  X(MASC, String<1>)         \
  X(TRIMYO, String<1>)       \
  X(LAM, String<1>)          \
  X(A_TYPE, String<1>)       \
  X(FERRO_CRIT, Byte)        \
  X(A_HEAD, Dec30)           \
  X(A_TON, Byte)             \
  X(A_POINTS, Byte)          \
  X(A_CTF, Dec30)            \
  X(A_CTR, Dec30)            \
  X(A_LTF, Dec30)            \
  X(A_LTR, Dec30)            \
  X(A_RTF, Dec30)            \
  X(A_RTR, Dec30)            \
  X(A_LA, Dec30)             \
  X(A_RA, Dec30)             \
  X(A_LL, Dec30)             \
  X(A_RL, Dec30)             \
  X(COCKPIT, Dec21)          \
  X(GYRO_TON, Dec30)         \
  X(JJ_TON, Dec21)           \
  X(C_HD_USED, Byte)         \
  X(C_HD, Slots6)            \
  X(C_LA_USED, Byte)         \
  X(C_LA, Slots12)           \
  X(C_LA_USED2, Byte)        \
  X(C_RA_USED2, Byte)        \
  X(C_RT_USED2, Byte)        \
  X(C_LT_USED2, Byte)        \
  X(C_RA_USED, Byte)         \
  X(C_RA, Slots12)           \
  X(C_LT_USED, Byte)         \
  X(C_LT, Slots12)           \
  X(C_CT_USED, Byte)         \
  X(C_CT, Slots12)           \
  X(C_RT_USED, Byte)         \
  X(C_RT, Slots12)           \
  X(C_LL_USED, Byte)         \
  X(C_LL, Slots12)           \
  X(C_RL_USED, Byte)         \
  X(C_RL, Slots12)           \
  X(LAS, String<1>)          \
  X(LAU, String<1>)          \
  X(LAL, String<1>)          \
  X(LAH, String<1>)          \
  X(RAS, String<1>)          \
  X(RAU, String<1>)          \
  X(RAL, String<1>)          \
  X(RAH, String<1>)          \
  X(WEAPON1, String<8>)      \
  X(WEAPON2, String<8>)      \
  X(WEAPON3, String<8>)      \
  X(WEAPON4, String<8>)      \
  X(WEAPON5, String<8>)      \
  X(WEAPON6, String<8>)      \
  X(WEAPON7, String<8>)      \
  X(WEAPON8, String<8>)      \
  X(WEAPON9, String<8>)      \
  X(WEAPON10, String<8>)     \
  X(WEAPON16, String<8>)     \
  X(WEAPON17, String<8>)     \
  X(WEAPON18, String<8>)     \
  X(WEPLOC1, String<2>)      \
  X(WEPLOC16, String<2>)     \
  X(WEPLOC17, String<2>)     \
  X(WEPLOC18, String<2>)     \
  X(WEPLOC2, String<2>)      \
  X(WEPLOC3, String<2>)      \
  X(WEPLOC4, String<2>)      \
  X(WEPLOC5, String<2>)      \
  X(WEPLOC6, String<2>)      \
  X(WEPLOC7, String<2>)      \
  X(WEPLOC8, String<2>)      \
  X(WEPLOC9, String<2>)      \
  X(WEPLOC10, String<2>)     \
  X(WEAPON11, String<8>)     \
  X(WEAPON12, String<8>)     \
  X(WEPCRT1, Byte)           \
  X(WEPCRT2, Byte)           \
  X(WEPCRT16, Byte)          \
  X(WEPCRT17, Byte)          \
  X(WEPCRT18, Byte)          \
  X(WEPCRT3, Byte)           \
  X(WEPCRT4, Byte)           \
  X(WEPCRT5, Byte)           \
  X(WEPCRT6, Byte)           \
  X(WEPCRT7, Byte)           \
  X(WEPCRT8, Byte)           \
  X(WEPCRT9, Byte)           \
  X(WEPCRT10, Byte)          \
  X(WEPCRT11, Byte)          \
  X(WEPCRT12, Byte)          \
  X(WEPCRT13, Byte)          \
  X(WEPCRT14, Byte)          \
  X(WEPCRT15, Byte)          \
  X(WEPTON6, Dec21)          \
  X(WEPTON7, Dec21)          \
  X(WEPTON8, Dec21)          \
  X(WEPTON16, Dec21)         \
  X(WEPTON17, Dec21)         \
  X(WEPTON18, Dec21)         \
  X(WEPTON9, Dec21)          \
  X(WEPTON10, Dec21)         \
  X(WEAPON13, String<8>)     \
  X(WEAPON14, String<8>)     \
  X(WEAPON15, String<8>)     \
  X(WEPTON11, Dec21)         \
  X(WEPTON12, Dec21)         \
  X(WEPTON13, Dec21)         \
  X(WEPTON14, Dec21)         \
  X(WEPTON15, Dec21)         \
  X(WEPLOC11, String<2>)     \
  X(WEPLOC12, String<2>)     \
  X(WEPLOC13, String<2>)     \
  X(WEPLOC14, String<2>)     \
  X(WEPLOC15, String<2>)     \
  X(WEPTON1, Dec21)          \
  X(WEPTON2, Dec21)          \
  X(WEPTON3, Dec21)          \
  X(WEPTON4, Dec21)          \
  X(WEPTON5, Dec21)          \
  X(WEP_LOC_USED, Byte)      \
  X(WEPR1, String<1>)        \
  X(WEPR2, String<1>)        \
  X(WEPR3, String<1>)        \
  X(WEPR4, String<1>)        \
  X(WEPR5, String<1>)        \
  X(WEPR6, String<1>)        \
  X(WEPR7, String<1>)        \
  X(WEPR8, String<1>)        \
  X(WEPR9, String<1>)        \
  X(WEPR10, String<1>)       \
  X(WEPR11, String<1>)       \
  X(WEPR12, String<1>)       \
  X(WEPR13, String<1>)       \
  X(WEPR14, String<1>)       \
  X(WEPR15, String<1>)       \
  X(WEPR16, String<1>)       \
  X(WEPR17, String<1>)       \
  X(WEPR18, String<1>)
// clang-format on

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
struct MecRecord {
  KESTRAND_MEC_FIELDS(KESTRAND_MEMBER)
  static constexpr KeyId MECH_TONNS = 0;
};

static_assert(sizeof(WepRecord) == 61);
static_assert(sizeof(IntRecord) == 13);
static_assert(sizeof(EngRecord) == 15);
static_assert(sizeof(MecRecord) == 2181);
static_assert(offsetof(MecRecord, ACT_TON) == 29);
static_assert(offsetof(MecRecord, C_HD) == 109);
static_assert(offsetof(MecRecord, C_LA_USED2) == 470);
static_assert(offsetof(MecRecord, LAS) == 1920);
static_assert(offsetof(MecRecord, WEPLOC1) == 2032);
static_assert(offsetof(MecRecord, WEPCRT3) == 2079);
static_assert(offsetof(MecRecord, WEPTON1) == 2152);
static_assert(offsetof(MecRecord, WEPR1) == 2163);

const RecordLayout& WepLayout();
const RecordLayout& IntLayout();
const RecordLayout& EngLayout();
const RecordLayout& MecLayout();

// The files, in the current directory, each working on its global buffer.
RecordFile& WeaponsFile();   // WEP1.DAT
RecordFile& InternalFile();  // INTERNAL.DAT
RecordFile& MechFile();      // MECH.DAT
RecordFile& EnginesFile();   // ENGINES.DAT

// A data file by its short name, as start-up messages and the table converter name it.
struct DataFileInfo {
  const char* name;  // "WEP1", "INTERNAL", "MECH", "ENGINES"
  const char* path;  // "WEP1.DAT" ...
  const RecordLayout& (*layout)();
  RecordFile& (*file)();
};
// The four files in the order the program opens them: WEP1, INTERNAL, MECH, ENGINES.
std::span<const DataFileInfo> DataFiles();
// Matches the short name exactly (upper case); nullptr when there is no such file.
const DataFileInfo* FindDataFile(std::string_view name);

// ---- The mech's weapon list: entry k (1..18) lives in five scattered fields. ----

constexpr int kWeaponEntries = 18;

struct WeaponEntry {
  String<8>& weapon;  // WEAPONk: the item's short name, "********" when empty
  String<2>& loc;     // WEPLOCk
  Byte& crt;          // WEPCRTk
  Dec21& tons;        // WEPTONk
  String<1>& rear;    // WEPRk: "r" when mounted facing the rear
};
// REQUIRES: 1 <= k <= kWeaponEntries.
WeaponEntry MechWeapon(MecRecord& mec, int k);

// ---- The mech's eight slot locations: label array, its capacity and its counters. ----

constexpr int kSlotLocations = 8;

struct SlotArea {
  const char* code;  // "HD", "LA", "RA", "LT", "CT", "RT", "LL", "RL"
  Slot* first;       // element 1 of the label array
  int size;          // 6 for the head, 12 elsewhere
  Byte& used;        // C_xx_USED
  Byte* used2;       // C_xx_USED2 of the arms and side torsos; nullptr elsewhere

  // REQUIRES: 1 <= k <= size.
  Slot& operator[](int k) const { return first[k - 1]; }
};
// Location i (0..7) in the order "HD", "LA", "RA", "LT", "CT", "RT", "LL", "RL".
// REQUIRES: 0 <= i < kSlotLocations.
SlotArea MechSlots(MecRecord& mec, int i);
// The location with that code; none for any other text (such as "xx").
std::optional<SlotArea> MechSlots(MecRecord& mec, std::string_view code);

}  // namespace kestrand::data

// The one record buffer of each file.
extern kestrand::data::WepRecord WEP;
extern kestrand::data::IntRecord INT;
extern kestrand::data::EngRecord ENG;
extern kestrand::data::MecRecord MEC;
