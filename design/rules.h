// The construction rules of a mech design as pure functions of the record, the two reference
// records, the editor's choice variables and the mech kind: the recalculation the editor runs
// before every field and the checks it runs when a field is completed. No screen, no file.
//
// Number handling: arithmetic in binary floating point, x / 0 = 0. A value is kept rounded to
// the decimals of the display field that shows it (to nearest, an exact half to the even digit)
// and later steps read the kept value; the one exception is run, whose exact half goes up (walk
// 3 runs 5, walk 7 runs 11). Record fields round (DECIMAL) or keep the whole part and saturate
// (BYTE) as their types do; the values below always carry the true figures (an armour total of
// 307 is 307 here while MEC:A_POINTS holds 255; Actual Tons 100 is 100 while MEC:ACT_TON holds
// 99.9).
#pragma once

#include <array>
#include <string_view>

#include "data/mech_kind.h"
#include "data/records.h"
#include "runtime/fields.h"

namespace kestrand::design {

using data::EngRecord;
using data::IntRecord;
using data::MechKind;
using data::MecRecord;

// The heat sinks every design carries at the least: the ten its engine holds without weight
// (a record's 0 stands for them).
inline constexpr int kMinimumHeatSinks = 10;

// The armour rows of the editor's armour table.
enum ArmourRow : int { kHeadRow, kCentreRow, kLeftTorsoRow, kRightTorsoRow, kArmRow, kLegRow };
inline constexpr int kArmourRows = 6;

struct ArmourLimit {
  double is = 0;   // "I.S." internal structure points
  double max = 0;  // "Max." armour points (front and rear together for the torsos)
  bool operator==(const ArmourLimit&) const = default;
};

// Every computed value the editor shows, each kept as its display field keeps it.
struct DesignValues {
  double actual_tons = 0;        // ACTUAL_TONS, 2 decimals
  double struct_tons = 0;        // STRUCT_TONS, 2 decimals
  double struct_base = 0;        // STRUCT_BASE, 1 decimal
  double engine_tons = 0;        // ENGINE_TONS, 2 decimals
  double sink_tons = 0;          // SINK_TONS, whole
  double cockpit_gyro_tons = 0;  // COCKPIT_GYRO_TONS, whole
  double armor_tons = 0;         // ARMOR_TONS, 1 decimal, raised to the next half ton
  double armor_whole = 0;        // ARMOR_WHOLE, whole part of the armour weight before raising
  std::array<double, 3> weapon_columns{};  // weights of entries 1,4,7..; 2,5,8..; 3,6,9.., 1 dec.
  double weapon_tons = 0;                  // WEAPON_TONS, 1 decimal
  double lam_weight = 0;     // LAM_WEIGHT as counted (0 for kinds without L.A.M.), 1 decimal
  double masc_weight = 0;    // MASC_WEIGHT as counted (0 for kinds without MASC), whole
  double armor_points = 0;   // ARMOR_POINTS: the true sum of the eleven armour fields
  double walk = 0;           // whole
  double run = 0;            // whole, an exact half kept upward
  double jump = 0;           // MEC:JUMP
  double jump_jet_tons = 0;  // MEC:JJ_TON, 1 decimal, may be negative
  double heat_points = 0;    // whole
  double sink_crits = 0;     // SINK_CRITS, whole
  double crit_free = 0;      // "Crit. Free" / "Critical Slots Left", whole, may be negative
  std::string_view weight_class = "a";            // "Light", "Medium", "Heavy", "Assault" or "a"
  std::array<ArmourLimit, kArmourRows> armour{};  // by ArmourRow
  // Over-weight check: the previous pass's Actual Tons exceeds the tonnage. The editor beeps and
  // moves the cursor one field back when the field just completed is the tonnage or later.
  bool over_weight = false;
  bool operator==(const DesignValues&) const = default;
};

// The editor's menu values and the weights its MASC and L.A.M. checks set. The editor owns one
// and binds its menus and display fields to the members.
struct Choices {
  String<1> xl = String<1>::Of("N");    // XL_CHOICE, "X/L?"
  String<1> masc = String<1>::Of("N");  // MASC_CHOICE, "M.A.S.C"
  String<1> lam = String<1>::Of("N");   // LAM_CHOICE, "L.A.M.?"
  String<1> tsm = String<1>::Of("N");   // TSM_CHOICE, "Trip. St. Myo."
  double lam_base = 0;                  // LAM_BASE, 1 decimal
  double lam_weight = 0;                // LAM_WEIGHT, 1 decimal
  double masc_weight = 0;               // MASC_WEIGHT, whole
};

// The choices an editor starts from: the X/L menu from MEC:ENG_TYPE ("N" when blank) for every
// kind, so that passing the menu of a stored quad keeps its engine; MASC, L.A.M. and myomer from
// MEC:MASC, MEC:LAM,
// MEC:TRIMYO when not blank (else "N"); the L.A.M. and MASC weights from MEC:LAM_TONS and
// MEC:MASC_TONS, so a stored design shows its true weight from the first pass (kinds without
// those rules: "N" and 0).
Choices InitialChoices(const MecRecord& mec, const MechKind& kind);

// The arm-actuator panel of kinds with actuator switches.
struct ActuatorPanel {
  // The eight menus in field order: left hand, lower, upper, shoulder, then the same right.
  std::array<String<1>, 8> menu;
  int done = 0;   // ACTUATORS_DONE: 1 once committed
  double la = 0;  // LA_ACTUATORS, working count of the left arm
  double ra = 0;  // RA_ACTUATORS
};
enum ActuatorSwitch : int {
  kLeftHand,
  kLeftLower,
  kLeftUpper,
  kLeftShoulder,
  kRightHand,
  kRightLower,
  kRightUpper,
  kRightShoulder
};

// The panel an editor starts from: when MEC:LAH is not blank the menus take LAH, LAL, LAU, LAS,
// RAH, RAL, RAU, RAS, otherwise (a new mech) all "Y", as every arm is built; the counts are
// C_LA_USED2 and C_RA_USED2; not done.
ActuatorPanel InitialActuators(const MecRecord& mec);

// ---- The recalculation ----

// One pass of the recalculation. `int_rec` is the internal-structure row of MEC:TONNAGE (nullptr
// when there is none: all its values 0); `eng_rec` the engine row the engine check read (nullptr:
// 0 tons). `previous` is the last pass's result (a default DesignValues before the first pass):
// the armour weight and MEC:A_POINTS use its armour total, the over-weight check its Actual Tons.
// Writes MEC:HEAT_SINK (10 when 0), the fixed slot labels when missing (equipment::PreFill),
// MEC:HEAT_CRIT, MEC:INTERNAL_TON, MEC:CLASS, MEC:WALK, MEC:RUN, MEC:GYRO_TON, MEC:HEAT_POINT,
// MEC:A_POINTS (the previous total, 255 when larger), MEC:A_TON (whole tons) and MEC:ACT_TON
// (99.9 when larger). The L.A.M. and MASC weights come from `choices` and count only when
// kind.masc_lam_myomer. Weapon weights sum entries 1..kind.weapon_entries.
DesignValues Recalculate(MecRecord& mec, const MechKind& kind, const IntRecord* int_rec,
                         const EngRecord* eng_rec, const Choices& choices,
                         const DesignValues& previous);

// Repeats Recalculate until a pass changes neither the record nor the values (at most
// `max_passes` passes), so that the stored derived fields agree with the stored inputs; the save
// runs it before the slot build. Returns the last pass's values.
DesignValues RecalculateUntilStable(MecRecord& mec, const MechKind& kind, const IntRecord* int_rec,
                                    const EngRecord* eng_rec, const Choices& choices,
                                    const DesignValues& previous, int max_passes = 8);

// Pieces of the recalculation that other procedures read on their own.
// "Light" 10-35, "Medium" 40-55, "Heavy" 60-75, "Assault" 80-100, otherwise "a".
std::string_view WeightClass(double tonnage);
// Heat-sink criticals: (HEAT_SINK − ENGINE / 25) × 3 (double, Inner Sphere), × 2 (double,
// Clan) or × 1 (single) when positive, else 0; rounded to whole. A HEAT_SINK of 0 counts as 10.
double HeatSinkCrits(const MecRecord& mec);
// x raised to the next half ton: unchanged without a fraction, w + 0.5 for a fraction up to
// one half, w + 1 above.
double RaiseToHalfTon(double x);

// ---- The field checks ----

// Where the cursor goes after a check. The editor maps the targets to its field numbers.
enum class Go {
  kNext,        // on to the next field
  kStay,        // stays on the field just completed
  kMyomer,      // the triple-strength myomer field
  kHeadArmour,  // the head armour field
  kRightHand,   // the right-hand actuator menu
  kCommit,      // the actuator commit ("Enter if Ok")
};
struct Check {
  Go go = Go::kNext;
  bool beep = false;
  std::string_view message;  // for MESSAGE; empty: leave it
  bool operator==(const Check&) const = default;
};

// Endo steel: MEC:ENDO_CRIT := 14 (Inner Sphere) or 7 (Clan) when MEC:INTERNAL_TYP is "Y", else 0.
Check EndoCheck(MecRecord& mec);
// X/L engine: with `xl_choice` "Y", MEC:ENG_TYPE := "Y" and both side-torso USED2 := 3 (Inner
// Sphere) or 2 (Clan); with "N" and MEC:ENG_TYPE "Y", MEC:ENG_TYPE := "N" and both := 0;
// anything else changes nothing.
Check XlCheck(MecRecord& mec, const String<1>& xl_choice);
// Heat sinks and double heat sinks: stays with "NO CRITICAL SLOTS FREE" and a beep while the
// design, with the heat-sink criticals of the fields as they are now, has fewer than 0 slots left.
Check HeatSinkCheck(const MecRecord& mec, const MechKind& kind);
// Ferro-fibrous armour: MEC:FERRO_CRIT := 14 (Inner Sphere) or 7 (Clan) when MEC:A_TYPE is "Y",
// else 0.
Check FerroCheck(MecRecord& mec);
// MASC (kinds with MASC only; otherwise nothing): weight and slots tonnage / 20 (Inner Sphere)
// or / 25 (Clan) kept whole, into choices.masc_weight, MEC:MASC_USED and MEC:MASC_TONS (0 without
// MASC). Above 55 tons no L.A.M.: LAM "N" (choice and MEC:LAM) and the cursor skips to the
// myomer, or, with MASC, clears the myomer (choice, MEC:TRIMYO, MEC:TRIPMYO_USED) and skips to
// the head armour. MEC:MASC := choice.
Check MascCheck(MecRecord& mec, const MechKind& kind, Choices& choices);
// L.A.M. (kinds with L.A.M. only): up to 55 tons with "Y", LAM_BASE := tonnage / 10 and the
// weight (choices.lam_weight, MEC:LAM_TONS) := LAM_BASE raised to the next half ton; otherwise
// the choice "N" and the weight 0. With MASC the myomer is cleared and the cursor goes to the
// head armour. MEC:LAM := choice.
Check LamCheck(MecRecord& mec, const MechKind& kind, Choices& choices);
// Triple-strength myomer (kinds with it only): with MASC passed over (head armour); otherwise
// MEC:TRIPMYO_USED := 6 with "Y", else 0, and MEC:TRIMYO := choice.
Check MyomerCheck(MecRecord& mec, const MechKind& kind, Choices& choices);

// The armour entries, in field order.
enum ArmourField : int {
  kHeadArmour,
  kCentreFront,
  kCentreRear,
  kLeftFront,
  kLeftRear,
  kRightFront,
  kRightRear,
  kArms,  // MEC:A_LA, copied to MEC:A_RA when valid
  kLegs,  // MEC:A_LL, copied to MEC:A_RL when valid
};
// The most an armour entry may hold by the limits of the last recalculation: the row's maximum;
// for a rear entry the maximum less the front entry.
double ArmourEntryMax(const MecRecord& mec, const DesignValues& values, ArmourField field);
// An armour entry against the limits of the last recalculation: 0 to ArmourEntryMax. Out of
// range: beep and stay. Valid arm and leg entries are copied to the right side.
Check ArmourCheck(MecRecord& mec, const DesignValues& values, ArmourField field);

// The actuator cascade on completing a switch (kinds with actuator switches): the left hand
// resets done; a "Y" hand, lower or upper sets the switches above it on that arm to "Y" and
// jumps to the right hand (left arm) or the commit (right arm); the shoulders do nothing.
Check ActuatorCascade(ActuatorPanel& panel, ActuatorSwitch which);
// The commit: each switch "Y" whose record flag is not "Y" adds 1 to its arm's count, each "N"
// whose flag is "Y" takes 1 off; then the flags := the switches, C_LA_USED2 / C_RA_USED2 := the
// counts, done := 1. Counting against the flags makes it idempotent, so it applies whenever it
// runs. Kinds without actuator switches: nothing.
Check CommitActuators(MecRecord& mec, const MechKind& kind, ActuatorPanel& panel);
// Kinds without actuator switches (quad front legs), on the "Enter if Ok" field: when front-leg
// slot 1 (C_RA) does not hold kind.arm_labels[0], all eight flags := "Y" and both arm USED2 := 4.
Check FixedActuators(MecRecord& mec, const MechKind& kind);

}  // namespace kestrand::design
