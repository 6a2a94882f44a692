// The rule check of stored mechs and design files: each rule asked of a copy of the record
// through the editor's own functions, so that the check and the editor never disagree.
#include "exchange/mech_check.h"

#include <algorithm>

#include "data/mech_facts.h"
#include "data/mech_kind.h"
#include "design/rules.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "exchange/mtf_export.h"

namespace kestrand::exchange {
namespace {

using data::MecRecord;

// Codes other than 'C' get the name of the other base, so the two codes used here, 'C' and 'I',
// need one test.
std::string TechName(char tech) {
  return std::string(data::TechBaseName(tech == 'C'));
}

// One armour value to probe: `field` is the number the rule function is asked about, `row` finds
// the maximum in the recalculated values, and `loc` and `rear` serve the message.
struct ArmourEntry {
  design::ArmourField field;
  design::ArmourRow row;
  data::Location loc;
  bool rear;
  bool right;  // the right arm or leg, checked as the editor checks the left one
};

// Arms and legs have two entries with the same field and row, since one field number stands for
// both sides; `right` alone tells which of the two record values is put to the test.
constexpr ArmourEntry kArmourEntries[] = {
    {design::kHeadArmour, design::kHeadRow, data::kHead, false, false},
    {design::kCentreFront, design::kCentreRow, data::kCentreTorso, false, false},
    {design::kCentreRear, design::kCentreRow, data::kCentreTorso, true, false},
    {design::kLeftFront, design::kLeftTorsoRow, data::kLeftTorso, false, false},
    {design::kLeftRear, design::kLeftTorsoRow, data::kLeftTorso, true, false},
    {design::kRightFront, design::kRightTorsoRow, data::kRightTorso, false, false},
    {design::kRightRear, design::kRightTorsoRow, data::kRightTorso, true, false},
    {design::kArms, design::kArmRow, data::kLeftArm, false, false},
    {design::kArms, design::kArmRow, data::kRightArm, false, true},
    {design::kLegs, design::kLegRow, data::kLeftLeg, false, false},
    {design::kLegs, design::kLegRow, data::kRightLeg, false, true},
};

}  // namespace

// Works on the copy `mec`, because the recalculation is handed that record to work with. The walk
// and the heat sinks are therefore compared from `stored`, which stays as it was read.
std::vector<Finding> MechFindings(const MecRecord& stored, const Tables& tables) {
  std::vector<Finding> out;
  MecRecord mec = stored;
  const data::MechKind& kind = data::KindOf(mec);
  const bool quad = kind.type == 'Q';
  // A TECH_BASE other than exactly "C" counts as 'I', both for the table lookups and in the
  // messages.
  const char tech = mec.TECH_BASE == "C" ? 'C' : 'I';
  auto place = [&](int loc) {
    return std::string(exchange::mtf::LocationName(static_cast<data::Location>(loc), quad));
  };
  const data::IntRecord* internal = tables.Internal(mec.TONNAGE);
  const data::EngRecord* engine = tables.Engine(mec.ENGINE);
  if (!internal) out.push_back({"", "no row for " + Figure(mec.TONNAGE) + " tons in INTERNAL.DAT"});
  if (!engine) out.push_back({"", "no engine of rating " + Figure(mec.ENGINE) + " in ENGINES.DAT"});
  // Both lookups are reported before leaving, so a record with a bad tonnage and a bad rating gets
  // two findings. Past this point both pointers are known to be set.
  if (!internal || !engine) return out;

  const design::Choices choices = design::InitialChoices(mec, kind);
  const design::DesignValues values =
      design::RecalculateUntilStable(mec, kind, internal, engine, choices, {});
  if (values.actual_tons > mec.TONNAGE)
    out.push_back({.place = "",
                   .text = "weight " + Figure(values.actual_tons) + " tons, over the tonnage of " +
                           Figure(mec.TONNAGE),
                   .rule = Rule::kWeight});
  if (stored.WALK.value() != values.walk)
    out.push_back({"", "walk " + Figure(stored.WALK) + ", the engine rating " + Figure(mec.ENGINE) +
                           " on " + Figure(mec.TONNAGE) + " tons gives " + Figure(values.walk)});
  // A stored 0 gives no finding; the rule is asked of counts that are not 0 but lie below the
  // minimum.
  if (stored.HEAT_SINK != 0 && stored.HEAT_SINK < design::kMinimumHeatSinks)
    out.push_back({"", Figure(stored.HEAT_SINK) + " heat sinks, fewer than the " +
                           std::to_string(design::kMinimumHeatSinks) + " the rules ask"});

  // Each entry starts from a fresh copy, so a value put into the probe for one place cannot affect
  // the check of the next.
  for (const ArmourEntry& e : kArmourEntries) {
    MecRecord probe = mec;
    // The field's number is the index here, so this order must follow the values of
    // design::ArmourField. A new field value needs its pointer at the same position.
    data::Dec30* fields[] = {&probe.A_HEAD, &probe.A_CTF, &probe.A_CTR, &probe.A_LTF, &probe.A_LTR,
                             &probe.A_RTF,  &probe.A_RTR, &probe.A_LA,  &probe.A_LL};
    data::Dec30& field = *fields[static_cast<int>(e.field)];
    // A right limb is tested by writing its value into the left limb's field. With A_LA 8 and A_RA
    // 12, the right arm's entry puts 12 into probe.A_LA and asks about kArms.
    const data::Dec30& value = e.right ? (e.field == design::kArms ? mec.A_RA : mec.A_RL) : field;
    field = value;
    // kStay is the answer that refuses the value; with another answer there is nothing to report.
    if (design::ArmourCheck(probe, values, e.field).go != design::Go::kStay) continue;
    const double max = values.armour[static_cast<size_t>(e.row)].max;
    // Front and rear share one maximum, so a rear entry needs the front value for its message.
    // Maximum 20, front 14 and rear 8 give "rear armour 8 above the maximum of 6 (20 less the
    // front 14)".
    const double front = e.field == design::kCentreRear  ? mec.A_CTF.value()
                         : e.field == design::kLeftRear  ? mec.A_LTF.value()
                         : e.field == design::kRightRear ? mec.A_RTF.value()
                                                         : 0;
    const std::string what = std::string(e.rear ? "rear " : "") + "armour " + Figure(value);
    out.push_back({.place = place(e.loc),
                   .text = value.value() < 0
                               ? what + " below 0"
                               : what + " above the maximum of " +
                                     (e.rear ? Figure(max - front) + " (" + Figure(max) +
                                                   " less the front " + Figure(front) + ")"
                                             : Figure(max)),
                   .rule = Rule::kArmour,
                   .part = e.field});
  }

  for (int loc = 0; loc < data::kSlotLocations; ++loc) {
    const int used = equipment::UsedSlots(mec, kind, loc);
    const int capacity = kind.capacity[static_cast<size_t>(loc)];
    if (used > capacity)
      out.push_back({.place = place(loc),
                     .text = std::to_string(used) + " slots used, the location holds " +
                             std::to_string(capacity),
                     .rule = Rule::kSlots,
                     .part = loc});
  }
  // A negative remainder is the overrun, so -3 is reported as over the total by 3. `part` keeps
  // its default, as this rule belongs to no single location.
  if (values.crit_free < 0)
    out.push_back({.place = "",
                   .text = "critical slots over the total by " + Figure(-values.crit_free),
                   .rule = Rule::kCriticals});

  // Weapon entries are numbered from 1 up to the count of the mech's kind, and empty ones are
  // passed over.
  for (int n = 1; n <= kind.weapon_entries; ++n) {
    if (equipment::EntryEmpty(mec, n)) continue;
    data::WeaponEntry e = data::MechWeapon(mec, n);
    const std::string item(e.weapon.trimmed());
    if (tables.Weapon(tech, item)) continue;
    // An entry whose location text has no index is still reported, under its number, such as
    // "weapon 3".
    std::optional<int> loc = equipment::LocationIndex(e.loc.view());
    const std::string where = loc ? place(*loc) : "weapon " + std::to_string(n);
    const char other = tech == 'C' ? 'I' : 'C';
    const std::string shown = exchange::mtf::Quoted(NameToUtf8(item));
    // The second lookup, under the other base, merely picks the wording: the item belongs to the
    // other base, or the table has it for neither.
    out.push_back({where, tables.Weapon(other, item)
                              ? shown + " is an item of the " + TechName(other) + " on a " +
                                    TechName(tech) + " design"
                              : shown + " is not in WEP1.DAT"});
  }
  return out;
}

std::vector<Finding> DesignFindings(const exchange::mtf::Design& design, const Tables& tables,
                                    const exchange::mtf::Names& names) {
  auto at = [](int line) { return line > 0 ? "line " + std::to_string(line) : std::string(); };
  Built built;
  exchange::mtf::Refusal why;
  std::vector<Breach> breaches;
  // A refusal that stops the build is returned alone, since there is then no complete record to
  // check. Breaches are collected in the list while the build goes on.
  if (!BuildMech(design, tables, names, &built, &why, &breaches))
    return {{.place = at(why.line), .text = why.reason}};
  // A walk below 0 is one the file does not state, so there is nothing to compare.
  if (design.walk >= 0 && design.walk != built.mech.WALK)
    breaches.push_back(
        {.refusal = {"walk " + std::to_string(design.walk) + ", the engine rating " +
                         std::to_string(design.engine) + " on " + std::to_string(design.mass) +
                         " tons gives " + Figure(built.mech.WALK),
                     design.lines.walk}});
  // The walk was appended last and has to move to its line. The sort is stable, so breaches of the
  // same line keep the order in which they were found.
  std::stable_sort(breaches.begin(), breaches.end(), [](const Breach& a, const Breach& b) {
    return a.refusal.line < b.refusal.line;
  });
  std::vector<Finding> out;
  for (const Breach& b : breaches)
    out.push_back(
        {.place = at(b.refusal.line), .text = b.refusal.reason, .rule = b.rule, .part = b.part});
  for (Finding& f : MechFindings(built.mech, tables)) {
    // Findings of kOther carry no rule to match by, so they are passed on whatever the breaches
    // say.
    const bool reported = f.rule != Rule::kOther &&
                          std::any_of(breaches.begin(), breaches.end(), [&](const Breach& b) {
                            // Both rule and part must agree: a slot breach in one location does
                            // not hide a slot finding in another.
                            return b.rule == f.rule && b.part == f.part;
                          });
    if (!reported) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace kestrand::exchange
