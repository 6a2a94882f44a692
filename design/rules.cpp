// The construction rules: the recalculation, in the order the editor has always run it (some
// values read the previous pass), and the field checks.
#include "design/rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/mech_facts.h"
#include "equipment/refusals.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"

namespace kestrand::design {
namespace {

// A value as a display field with `decimals` keeps it: to nearest, an exact half to even.
double Keep(double x, int decimals) {
  // A ratio of 2.5 is kept as 2 and one of 3.5 as 4. Later steps read the kept figure, so dropping
  // a Keep changes results further down and not just the display.
  return RoundDecimal(x, 12, decimals);
}
// Run keeps an exact half upward (walk 3 runs 5, not 4).
double KeepHalfUp(double x) {
  // The two ways of rounding differ only when the whole number below the half is even: walk 7
  // gives 10.5, which is 11 here and 10 through Keep, while walk 5 gives 7.5 and 8 either way.
  return std::floor(x + 0.5);
}

bool Yes(const String<1>& s) {
  // A blank counts as no. Code that must tell an explicit "N" from a blank compares with "N"
  // itself, as XlCheck and CommitActuators do.
  return s == "Y";
}
bool Clan(const MecRecord& mec) {
  // Every value other than "C", a blank included, gets the Inner Sphere figures.
  return mec.TECH_BASE == "C";
}

// Endo steel and ferro-fibrous armour take the same slots.
double StructureSlots(const MecRecord& mec, const String<1>& chosen) {
  if (!Yes(chosen)) return 0;
  return Clan(mec) ? 7 : 14;
}

const IntRecord& NoStructure() {
  // Static, because Recalculate keeps a reference to the record for its whole pass.
  static const IntRecord zero = [] {
    IntRecord r;
    std::memset(&r, 0, sizeof r);
    return r;
  }();
  return zero;
}

constexpr Check To(Go go) {
  return Check{.go = go, .beep = false, .message = {}};
}
constexpr Check kNext = To(Go::kNext);
constexpr Check kHeadArmourNext = To(Go::kHeadArmour);

// The myomer gives way to MASC.
void ClearMyomer(MecRecord& mec, Choices& choices) {
  // The slots, the menu and the record flag change together. The callers then send the cursor past
  // the myomer field, so MyomerCheck will not bring them into line.
  mec.TRIPMYO_USED = 0.0;
  choices.tsm = "N";
  mec.TRIMYO = "N";
}

}  // namespace

std::string_view WeightClass(double tonnage) {
  if (tonnage >= 10 && tonnage <= 35) return "Light";
  if (tonnage >= 40 && tonnage <= 55) return "Medium";
  if (tonnage >= 60 && tonnage <= 75) return "Heavy";
  if (tonnage >= 80 && tonnage <= 100) return "Assault";
  // Reached also by weights between the classes, such as 37 tons. The results are views of
  // literals, so DesignValues can keep them without owning the text.
  return "a";
}

double HeatSinkCrits(const MecRecord& mec) {
  double sinks = mec.HEAT_SINK == 0 ? 10.0 : mec.HEAT_SINK.value();
  // The quotient is not cut to a whole number: an engine of 260 holds 10.4 sinks, so 12 single
  // sinks leave 1.6, kept as 2 slots. With an engine of 200 it holds 8, and the other 4 take 4
  // slots as singles, 8 as Clan doubles or 12 as Inner Sphere doubles.
  double in_engine = Divide(mec.ENGINE, 25);
  if (sinks <= in_engine) return 0;
  double per_sink = !Yes(mec.HEAT_TYPE) ? 1 : Clan(mec) ? 2 : 3;
  return Keep((sinks - in_engine) * per_sink, 0);
}

double RaiseToHalfTon(double x) {
  double whole = std::floor(x);
  double fraction = x - whole;
  // Without this return a whole weight would gain half a ton, as a fraction of 0 also passes the
  // next test. 5.2 becomes 5.5, 5.5 stays and 5.6 becomes 6. Both callers pass a figure already
  // kept to one decimal.
  if (fraction == 0) return x;
  return fraction <= 0.5 ? whole + 0.5 : whole + 1;
}

Choices InitialChoices(const MecRecord& mec, const MechKind& kind) {
  Choices c;
  c.xl = mec.ENG_TYPE.blank() ? String<1>::Of("N") : mec.ENG_TYPE;
  // Other kinds keep the "N" and 0 defaults. lam_base is not restored for any kind; it stays 0
  // until LamCheck works it out.
  if (kind.masc_lam_myomer) {
    auto or_no = [](const String<1>& s) { return s.blank() ? String<1>::Of("N") : s; };
    c.masc = or_no(mec.MASC);
    c.lam = or_no(mec.LAM);
    c.tsm = or_no(mec.TRIMYO);
    c.lam_weight = Keep(mec.LAM_TONS, 1);
    c.masc_weight = Keep(mec.MASC_TONS, 0);
  }
  return c;
}

ActuatorPanel InitialActuators(const MecRecord& mec) {
  ActuatorPanel p;
  const String<1>* flags[8] = {&mec.LAH, &mec.LAL, &mec.LAU, &mec.LAS,
                               &mec.RAH, &mec.RAL, &mec.RAU, &mec.RAS};
  // The left hand alone can stand for all eight flags because CommitActuators and FixedActuators
  // write them as a set.
  bool stored = !mec.LAH.blank();
  for (int i = 0; i < 8; ++i) p.menu[i] = stored ? *flags[i] : String<1>::Of("Y");
  // The counts come from the record even when the menus default to "Y". On a new mech with counts
  // of 0 and blank flags, the commit then adds each "Y" and reaches 4 an arm.
  p.la = mec.C_LA_USED2;
  p.ra = mec.C_RA_USED2;
  return p;
}

DesignValues Recalculate(MecRecord& mec, const MechKind& kind, const IntRecord* int_rec,
                         const EngRecord* eng_rec, const Choices& choices,
                         const DesignValues& previous) {
  const IntRecord& row = int_rec ? *int_rec : NoStructure();
  DesignValues v;
  const double tonnage = mec.TONNAGE;

  v.struct_base = Keep(row.IN_ST_TONS, 1);
  v.armour[kCentreRow].is = Keep(row.C_TORSO, 0);
  v.armour[kLeftTorsoRow].is = Keep(row.LR_TORSO, 0);
  v.armour[kArmRow].is = Keep(row.EACH_ARM, 0);
  v.armour[kLegRow].is = Keep(row.EACH_LEG, 0);

  // Must come before the heat points below, which read the record and would otherwise show 0 for a
  // new design.
  if (mec.HEAT_SINK == 0) mec.HEAT_SINK = 10.0;
  equipment::PreFill(mec, kind);

  v.struct_tons = Keep(Yes(mec.INTERNAL_TYP) ? v.struct_base / 2 : v.struct_base, 2);
  v.weight_class = WeightClass(tonnage);
  double engine_weight = eng_rec ? eng_rec->TONS.value() : 0;
  // Reads the record's flag and not the X/L menu, so a menu choice affects the weight only after
  // XlCheck has stored it.
  v.engine_tons = Keep(Yes(mec.ENG_TYPE) ? engine_weight / 2 : engine_weight, 2);
  v.walk = Keep(Divide(mec.ENGINE, tonnage), 0);
  v.sink_tons = Keep(mec.HEAT_SINK > 10 ? mec.HEAT_SINK.value() - 10 : 0.0, 0);
  v.run = KeepHalfUp(v.walk * 1.5);
  // Each started hundred of engine rating counts: 260 gives 3 + 3 = 6, 300 also 6, and 310 gives
  // 7.
  v.cockpit_gyro_tons = Keep(std::ceil(Divide(mec.ENGINE, 100)) + 3, 0);

  // The armour weight follows the armour total of the previous pass.
  double points_per_ton = !Yes(mec.A_TYPE) ? 16 : Clan(mec) ? 16 * 1.2 : 16 * 1.12;
  // Rounding to one decimal comes before raising to the half ton. 307 points at 16 a ton are
  // 19.1875, kept as 19.2 and raised to 19.5. A very small excess disappears: 18 points at 17.92 a
  // ton keep as 1.0 and are not raised.
  double armour = Keep(Divide(previous.armor_points, points_per_ton), 1);
  v.armor_whole = std::trunc(armour);
  v.armor_tons = Keep(RaiseToHalfTon(armour), 1);
  mec.A_POINTS = previous.armor_points;
  // A design exactly at its tonnage is not over weight. As the weight is the previous pass's, a
  // change shows here one pass late.
  v.over_weight = previous.actual_tons > tonnage;

  v.heat_points = Keep(mec.HEAT_SINK.value() * (Yes(mec.HEAT_TYPE) ? 2 : 1), 0);
  v.sink_crits = HeatSinkCrits(mec);
  // Must be stored before SlotsLeft runs below, since that count already has the recorded
  // heat-sink slots taken off, as HeatSinkCheck relies on.
  mec.HEAT_CRIT = v.sink_crits;

  int entries = std::min(kind.weapon_entries, data::kWeaponEntries);
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    // Entries are numbered from 1, so column 0 sums 1, 4, 7 and so on. Each column is rounded
    // before the three are added.
    for (int n = c + 1; n <= entries; n += 3) sum += data::MechWeapon(mec, n).tons;
    v.weapon_columns[c] = Keep(sum, 1);
  }

  auto store = [&] {
    mec.INTERNAL_TON = v.struct_tons;
    mec.CLASS = v.weight_class;
    mec.WALK = v.walk;
    mec.RUN = v.run;
    mec.GYRO_TON = v.cockpit_gyro_tons;
    mec.HEAT_POINT = v.heat_points;
    v.jump = mec.JUMP;
    v.jump_jet_tons = mec.JJ_TON;
  };
  // Has to run before the Actual Tons sum, because it also reads the jump-jet weight from the
  // record into the values.
  store();

  // This total is weighed only in the next pass; the Actual Tons below still include the armour
  // weight of the total before it.
  v.armor_points = Keep(data::ArmourTotal(mec), 0);
  v.weapon_tons = Keep(v.weapon_columns[0] + v.weapon_columns[1] + v.weapon_columns[2], 1);
  v.crit_free = equipment::SlotsLeft(mec, kind);

  // The head is fixed at 9 and left out of the loop below, which would set it to twice 3, or 6.
  // The right torso takes its structure from the left before the loop doubles it.
  v.armour[kHeadRow] = {.is = 3, .max = 9};
  v.armour[kRightTorsoRow].is = v.armour[kLeftTorsoRow].is;
  for (int r : {kCentreRow, kLeftTorsoRow, kRightTorsoRow, kArmRow, kLegRow})
    v.armour[r].max = 2 * v.armour[r].is;

  if (kind.masc_lam_myomer) {
    v.lam_weight = Keep(choices.lam_weight, 1);
    v.masc_weight = Keep(choices.masc_weight, 0);
  }
  v.actual_tons =
      Keep(v.struct_tons + v.jump_jet_tons + v.engine_tons + v.sink_tons + v.cockpit_gyro_tons +
               v.armor_tons + v.weapon_tons + v.lam_weight + v.masc_weight,
           2);

  mec.ACT_TON = v.actual_tons;
  mec.A_TON = v.armor_tons;
  store();
  return v;
}

DesignValues RecalculateUntilStable(MecRecord& mec, const MechKind& kind, const IntRecord* int_rec,
                                    const EngRecord* eng_rec, const Choices& choices,
                                    const DesignValues& previous, int max_passes) {
  DesignValues last = previous;
  for (int pass = 0; pass < max_passes; ++pass) {
    MecRecord before = mec;
    DesignValues v = Recalculate(mec, kind, int_rec, eng_rec, choices, last);
    // The values are compared as well as the record, because the record can hide a change: armour
    // totals of 300 and 307 are both stored as 255. After an armour change one pass totals the
    // points, the next weighs them, a third compares the weight with the tonnage, and a further
    // one may be needed to find nothing changed.
    bool settled = std::memcmp(&before, &mec, sizeof mec) == 0 && v == last;
    last = v;
    if (settled) break;
  }
  return last;
}

// ---- Field checks ----

Check EndoCheck(MecRecord& mec) {
  mec.ENDO_CRIT = StructureSlots(mec, mec.INTERNAL_TYP);
  return kNext;
}

Check FerroCheck(MecRecord& mec) {
  mec.FERRO_CRIT = StructureSlots(mec, mec.A_TYPE);
  return kNext;
}

Check XlCheck(MecRecord& mec, const String<1>& xl_choice) {
  // The engine slots follow the technology base whenever X/L is confirmed, so a base changed
  // after the first choice cannot leave the other base's count behind.
  if (Yes(xl_choice)) {
    mec.ENG_TYPE = "Y";
    double slots = Clan(mec) ? 2 : 3;
    mec.C_LT_USED2 = slots;
    mec.C_RT_USED2 = slots;
  } else if (xl_choice == "N" && Yes(mec.ENG_TYPE)) {
    // The counts are cleared only when X/L is being given up. A design without it keeps its
    // side-torso counts, and a blank menu changes nothing.
    mec.ENG_TYPE = "N";
    mec.C_LT_USED2 = 0;
    mec.C_RT_USED2 = 0;
  }
  return kNext;
}

Check HeatSinkCheck(const MecRecord& mec, const MechKind& kind) {
  // The slots left with the heat-sink criticals of the fields as entered, not of the last pass.
  int left = equipment::SlotsLeft(mec, kind) + mec.HEAT_CRIT - static_cast<int>(HeatSinkCrits(mec));
  // The sum puts back the recorded sink slots and takes off the fresh count. With 6 left, 4
  // recorded and 12 now needed it is 6 + 4 - 12 = -2, and the cursor stays; exactly 0 passes.
  if (left < 0)
    return {.go = Go::kStay,
            .beep = true,
            .message = equipment::RefusalTemplate(equipment::Refusal::kNoSlotsFree)};
  return kNext;
}

Check MascCheck(MecRecord& mec, const MechKind& kind, Choices& choices) {
  if (!kind.masc_lam_myomer) return kNext;
  bool masc = Yes(choices.masc);
  // One figure serves as both weight and slots. For the Inner Sphere 70 tons give 3.5, kept as 4,
  // while 50 tons give 2.5, kept as 2.
  choices.masc_weight = masc ? Keep(Divide(mec.TONNAGE, Clan(mec) ? 25 : 20), 0) : 0;
  mec.MASC_USED = choices.masc_weight;
  mec.MASC_TONS = choices.masc_weight;
  Check go = kNext;
  if (mec.TONNAGE > 55) {
    // No L.A.M. at this weight; the L.A.M. field is skipped, so its weight goes here too.
    choices.lam = "N";
    mec.LAM = "N";
    choices.lam_weight = 0;
    mec.LAM_TONS = 0.0;
    if (masc) {
      // Up to 55 tons the myomer is left alone here, because the cursor goes on to the L.A.M.
      // field and LamCheck clears it.
      ClearMyomer(mec, choices);
      go = kHeadArmourNext;
    } else {
      go = To(Go::kMyomer);
    }
  }
  mec.MASC = choices.masc;
  return go;
}

Check LamCheck(MecRecord& mec, const MechKind& kind, Choices& choices) {
  if (!kind.masc_lam_myomer) return kNext;
  if (mec.TONNAGE <= 55 && Yes(choices.lam)) {
    choices.lam_base = Keep(Divide(mec.TONNAGE, 10), 1);
    choices.lam_weight = Keep(RaiseToHalfTon(choices.lam_base), 1);
  } else {
    // A "Y" above 55 tons is turned back to "N" in the menu too, so the screen and the record
    // agree.
    choices.lam = "N";
    choices.lam_weight = 0;
  }
  mec.LAM_TONS = choices.lam_weight;
  Check go = kNext;
  if (Yes(choices.masc)) {
    ClearMyomer(mec, choices);
    go = kHeadArmourNext;
  }
  mec.LAM = choices.lam;
  return go;
}

Check MyomerCheck(MecRecord& mec, const MechKind& kind, Choices& choices) {
  if (!kind.masc_lam_myomer) return kNext;
  // Nothing needs writing here, as MascCheck or LamCheck cleared the myomer when MASC was chosen.
  if (Yes(choices.masc)) return kHeadArmourNext;
  mec.TRIPMYO_USED = Yes(choices.tsm) ? 6.0 : 0.0;
  mec.TRIMYO = choices.tsm;
  return kNext;
}

namespace {

// Describes an armour entry through pointers to record members, so one check serves all nine. The
// table below is indexed by ArmourField and must keep that enum's order.
struct ArmourEntry {
  data::Dec30 MecRecord::*value;
  data::Dec30 MecRecord::*front;  // the front entry a rear entry shares its maximum with
  ArmourRow row;
  data::Dec30 MecRecord::*copy_to;
};
// By ArmourField.
constexpr ArmourEntry kArmourEntries[] = {
    {&MecRecord::A_HEAD, nullptr, kHeadRow, nullptr},
    {&MecRecord::A_CTF, nullptr, kCentreRow, nullptr},
    {&MecRecord::A_CTR, &MecRecord::A_CTF, kCentreRow, nullptr},
    {&MecRecord::A_LTF, nullptr, kLeftTorsoRow, nullptr},
    {&MecRecord::A_LTR, &MecRecord::A_LTF, kLeftTorsoRow, nullptr},
    {&MecRecord::A_RTF, nullptr, kRightTorsoRow, nullptr},
    {&MecRecord::A_RTR, &MecRecord::A_RTF, kRightTorsoRow, nullptr},
    {&MecRecord::A_LA, nullptr, kArmRow, &MecRecord::A_RA},
    {&MecRecord::A_LL, nullptr, kLegRow, &MecRecord::A_RL},
};

}  // namespace

double ArmourEntryMax(const MecRecord& mec, const DesignValues& values, ArmourField field) {
  const ArmourEntry& e = kArmourEntries[field];
  // With a centre torso maximum of 42 and 30 points in front, the rear may hold up to 12.
  return values.armour[e.row].max - (e.front ? (mec.*e.front).value() : 0);
}

Check ArmourCheck(MecRecord& mec, const DesignValues& values, ArmourField field) {
  const ArmourEntry& e = kArmourEntries[field];
  double limit = ArmourEntryMax(mec, values, field);
  double value = mec.*e.value;
  // The value was entered straight into the record and is not put back; the cursor stays until it
  // fits. An entry equal to the limit is accepted, and a refused one is not copied to the other
  // side.
  if (value < 0 || value > limit) return {.go = Go::kStay, .beep = true, .message = {}};
  if (e.copy_to) mec.*e.copy_to = value;
  return kNext;
}

Check ActuatorCascade(ActuatorPanel& panel, ActuatorSwitch which) {
  if (which == kLeftHand) panel.done = 0;
  bool left = which <= kLeftShoulder;
  int first = left ? kLeftHand : kRightHand;
  // Relies on each arm's four switches being consecutive in ActuatorSwitch, hand first and
  // shoulder last.
  int shoulder = first + 3;
  // Hand, lower and upper need every actuator above them on the arm.
  if (which == shoulder || !Yes(panel.menu[which])) return kNext;
  // A "Y" on the left lower arm sets the left upper arm and shoulder and moves on to the right
  // hand. The left hand, below it, keeps its answer.
  for (int i = which + 1; i <= shoulder; ++i) panel.menu[i] = "Y";
  return To(left ? Go::kRightHand : Go::kCommit);
}

Check CommitActuators(MecRecord& mec, const MechKind& kind, ActuatorPanel& panel) {
  if (!kind.actuator_switches) return kNext;
  String<1>* flags[8] = {&mec.LAH, &mec.LAL, &mec.LAU, &mec.LAS,
                         &mec.RAH, &mec.RAL, &mec.RAU, &mec.RAS};
  for (int i = 0; i < 8; ++i) {
    // A reference, so the steps below change the panel's own count for that arm. Switching off the
    // hand of a full arm takes 4 to 3; a second commit finds the flag already "N" and leaves the
    // 3.
    double& count = i <= kLeftShoulder ? panel.la : panel.ra;
    if (panel.menu[i] == "Y" && !Yes(*flags[i])) count = Keep(count + 1, 0);
    if (panel.menu[i] == "N" && Yes(*flags[i])) count = Keep(count - 1, 0);
    *flags[i] = panel.menu[i];
  }
  mec.C_RA_USED2 = panel.ra;
  mec.C_LA_USED2 = panel.la;
  panel.done = 1;
  return kNext;
}

Check FixedActuators(MecRecord& mec, const MechKind& kind) {
  // Once the first slot carries the kind's label the arms are taken as filled in, and passing the
  // field again changes nothing.
  if (kind.actuator_switches || mec.C_RA[1] == kind.arm_labels[0]) return kNext;
  for (String<1>* flag :
       {&mec.RAH, &mec.RAL, &mec.RAU, &mec.RAS, &mec.LAH, &mec.LAL, &mec.LAU, &mec.LAS})
    *flag = "Y";
  // Four is the count a commit reaches for an arm with all of its switches at "Y", so flags and
  // counts agree for both sorts of kind.
  mec.C_RA_USED2 = 4;
  mec.C_LA_USED2 = 4;
  return kNext;
}

}  // namespace kestrand::design
