// The four record buffers, their layouts (built from the field lists in records.h), their keys,
// the data files working on them, and the tables that gather a mech's weapon entries and slots.
#include "data/records.h"

#include <cassert>
#include <cstring>
#include <string>

// Defines the four global record buffers and describes how their bytes divide into fields and
// keys. Each layout is built from a field list, and each record file ties a layout to its buffer
// and path. Layouts and files are function-local statics created on first call, so the start-up
// clearing below can already use the layouts. The mech helpers copy nothing: they hand out
// references and pointers into the record passed in, so writes through them change that record and
// they must not outlive it.
kestrand::data::WepRecord WEP;
kestrand::data::IntRecord INT;
kestrand::data::EngRecord ENG;
kestrand::data::MecRecord MEC;

namespace kestrand::data {
namespace {

template <class T>
FieldInfo FieldOf(const char* name, size_t offset) {
  using Traits = FieldTraits<T>;
  // The casts would cut larger values silently; offsets fit in 16 bits because the largest record
  // has 2181 bytes.
  return FieldInfo{name,
                   Traits::kKind,
                   static_cast<uint16_t>(offset),
                   static_cast<uint16_t>(Traits::kElementSize),
                   static_cast<uint8_t>(Traits::kDigits),
                   static_cast<uint8_t>(Traits::kDecimals),
                   static_cast<uint16_t>(Traits::kCount)};
}

// Expands inside a function where `Record` names the record struct.
#define KESTRAND_FIELD_INFO(name, ...) FieldOf<__VA_ARGS__>(#name, offsetof(Record, name)),

// Compares text, not pointers, and returns the position in file order. An unknown name stops at
// the assertion, or yields -1 where assertions are disabled.
int FieldIndex(const std::vector<FieldInfo>& fields, std::string_view name) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (name == fields[i].name) return static_cast<int>(i);
  assert(false && "key component is not a field of the record");
  return -1;
}

struct KeyDefinition {
  const char* name;
  std::vector<std::string_view> components;
  bool unique;
  bool include_null;
};

// Key components are resolved against layout.fields, since the parameter has been moved from by
// then. For the mech key, MEC_TYPE, TECH_BASE, CLASS, TONNAGE and MECH_NAME become the indices 1,
// 2, 5, 3 and 0: the order is that of the key, not of the record.
RecordLayout MakeLayout(const char* prefix, size_t length, std::vector<FieldInfo> fields,
                        const std::vector<KeyDefinition>& keys) {
  RecordLayout layout{prefix, length, std::move(fields), {}};
  for (const KeyDefinition& def : keys) {
    KeyInfo key{def.name, {}, def.unique, def.include_null};
    for (std::string_view c : def.components)
      key.components.push_back(FieldIndex(layout.fields, c));
    layout.keys.push_back(std::move(key));
  }
  return layout;
}

void Clear(const RecordLayout& layout, void* buffer) {
  for (const FieldInfo& f : layout.fields) ClearField(f, static_cast<uint8_t*>(buffer));
}

// The buffers start cleared (strings blank, numbers zero), as after a clear of the buffer.
const bool kBuffersCleared = [] {
  // The buffers are defined earlier in this file, so any initialization of their own comes before
  // this clearing. Static initializers in other source files have no fixed order relative to it,
  // and values they store in a buffer may be wiped here.
  Clear(WepLayout(), &WEP);
  Clear(IntLayout(), &INT);
  Clear(EngLayout(), &ENG);
  Clear(MecLayout(), &MEC);
  return true;
}();

// A record file that knows its path from the start.
struct PathedFile {
  // Setting the path inside a constructor makes it part of initializing the static object, so no
  // caller can get the file before its path is set.
  PathedFile(const RecordLayout& layout, void* buffer, const char* path) : file(layout, buffer) {
    file.SetPath(path);
  }
  RecordFile file;
};

// Pointers to members name a field without naming a record, so one constant table serves whichever
// MecRecord is passed in.
struct WeaponFields {
  String<8> MecRecord::*weapon;
  String<2> MecRecord::*loc;
  Byte MecRecord::*crt;
  Dec21 MecRecord::*tons;
  String<1> MecRecord::*rear;
};

#define KESTRAND_WEAPON_ENTRY(k)                                                                \
  WeaponFields {                                                                                \
    &MecRecord::WEAPON##k, &MecRecord::WEPLOC##k, &MecRecord::WEPCRT##k, &MecRecord::WEPTON##k, \
        &MecRecord::WEPR##k                                                                     \
  }

// Position k - 1 must hold entry k. The table hides the stored order, in which WEAPON16 to
// WEAPON18 come before WEAPON11.
constexpr WeaponFields kWeaponFields[kWeaponEntries] = {
    KESTRAND_WEAPON_ENTRY(1),  KESTRAND_WEAPON_ENTRY(2),  KESTRAND_WEAPON_ENTRY(3),
    KESTRAND_WEAPON_ENTRY(4),  KESTRAND_WEAPON_ENTRY(5),  KESTRAND_WEAPON_ENTRY(6),
    KESTRAND_WEAPON_ENTRY(7),  KESTRAND_WEAPON_ENTRY(8),  KESTRAND_WEAPON_ENTRY(9),
    KESTRAND_WEAPON_ENTRY(10), KESTRAND_WEAPON_ENTRY(11), KESTRAND_WEAPON_ENTRY(12),
    KESTRAND_WEAPON_ENTRY(13), KESTRAND_WEAPON_ENTRY(14), KESTRAND_WEAPON_ENTRY(15),
    KESTRAND_WEAPON_ENTRY(16), KESTRAND_WEAPON_ENTRY(17), KESTRAND_WEAPON_ENTRY(18),
};

// The label array is kept as a byte offset because the head's Slots6 and the others' Slots12 are
// different types, which one member pointer type could not cover.
struct SlotFields {
  const char* code;
  size_t slots;  // offset of the label array
  int size;
  Byte MecRecord::*used;
  Byte MecRecord::*used2;  // nullptr where the location has none
};

// clang-format off
constexpr SlotFields kSlotFields[kSlotLocations] = {
    {"HD", offsetof(MecRecord, C_HD), Slots6::kCount,  &MecRecord::C_HD_USED, nullptr},
    {"LA", offsetof(MecRecord, C_LA), Slots12::kCount, &MecRecord::C_LA_USED, &MecRecord::C_LA_USED2},
    {"RA", offsetof(MecRecord, C_RA), Slots12::kCount, &MecRecord::C_RA_USED, &MecRecord::C_RA_USED2},
    {"LT", offsetof(MecRecord, C_LT), Slots12::kCount, &MecRecord::C_LT_USED, &MecRecord::C_LT_USED2},
    {"CT", offsetof(MecRecord, C_CT), Slots12::kCount, &MecRecord::C_CT_USED, nullptr},
    {"RT", offsetof(MecRecord, C_RT), Slots12::kCount, &MecRecord::C_RT_USED, &MecRecord::C_RT_USED2},
    {"LL", offsetof(MecRecord, C_LL), Slots12::kCount, &MecRecord::C_LL_USED, nullptr},
    {"RL", offsetof(MecRecord, C_RL), Slots12::kCount, &MecRecord::C_RL_USED, nullptr},
};
// clang-format on

}  // namespace

const RecordLayout& WepLayout() {
  using Record = WepRecord;
  // The position of a key in this list is its KeyId, so the order must match the constants in
  // WepRecord: TECH_KEY is 0 and SHORT_KEY is 1.
  static const RecordLayout layout =
      MakeLayout("WEP", sizeof(Record), {KESTRAND_WEP_FIELDS(KESTRAND_FIELD_INFO)},
                 {{"TECH_KEY", {"TECH"}, false, true},
                  {"SHORT_KEY", {"TECH", "SHORT", "SPARE"}, false, false}});
  return layout;
}

const RecordLayout& IntLayout() {
  using Record = IntRecord;
  static const RecordLayout layout =
      MakeLayout("INT", sizeof(Record), {KESTRAND_INT_FIELDS(KESTRAND_FIELD_INFO)},
                 {{"INT_TONNS", {"TOT_TONS"}, true, false}});
  return layout;
}

const RecordLayout& EngLayout() {
  using Record = EngRecord;
  static const RecordLayout layout =
      MakeLayout("ENG", sizeof(Record), {KESTRAND_ENG_FIELDS(KESTRAND_FIELD_INFO)},
                 {{"POWER", {"RATEING"}, false, false}});
  return layout;
}

const RecordLayout& MecLayout() {
  using Record = MecRecord;
  static const RecordLayout layout = MakeLayout(
      "MEC", sizeof(Record), {KESTRAND_MEC_FIELDS(KESTRAND_FIELD_INFO)},
      {{"MECH_TONNS", {"MEC_TYPE", "TECH_BASE", "CLASS", "TONNAGE", "MECH_NAME"}, false, false}});
  return layout;
}

RecordFile& WeaponsFile() {
  // Every call returns the same object, so all callers share one file state as well as the global
  // buffer.
  static PathedFile f(WepLayout(), &WEP, "WEP1.DAT");
  return f.file;
}
RecordFile& InternalFile() {
  static PathedFile f(IntLayout(), &INT, "INTERNAL.DAT");
  return f.file;
}
RecordFile& MechFile() {
  static PathedFile f(MecLayout(), &MEC, "MECH.DAT");
  return f.file;
}
RecordFile& EnginesFile() {
  static PathedFile f(EngLayout(), &ENG, "ENGINES.DAT");
  return f.file;
}

std::span<const DataFileInfo> DataFiles() {
  // The table stores functions rather than objects, so listing the files creates none of them.
  // Being static, it also outlives the returned span.
  static constexpr DataFileInfo kFiles[] = {
      {"WEP1", "WEP1.DAT", &WepLayout, &WeaponsFile},
      {"INTERNAL", "INTERNAL.DAT", &IntLayout, &InternalFile},
      {"MECH", "MECH.DAT", &MecLayout, &MechFile},
      {"ENGINES", "ENGINES.DAT", &EngLayout, &EnginesFile},
  };
  return kFiles;
}

const DataFileInfo* FindDataFile(std::string_view name) {
  for (const DataFileInfo& f : DataFiles())
    if (name == f.name) return &f;
  return nullptr;
}

WeaponEntry MechWeapon(MecRecord& mec, int k) {
  assert(k >= 1 && k <= kWeaponEntries);
  // Entry numbers start at 1 and the table at 0, so entry 18 is read from position 17.
  const WeaponFields& w = kWeaponFields[k - 1];
  return WeaponEntry{mec.*w.weapon, mec.*w.loc, mec.*w.crt, mec.*w.tons, mec.*w.rear};
}

SlotArea MechSlots(MecRecord& mec, int i) {
  assert(i >= 0 && i < kSlotLocations);
  const SlotFields& s = kSlotFields[i];
  // The offset counts bytes, hence the step through unsigned char. For "LA", C_HD starts at 109
  // and takes 6 * 20 bytes, then one byte of C_LA_USED follows, so the first label lies at 230.
  auto* first = reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(&mec) + s.slots);
  // A null member pointer must not be applied to a record, so the second counter is tested first
  // and passed on as nullptr for the head, centre torso and legs.
  return SlotArea{s.code, first, s.size, mec.*s.used, s.used2 ? &(mec.*s.used2) : nullptr};
}

// The match is exact, including case, and the found index goes to the overload above.
std::optional<SlotArea> MechSlots(MecRecord& mec, std::string_view code) {
  for (int i = 0; i < kSlotLocations; ++i)
    if (code == kSlotFields[i].code) return MechSlots(mec, i);
  return std::nullopt;
}

}  // namespace kestrand::data
