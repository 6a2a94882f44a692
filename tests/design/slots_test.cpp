// The slot model case by case: new records, the fixed labels, placement and removal, the
// save-time build with its blanking and fill, and the free-slot figures of both kinds.
#include "equipment/slots.h"

#include <gtest/gtest.h>

#include <cstring>

#include "design/rules.h"
#include "tests/design/mech_fixture.h"

namespace kestrand::testing {
namespace {

using data::kQuad;
using data::kStandard;
using namespace equipment;

// All six head slots: five fixed labels and one free slot, which is why later cases place a single
// item here and refuse two.
constexpr const char* kHeadNew = "Life Support|Sensors|Cockpit|Sensors|Life Support|________";
// Twelve slots, ten of them fixed, so two remain free.
constexpr const char* kCentreNew =
    "Engine|Engine|Engine|Engine|Engine|Engine|Gyro|Gyro|Gyro|Gyro|________|________";

// A new record as the editor starts it: blanked, then pre-filled.
MecRecord Started(const MechKind& kind) {
  MecRecord m = NewMech(kind);
  // Blanking has to come before the pre-fill: it is skipped once the engine labels are there, and
  // it is the pre-fill that puts them there. The check stops a helper that blanked nothing from
  // going unnoticed.
  EXPECT_TRUE(BlankNewRecord(m, kind));
  PreFill(m, kind);
  return m;
}

// Gives a design the X/L engine of its technology base.
void ChooseXl(MecRecord& m) {
  // This changes the side torsos' second counters (3 each here) but lays no "Engine" label; the
  // labels appear at the next BuildAtSave.
  design::XlCheck(m, String<1>::Of("Y"));
}

// Sets an arm's actuator flags and count as a committed panel would (k actuators from the
// shoulder).
void Actuators(MecRecord& m, int left, int right) {
  String<1>* l[4] = {&m.LAS, &m.LAU, &m.LAL, &m.LAH};
  String<1>* r[4] = {&m.RAS, &m.RAU, &m.RAL, &m.RAH};
  // Index 0 is the shoulder and 3 the hand, so a count of 2 sets shoulder and upper arm to "Y" and
  // the other two to "N".
  for (int k = 0; k < 4; ++k) {
    *l[k] = k < left ? "Y" : "N";
    *r[k] = k < right ? "Y" : "N";
  }
  // The free-slot figures come from these counters without a save: with 4, an empty arm of twelve
  // slots shows 8. Setting the flags alone would leave the two out of step.
  m.C_LA_USED2 = left;
  m.C_RA_USED2 = right;
}

TEST(NewRecord, StandardAndQuadStartWithTheirFixedLabels) {
  struct Case {
    const MechKind* kind;
    const char* legs;
    // The two kinds differ here: the quad's front legs have four fixed labels, while the standard
    // arm stays blank because nobody has chosen its actuators.
    const char* front;  // first 6 slots of the left arm or front leg after the save
  };
  const Case cases[] = {
      {&kStandard, "Hip|Upper Ac|Lower Ac|Foot Act|________|________",
       "________|________|________|________|________|________"},
      {&kQuad, "Hip|Upper|Lower|Foot|________|________",
       "Hip|Upper Ac|Lower Ac|Foot|________|________"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind->name);
    MecRecord m = Started(*c.kind);
    // Head, centre torso and leg labels are checked before any save, since the pre-fill alone has
    // to produce them. The arms wait for the build further down.
    EXPECT_EQ(SlotText(m, data::kHead), kHeadNew);
    EXPECT_EQ(SlotText(m, data::kCentreTorso), kCentreNew);
    EXPECT_EQ(SlotText(m, data::kLeftLeg, 6), c.legs);
    EXPECT_EQ(SlotText(m, data::kRightLeg, 6), c.legs);
    EXPECT_EQ(int(m.C_HD_USED), 5);
    EXPECT_EQ(int(m.C_CT_USED), 10);
    EXPECT_EQ(int(m.C_LL_USED), 4);
    EXPECT_EQ(int(m.C_RL_USED), 4);
    // Legs have six usable slots in a longer array. Slot 7 must still hold the fixture's marker,
    // which shows that neither blanking nor pre-fill ran past capacity.
    EXPECT_EQ(data::MechSlots(m, data::kLeftLeg)[7].trimmed(), "beyond capacity");
    // The quad's front legs get their four actuators on the "Enter if Ok" field.
    design::FixedActuators(m, *c.kind);
    BuildAtSave(m, *c.kind);
    EXPECT_EQ(SlotText(m, data::kLeftArm, 6), c.front);
    EXPECT_EQ(m.MEC_TYPE.view(), std::string_view(&c.kind->type, 1));
  }
}

TEST(NewRecord, BlankingOnlyWithoutTheEngineAndPreFillOnlyWhereSlotOneIsMissing) {
  MecRecord m = Started(kStandard);
  // A weapon label in a slot that blanking would clear; it survives only if the refused call
  // really writes nothing.
  m.C_LT[1] = "Medium L";
  EXPECT_FALSE(BlankNewRecord(m, kStandard));
  EXPECT_EQ(m.C_LT[1].trimmed(), "Medium L");

  // Slot 1 decides: a damaged head slot 2 stays, a missing head slot 1 rewrites the head.
  m.C_HD[2] = "odd";
  // A deliberately wrong counter. If the pre-fill skipped the labels but still reset the count,
  // this would fall back to 5.
  m.C_HD_USED = 6;
  PreFill(m, kStandard);
  EXPECT_EQ(m.C_HD[2].trimmed(), "odd");
  EXPECT_EQ(int(m.C_HD_USED), 6);
  m.C_HD[1] = "________";
  PreFill(m, kStandard);
  EXPECT_EQ(SlotText(m, data::kHead, 5), "Life Support|Sensors|Cockpit|Sensors|Life Support");
  EXPECT_EQ(int(m.C_HD_USED), 5);
  // The right leg is rewritten with the left.
  m.C_RL[3] = "Medium L";
  // Only the left leg loses its first label. The right leg still has its own "Hip", yet its slot 3
  // is restored, so the left leg decides for both.
  m.C_LL[1] = "________";
  PreFill(m, kStandard);
  EXPECT_EQ(m.C_RL[3].trimmed(), "Lower Ac");
}

TEST(Placement, WritesBehindUsedAndRefusesWhatDoesNotFit) {
  struct Case {
    const MechKind* kind;
    const char* code;
    int count;
    bool placed;
    // Read only for rows that are placed; refused rows are compared as a whole record instead. The
    // -1 marks codes that name no location.
    int used_after;
  };
  // The limit is used plus count against capacity: a leg has 4 fixed, so 2 more make 6 and fit,
  // while 3 would make 7. A count of zero succeeds and changes nothing; a negative one is refused.
  const Case cases[] = {
      {&kStandard, "HD", 1, true, 6},   {&kStandard, "HD", 2, false, 5},
      {&kStandard, "CT", 2, true, 12},  {&kStandard, "CT", 3, false, 10},
      {&kStandard, "LL", 2, true, 6},   {&kStandard, "LL", 3, false, 4},
      {&kStandard, "LA", 12, true, 12}, {&kStandard, "LA", 13, false, 0},
      {&kQuad, "LA", 6, true, 6},       {&kQuad, "RA", 7, false, 0},
      {&kStandard, "LT", 0, true, 0},   {&kStandard, "LT", -1, false, 0},
      {&kStandard, "xx", 1, false, -1}, {&kStandard, "", 1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind->name) + " " + c.code + " " + std::to_string(c.count));
    MecRecord m = Started(*c.kind);
    MecRecord before = m;
    EXPECT_EQ(Place(m, *c.kind, c.code, "Medium L", c.count), c.placed);
    if (!c.placed) {
      // Comparing the whole record also catches a counter that moved or a label written before the
      // refusal.
      EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0) << "a refused placement wrote";
      continue;
    }
    std::optional<data::SlotArea> a = data::MechSlots(m, c.code);
    ASSERT_TRUE(a);
    EXPECT_EQ(int(a->used), c.used_after);
    // The new labels are the last ones up to the counter: two items in the centre torso end at 12,
    // so slots 11 and 12 are read. For a count of zero the loop does not run.
    for (int k = c.used_after - c.count + 1; k <= c.used_after; ++k)
      EXPECT_EQ((*a)[k].trimmed(), "Medium L") << "slot " << k;
  }
}

TEST(Placement, ArmsAndSideTorsosOverwriteTheirFixedLabelsUntilTheSave) {
  MecRecord m = Started(kStandard);
  Actuators(m, 4, 0);
  BuildAtSave(m, kStandard);
  EXPECT_EQ(SlotText(m, data::kLeftArm, 5), "Shoulder|Upper Ac|Lower Ac|Hand|________");
  // Actuators are counted in the second counter, not in the first. With the first at 0 the weapon
  // goes into slot 1, over "Shoulder", and the next save lays the four labels again behind it.
  ASSERT_TRUE(Place(m, kStandard, "LA", "Medium L", 1));
  EXPECT_EQ(SlotText(m, data::kLeftArm, 5), "Medium L|Upper Ac|Lower Ac|Hand|________");
  BuildAtSave(m, kStandard);
  EXPECT_EQ(SlotText(m, data::kLeftArm, 6), "Medium L|Shoulder|Upper Ac|Lower Ac|Hand|________");
  // Twelve slots less one weapon and four actuators.
  EXPECT_EQ(FreeSlots(m, kStandard, data::kLeftArm), 7);
}

TEST(SaveBuild, XlTorsoPlacementRemovalAndTheEngineLabelsLeftBehind) {
  MecRecord m = Started(kStandard);
  ChooseXl(m);
  ASSERT_EQ(int(m.C_LT_USED2), 3);
  // Enough heat sinks to fill head, arms and reach the left torso.
  m.HEAT_CRIT = 1 + 12 + 12 + 2;
  // The engine slots are counted but not yet labelled, and placement goes by the weapon counter,
  // so the launcher starts at slot 1.
  ASSERT_TRUE(Place(m, kStandard, "LT", "LRM 10", 3));
  EXPECT_EQ(SlotText(m, data::kLeftTorso, 3), "LRM 10|LRM 10|LRM 10");
  BuildAtSave(m, kStandard);
  EXPECT_EQ(SlotText(m, data::kLeftTorso),
            "LRM 10|LRM 10|LRM 10|Engine|Engine|Engine|HeatSink|HeatSink|________|________|"
            "________|________");
  // The 27 heat sinks ran out in the left torso, so the right torso gets its engine labels and no
  // fill.
  EXPECT_EQ(SlotText(m, data::kRightTorso, 4), "Engine|Engine|Engine|________");

  // In a side torso removal starts at the last weapon, not behind the engine block. Slots 3 to 1
  // are cleared and the engine labels stay at 4 to 6 until the save moves them.
  EXPECT_EQ(RemoveLast(m, kStandard, "LT", 3), 3);
  EXPECT_EQ(int(m.C_LT_USED), 0);
  EXPECT_EQ(SlotText(m, data::kLeftTorso, 4), "________|________|________|Engine");
  // With no heat sinks left to fill in, a stale label in slots 4 to 6 would show; otherwise the
  // first sinks to reach this torso could cover it.
  m.HEAT_CRIT = 0;
  BuildAtSave(m, kStandard);
  // The old "Engine" labels in slots 4 to 6 do not survive the save.
  EXPECT_EQ(SlotText(m, data::kLeftTorso, 7),
            "Engine|Engine|Engine|________|________|________|________");

  // Dropping the X/L engine leaves no engine label in the side torsos.
  design::XlCheck(m, String<1>::Of("N"));
  BuildAtSave(m, kStandard);
  EXPECT_EQ(SlotText(m, data::kLeftTorso, 4), "________|________|________|________");
  EXPECT_EQ(SlotText(m, data::kRightTorso, 4), "________|________|________|________");
}

TEST(Removal, TakesTheTopOfItsLocationOnly) {
  struct Case {
    const char* name;
    // A failed ASSERT inside a setup leaves only that setup function; the loop would go on with
    // the record as it stands.
    void (*setup)(MecRecord&);
    const char* code;
    int count;
    int removed;
    int location;
    const char* after;  // the location's first six slots after the removal, before a save
  };
  // Asking for five when one was placed removes one, because the count stops at the leg's four
  // fixed labels.
  const Case cases[] = {
      {"2-slot item from a leg",
       [](MecRecord& m) { ASSERT_TRUE(Place(m, kStandard, "LL", "SRM 2", 2)); }, "LL", 2, 2,
       data::kLeftLeg, "Hip|Upper Ac|Lower Ac|Foot Act|________|________"},
      {"more than was placed: never a fixed label",
       [](MecRecord& m) { ASSERT_TRUE(Place(m, kStandard, "LL", "SRM 2", 1)); }, "LL", 5, 1,
       data::kLeftLeg, "Hip|Upper Ac|Lower Ac|Foot Act|________|________"},
      {"arm: the tail of the actuator block",
       [](MecRecord& m) {
         // Two actuators behind three weapon slots put the tail at slot 5. Removing two clears
         // slots 5 and 4, the actuators, while the weapon counter drops from 3 to 1. Both "AC 5"
         // labels therefore remain until the next save.
         Actuators(m, 2, 0);
         ASSERT_TRUE(Place(m, kStandard, "LA", "SRM 2", 1));
         ASSERT_TRUE(Place(m, kStandard, "LA", "AC 5", 2));
         BuildAtSave(m, kStandard);
         ASSERT_EQ(SlotText(m, data::kLeftArm, 6), "SRM 2|AC 5|AC 5|Shoulder|Upper Ac|________");
       },
       "LA", 2, 2, data::kLeftArm, "SRM 2|AC 5|AC 5|________|________|________"},
      {"unknown code", [](MecRecord& m) { ASSERT_TRUE(Place(m, kStandard, "LL", "SRM 2", 1)); },
       "xx", 1, 0, data::kLeftLeg, "Hip|Upper Ac|Lower Ac|Foot Act|SRM 2|________"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MecRecord m = Started(kStandard);
    c.setup(m);
    data::SlotArea a = data::MechSlots(m, c.location);
    // Copied by value because the slot area refers to the live record: its counter changes with
    // the removal below.
    int used = a.used;
    MecRecord before = m;
    EXPECT_EQ(RemoveLast(m, kStandard, c.code, c.count), c.removed);
    EXPECT_EQ(SlotText(m, c.location, 6), c.after);
    EXPECT_EQ(int(a.used), used - c.removed);
    // Nothing outside the location changed.
    for (int i = 0; i < data::kSlotLocations; ++i) {
      if (i == c.location) continue;
      EXPECT_EQ(SlotText(m, i), SlotText(before, i));
    }
  }
}

TEST(SaveBuild, ArmAfterRemovalGetsItsActuatorsBack) {
  MecRecord m = Started(kStandard);
  Actuators(m, 2, 0);
  ASSERT_TRUE(Place(m, kStandard, "LA", "SRM 2", 1));
  ASSERT_TRUE(Place(m, kStandard, "LA", "AC 5", 2));
  BuildAtSave(m, kStandard);
  // This leaves "AC 5" in slots 2 and 3 with the counter at 1. The save goes by the counter: it
  // keeps slot 1 and lays the two actuators from slot 2 on, over the stale labels.
  RemoveLast(m, kStandard, "LA", 2);
  BuildAtSave(m, kStandard);
  EXPECT_EQ(SlotText(m, data::kLeftArm, 6), "SRM 2|Shoulder|Upper Ac|________|________|________");
  EXPECT_EQ(int(m.C_LA_USED), 1);
}

TEST(SaveBuild, DroppedHandBecomesFreeOrFill) {
  for (int sinks : {0, 2}) {
    SCOPED_TRACE(sinks);
    MecRecord m = Started(kStandard);
    Actuators(m, 4, 4);
    // The first save puts "Hand" into slot 4, so that the second has an old label to get rid of.
    BuildAtSave(m, kStandard);
    EXPECT_EQ(SlotText(m, data::kLeftArm, 5), "Shoulder|Upper Ac|Lower Ac|Hand|________");
    Actuators(m, 3, 4);
    // Head slot 6 takes the first heat sink, the left arm's slot 4 the second.
    m.HEAT_CRIT = sinks;
    BuildAtSave(m, kStandard);
    EXPECT_EQ(SlotText(m, data::kLeftArm, 5), sinks
                                                  ? "Shoulder|Upper Ac|Lower Ac|HeatSink|________"
                                                  : "Shoulder|Upper Ac|Lower Ac|________|________");
    // The right arm kept its hand, so it must be unaffected by the change on the left.
    EXPECT_EQ(SlotText(m, data::kRightArm, 5), "Shoulder|Upper Ac|Lower Ac|Hand|________");
  }
}

TEST(SaveBuild, FillVisitsTheLocationsInItsOrderAndStopsWhenAllAreFull) {
  struct Case {
    const char* name;
    int heat, endo, ferro, masc, tsm;
    const MechKind* kind;
    int free_left;  // "________" slots left within capacity after the save
  };
  // The free figures are capacity less head, centre torso, legs and fill. Standard: 78 - 5 - 10 -
  // 8 - 42 = 13. The quad has 66 slots and eight more actuators, and its fill is only 5 + 7 + 7 =
  // 19, which leaves 16. In the first row 88 items meet 55 free slots.
  const Case cases[] = {
      {"heat sinks beyond every free slot", 60, 14, 14, 0, 0, &kStandard, 0},
      {"every item", 5, 14, 14, 3, 6, &kStandard, 78 - 5 - 10 - 8 - 42},
      {"quad: no MASC or myomer labels", 5, 7, 7, 3, 6, &kQuad, 66 - 5 - 10 - 8 - 8 - 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MechKind& kind = *c.kind;
    MecRecord m = Started(kind);
    // Gives the quad's front legs their four actuators each; the standard arms have none in these
    // rows.
    design::FixedActuators(m, kind);
    m.HEAT_CRIT = c.heat;
    m.ENDO_CRIT = c.endo;
    m.FERRO_CRIT = c.ferro;
    m.MASC_USED = c.masc;
    m.TRIPMYO_USED = c.tsm;
    BuildAtSave(m, kind);
    MecRecord once = m;
    BuildAtSave(m, kind);
    EXPECT_EQ(std::memcmp(&once, &m, sizeof m), 0) << "a second save changed the record";

    // Walk the fill order and count the labels as the build should have laid them.
    const int order[] = {data::kHead,       data::kLeftArm,     data::kRightArm, data::kLeftTorso,
                         data::kRightTorso, data::kCentreTorso, data::kLeftLeg,  data::kRightLeg};
    std::string seen;
    int blanks = 0;
    for (int loc : order) {
      data::SlotArea a = data::MechSlots(m, loc);
      // Fill begins behind both weapons and fixed labels. Locations without a second counter have
      // a null used2, hence the test before reading it.
      int start = a.used + (a.used2 ? int(*a.used2) : 0);
      for (int k = start + 1; k <= kind.capacity[loc]; ++k) {
        std::string label = a[k].trimmed();
        if (label == "________") {
          ++blanks;
        } else {
          // Blanks are counted across locations, so a label in a later location also fails once an
          // earlier one was left with a free slot.
          EXPECT_EQ(blanks, 0) << "a fill label after a free slot at " << a.code << " " << k;
          // Runs of one label collapse to a single entry: 5 heat sinks and 14 Endo give
          // "|HeatSink|Endo". A label that came back after another would be listed twice and fail
          // the comparison.
          if (seen.empty() || seen.substr(seen.rfind('|') + 1) != label) seen += "|" + label;
        }
      }
      for (int k = kind.capacity[loc] + 1; k <= a.size; ++k)
        EXPECT_EQ(a[k].trimmed(), "beyond capacity");
    }
    std::string expected;
    for (auto [label, n] : {std::pair{"HeatSink", c.heat},
                            {"Endo", c.endo},
                            {"Ferro", c.ferro},
                            {"MASC", kind.masc_lam_myomer ? c.masc : 0},
                            {"TRIP MYO", kind.masc_lam_myomer ? c.tsm : 0}})
      if (n > 0) expected += std::string("|") + label;
    // Sixty heat sinks take all 55 free slots, so the items after them in the order get no label
    // at all.
    if (c.free_left == 0) expected = "|HeatSink";
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(blanks, c.free_left);
    // The total subtracts what the design asks for, even where it found no slot, so the overfull
    // row needs the clamp to compare with zero blanks.
    EXPECT_EQ(std::max(0, SlotsLeft(m, kind)), c.free_left);
  }
}

TEST(SaveBuild, HeadTakesTheFirstFillSlotThenTheLeftArm) {
  MecRecord m = Started(kStandard);
  // Two is the smallest number that shows the step from one location to the next, since the head
  // has one free slot.
  m.HEAT_CRIT = 2;
  BuildAtSave(m, kStandard);
  EXPECT_EQ(m.C_HD[6].trimmed(), "HeatSink");
  EXPECT_EQ(SlotText(m, data::kLeftArm, 2), "HeatSink|________");
  EXPECT_EQ(SlotText(m, data::kRightArm, 1), "________");
}

TEST(SaveBuild, OverFullLocationNeverWritesBeyondCapacity) {
  // Actuators chosen after the arm was filled with weapons, and an X/L engine after the torso
  // was: the fixed labels that do not fit are left out.
  MecRecord m = Started(kStandard);
  // The weapons have to go in first. With the actuators or the engine already counted, the arm
  // would have 8 free slots and the torso 9, and both placements would be refused.
  ASSERT_TRUE(Place(m, kStandard, "LA", "AC 20", 10));
  ASSERT_TRUE(Place(m, kStandard, "LT", "AC 20", 11));
  Actuators(m, 4, 0);
  ChooseXl(m);
  m.HEAT_CRIT = 3;
  BuildAtSave(m, kStandard);
  EXPECT_EQ(m.C_LA[10].trimmed(), "AC 20");
  // Ten weapon slots and four actuators make 14 for 12 slots: the first two actuators fit and the
  // other two are dropped. In the torso 11 + 3 leaves room for one engine label.
  EXPECT_EQ(m.C_LA[11].trimmed(), "Shoulder");
  EXPECT_EQ(m.C_LA[12].trimmed(), "Upper Ac");
  EXPECT_EQ(m.C_LT[12].trimmed(), "Engine");
  // Demand exceeds capacity by two here, and the figure stops at zero instead of going negative.
  EXPECT_EQ(FreeSlots(m, kStandard, data::kLeftArm), 0);
  EXPECT_EQ(FreeSlots(m, kStandard, data::kLeftTorso), 0);
  EXPECT_FALSE(Place(m, kStandard, "LA", "Small L", 1));
  // The arm's removal starts from a slot beyond capacity and writes only inside.
  EXPECT_EQ(RemoveLast(m, kStandard, "LA", 10), 10);
  // The removal took the top ten of 14 positions, so slots 1 to 4 still read "AC 20". With the
  // weapon counter at 0, this save overwrites them with the full actuator block.
  BuildAtSave(m, kStandard);
  // The head's free slot takes the first heat sink, the arm's free slots the other two.
  EXPECT_EQ(SlotText(m, data::kLeftArm, 7),
            "Shoulder|Upper Ac|Lower Ac|Hand|HeatSink|HeatSink|________");
}

TEST(FreeSlots, FiguresOfTheLocationMenuAndTheTotal) {
  struct Case {
    const MechKind* kind;
    bool xl;
    int actuators;  // each arm
    int expected[data::kSlotLocations];
    // The sum of the row's eight figures, because these designs have no distributed items: 1 + 12
    // + 12 + 12 + 2 + 12 + 2 + 2 = 55.
    int left;
  };
  const Case cases[] = {
      {&kStandard, false, 0, {1, 12, 12, 12, 2, 12, 2, 2}, 55},
      {&kStandard, true, 4, {1, 8, 8, 9, 2, 9, 2, 2}, 41},
      {&kQuad, false, 4, {1, 2, 2, 12, 2, 12, 2, 2}, 35},
      {&kQuad, true, 4, {1, 2, 2, 9, 2, 9, 2, 2}, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind->name) + (c.xl ? " XL" : ""));
    MecRecord m = Started(*c.kind);
    if (c.xl) ChooseXl(m);
    // No save follows, so the figures must come from the counters and not from labels in the
    // slots.
    Actuators(m, c.actuators, c.actuators);
    for (int i = 0; i < data::kSlotLocations; ++i)
      EXPECT_EQ(FreeSlots(m, *c.kind, i), c.expected[i]) << data::MechSlots(m, i).code;
    EXPECT_EQ(SlotsLeft(m, *c.kind), c.left);
    // An unknown code reads the same as a full location.
    EXPECT_EQ(FreeSlots(m, *c.kind, "xx"), 0);
  }
}

TEST(FreeSlots, TotalCountsMascAndMyomerOnlyForKindsWithThem) {
  for (const MechKind* kind : {&kStandard, &kQuad}) {
    MecRecord m = Started(*kind);
    // Measuring against the kind's own starting total keeps its capacities and fixed labels out of
    // the comparison.
    int base = SlotsLeft(m, *kind);
    m.MASC_USED = 3;
    m.TRIPMYO_USED = 6;
    m.HEAT_CRIT = 2;
    m.ENDO_CRIT = 14;
    m.FERRO_CRIT = 7;
    // Heat sinks, Endo and Ferro make 2 + 14 + 7 = 23 for both kinds. The 3 + 6 of MASC and myomer
    // are set on the quad too, to show that its total ignores them.
    EXPECT_EQ(SlotsLeft(m, *kind), base - 23 - (kind->masc_lam_myomer ? 9 : 0)) << kind->name;
  }
}

TEST(QuadFrontLegs, TwoFreeSlotsThenRefused) {
  MecRecord m = Started(kQuad);
  // Without this the four actuators are not counted and a front leg would accept six items instead
  // of two.
  design::FixedActuators(m, kQuad);
  EXPECT_EQ(FreeSlots(m, kQuad, "LA"), 2);
  ASSERT_TRUE(Place(m, kQuad, "LA", "Medium L", 1));
  ASSERT_TRUE(Place(m, kQuad, "LA", "Small L", 1));
  EXPECT_EQ(FreeSlots(m, kQuad, "LA"), 0);
  EXPECT_FALSE(Place(m, kQuad, "LA", "Small L", 1));
  // Before the save the two weapons occupy slots 1 and 2; the build then lays the four actuators
  // behind them, filling the leg exactly and leaving slots 7 to 12 untouched.
  BuildAtSave(m, kQuad);
  EXPECT_EQ(SlotText(m, data::kLeftArm),
            "Medium L|Small L|Hip|Upper Ac|Lower Ac|Foot|beyond capacity|beyond capacity|"
            "beyond capacity|beyond capacity|beyond capacity|beyond capacity");
}

}  // namespace
}  // namespace kestrand::testing
