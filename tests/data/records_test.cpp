// Pins the four record layouts field by field (name, type, offset, bytes) and their keys, and
// checks that the weapon-entry and slot tables reach the right fields of a mech.
#include "data/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

namespace kestrand::data {
namespace {

// Offsets count from the start of the record. The type describes one element while bytes covers
// the whole field: STRING(20) with count 6 has 120 bytes. A DECIMAL takes half its digits, rounded
// down, plus one byte: DECIMAL(3,0) has 3 digits in 2 bytes and DECIMAL(4,1) has 5 digits in 3.
struct ExpectedField {
  const char* name;
  const char* type;  // STRING(n), DECIMAL(i,f), BYTE or SHORT
  int offset;
  int bytes;  // of the whole field (all elements of an array)
  int count;
};

// The layouts as documented for the data files, written out field by field.
// clang-format off
const ExpectedField kWepFields[] = {
    {"ITEM", "STRING(20)", 0, 20, 1},
    {"SHORT", "STRING(8)", 20, 8, 1},
    {"TECH", "STRING(1)", 28, 1, 1},
    {"HEAT", "DECIMAL(3,0)", 29, 2, 1},
    {"DAM", "STRING(3)", 31, 3, 1},
    {"MIN", "STRING(2)", 34, 2, 1},
    {"SHRT", "STRING(5)", 36, 5, 1},
    {"MED", "STRING(5)", 41, 5, 1},
    {"LONG", "STRING(5)", 46, 5, 1},
    {"TONS", "DECIMAL(4,1)", 51, 3, 1},
    {"CRT", "DECIMAL(3,0)", 54, 2, 1},
    {"AMMO", "STRING(4)", 56, 4, 1},
    {"SPARE", "STRING(1)", 60, 1, 1},
};
const ExpectedField kIntFields[] = {
    {"TOT_TONS", "DECIMAL(3,0)", 0, 2, 1},
    {"IN_ST_TONS", "DECIMAL(4,1)", 2, 3, 1},
    {"C_TORSO", "DECIMAL(3,0)", 5, 2, 1},
    {"LR_TORSO", "DECIMAL(3,0)", 7, 2, 1},
    {"EACH_ARM", "DECIMAL(3,0)", 9, 2, 1},
    {"EACH_LEG", "DECIMAL(3,0)", 11, 2, 1},
};
const ExpectedField kEngFields[] = {
    {"RATEING", "SHORT", 0, 2, 1},
    {"MAN", "STRING(10)", 2, 10, 1},
    {"TONS", "DECIMAL(4,1)", 12, 3, 1},
};
// The order is that of the bytes in the file, not of the numbers in the names: WEAPON16 follows
// WEAPON10, and WEAPON11 comes much later. Code that steps from one numbered field to the next by
// a fixed distance would therefore reach the wrong bytes. A field inserted or resized in the
// middle moves each offset after it.
const ExpectedField kMecFields[] = {
    {"MECH_NAME", "STRING(25)", 0, 25, 1},
    {"MEC_TYPE", "STRING(1)", 25, 1, 1},
    {"TECH_BASE", "STRING(1)", 26, 1, 1},
    {"TONNAGE", "DECIMAL(3,0)", 27, 2, 1},
    {"ACT_TON", "DECIMAL(2,1)", 29, 2, 1},
    {"CLASS", "STRING(8)", 31, 8, 1},
    {"ENGINE", "DECIMAL(3,0)", 39, 2, 1},
    {"ENG_TYPE", "STRING(1)", 41, 1, 1},
    {"INTERNAL_TON", "DECIMAL(2,1)", 42, 2, 1},
    {"INTERNAL_TYP", "STRING(1)", 44, 1, 1},
    {"ENDO_CRIT", "BYTE", 45, 1, 1},
    {"WALK", "DECIMAL(3,0)", 46, 2, 1},
    {"RUN", "DECIMAL(3,0)", 48, 2, 1},
    {"JUMP", "DECIMAL(3,0)", 50, 2, 1},
    {"HEAT_SINK", "DECIMAL(3,0)", 52, 2, 1},
    {"HEAT_TYPE", "STRING(1)", 54, 1, 1},
    {"HEAT_POINT", "DECIMAL(3,0)", 55, 2, 1},
    {"HEAT_CRIT", "BYTE", 57, 1, 1},
    {"MASC_USED", "DECIMAL(4,1)", 58, 3, 1},
    {"TRIPMYO_USED", "DECIMAL(4,1)", 61, 3, 1},
    {"LAM_TONS", "DECIMAL(4,1)", 64, 3, 1},
    {"MASC_TONS", "DECIMAL(4,1)", 67, 3, 1},
    {"TRIPMYO_TON", "DECIMAL(4,1)", 70, 3, 1},
    {"MASC", "STRING(1)", 73, 1, 1},
    {"TRIMYO", "STRING(1)", 74, 1, 1},
    {"LAM", "STRING(1)", 75, 1, 1},
    {"A_TYPE", "STRING(1)", 76, 1, 1},
    {"FERRO_CRIT", "BYTE", 77, 1, 1},
    {"A_HEAD", "DECIMAL(3,0)", 78, 2, 1},
    {"A_TON", "BYTE", 80, 1, 1},
    {"A_POINTS", "BYTE", 81, 1, 1},
    {"A_CTF", "DECIMAL(3,0)", 82, 2, 1},
    {"A_CTR", "DECIMAL(3,0)", 84, 2, 1},
    {"A_LTF", "DECIMAL(3,0)", 86, 2, 1},
    {"A_LTR", "DECIMAL(3,0)", 88, 2, 1},
    {"A_RTF", "DECIMAL(3,0)", 90, 2, 1},
    {"A_RTR", "DECIMAL(3,0)", 92, 2, 1},
    {"A_LA", "DECIMAL(3,0)", 94, 2, 1},
    {"A_RA", "DECIMAL(3,0)", 96, 2, 1},
    {"A_LL", "DECIMAL(3,0)", 98, 2, 1},
    {"A_RL", "DECIMAL(3,0)", 100, 2, 1},
    {"COCKPIT", "DECIMAL(2,1)", 102, 2, 1},
    {"GYRO_TON", "DECIMAL(3,0)", 104, 2, 1},
    {"JJ_TON", "DECIMAL(2,1)", 106, 2, 1},
    {"C_HD_USED", "BYTE", 108, 1, 1},
    {"C_HD", "STRING(20)", 109, 120, 6},
    {"C_LA_USED", "BYTE", 229, 1, 1},
    {"C_LA", "STRING(20)", 230, 240, 12},
    {"C_LA_USED2", "BYTE", 470, 1, 1},
    {"C_RA_USED2", "BYTE", 471, 1, 1},
    {"C_RT_USED2", "BYTE", 472, 1, 1},
    {"C_LT_USED2", "BYTE", 473, 1, 1},
    {"C_RA_USED", "BYTE", 474, 1, 1},
    {"C_RA", "STRING(20)", 475, 240, 12},
    {"C_LT_USED", "BYTE", 715, 1, 1},
    {"C_LT", "STRING(20)", 716, 240, 12},
    {"C_CT_USED", "BYTE", 956, 1, 1},
    {"C_CT", "STRING(20)", 957, 240, 12},
    {"C_RT_USED", "BYTE", 1197, 1, 1},
    {"C_RT", "STRING(20)", 1198, 240, 12},
    {"C_LL_USED", "BYTE", 1438, 1, 1},
    {"C_LL", "STRING(20)", 1439, 240, 12},
    {"C_RL_USED", "BYTE", 1679, 1, 1},
    {"C_RL", "STRING(20)", 1680, 240, 12},
    {"LAS", "STRING(1)", 1920, 1, 1},
    {"LAU", "STRING(1)", 1921, 1, 1},
    {"LAL", "STRING(1)", 1922, 1, 1},
    {"LAH", "STRING(1)", 1923, 1, 1},
    {"RAS", "STRING(1)", 1924, 1, 1},
    {"RAU", "STRING(1)", 1925, 1, 1},
    {"RAL", "STRING(1)", 1926, 1, 1},
    {"RAH", "STRING(1)", 1927, 1, 1},
    {"WEAPON1", "STRING(8)", 1928, 8, 1},
    {"WEAPON2", "STRING(8)", 1936, 8, 1},
    {"WEAPON3", "STRING(8)", 1944, 8, 1},
    {"WEAPON4", "STRING(8)", 1952, 8, 1},
    {"WEAPON5", "STRING(8)", 1960, 8, 1},
    {"WEAPON6", "STRING(8)", 1968, 8, 1},
    {"WEAPON7", "STRING(8)", 1976, 8, 1},
    {"WEAPON8", "STRING(8)", 1984, 8, 1},
    {"WEAPON9", "STRING(8)", 1992, 8, 1},
    {"WEAPON10", "STRING(8)", 2000, 8, 1},
    {"WEAPON16", "STRING(8)", 2008, 8, 1},
    {"WEAPON17", "STRING(8)", 2016, 8, 1},
    {"WEAPON18", "STRING(8)", 2024, 8, 1},
    {"WEPLOC1", "STRING(2)", 2032, 2, 1},
    {"WEPLOC16", "STRING(2)", 2034, 2, 1},
    {"WEPLOC17", "STRING(2)", 2036, 2, 1},
    {"WEPLOC18", "STRING(2)", 2038, 2, 1},
    {"WEPLOC2", "STRING(2)", 2040, 2, 1},
    {"WEPLOC3", "STRING(2)", 2042, 2, 1},
    {"WEPLOC4", "STRING(2)", 2044, 2, 1},
    {"WEPLOC5", "STRING(2)", 2046, 2, 1},
    {"WEPLOC6", "STRING(2)", 2048, 2, 1},
    {"WEPLOC7", "STRING(2)", 2050, 2, 1},
    {"WEPLOC8", "STRING(2)", 2052, 2, 1},
    {"WEPLOC9", "STRING(2)", 2054, 2, 1},
    {"WEPLOC10", "STRING(2)", 2056, 2, 1},
    {"WEAPON11", "STRING(8)", 2058, 8, 1},
    {"WEAPON12", "STRING(8)", 2066, 8, 1},
    {"WEPCRT1", "BYTE", 2074, 1, 1},
    {"WEPCRT2", "BYTE", 2075, 1, 1},
    {"WEPCRT16", "BYTE", 2076, 1, 1},
    {"WEPCRT17", "BYTE", 2077, 1, 1},
    {"WEPCRT18", "BYTE", 2078, 1, 1},
    {"WEPCRT3", "BYTE", 2079, 1, 1},
    {"WEPCRT4", "BYTE", 2080, 1, 1},
    {"WEPCRT5", "BYTE", 2081, 1, 1},
    {"WEPCRT6", "BYTE", 2082, 1, 1},
    {"WEPCRT7", "BYTE", 2083, 1, 1},
    {"WEPCRT8", "BYTE", 2084, 1, 1},
    {"WEPCRT9", "BYTE", 2085, 1, 1},
    {"WEPCRT10", "BYTE", 2086, 1, 1},
    {"WEPCRT11", "BYTE", 2087, 1, 1},
    {"WEPCRT12", "BYTE", 2088, 1, 1},
    {"WEPCRT13", "BYTE", 2089, 1, 1},
    {"WEPCRT14", "BYTE", 2090, 1, 1},
    {"WEPCRT15", "BYTE", 2091, 1, 1},
    {"WEPTON6", "DECIMAL(2,1)", 2092, 2, 1},
    {"WEPTON7", "DECIMAL(2,1)", 2094, 2, 1},
    {"WEPTON8", "DECIMAL(2,1)", 2096, 2, 1},
    {"WEPTON16", "DECIMAL(2,1)", 2098, 2, 1},
    {"WEPTON17", "DECIMAL(2,1)", 2100, 2, 1},
    {"WEPTON18", "DECIMAL(2,1)", 2102, 2, 1},
    {"WEPTON9", "DECIMAL(2,1)", 2104, 2, 1},
    {"WEPTON10", "DECIMAL(2,1)", 2106, 2, 1},
    {"WEAPON13", "STRING(8)", 2108, 8, 1},
    {"WEAPON14", "STRING(8)", 2116, 8, 1},
    {"WEAPON15", "STRING(8)", 2124, 8, 1},
    {"WEPTON11", "DECIMAL(2,1)", 2132, 2, 1},
    {"WEPTON12", "DECIMAL(2,1)", 2134, 2, 1},
    {"WEPTON13", "DECIMAL(2,1)", 2136, 2, 1},
    {"WEPTON14", "DECIMAL(2,1)", 2138, 2, 1},
    {"WEPTON15", "DECIMAL(2,1)", 2140, 2, 1},
    {"WEPLOC11", "STRING(2)", 2142, 2, 1},
    {"WEPLOC12", "STRING(2)", 2144, 2, 1},
    {"WEPLOC13", "STRING(2)", 2146, 2, 1},
    {"WEPLOC14", "STRING(2)", 2148, 2, 1},
    {"WEPLOC15", "STRING(2)", 2150, 2, 1},
    {"WEPTON1", "DECIMAL(2,1)", 2152, 2, 1},
    {"WEPTON2", "DECIMAL(2,1)", 2154, 2, 1},
    {"WEPTON3", "DECIMAL(2,1)", 2156, 2, 1},
    {"WEPTON4", "DECIMAL(2,1)", 2158, 2, 1},
    {"WEPTON5", "DECIMAL(2,1)", 2160, 2, 1},
    {"WEP_LOC_USED", "BYTE", 2162, 1, 1},
    {"WEPR1", "STRING(1)", 2163, 1, 1},
    {"WEPR2", "STRING(1)", 2164, 1, 1},
    {"WEPR3", "STRING(1)", 2165, 1, 1},
    {"WEPR4", "STRING(1)", 2166, 1, 1},
    {"WEPR5", "STRING(1)", 2167, 1, 1},
    {"WEPR6", "STRING(1)", 2168, 1, 1},
    {"WEPR7", "STRING(1)", 2169, 1, 1},
    {"WEPR8", "STRING(1)", 2170, 1, 1},
    {"WEPR9", "STRING(1)", 2171, 1, 1},
    {"WEPR10", "STRING(1)", 2172, 1, 1},
    {"WEPR11", "STRING(1)", 2173, 1, 1},
    {"WEPR12", "STRING(1)", 2174, 1, 1},
    {"WEPR13", "STRING(1)", 2175, 1, 1},
    {"WEPR14", "STRING(1)", 2176, 1, 1},
    {"WEPR15", "STRING(1)", 2177, 1, 1},
    {"WEPR16", "STRING(1)", 2178, 1, 1},
    {"WEPR17", "STRING(1)", 2179, 1, 1},
    {"WEPR18", "STRING(1)", 2180, 1, 1},
};
// clang-format on

const ExpectedField* FindExpected(std::span<const ExpectedField> fields, const std::string& name) {
  // Comparing a std::string with the stored name compares the characters, not the addresses. The
  // result points into the caller's table, or is null when no name matches, so callers have to
  // check it.
  for (const ExpectedField& f : fields)
    if (name == f.name) return &f;
  return nullptr;
}

// The type text of a described field, in the notation of the table above.
std::string TypeText(const FieldInfo& f) {
  // Size is that of one element, so the array C_HD still reads STRING(20). For decimals the field
  // keeps the total number of digits, while the notation wants those before the point: 5 digits
  // with 1 decimal give DECIMAL(4,1).
  switch (f.kind) {
    case FieldKind::kString:
      return "STRING(" + std::to_string(f.size) + ")";
    case FieldKind::kDecimal:
      return "DECIMAL(" + std::to_string(f.digits - f.decimals) + "," + std::to_string(f.decimals) +
             ")";
    case FieldKind::kByte:
      return "BYTE";
    case FieldKind::kShort:
      return "SHORT";
  }
  // Reached when kind holds none of the four values. No type in the tables is written this way, so
  // the comparison in the layout test fails instead of passing by chance.
  return "?";
}

// The layout is held as a function, so it is fetched when a test runs and not while the static
// tables are being set up. Length and number of fields are written out separately, which lets the
// test catch a row lost from an expected table as well as a changed layout.
struct LayoutCase {
  const char* prefix;
  const RecordLayout& (*layout)();
  std::span<const ExpectedField> expected;
  size_t length;
  size_t fields;
};

const LayoutCase kLayouts[] = {
    {"WEP", &WepLayout, kWepFields, 61, 13},
    {"INT", &IntLayout, kIntFields, 13, 6},
    {"ENG", &EngLayout, kEngFields, 15, 3},
    {"MEC", &MecLayout, kMecFields, 2181, 163},
};

TEST(RecordLayout, EveryFieldSitsWhereTheFileLayoutSays) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.prefix);
    const RecordLayout& layout = c.layout();
    EXPECT_STREQ(layout.prefix, c.prefix);
    EXPECT_EQ(layout.length, c.length);
    // This checks the expected table and the next line the real layout. Both are assertions
    // because the loop below indexes the two by the same number and would run past the end of a
    // shorter one.
    ASSERT_EQ(c.expected.size(), c.fields);
    ASSERT_EQ(layout.fields.size(), c.fields);
    const ExpectedField& last = c.expected.back();
    // The last field must end exactly at the record length: for a mech, offset 2180 plus 1 byte
    // gives 2181.
    EXPECT_EQ(static_cast<size_t>(last.offset + last.bytes), c.length);
    for (size_t i = 0; i < c.fields; ++i) {
      const ExpectedField& want = c.expected[i];
      const FieldInfo& got = layout.fields[i];
      SCOPED_TRACE(want.name);
      EXPECT_STREQ(got.name, want.name);
      EXPECT_EQ(TypeText(got), want.type);
      EXPECT_EQ(got.offset, want.offset);
      // The described size is that of one element, so it is multiplied before it is compared: 20 *
      // 12 = 240 for C_LA.
      EXPECT_EQ(got.size * got.count, want.bytes);
      EXPECT_EQ(got.count, want.count);
    }
  }
}

// Sizes equal to the record lengths mean that the structs have no padding; an EngRecord is 2 + 10
// + 3 = 15 bytes. With padding, a record could not be read or written as one block of bytes.
TEST(RecordLayout, StructMembersAreTheByteImage) {
  EXPECT_EQ(sizeof(WepRecord), 61u);
  EXPECT_EQ(sizeof(IntRecord), 13u);
  EXPECT_EQ(sizeof(EngRecord), 15u);
  EXPECT_EQ(sizeof(MecRecord), 2181u);
  // A store through a member lands in the bytes the layout names.
  MecRecord mec;
  // With the bytes all zero beforehand, the values found below can only come from the three
  // stores.
  std::memset(&mec, 0, sizeof mec);
  mec.WEPTON7 = 1.5;
  // Array members count from 1, so 12 is the last slot of C_RL and not one past it.
  mec.C_RL[12] = "Foot";
  mec.WEPR18 = "r";
  const auto* bytes = reinterpret_cast<const uint8_t*>(&mec);
  const RecordLayout& layout = MecLayout();
  auto field = [&](const char* name) -> const FieldInfo& {
    for (const FieldInfo& f : layout.fields)
      if (std::string(f.name) == name) return f;
    // The lambda must return a reference, so an unknown name is recorded as a failure and the
    // first field stands in for it.
    ADD_FAILURE() << name;
    return layout.fields[0];
  };
  EXPECT_EQ(FieldText(field("WEPTON7"), bytes), "1.5");
  EXPECT_EQ(FieldText(field("C_RL"), bytes, 12), "Foot");
  EXPECT_EQ(bytes[2180], 'r');
  // The same slot is reached by hand: C_RL starts at 1680 and eleven slots of 20 bytes precede the
  // twelfth, so the text begins at byte 1900.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 1680 + 11 * 20, 4), "Foot");
}

// A key's id is its position in the layout's list of keys, so reordering that list breaks code
// that uses the constants. The components are compared as one text, which pins their order as well
// as their names, since the order decides how records sort.
TEST(RecordLayout, KeysHaveTheirComponentsAndRules) {
  struct KeyCase {
    const RecordLayout& (*layout)();
    KeyId id;
    const char* name;
    std::string components;
    int bytes;
    bool unique;
    bool include_null;
  };
  // The byte counts are sums of the component fields. MECH_TONNS is 1 + 1 + 8 + 2 + 25 = 37 and
  // SHORT_KEY is 1 + 8 + 1 = 10.
  const KeyCase cases[] = {
      {&MecLayout, MecRecord::MECH_TONNS, "MECH_TONNS",
       "MEC_TYPE TECH_BASE CLASS TONNAGE MECH_NAME", 37, false, false},
      {&WepLayout, WepRecord::TECH_KEY, "TECH_KEY", "TECH", 1, false, true},
      {&WepLayout, WepRecord::SHORT_KEY, "SHORT_KEY", "TECH SHORT SPARE", 10, false, false},
      {&EngLayout, EngRecord::POWER, "POWER", "RATEING", 2, false, false},
      {&IntLayout, IntRecord::INT_TONNS, "INT_TONNS", "TOT_TONS", 2, true, false},
  };
  // The exact counts make the test fail when a key is added without a case for it here.
  EXPECT_EQ(MecLayout().keys.size(), 1u);
  EXPECT_EQ(WepLayout().keys.size(), 2u);
  EXPECT_EQ(EngLayout().keys.size(), 1u);
  EXPECT_EQ(IntLayout().keys.size(), 1u);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordLayout& layout = c.layout();
    // The id is used as an index just below, so a value outside the list has to end the test
    // first.
    ASSERT_GE(c.id, 0);
    ASSERT_LT(static_cast<size_t>(c.id), layout.keys.size());
    const KeyInfo& key = layout.keys[c.id];
    EXPECT_STREQ(key.name, c.name);
    std::string names;
    int bytes = 0;
    // Components are stored as positions in the layout's field list, so a field moved within that
    // list changes what a key means unless its components follow.
    for (int i : key.components) {
      if (!names.empty()) names += ' ';
      names += layout.fields[i].name;
      bytes += layout.fields[i].size * layout.fields[i].count;
    }
    EXPECT_EQ(names, c.components);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(key.unique, c.unique);
    EXPECT_EQ(key.include_null, c.include_null);
  }
}

// Subtracting char pointers gives the distance in bytes. It has meaning just for a pointer into
// this very record, so callers pass addresses taken from what MechWeapon and MechSlots return for
// the same mec.
size_t OffsetIn(const MecRecord& mec, const void* p) {
  return static_cast<size_t>(static_cast<const char*>(p) - reinterpret_cast<const char*>(&mec));
}

int ExpectedOffset(const std::string& name) {
  const ExpectedField* f = FindExpected(kMecFields, name);
  EXPECT_NE(f, nullptr) << name;
  // The expectation above does not stop the test, so a missing name must not be followed as a
  // pointer. The value -1 matches no real offset, and the caller's comparison fails too.
  return f ? f->offset : -1;
}

// The record is left unset because just addresses are compared, never contents. Looking the
// offsets up by name matters, as the entries are scattered: WEAPON10 is at 2000, WEAPON11 at 2058
// and WEAPON16 at 2008.
TEST(MechWeapon, EntryKReachesItsFiveFields) {
  MecRecord mec;
  for (int k = 1; k <= kWeaponEntries; ++k) {
    SCOPED_TRACE("entry " + std::to_string(k));
    std::string n = std::to_string(k);
    WeaponEntry e = MechWeapon(mec, k);
    // The members of the entry refer to the record itself, so taking their address gives a place
    // inside mec. If the entry held copies, these offsets would be wrong.
    EXPECT_EQ(OffsetIn(mec, &e.weapon), ExpectedOffset("WEAPON" + n));
    EXPECT_EQ(OffsetIn(mec, &e.loc), ExpectedOffset("WEPLOC" + n));
    EXPECT_EQ(OffsetIn(mec, &e.crt), ExpectedOffset("WEPCRT" + n));
    EXPECT_EQ(OffsetIn(mec, &e.tons), ExpectedOffset("WEPTON" + n));
    EXPECT_EQ(OffsetIn(mec, &e.rear), ExpectedOffset("WEPR" + n));
  }
  EXPECT_EQ(kWeaponEntries, 18);
}

TEST(MechSlots, EachLocationReachesItsLabelsAndCounters) {
  MecRecord mec;
  const char* codes[] = {"HD", "LA", "RA", "LT", "CT", "RT", "LL", "RL"};
  // Checked before the loop because codes has exactly eight elements and the loop runs up to the
  // constant.
  ASSERT_EQ(kSlotLocations, 8);
  for (int i = 0; i < kSlotLocations; ++i) {
    std::string code = codes[i];
    SCOPED_TRACE(code);
    SlotArea a = MechSlots(mec, i);
    EXPECT_EQ(a.code, code);
    const ExpectedField* slots = FindExpected(kMecFields, "C_" + code);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(a.size, slots->count);
    // Slots count from 1, so index 1 is the start of the field and index size its last label. For
    // the head, with 6 slots, that is 109 + 120 - 20 = 209.
    EXPECT_EQ(OffsetIn(mec, &a[1]), slots->offset);
    EXPECT_EQ(OffsetIn(mec, &a[a.size]), slots->offset + slots->bytes - 20);
    EXPECT_EQ(OffsetIn(mec, &a.used), ExpectedOffset("C_" + code + "_USED"));
    // The second counter exists for the arms and side torsos alone: LA, RA, LT and RT. For the
    // other four locations the lookup finds nothing, and the area must then hold a null pointer,
    // so code that uses it has to test for null.
    const ExpectedField* used2 = FindExpected(kMecFields, "C_" + code + "_USED2");
    if (used2) {
      ASSERT_NE(a.used2, nullptr);
      EXPECT_EQ(OffsetIn(mec, a.used2), used2->offset);
    } else {
      EXPECT_EQ(a.used2, nullptr);
    }
    std::optional<SlotArea> by_code = MechSlots(mec, code);
    ASSERT_TRUE(by_code.has_value());
    // Equal addresses show that the lookup by code and the lookup by number lead to the same
    // location of the same record.
    EXPECT_EQ(&by_code->used, &a.used);
  }
  // An unknown or empty code gives an empty optional, not a default location.
  EXPECT_FALSE(MechSlots(mec, "xx").has_value());
  EXPECT_FALSE(MechSlots(mec, "").has_value());
}

// The cases hold references, and layouts and files are compared by address: the table must hand
// out the very objects the rest of the program uses, not equal copies.
TEST(DataFiles, ShortNamesPathsAndBuffers) {
  struct FileCase {
    const char* name;
    const char* path;
    const RecordLayout& layout;
    RecordFile& file;
  };
  const FileCase cases[] = {
      {"WEP1", "WEP1.DAT", WepLayout(), WeaponsFile()},
      {"INTERNAL", "INTERNAL.DAT", IntLayout(), InternalFile()},
      {"MECH", "MECH.DAT", MecLayout(), MechFile()},
      {"ENGINES", "ENGINES.DAT", EngLayout(), EnginesFile()},
  };
  // An assertion, since the loop reads four entries of both lists by number.
  ASSERT_EQ(DataFiles().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const FileCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const DataFileInfo& info = DataFiles()[i];  // the opening order
    EXPECT_STREQ(info.name, c.name);
    EXPECT_STREQ(info.path, c.path);
    EXPECT_EQ(&info.layout(), &c.layout);
    EXPECT_EQ(&info.file(), &c.file);
    EXPECT_EQ(&c.file.layout(), &c.layout);
    EXPECT_EQ(c.file.path(), c.path);
    EXPECT_EQ(FindDataFile(c.name), &info);
  }
  // The record prefix WEP and the path MECH.DAT are not short names, so neither may find a file.
  EXPECT_EQ(FindDataFile("WEP"), nullptr);
  EXPECT_EQ(FindDataFile("MECH.DAT"), nullptr);
}

// This looks at the shared buffers as the program starts with them, so it depends on no earlier
// test in the same process having written to them. The mech tests above use a local record for
// that reason to hold.
TEST(RecordBuffers, StartBlankAndZero) {
  struct BufferCase {
    const RecordLayout& layout;
    const void* buffer;
  };
  const BufferCase cases[] = {
      {WepLayout(), &WEP}, {IntLayout(), &INT}, {EngLayout(), &ENG}, {MecLayout(), &MEC}};
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.layout.prefix);
    const auto* bytes = static_cast<const uint8_t*>(c.buffer);
    for (const FieldInfo& f : c.layout.fields) {
      // Empty text is stored as spaces and an empty number as zero bytes, whatever its numeric
      // type.
      uint8_t want = f.kind == FieldKind::kString ? ' ' : 0;
      // Size times count covers the whole array, such as 6 * 20 = 120 bytes for C_HD. The
      // assertion inside stops at the first wrong byte, which keeps a bad mech buffer from giving
      // thousands of failures.
      for (int i = 0; i < f.size * f.count; ++i)
        ASSERT_EQ(bytes[f.offset + i], want) << f.name << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace kestrand::data
