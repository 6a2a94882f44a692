// The design rules through the real recalculation and field checks: tables of designs with the
// values the editor shows and the fields it stores.
#include "design/rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "tests/design/mech_fixture.h"

namespace kestrand::testing {
namespace {

using data::kQuad;
using data::kStandard;
using namespace design;

// Rows of the shipped internal-structure table.
IntRecord RowFor(double tons) {
  // Keyed by exact doubles, which works because the tonnages are whole numbers. Built on the first
  // call and then shared.
  static const std::map<double, IntRecord> rows = {
      {20, StructureRow(20, 2.0, 6, 5, 3, 4)},        {35, StructureRow(35, 3.5, 11, 8, 6, 8)},
      {40, StructureRow(40, 4.0, 12, 10, 6, 10)},     {45, StructureRow(45, 4.5, 14, 11, 7, 11)},
      {50, StructureRow(50, 5.0, 16, 12, 8, 12)},     {55, StructureRow(55, 5.5, 18, 13, 9, 13)},
      {60, StructureRow(60, 6.0, 20, 14, 10, 14)},    {75, StructureRow(75, 7.5, 23, 16, 12, 16)},
      {100, StructureRow(100, 10.0, 31, 21, 17, 21)},
  };
  auto it = rows.find(tons);
  // An unlisted tonnage gets a row with zero figures, which is why 37 t and 10 t show no structure
  // weight in the tests below.
  return it != rows.end() ? it->second : StructureRow(tons, 0, 0, 0, 0, 0);
}

// Inputs of a test design. Cases name just the members they change, and C++ requires those names
// in the order of declaration here.
struct Design {
  double tonnage = 50;
  double engine = 200;
  double engine_tons = 8.5;
  const char* tech = "I";
  bool xl = false;
  bool endo = false;
  double sinks = 10;
  bool double_sinks = false;
  bool ferro = false;
  int armour = 0;  // spread over the eleven armour fields
};

MecRecord Build(const Design& d, const MechKind& kind = kStandard) {
  MecRecord m = NewMech(kind);
  // Must come before XlCheck below, which takes the slots per side torso from the technology base.
  m.TECH_BASE = d.tech;
  m.TONNAGE = d.tonnage;
  m.ENGINE = d.engine;
  m.HEAT_SINK = d.sinks;
  m.HEAT_TYPE = d.double_sinks ? "Y" : "N";
  m.INTERNAL_TYP = d.endo ? "Y" : "N";
  m.A_TYPE = d.ferro ? "Y" : "N";
  // X/L goes through the real field check, because it sets the side torso slots along with the
  // engine type; the other choices are written straight to the record.
  XlCheck(m, String<1>::Of(d.xl ? "Y" : "N"));
  data::Dec30* fields[] = {&m.A_HEAD, &m.A_CTF, &m.A_CTR, &m.A_LTF, &m.A_LTR, &m.A_RTF,
                           &m.A_RTR,  &m.A_LA,  &m.A_RA,  &m.A_LL,  &m.A_RL};
  int left = d.armour;
  for (data::Dec30* f : fields) {
    // Fills the fields in order with at most 40 points each: 100 becomes 40, 40 and 20, and 307
    // becomes seven times 40 and 27. The eleven fields take 440 in total; points beyond that would
    // be dropped.
    int n = std::min(left, 40);
    *f = n;
    left -= n;
  }
  return m;
}

// Keeps the record and the values together, because they can differ: a field may round or cap what
// the value holds in full.
struct Settled {
  MecRecord mec;
  DesignValues values;
};

// The design as the save leaves it: recalculated until nothing changes.
Settled Settle(const Design& d, const MechKind& kind = kStandard, Choices choices = {}) {
  Settled r{Build(d, kind), {}};
  IntRecord row = RowFor(d.tonnage);
  EngRecord eng = EngineRow(static_cast<int>(d.engine), d.engine_tons);
  // Starts from empty values, so the first pass has no armour figures to weigh; the repeated
  // passes make up for that.
  r.values = RecalculateUntilStable(r.mec, kind, &row, &eng, choices, DesignValues{});
  return r;
}

TEST(Recalculation, Movement) {
  struct Case {
    double tonnage, engine, engine_tons;
    double walk, run, cockpit_gyro;
  };
  // Walk is rating / tonnage rounded to a whole number, and run is 1.5 times that rounded walk:
  // 250 / 55 gives 5 and then 7.5, kept as 8, where the raw 4.545 would have given 7. The last
  // column is rating / 100 raised to a whole ton, plus 3: rating 105 gives 1.05, raised to 2, so
  // 5.
  const Case cases[] = {
      {100, 300, 19.0, 3, 5, 6},  // run 4.5 keeps its half upward
      {55, 250, 12.5, 5, 8, 6},   // walk 4.545 kept as 5, run 7.5 as 8
      {40, 280, 16.0, 7, 11, 6},  // run 10.5 as 11
      {50, 275, 15.5, 6, 9, 6},   // walk 5.5 kept as 6 (to even), run 9
      {50, 325, 28.5, 6, 9, 7},   // walk 6.5 kept as 6 (to even); 3.25 raised to 4, plus 3
      {35, 105, 3.5, 3, 5, 5},   {20, 160, 6.0, 8, 12, 5},
      {0, 200, 8.5, 0, 0, 5},  // no tonnage: the division gives 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tonnage) + " t, rating " + std::to_string(c.engine));
    Settled r = Settle({.tonnage = c.tonnage, .engine = c.engine, .engine_tons = c.engine_tons});
    EXPECT_EQ(r.values.walk, c.walk);
    EXPECT_EQ(r.values.run, c.run);
    EXPECT_EQ(r.values.cockpit_gyro_tons, c.cockpit_gyro);
    EXPECT_EQ(r.mec.WALK, c.walk);
    EXPECT_EQ(r.mec.RUN, c.run);
    EXPECT_EQ(r.mec.GYRO_TON, c.cockpit_gyro);
  }
}

TEST(Recalculation, HeatSinks) {
  struct Case {
    double engine, sinks;
    bool double_sinks;
    const char* tech;
    double crits, heat_points, sink_tons, stored_sinks;
  };
  const Case cases[] = {
      {250, 12, false, "I", 2, 12, 2, 12}, {250, 12, true, "I", 6, 24, 2, 12},
      {250, 12, true, "C", 4, 24, 2, 12},  {260, 11, false, "I", 1, 11, 1, 11},  // 0.6 rounded
      {260, 10, false, "I", 0, 10, 0, 10}, {250, 10, false, "I", 0, 10, 0, 10},
      {250, 0, false, "I", 0, 10, 0, 10},  // no heat sinks entered: ten
      {100, 5, false, "I", 1, 5, 0, 5},    // fewer than ten when entered
      {100, 5, true, "I", 3, 10, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.engine) + " / " + std::to_string(c.sinks) +
                 (c.double_sinks ? " double " : " single ") + c.tech);
    Settled r = Settle({.tonnage = 50,
                        .engine = c.engine,
                        .tech = c.tech,
                        .sinks = c.sinks,
                        .double_sinks = c.double_sinks});
    EXPECT_EQ(r.values.sink_crits, c.crits);
    EXPECT_EQ(r.values.heat_points, c.heat_points);
    EXPECT_EQ(r.values.sink_tons, c.sink_tons);
    EXPECT_EQ(int(r.mec.HEAT_CRIT), c.crits);
    EXPECT_EQ(r.mec.HEAT_POINT, c.heat_points);
    EXPECT_EQ(r.mec.HEAT_SINK, c.stored_sinks);
    // The same count worked out from the stored record alone has to agree with the pass.
    EXPECT_EQ(HeatSinkCrits(r.mec), c.crits);
  }
}

TEST(Recalculation, HeatSinksLoweredToWhatTheEngineHolds) {
  Settled r = Settle({.engine = 250, .sinks = 12});
  ASSERT_EQ(r.values.sink_crits, 2);
  IntRecord row = RowFor(50);
  EngRecord eng = EngineRow(250, 12.5);
  r.mec.HEAT_SINK = 10;
  // One pass must give the slots back. The values passed in still say 2, and 10 - 250 / 25 is 0,
  // so a figure carried over from them would show here.
  DesignValues v = Recalculate(r.mec, kStandard, &row, &eng, {}, r.values);
  EXPECT_EQ(v.sink_crits, 0);
  EXPECT_EQ(int(r.mec.HEAT_CRIT), 0);
  EXPECT_EQ(v.crit_free, r.values.crit_free + 2);
}

TEST(Recalculation, Armour) {
  struct Case {
    int points;
    bool ferro;
    const char* tech;
    double tons, whole;
    int stored_tons, stored_points;
  };
  // Points are divided by 16, or by 17.92 (base I) or 19.2 (base C) for ferro, kept to one decimal
  // and then raised to the next half ton. The order matters: 18 / 17.92 = 1.004 becomes 1.0 first,
  // where raising it directly would give 1.5. For 307 points, 19.1875 becomes 19.2 and then 19.5.
  const Case cases[] = {
      {0, false, "I", 0, 0, 0, 0},          {160, false, "I", 10.0, 10, 10, 160},
      {161, false, "I", 10.5, 10, 10, 161},  // 10.0625 kept as 10.1, raised to 10.5
      {184, false, "I", 11.5, 11, 11, 184},  // the byte keeps the whole tons
      {18, true, "I", 1.0, 1, 1, 18},        // 18 / 17.92 = 1.004 kept as 1.0
      {21, true, "I", 1.5, 1, 1, 21},        // 1.17 kept as 1.2, raised
      {20, true, "C", 1.0, 1, 1, 20},        // 20 / 19.2 = 1.04 kept as 1.0
      {307, false, "I", 19.5, 19, 19, 255},  // the byte holds 255; the value the true sum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + (c.ferro ? " ferro " : " standard ") + c.tech);
    Settled r = Settle(
        {.tonnage = 100, .engine = 300, .tech = c.tech, .ferro = c.ferro, .armour = c.points});
    EXPECT_EQ(r.values.armor_points, c.points);
    EXPECT_EQ(r.values.armor_tons, c.tons);
    EXPECT_EQ(r.values.armor_whole, c.whole);
    EXPECT_EQ(int(r.mec.A_TON), c.stored_tons);
    EXPECT_EQ(int(r.mec.A_POINTS), c.stored_points);
  }
}

TEST(Recalculation, ArmourWeightFollowsThePreviousPass) {
  MecRecord m = Build({.armour = 160});
  IntRecord row = RowFor(50);
  EngRecord eng = EngineRow(200, 8.5);
  // With empty values as the pass before, the returned sum is already 160, but the weight and the
  // stored points still come from the earlier 0. This lag of one pass is what
  // RecalculateUntilStable works off.
  DesignValues first = Recalculate(m, kStandard, &row, &eng, {}, DesignValues{});
  EXPECT_EQ(first.armor_points, 160);
  EXPECT_EQ(first.armor_tons, 0) << "the first pass weighs the armour of the pass before";
  EXPECT_EQ(int(m.A_POINTS), 0);
  DesignValues second = Recalculate(m, kStandard, &row, &eng, {}, first);
  EXPECT_EQ(second.armor_tons, 10);
  EXPECT_EQ(int(m.A_POINTS), 160);
  // Nothing but the armour weight may move between the passes: 160 / 16 = 10 tons.
  EXPECT_EQ(second.actual_tons, first.actual_tons + 10);
}

TEST(Recalculation, UntilStableStoresWhatTheInputsSay) {
  // A save straight from an armour field: the pass before saw other armour.
  Settled r = Settle({.armour = 100});
  // The 100 points filled just the first three fields, so this one was 0 and the new sum is 140.
  r.mec.A_LA = 40;  // 40 more points than the last pass saw
  IntRecord row = RowFor(50);
  EngRecord eng = EngineRow(200, 8.5);
  DesignValues v = RecalculateUntilStable(r.mec, kStandard, &row, &eng, {}, r.values);
  EXPECT_EQ(v.armor_points, 140);
  EXPECT_EQ(int(r.mec.A_POINTS), 140);
  EXPECT_EQ(v.armor_tons, 9.0);  // 8.75 kept as 8.8, raised to 9
  EXPECT_EQ(int(r.mec.A_TON), 9);
  EXPECT_DOUBLE_EQ(r.mec.ACT_TON, v.actual_tons);
  // Settled: one more pass changes nothing.
  MecRecord before = r.mec;
  // Feeding the settled values back in must reproduce both the values and each byte of the record.
  DesignValues again = Recalculate(r.mec, kStandard, &row, &eng, {}, v);
  EXPECT_EQ(again, v);
  EXPECT_EQ(std::memcmp(&before, &r.mec, sizeof before), 0);
  // The bound holds even when asked for a single pass.
  MecRecord one = Build({.armour = 100});
  // The last argument limits the number of passes. With one pass the armour still weighs 0, as
  // after any first pass from empty values.
  DesignValues single = RecalculateUntilStable(one, kStandard, &row, &eng, {}, {}, 1);
  EXPECT_EQ(single.armor_tons, 0);
}

TEST(Recalculation, StructureEngineAndClass) {
  struct Case {
    double tonnage;
    bool endo, xl;
    double struct_tons, stored_struct, engine_tons;
    const char* weight_class;
  };
  // Endo halves the structure weight and X/L the engine weight: 7.5 becomes 3.75 and 8.5 becomes
  // 4.25. The value keeps both decimals while the field rounds to one, so 3.75 is stored as 3.8
  // and 2.25 as 2.2. The class depends on the tonnage alone: 10 t is Light without a structure
  // row, while 37 t, between the last Light and the first Medium case, gets "a", as does 0 t.
  const Case cases[] = {
      {75, true, false, 3.75, 3.8, 8.5, "Heavy"},  // 3.75 stored to the even digit
      {45, true, false, 2.25, 2.2, 8.5, "Medium"}, {50, false, true, 5.0, 5.0, 4.25, "Medium"},
      {10, false, false, 0, 0, 8.5, "Light"},  // no row for 10 t here: all zero
      {35, false, false, 3.5, 3.5, 8.5, "Light"},  {37, false, false, 0, 0, 8.5, "a"},
      {40, false, false, 4.0, 4.0, 8.5, "Medium"}, {55, false, false, 5.5, 5.5, 8.5, "Medium"},
      {60, false, false, 6.0, 6.0, 8.5, "Heavy"},  {100, false, false, 10.0, 10.0, 8.5, "Assault"},
      {0, false, false, 0, 0, 8.5, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tonnage) + (c.endo ? " endo" : "") + (c.xl ? " xl" : ""));
    Settled r = Settle({.tonnage = c.tonnage, .engine = 200, .xl = c.xl, .endo = c.endo});
    EXPECT_EQ(r.values.struct_tons, c.struct_tons);
    EXPECT_DOUBLE_EQ(r.mec.INTERNAL_TON, c.stored_struct);
    EXPECT_EQ(r.values.engine_tons, c.engine_tons);
    EXPECT_EQ(r.values.weight_class, c.weight_class);
    EXPECT_EQ(r.mec.CLASS.trimmed(), c.weight_class);
  }
}

TEST(Recalculation, ArmourLimits) {
  Settled r = Settle({.tonnage = 100, .engine = 300});
  // Each pair is the internal points and the most armour allowed, which is twice as much: 31 and
  // 62 for the centre torso. The head is fixed at 3 and 9.
  const ArmourLimit expected[kArmourRows] = {{3, 9},   {31, 62}, {21, 42},
                                             {21, 42}, {17, 34}, {21, 42}};
  for (int row = 0; row < kArmourRows; ++row)
    EXPECT_EQ(r.values.armour[row], expected[row]) << "row " << row;
  // No internal-structure row: zero limits, head as always.
  MecRecord m = Build({.tonnage = 100});
  // Both table rows may be null: the limits and the engine weight then fall to 0 instead of
  // keeping older figures.
  DesignValues v = Recalculate(m, kStandard, nullptr, nullptr, {}, {});
  EXPECT_EQ(v.armour[kHeadRow], (ArmourLimit{3, 9}));
  EXPECT_EQ(v.armour[kCentreRow], (ArmourLimit{0, 0}));
  EXPECT_EQ(v.engine_tons, 0);
}

TEST(Recalculation, ActualTonsAndTheFullHundred) {
  // 10 structure + 19 engine + 6 cockpit/gyro + 19.5 armour + 45.5 weapons = 100.
  Design d{.tonnage = 100, .engine = 300, .engine_tons = 19.0, .armour = 307};
  Settled r = Settle(d);
  const double weights[] = {14, 14, 12, 5.5};
  for (int n = 1; n <= 4; ++n) {
    // The entry refers to the record's own fields, so assigning through it changes r.mec. Entries
    // are numbered from 1.
    data::WeaponEntry e = data::MechWeapon(r.mec, n);
    e.weapon = "AC 20";
    e.tons = weights[n - 1];
  }
  IntRecord row = RowFor(100);
  EngRecord eng = EngineRow(300, 19.0);
  DesignValues v = RecalculateUntilStable(r.mec, kStandard, &row, &eng, {}, r.values);
  // Entries go round the three columns: 1 and 4 share the first (14 + 5.5 = 19.5), 2 is in the
  // second and 3 in the third.
  EXPECT_EQ(v.weapon_columns, (std::array<double, 3>{19.5, 14, 12}));
  EXPECT_EQ(v.weapon_tons, 45.5);
  EXPECT_EQ(v.actual_tons, 100);
  EXPECT_DOUBLE_EQ(r.mec.ACT_TON, 99.9) << "the field holds 99.9 at most";
  // Exactly 100 of 100 tons is still within the limit. The test has to use the computed total,
  // because the stored field stops at 99.9 and could never show an excess here.
  EXPECT_FALSE(v.over_weight);

  r.mec.JJ_TON = 0.5;
  v = RecalculateUntilStable(r.mec, kStandard, &row, &eng, {}, v);
  // Half a ton of jump jets is enough to pass the limit.
  EXPECT_EQ(v.actual_tons, 100.5);
  EXPECT_EQ(v.jump_jet_tons, 0.5);
  EXPECT_TRUE(v.over_weight);
  // The free slots of a pass must match what the slot code counts on the same record.
  EXPECT_EQ(v.crit_free, equipment::SlotsLeft(r.mec, kStandard));
}

TEST(Recalculation, LamAndMascWeightCountOnlyForKindsWithThem) {
  Choices choices;
  choices.lam_weight = 5.0;
  choices.masc_weight = 2;
  // The same choices are given to both kinds, so the kind's own flag decides whether the 5 + 2 = 7
  // tons count.
  for (const MechKind* kind : {&kStandard, &kQuad}) {
    SCOPED_TRACE(kind->name);
    Settled plain = Settle({}, *kind);
    Settled with = Settle({}, *kind, choices);
    double extra = kind->masc_lam_myomer ? 7 : 0;
    EXPECT_EQ(with.values.actual_tons, plain.values.actual_tons + extra);
    EXPECT_EQ(with.values.lam_weight, kind->masc_lam_myomer ? 5 : 0);
    EXPECT_EQ(with.values.masc_weight, kind->masc_lam_myomer ? 2 : 0);
  }
}

TEST(Recalculation, QuadWeightsCountItsFifteenEntriesOnly) {
  Settled r = Settle({}, kQuad);
  // Entry 15 is the last one a quad has and falls in the third column, by the same round of three.
  data::MechWeapon(r.mec, 15).tons = 3;
  data::MechWeapon(r.mec, 16).tons = 7;  // not a quad's entry: whatever it holds is ignored
  IntRecord row = RowFor(50);
  EngRecord eng = EngineRow(200, 8.5);
  DesignValues quad = Recalculate(r.mec, kQuad, &row, &eng, {}, r.values);
  EXPECT_EQ(quad.weapon_tons, 3);
  EXPECT_EQ(quad.weapon_columns[2], 3);
  // The same record read as a standard mech counts both entries, 3 + 7 = 10, so the kind passed in
  // sets the range and not the record.
  DesignValues standard = Recalculate(r.mec, kStandard, &row, &eng, {}, r.values);
  EXPECT_EQ(standard.weapon_tons, 10);
}

// ---- Field checks ----

TEST(FieldChecks, EndoFerroAndXlSlotsByTechnologyBase) {
  struct Case {
    const char* tech;
    const char* choice;
    int structure_slots, xl_slots;
  };
  const Case cases[] = {{"I", "Y", 14, 3}, {"C", "Y", 7, 2}, {"I", "N", 0, 0}, {"C", "N", 0, 0}};
  for (const MechKind* kind : {&kStandard, &kQuad}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind->name) + " " + c.tech + " " + c.choice);
      MecRecord m = NewMech(*kind);
      m.TECH_BASE = c.tech;
      // Endo and ferro are read from the record, so the choice is stored before their checks run;
      // XlCheck is given its choice as an argument and stores it itself.
      m.INTERNAL_TYP = c.choice;
      m.A_TYPE = c.choice;
      EXPECT_EQ(EndoCheck(m).go, Go::kNext);
      EXPECT_EQ(FerroCheck(m).go, Go::kNext);
      EXPECT_EQ(XlCheck(m, String<1>::Of(c.choice)).go, Go::kNext);
      EXPECT_EQ(int(m.ENDO_CRIT), c.structure_slots);
      EXPECT_EQ(int(m.FERRO_CRIT), c.structure_slots);
      EXPECT_EQ(int(m.C_LT_USED2), c.xl_slots);
      EXPECT_EQ(int(m.C_RT_USED2), c.xl_slots);
      // Choosing N on a record that never had X/L leaves the engine type blank; after a Y, as the
      // next test shows, N is stored.
      EXPECT_EQ(m.ENG_TYPE.view(), c.choice[0] == 'Y' ? "Y" : " ");
    }
  }
}

TEST(FieldChecks, XlChangesOnlyOnAChoice) {
  MecRecord m = NewMech(kStandard);
  XlCheck(m, String<1>::Of("Y"));
  ASSERT_EQ(int(m.C_LT_USED2), 3);
  // A base changed afterwards is followed when X/L is passed again.
  m.TECH_BASE = "C";
  XlCheck(m, String<1>::Of("Y"));
  EXPECT_EQ(int(m.C_LT_USED2), 2);
  // A quad's X/L menu starts blank: passing it without a value changes nothing.
  XlCheck(m, String<1>::Of(""));
  EXPECT_EQ(m.ENG_TYPE.view(), "Y");
  EXPECT_EQ(int(m.C_RT_USED2), 2);
  XlCheck(m, String<1>::Of("N"));
  EXPECT_EQ(m.ENG_TYPE.view(), "N");
  EXPECT_EQ(int(m.C_RT_USED2), 0);
}

TEST(FieldChecks, HeatSinksRefusedWhileNoSlotIsLeft) {
  // Rating 200 holds 200 / 25 = 8 sinks, the figure that the counts below build on. The sinks are
  // single, so each one beyond the 8 needs one slot.
  MecRecord m = Build({.engine = 200, .sinks = 10});
  equipment::PreFill(m, kStandard);
  EXPECT_EQ(HeatSinkCheck(m, kStandard), Check{});
  // 55 slots are free on a bare standard mech: 8 + 55 sinks beyond the engine's 8 fit, one more
  // does not, with the figure as entered (before the next pass).
  m.HEAT_SINK = 8 + 55;
  EXPECT_EQ(HeatSinkCheck(m, kStandard).go, Go::kNext);
  m.HEAT_SINK = 8 + 56;
  Check refused = HeatSinkCheck(m, kStandard);
  EXPECT_EQ(refused.go, Go::kStay);
  EXPECT_TRUE(refused.beep);
  EXPECT_EQ(refused.message, "NO CRITICAL SLOTS FREE");
  // A quad has 66 slots.
  m.HEAT_SINK = 8 + 43;
  EXPECT_EQ(HeatSinkCheck(m, kQuad).go, Go::kNext);
  // Read as a quad, the same record has room for 43 sinks beyond the engine's 8: 51 pass and 52 do
  // not.
  m.HEAT_SINK = 8 + 44;
  EXPECT_EQ(HeatSinkCheck(m, kQuad).go, Go::kStay);
}

TEST(FieldChecks, Lam) {
  struct Case {
    double tonnage;
    const char* choice;
    double weight;
    const char* stored;
  };
  // The weight is a tenth of the tonnage, raised to the half ton: 45 t gives 4.5. Above 55 tons a
  // Y is turned into N with no weight.
  const Case cases[] = {{45, "Y", 4.5, "Y"}, {50, "Y", 5.0, "Y"}, {55, "Y", 5.5, "Y"},
                        {37, "Y", 4.0, "Y"},  // 3.7 raised to the next half ton
                        {60, "Y", 0, "N"},   {50, "N", 0, "N"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tonnage) + " " + c.choice);
    MecRecord m = Build({.tonnage = c.tonnage});
    Choices ch;
    ch.lam = c.choice;
    // A leftover weight has to be replaced in every case, also where the answer is N, or it would
    // go on counting in the total.
    ch.lam_weight = 9;  // from an earlier pass of the field
    EXPECT_EQ(LamCheck(m, kStandard, ch), Check{});
    EXPECT_EQ(ch.lam_weight, c.weight);
    // The result lives in two places, the choices and the record, and both must agree after the
    // check.
    EXPECT_EQ(m.LAM_TONS, c.weight);
    EXPECT_EQ(ch.lam.view(), c.stored);
    EXPECT_EQ(m.LAM.view(), c.stored);
  }
}

TEST(FieldChecks, Masc) {
  struct Case {
    double tonnage;
    const char* tech;
    const char* choice;
    double weight;
    Go go;
  };
  const Case cases[] = {
      {55, "I", "Y", 3, Go::kNext},  // 2.75
      {45, "I", "Y", 2, Go::kNext},  // 2.25
      {55, "C", "Y", 2, Go::kNext},  // 2.2
      {50, "I", "Y", 2, Go::kNext},  // 2.5 kept to the even 2
      {80, "I", "Y", 4, Go::kHeadArmour}, {80, "I", "N", 0, Go::kMyomer},
      {50, "I", "N", 0, Go::kNext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tonnage) + " " + c.tech + " " + c.choice);
    MecRecord m = Build({.tonnage = c.tonnage, .tech = c.tech});
    // Myomer and L.A.M. are set beforehand so that each case shows which of them the check clears
    // and which it leaves.
    m.TRIPMYO_USED = 6;
    m.TRIMYO = "Y";
    m.LAM_TONS = 5;
    Choices ch;
    ch.masc = c.choice;
    ch.tsm = "Y";
    ch.lam = "Y";
    ch.lam_weight = 5;
    EXPECT_EQ(MascCheck(m, kStandard, ch).go, c.go);
    EXPECT_EQ(ch.masc_weight, c.weight);
    // The weight in tons is also the number of slots taken, so one figure goes into both fields.
    EXPECT_EQ(m.MASC_USED, c.weight);
    EXPECT_EQ(m.MASC_TONS, c.weight);
    EXPECT_EQ(m.MASC.view(), c.choice);
    bool heavy = c.tonnage > 55;
    EXPECT_EQ(ch.lam.view(), heavy ? "N" : "Y");
    EXPECT_EQ(m.LAM_TONS, heavy ? 0 : 5) << "a L.A.M. weight left behind above 55 tons";
    EXPECT_EQ(ch.lam_weight, heavy ? 0 : 5);
    // Up to 55 tons the myomer stays for now even when MASC is chosen, because the L.A.M. field
    // still follows and clears it. Above that the field is skipped, so this check has to do it.
    bool myomer_cleared = heavy && c.choice[0] == 'Y';
    EXPECT_EQ(ch.tsm.view(), myomer_cleared ? "N" : "Y");
    EXPECT_EQ(m.TRIPMYO_USED, myomer_cleared ? 0 : 6);
  }
}

TEST(FieldChecks, MascAfterMyomerClearsTheMyomerAndItsSlots) {
  MecRecord m = Build({.tonnage = 50});
  IntRecord row = RowFor(50);
  EngRecord eng = EngineRow(200, 8.5);
  Choices ch;
  ch.tsm = "Y";
  EXPECT_EQ(MyomerCheck(m, kStandard, ch), Check{});
  EXPECT_EQ(m.TRIPMYO_USED, 6);
  EXPECT_EQ(m.TRIMYO.view(), "Y");
  // Both free-slot figures come from a single pass with empty earlier values, so they differ just
  // by what myomer and MASC occupy.
  double with_myomer = Recalculate(m, kStandard, &row, &eng, ch, {}).crit_free;
  // Back to MASC: the L.A.M. field follows and clears the myomer.
  ch.masc = "Y";
  EXPECT_EQ(MascCheck(m, kStandard, ch).go, Go::kNext);
  // MASC rules out myomer, so this check clears the choice, the flag and the 6 slots, and then
  // skips the myomer field.
  EXPECT_EQ(LamCheck(m, kStandard, ch).go, Go::kHeadArmour);
  EXPECT_EQ(ch.tsm.view(), "N");
  EXPECT_EQ(m.TRIMYO.view(), "N");
  EXPECT_EQ(m.TRIPMYO_USED, 0);
  EXPECT_EQ(MyomerCheck(m, kStandard, ch).go, Go::kHeadArmour);
  double with_masc = Recalculate(m, kStandard, &row, &eng, ch, {}).crit_free;
  // Six slots come back and two are taken, so four more are free than with myomer.
  EXPECT_EQ(with_masc, with_myomer + 6 - 2);  // MASC of 50 t: 2.5 kept as 2
}

TEST(FieldChecks, KindsWithoutMascLamOrMyomerTouchNothing) {
  MecRecord m = Build({.tonnage = 80}, kQuad);
  // Compared byte by byte at the end, so a write to any field of the record by one of the three
  // checks would fail the test.
  MecRecord before = m;
  Choices ch;
  ch.masc = "Y";
  ch.lam = "Y";
  ch.tsm = "Y";
  EXPECT_EQ(MascCheck(m, kQuad, ch), Check{});
  EXPECT_EQ(LamCheck(m, kQuad, ch), Check{});
  EXPECT_EQ(MyomerCheck(m, kQuad, ch), Check{});
  EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0);
  EXPECT_EQ(ch.masc_weight, 0);
}

TEST(FieldChecks, ArmourLimits) {
  struct Case {
    ArmourField field;
    int front;  // the front entry of a rear field's row
    int value;
    bool valid;
  };
  // A rear field shares its limit with the front of the same torso: with 50 in the centre front,
  // 62 - 50 leaves 12 for the rear, and 42 in the left front leaves 0. The limits are those of the
  // 100 t row.
  const Case cases[] = {
      {kHeadArmour, 0, 9, true},    {kHeadArmour, 0, 10, false},  {kHeadArmour, 0, -1, false},
      {kCentreFront, 0, 62, true},  {kCentreFront, 0, 63, false}, {kCentreRear, 50, 12, true},
      {kCentreRear, 50, 13, false}, {kLeftRear, 42, 0, true},     {kLeftRear, 42, 1, false},
      {kRightFront, 0, 42, true},   {kRightRear, 30, 12, true},   {kRightRear, 30, 13, false},
      {kArms, 0, 34, true},         {kArms, 0, 35, false},        {kLegs, 0, 42, true},
      {kLegs, 0, 43, false},
  };
  Settled base = Settle({.tonnage = 100, .engine = 300});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + ": " + std::to_string(c.value));
    MecRecord m = base.mec;
    // In the order of the ArmourField values, so that a field indexes its own entry; arms and legs
    // are represented by their left side.
    data::Dec30* entry[] = {&m.A_HEAD, &m.A_CTF, &m.A_CTR, &m.A_LTF, &m.A_LTR,
                            &m.A_RTF,  &m.A_RTR, &m.A_LA,  &m.A_LL};
    // A rear entry directly follows its front. Head cases must keep front at 0, since field - 1
    // would point before the array.
    if (c.front) *entry[c.field - 1] = c.front;
    *entry[c.field] = c.value;
    // The 1 marks the right arm and leg. An accepted entry for arms or legs is copied from the
    // left side to the right, while a refused one must leave the mark in place.
    m.A_RA = 1;
    m.A_RL = 1;
    Check result = ArmourCheck(m, base.values, c.field);
    EXPECT_EQ(result.go, c.valid ? Go::kNext : Go::kStay);
    EXPECT_EQ(result.beep, !c.valid);
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(m.A_RA, c.field == kArms && c.valid ? c.value : 1);
    EXPECT_EQ(m.A_RL, c.field == kLegs && c.valid ? c.value : 1);
  }
}

TEST(FieldChecks, ActuatorCascade) {
  struct Case {
    ActuatorSwitch which;
    const char* menus_before;  // eight switches in field order
    const char* menus_after;
    Go go;
  };
  // A Y switches on everything from that joint up to the shoulder of the same arm, never the
  // joints below it: the lower arm leaves the hand at N. A cascade on the left goes on to the
  // right hand and one on the right to the commit, while an N or a shoulder just moves to the next
  // field.
  const Case cases[] = {
      {kLeftHand, "YNNNNNNN", "YYYYNNNN", Go::kRightHand},
      {kLeftHand, "NNNNNNNN", "NNNNNNNN", Go::kNext},
      {kLeftLower, "NYNNNNNN", "NYYYNNNN", Go::kRightHand},
      {kLeftUpper, "NNYNNNNN", "NNYYNNNN", Go::kRightHand},
      {kLeftShoulder, "NNNYNNNN", "NNNYNNNN", Go::kNext},
      {kRightHand, "NNNNYNNN", "NNNNYYYY", Go::kCommit},
      {kRightLower, "NNNNNYNN", "NNNNNYYY", Go::kCommit},
      {kRightUpper, "NNNNNNYN", "NNNNNNYY", Go::kCommit},
      {kRightShoulder, "NNNNNNNY", "NNNNNNNY", Go::kNext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.which) + " " + c.menus_before);
    ActuatorPanel p;
    // The view covers one character of the row, which has no terminator of its own.
    for (int i = 0; i < 8; ++i) p.menu[i] = std::string_view(&c.menus_before[i], 1);
    // Preset to 1 so that the reset shows: passing the left hand, the first switch of the panel,
    // clears it, with a Y or an N.
    p.done = 1;
    EXPECT_EQ(ActuatorCascade(p, c.which).go, c.go);
    std::string after;
    for (const String<1>& s : p.menu) after += s.view();
    EXPECT_EQ(after, c.menus_after);
    EXPECT_EQ(p.done, c.which == kLeftHand ? 0 : 1);
  }
}

TEST(FieldChecks, ActuatorCommitCountsAgainstTheStoredFlags) {
  MecRecord m = NewMech(kStandard);
  ActuatorPanel p = InitialActuators(m);
  for (const String<1>& s : p.menu) ASSERT_EQ(s.view(), "Y") << "a new mech has every actuator";
  p.menu[kRightHand] = "N";
  p.menu[kRightLower] = "N";
  p.menu[kLeftHand] = "Y";
  ActuatorCascade(p, kLeftHand);
  // Starting at the upper arm leaves the hand and lower arm at N, so the right side ends with two
  // actuators and the left with four.
  p.menu[kRightUpper] = "Y";
  ActuatorCascade(p, kRightUpper);
  CommitActuators(m, kStandard, p);
  EXPECT_EQ(int(m.C_LA_USED2), 4);
  EXPECT_EQ(int(m.C_RA_USED2), 2);
  EXPECT_EQ(m.LAS.str() + m.LAU.str() + m.LAL.str() + m.LAH.str(), "YYYY");
  // Joined from the shoulder down to the hand, the reverse of the menu order, so the two missing
  // joints come last.
  EXPECT_EQ(m.RAS.str() + m.RAU.str() + m.RAL.str() + m.RAH.str(), "YYNN");
  // The left-hand cascade had reset this to 0; the commit sets it.
  EXPECT_EQ(p.done, 1);
  // Running it again changes nothing; dropping the hand takes one off.
  CommitActuators(m, kStandard, p);
  // A switch that already matches its stored flag must not be counted again, or each commit would
  // add to the total.
  EXPECT_EQ(int(m.C_LA_USED2), 4);
  p.menu[kLeftHand] = "N";
  CommitActuators(m, kStandard, p);
  EXPECT_EQ(int(m.C_LA_USED2), 3);
  EXPECT_EQ(m.LAH.view(), "N");
  // A stored design's panel starts from its flags and counts.
  ActuatorPanel stored = InitialActuators(m);
  EXPECT_EQ(stored.menu[kLeftHand].view(), "N");
  EXPECT_EQ(stored.menu[kLeftLower].view(), "Y");
  EXPECT_EQ(stored.la, 3);
  EXPECT_EQ(stored.ra, 2);
  // Quads have no switches.
  MecRecord q = NewMech(kQuad);
  // The panel has switches set, yet for a quad the commit must leave the whole record as it was.
  MecRecord before = q;
  CommitActuators(q, kQuad, p);
  EXPECT_EQ(std::memcmp(&before, &q, sizeof q), 0);
}

TEST(FieldChecks, QuadFrontLegsGetTheirFourActuators) {
  MecRecord q = NewMech(kQuad);
  FixedActuators(q, kQuad);
  // A quad keeps its front legs in the fields that a standard mech uses for its arms, so four
  // actuators are counted on each side.
  EXPECT_EQ(int(q.C_LA_USED2), 4);
  EXPECT_EQ(int(q.C_RA_USED2), 4);
  for (const String<1>* f : {&q.LAS, &q.LAU, &q.LAL, &q.LAH, &q.RAS, &q.RAU, &q.RAL, &q.RAH})
    EXPECT_EQ(f->view(), "Y");
  // A stored quad whose front leg starts with "Hip" keeps what it has.
  q.C_RA[1] = "Hip";
  // A count of 3 differs from the 4 that filling would give, so it shows whether the leg was left
  // alone.
  q.C_RA_USED2 = 3;
  FixedActuators(q, kQuad);
  EXPECT_EQ(int(q.C_RA_USED2), 3);
  // A standard mech's actuators are the user's.
  MecRecord s = NewMech(kStandard);
  FixedActuators(s, kStandard);
  EXPECT_EQ(int(s.C_LA_USED2), 0);
  EXPECT_TRUE(s.LAH.blank());
}

TEST(StartingChoices, FromTheRecordByKind) {
  MecRecord m = NewMech(kStandard);
  // A blank record must still give each menu a definite N.
  Choices fresh = InitialChoices(m, kStandard);
  EXPECT_EQ(fresh.xl.view(), "N");
  EXPECT_EQ(fresh.masc.view(), "N");
  EXPECT_EQ(fresh.lam.view(), "N");
  EXPECT_EQ(fresh.tsm.view(), "N");
  m.ENG_TYPE = "Y";
  m.LAM = "Y";
  m.LAM_TONS = 4.5;
  m.MASC = "N";
  m.TRIMYO = "Y";
  Choices stored = InitialChoices(m, kStandard);
  EXPECT_EQ(stored.xl.view(), "Y");
  EXPECT_EQ(stored.lam.view(), "Y");
  EXPECT_EQ(stored.lam_weight, 4.5);
  EXPECT_EQ(stored.tsm.view(), "Y");
  // For a quad just the engine choice is taken over. The record still holds a L.A.M. of 4.5 tons,
  // which has to be ignored.
  Choices quad = InitialChoices(m, kQuad);
  EXPECT_EQ(quad.xl.view(), "Y") << "a quad's X/L menu starts on the stored engine";
  m.ENG_TYPE.clear();
  EXPECT_EQ(InitialChoices(m, kQuad).xl.view(), "N");
  // This object was made before the engine type was cleared; the L.A.M. fields checked here did
  // not depend on it.
  EXPECT_EQ(quad.lam.view(), "N");
  EXPECT_EQ(quad.lam_weight, 0);
}

TEST(Helpers, RaiseToHalfTon) {
  // A figure already on a half ton stays as it is, and anything between goes up, never to the
  // nearest: 10.1 becomes 10.5 and 10.6 becomes 11.
  const std::pair<double, double> cases[] = {{0, 0},       {3.7, 4.0}, {4.5, 4.5}, {10.1, 10.5},
                                             {10.5, 10.5}, {10.6, 11}, {11, 11}};
  for (auto [x, raised] : cases) EXPECT_EQ(RaiseToHalfTon(x), raised) << x;
}

}  // namespace
}  // namespace kestrand::testing
