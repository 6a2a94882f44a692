// The weapon list of a record: jump jets by weight band and location, rear flags, the order in
// which entries fill and empty, the new-record list of each kind and the hatchet checks.
#include "equipment/weapon_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "equipment/slots.h"
#include "tests/design/mech_fixture.h"

namespace kestrand::testing {
namespace {

using data::kQuad;
using data::kStandard;
using namespace equipment;

// The steps run in the order a new record needs: blank the slots, put in the fixed labels, start
// the weapon list. Tonnage comes last and no recalculation follows, so the tests see the list
// functions working on the bare record.
MecRecord Started(const MechKind& kind, double tonnage) {
  MecRecord m = NewMech(kind);
  BlankNewRecord(m, kind);
  PreFill(m, kind);
  InitWeaponList(m, kind);
  m.TONNAGE = tonnage;
  return m;
}

// Tonnages between two bands weigh nothing: 55 still gives 0.5 and 60 gives 1, but 57 gives 0, as
// do 5 and 105 beyond the ends.
TEST(JumpJets, WeightByBand) {
  const std::pair<double, double> cases[] = {{5, 0},  {10, 0.5}, {55, 0.5}, {57, 0}, {60, 1},
                                             {85, 1}, {90, 2},   {100, 2},  {105, 0}};
  for (auto [tons, weight] : cases) EXPECT_EQ(JumpJetWeight(tons), weight) << tons;
}

TEST(JumpJets, AddedAndRemovedThroughTheList) {
  // The item's own 0.5 tons is not what gets booked. The weight comes from the record's tonnage,
  // so at 90 tons this same item adds 2.0 to JJ_TON.
  const WepRecord jet = Item("Jump Jet", 0.5, 1);
  for (auto [tons, weight] : {std::pair{55.0, 0.5}, {60.0, 1.0}, {90.0, 2.0}}) {
    SCOPED_TRACE(tons);
    MecRecord m = Started(kStandard, tons);
    // Rear is asked for here on purpose, to show that the flag is dropped for a jump jet.
    ASSERT_TRUE(AddItem(m, kStandard, 1, jet, "LL", true));
    EXPECT_DOUBLE_EQ(m.JJ_TON, weight);
    EXPECT_EQ(m.JUMP, 1);
    data::WeaponEntry e = data::MechWeapon(m, 1);
    EXPECT_EQ(e.weapon.trimmed(), "Jump Jet");
    // The entry carries no weight because JJ_TON already holds it.
    EXPECT_EQ(e.tons, 0);
    EXPECT_TRUE(e.rear.blank()) << "a jump jet is never rear-mounted";
    EXPECT_EQ(int(e.crt), 1);
    // Four fixed leg labels come first, so the first item lands in slot 5.
    EXPECT_EQ(m.C_LL[5].trimmed(), "Jump Jet");
    ASSERT_TRUE(AddItem(m, kStandard, 2, jet, "RL", false));
    EXPECT_DOUBLE_EQ(m.JJ_TON, 2 * weight);
    EXPECT_EQ(m.JUMP, 2);
    // Entry 2 has to go first, since ClearEntry refuses any entry but the last filled one.
    ASSERT_TRUE(ClearEntry(m, kStandard, 2));
    ASSERT_TRUE(ClearEntry(m, kStandard, 1));
    EXPECT_EQ(m.JJ_TON, 0);
    EXPECT_EQ(m.JUMP, 0);
    // The count returns to 4, not 0, because the leg's used counter includes its fixed labels.
    EXPECT_EQ(int(m.C_LL_USED), 4);
    EXPECT_EQ(m.C_LL[5].trimmed(), "________");
  }
}

TEST(JumpJets, AllowedLocationsByKind) {
  struct Case {
    const MechKind* kind;
    const char* code;
    bool allowed;
  };
  const Case cases[] = {
      {&kStandard, "HD", false}, {&kStandard, "LA", false}, {&kStandard, "RA", false},
      {&kStandard, "LT", true},  {&kStandard, "CT", true},  {&kStandard, "RT", true},
      {&kStandard, "LL", true},  {&kStandard, "RL", true},  {&kStandard, "xx", false},
      {&kQuad, "HD", false},     {&kQuad, "LA", true},      {&kQuad, "RA", true},
      {&kQuad, "RL", true},
  };
  const WepRecord jet = Item("Jump Jet", 0.5, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind->name) + " " + c.code);
    EXPECT_EQ(JumpJetAllowed(*c.kind, c.code), c.allowed);
    MecRecord m = Started(*c.kind, 50);
    // With 10 of 50 tons used, weight cannot be the reason for a refusal, which leaves only the
    // location.
    auto refusal = AdditionRefusal(m, *c.kind, c.code, jet, 10);
    EXPECT_EQ(refusal.value_or(""), c.allowed ? "" : " Jump Jets can not go there! ");
  }
}

TEST(WeaponList, RearFlagAndEntryFields) {
  MecRecord m = Started(kStandard, 50);
  ASSERT_TRUE(AddItem(m, kStandard, 1, Item("Medium L", 1, 1), "CT", true));
  ASSERT_TRUE(AddItem(m, kStandard, 2, Item("LRM 10", 5, 2), "LT", false));
  // Both entries refer to fields inside m. That is why b, taken here, shows the emptied values
  // after ClearEntry below.
  data::WeaponEntry a = data::MechWeapon(m, 1), b = data::MechWeapon(m, 2);
  EXPECT_EQ(a.rear.view(), "r");
  EXPECT_EQ(a.loc.view(), "CT");
  EXPECT_EQ(a.tons, 1);
  EXPECT_TRUE(b.rear.blank());
  EXPECT_EQ(b.tons, 5);
  EXPECT_EQ(int(b.crt), 2);
  // Ten engine and gyro labels fill the centre torso first, so the laser takes slot 11. The left
  // torso has no fixed labels in this design, so its weapon starts at slot 1.
  EXPECT_EQ(m.C_CT[11].trimmed(), "Medium L");
  EXPECT_EQ(SlotText(m, data::kLeftTorso, 3), "LRM 10|LRM 10|________");

  ASSERT_TRUE(ClearEntry(m, kStandard, 2));
  EXPECT_EQ(b.weapon.view(), kEmptyWeapon);
  EXPECT_TRUE(b.loc.blank());
  EXPECT_EQ(int(b.crt), 0);
  EXPECT_EQ(b.tons, 0);
  EXPECT_EQ(int(m.C_LT_USED), 0);
  EXPECT_EQ(SlotText(m, data::kLeftTorso, 2), "________|________");
}

TEST(WeaponList, FillsBehindTheLastEntryAndEmptiesFromTheTop) {
  MecRecord m = Started(kStandard, 50);
  const WepRecord laser = Item("Small L", 0.5, 1);
  EXPECT_EQ(FirstEmptyEntry(m, kStandard), 1);
  EXPECT_EQ(LastFilledEntry(m, kStandard), 0);
  // The byte comparison against this copy proves that a refused call writes nothing at all, not
  // just that the visible fields look right.
  MecRecord before = m;
  EXPECT_FALSE(AddItem(m, kStandard, 2, laser, "CT", false)) << "a gap in the list";
  EXPECT_FALSE(ClearEntry(m, kStandard, 1)) << "nothing to remove";
  EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);

  ASSERT_TRUE(AddItem(m, kStandard, 1, laser, "CT", false));
  ASSERT_TRUE(AddItem(m, kStandard, 2, laser, "CT", false));
  EXPECT_EQ(FirstEmptyEntry(m, kStandard), 3);
  EXPECT_EQ(LastFilledEntry(m, kStandard), 2);
  before = m;
  // Removing entry 1 before entry 2 would blank entry 2's slot and leave entry 1's.
  EXPECT_FALSE(ClearEntry(m, kStandard, 1));
  EXPECT_FALSE(FillEntry(m, kStandard, 2, laser, "CT", false)) << "entry 2 is taken";
  // A placement that does not fit leaves the entry empty too.
  EXPECT_FALSE(AddItem(m, kStandard, 3, Item("AC 20", 14, 10), "CT", false));
  EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
}

TEST(WeaponList, NewRecordEntriesByKind) {
  for (const MechKind* kind : {&kStandard, &kQuad}) {
    SCOPED_TRACE(kind->name);
    MecRecord m = NewMech(*kind);
    // Started is not used here because it already calls InitWeaponList, whose first result is
    // checked on the next line.
    ASSERT_TRUE(InitWeaponList(m, *kind));
    for (int n = 1; n <= data::kWeaponEntries; ++n) {
      const String<8>& name = data::MechWeapon(m, n).weapon;
      if (n <= kind->weapon_entries)
        EXPECT_EQ(name.view(), kEmptyWeapon) << n;
      else
        EXPECT_TRUE(name.blank()) << "entry " << n << " is not the quad's";
    }
    // A refused second start matters because it would otherwise wipe a filled list. The items
    // added next take no slots, so the length of the list is the only limit they can reach.
    EXPECT_FALSE(InitWeaponList(m, *kind)) << "a started list is left alone";
    // The last entry of the kind is the last that fills.
    for (int n = 1; n <= kind->weapon_entries; ++n)
      ASSERT_TRUE(AddItem(m, *kind, n, Item("Flamer", 0, 0), "CT", false)) << n;
    // Entries count from 1, so 0 stands for no empty entry.
    EXPECT_EQ(FirstEmptyEntry(m, *kind), 0);
    EXPECT_EQ(LastFilledEntry(m, *kind), kind->weapon_entries);
    EXPECT_FALSE(AddItem(m, *kind, kind->weapon_entries + 1, Item("Flamer", 0, 0), "CT", false));
  }
}

// The cases fit one size for every 15 tons, rounded up: 75 / 15 gives 5, while 80 / 15 is 5.33 and
// gives 6.
TEST(Hatchets, SizeByTonnage) {
  const std::pair<double, int> cases[] = {{15, 1}, {20, 2}, {45, 3}, {75, 5}, {80, 6}, {100, 7}};
  for (auto [tons, size] : cases) EXPECT_EQ(HatchetSize(tons), size) << tons;
}

TEST(Hatchets, ChecksAndTheirMessages) {
  struct Case {
    const char* name;
    const MechKind* kind;
    const char* item;
    int crt;
    const char* code;
    const char* hand;  // MEC:LAH and MEC:RAH
    const char* message;
  };
  // A wrong location ends the checks, so its message wins over the other two. The hand and size
  // checks both run and the later one overwrites: with no hand and the wrong size, the size
  // message remains.
  const Case cases[] = {
      {"fits", &kStandard, "HATCHET5", 5, "LA", "Y", nullptr},
      {"right arm fits", &kStandard, "HATCHET5", 5, "RA", "Y", nullptr},
      {"torso", &kStandard, "HATCHET5", 5, "LT", "Y", " Hatchet Cannot Go There "},
      {"torso, no hand, wrong size", &kStandard, "HATCHET2", 2, "CT", "N",
       " Hatchet Cannot Go There "},
      {"no hand", &kStandard, "HATCHET5", 5, "LA", "N", " Mech Must have a Hand to use Hatchet "},
      {"wrong size", &kStandard, "HATCHET6", 6, "RA", "Y", " Wrong Size Hatchet "},
      {"no hand and wrong size: the last check", &kStandard, "HATCHET4", 4, "RA", "N",
       " Wrong Size Hatchet "},
      {"not a hatchet", &kStandard, "HATCHET9", 9, "HD", "N", nullptr},
      {"quads have no hatchet checks", &kQuad, "HATCHET5", 4, "HD", "N", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 75 tons the right size is 5, so HATCHET5 passes and sizes 4 and 6 do not.
    MecRecord m = Started(*c.kind, 75);
    m.LAH = c.hand;
    m.RAH = c.hand;
    auto refusal = HatchetRefusal(m, *c.kind, c.code, Item(c.item, c.crt, c.crt));
    if (c.message) {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(*refusal, c.message);
      // No tonnage is used yet, so the item is not too heavy and the hatchet message must come
      // through AdditionRefusal unchanged.
      EXPECT_EQ(AdditionRefusal(m, *c.kind, c.code, Item(c.item, c.crt, c.crt), 0), refusal);
    } else {
      // The streamed text is evaluated only when the expectation fails, so an empty refusal is
      // never dereferenced.
      EXPECT_FALSE(refusal) << *refusal;
    }
  }
}

TEST(Additions, TooHeavyAgainstTheTonnageLeft) {
  MecRecord m = Started(kStandard, 45);
  // The last argument is the tonnage already used: 45 - 44.5 leaves 0.5, which takes the small
  // laser exactly but not the medium one at 1 ton.
  EXPECT_FALSE(AdditionRefusal(m, kStandard, "CT", Item("Small L", 0.5, 1), 44.5));
  auto refusal = AdditionRefusal(m, kStandard, "CT", Item("Medium L", 1, 1), 44.5);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, " That weapon is too heavy ");
  // Tenths that do not add up exactly in binary still fit to the ton.
  EXPECT_FALSE(AdditionRefusal(m, kStandard, "CT", Item("Machine", 0.1, 1), 44.9));
}

}  // namespace
}  // namespace kestrand::testing
