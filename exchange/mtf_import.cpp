// Import of a design file. The file's slot lists are read into items per location (a run of
// equal names is as many items as our weapons file's slot count makes of it), the weapon list
// orders them, and the editor's sequence builds the record: tonnage, structure, engine, X/L,
// heat sinks, ferro, MASC, L.A.M., myomer, the armour entries, the actuators, one item after
// the other, then the save.
#include "exchange/mtf_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <tuple>

#include "data/mech_facts.h"
#include "data/mech_kind.h"
#include "design/rules.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "exchange/mtf_export.h"

namespace kestrand::exchange {
namespace {

using data::MechKind;
using data::MecRecord;
using data::WepRecord;
using design::Check;
using design::Go;
using exchange::mtf::Design;
using exchange::mtf::Group;
using exchange::mtf::Names;
using exchange::mtf::Quoted;
using exchange::mtf::Refusal;

// The technology letter comes first, so one short name can exist in both bases. Trailing blanks
// go, which makes a padded field and a plain text meet in one key: 'I' with "HATCHET4  " gives
// "IHATCHET4". The letter itself is never removed.
std::string Key(char tech, std::string_view short_name) {
  std::string key(1, tech);
  key += short_name;
  while (key.size() > 1 && key.back() == ' ') key.pop_back();
  return key;
}

// One item the file's slots hold.
struct Item {
  std::string_view name;  // as the file writes it (the design's text, which outlives the build)
  const WepRecord* chosen = nullptr;
  bool rear = false;
  int line = 0;
  bool listed = false;   // matched by a weapon line
  bool emitted = false;  // in the build order
};

class Importer {
 public:
  Importer(const Design& d, const Tables& t, const Names& n, Built* out, Refusal* why,
           std::vector<Breach>* breaches)
      : d_(d),
        tables_(t),
        names_(n),
        out_(*out),
        why_(*why),
        breaches_(breaches),
        kind_(d.quad ? data::kQuad : data::kStandard),
        tech_(d.tech),
        mec_(out->mech) {}

  bool Run() {
    // Stops at the first stage that fails, with the reason already set. The first two stages read
    // the file without touching the record; a failure from Start on can leave it half built.
    return ReadSlots() && OrderItems() && Start() && Construction() && Armour() && Actuators() &&
           Items() && Save();
  }

 private:
  bool Fail(std::string reason, int line) {
    why_ = {std::move(reason), line};
    return false;
  }
  // A refusal the rest of the design does not depend on: the import stops at it as at any
  // other, the check records it and goes on (true).
  bool Breached(Rule rule, int part, std::string reason, int line) {
    if (!breaches_) return Fail(std::move(reason), line);
    breaches_->push_back({.refusal = {std::move(reason), line}, .rule = rule, .part = part});
    return true;
  }
  std::string Place(int loc) const {
    return std::string(exchange::mtf::LocationName(static_cast<data::Location>(loc), d_.quad));
  }
  void Note(std::string text) { out_.notes.push_back(std::move(text)); }
  // The recalculation runs where its results are read, not after every step as the editor's
  // screen does: the armour limits (of the tonnage alone) and the fixed slots after the tonnage,
  // the weight and slots before each item, and until stable before the items and the save. The
  // steps between read none of its results, and a stable pass does not depend on the passes
  // before it, so the record is the one the editor's sequence builds.
  void Pass() { values_ = design::Recalculate(mec_, kind_, int_, eng_, choices_, values_); }
  void Settle() {
    values_ = design::RecalculateUntilStable(mec_, kind_, int_, eng_, choices_, values_);
  }
  static std::string TechName(char tech) { return std::string(data::TechBaseName(tech == 'C')); }

  // ---- The file's slots ----

  // An item name the names table does not know for this base: said as precisely as we can.
  bool Unknown(const exchange::mtf::SlotLine& s, std::string_view where) {
    const char other = tech_ == 'C' ? 'I' : 'C';
    for (const exchange::mtf::NameMatch& m : names_.FromFormat(other, s.name))
      if (m.group == Group::kItem)
        return Fail(Quoted(s.name) + " in " + std::string(where) + " is " +
                        (other == 'C' ? "a Clan" : "an Inner Sphere") +
                        " item: mixed technology we do not model",
                    s.line);
    return Fail("unknown item " + Quoted(s.name) + " in " + std::string(where), s.line);
  }

  // The items of the weapons file a format name can mean.
  std::vector<const WepRecord*> Candidates(const std::vector<exchange::mtf::NameMatch>& matches) {
    std::vector<const WepRecord*> out;
    for (const exchange::mtf::NameMatch& m : matches)
      if (m.group == Group::kItem)
        if (const WepRecord* w = tables_.Weapon(tech_, m.ours)) out.push_back(w);
    return out;
  }

  bool ReadSlots() {
    // Slot lists repeat a name line after line ("-Empty-"): the last look-up is kept.
    const std::string* last_name = nullptr;
    const std::vector<exchange::mtf::NameMatch>* last_matches = nullptr;
    for (int loc = 0; loc < data::kSlotLocations; ++loc) {
      const auto& lines = d_.slots[static_cast<size_t>(loc)];
      for (size_t i = 0; i < lines.size();) {
        const exchange::mtf::SlotLine& s = lines[i];
        if (!last_name || *last_name != s.name) {
          last_name = &s.name;
          last_matches = &names_.FromFormat(tech_, s.name);
        }
        const std::vector<exchange::mtf::NameMatch>& matches = *last_matches;
        if (matches.empty()) return Unknown(s, Place(loc));
        const exchange::mtf::NameMatch& m = matches.front();
        if (m.group != Group::kItem) {
          if (!Fitting(loc, s, m)) return false;
          ++i;
          continue;
        }
        // A run of one name: as many items as the item's slot count makes of it.
        size_t j = i + 1;
        const std::string key = exchange::mtf::NameKey(tech_, s.name);
        std::string next;
        while (j < lines.size() && lines[j].rear == s.rear &&
               (lines[j].name == s.name ||
                (exchange::mtf::NameKeyInto(tech_, lines[j].name, &next), next == key)))
          ++j;
        const int run = static_cast<int>(j - i);
        std::vector<const WepRecord*> candidates = Candidates(matches);
        if (candidates.empty())
          return Fail(Quoted(s.name) + " in " + Place(loc) + ": WEP1.DAT has no " +
                          TechName(tech_) + " item \"" + NameToUtf8(matches.front().ours) + "\"",
                      s.line);
        // Names of several sizes (the hatchets): the size the run has, else one it divides by.
        const WepRecord* chosen = nullptr;
        for (const WepRecord* w : candidates)
          if (!chosen && w->CRT == run) chosen = w;
        for (const WepRecord* w : candidates)
          if (!chosen && w->CRT > 0 && run % static_cast<int>(w->CRT) == 0) chosen = w;
        if (!chosen) chosen = candidates.front();
        const int size = static_cast<int>(chosen->CRT);
        if (size > 0 && run % size != 0)
          return Fail(Quoted(s.name) + " takes " + std::to_string(size) + " slots; " + Place(loc) +
                          " lists it in " + std::to_string(run),
                      s.line);
        const int count = size > 0 ? run / size : run;
        for (int k = 0; k < count; ++k) {
          const exchange::mtf::SlotLine& first =
              lines[i + static_cast<size_t>(k * std::max(size, 1))];
          Item item;
          item.name = first.name;
          item.chosen = chosen;
          item.rear = first.rear;
          item.line = first.line;
          items_[static_cast<size_t>(loc)].push_back(std::move(item));
        }
        i = j;
      }
    }
    return true;
  }

  // A slot line that is no item: free, fixed, an actuator, a heat sink or a fitting.
  bool Fitting(int loc, const exchange::mtf::SlotLine& s, const exchange::mtf::NameMatch& m) {
    switch (m.group) {
      case Group::kArm: {
        const bool arm = loc == data::kLeftArm || loc == data::kRightArm;
        if (!arm || !kind_.actuator_switches)
          return Fail(Quoted(s.name) + " does not belong in " + Place(loc), s.line);
        for (int k = 0; k < 4; ++k)
          if (m.ours == kind_.arm_labels[static_cast<size_t>(k)])
            actuators_[loc == data::kLeftArm ? 0 : 1][static_cast<size_t>(k)] = true;
        return true;
      }
      case Group::kSingleSink:
      case Group::kDoubleSink:
        ++sink_lines_;
        return true;
      case Group::kFill:
        ++fill_lines_[m.ours];
        return true;
      default:  // free slots, the cockpit, engine, gyro and leg actuators: the rules place them
        return true;
    }
  }

  // ---- The order the items go in: the weapon list's, each location's slots in their order ----

  void EmitUpTo(int loc, size_t index) {
    // Items are placed one behind the other within a location, so those ahead of the wanted one
    // have to go first to keep the file's slot order. With A, B, C in the slots, a weapon line for
    // C emits A, B and C; a later line for A then adds nothing. An index past the end means the
    // whole list.
    auto& list = items_[static_cast<size_t>(loc)];
    for (size_t k = 0; k <= index && k < list.size(); ++k)
      if (!list[k].emitted) {
        list[k].emitted = true;
        order_.push_back({loc, &list[k]});
      }
  }

  bool OrderItems() {
    for (const exchange::mtf::WeaponLine& w : d_.weapons) {
      const std::vector<exchange::mtf::NameMatch>& matches = names_.FromFormat(tech_, w.name);
      bool item = false;
      for (const auto& m : matches) item |= m.group == Group::kItem;
      if (!item) {
        // Heat sinks and fittings some files list with the weapons are counted in the slots.
        if (!matches.empty()) continue;
        return Unknown({.name = w.name, .rear = w.rear, .line = w.line}, Place(w.location));
      }
      auto& list = items_[static_cast<size_t>(w.location)];
      for (int c = 0; c < w.count; ++c) {
        size_t found = list.size();
        for (size_t k = 0; k < list.size() && found == list.size(); ++k) {
          if (list[k].listed) continue;
          for (const auto& m : matches)
            if (m.group == Group::kItem && list[k].chosen->SHORT == m.ours) found = k;
        }
        if (found == list.size()) {
          // An item of no slots has no slot line: the weapon list alone names it.
          const WepRecord* slotless = nullptr;
          for (const WepRecord* c : Candidates(matches))
            if (!slotless && c->CRT == 0) slotless = c;
          if (slotless) {
            Item item;
            item.name = w.name;
            item.chosen = slotless;
            item.rear = w.rear;
            item.line = w.line;
            item.listed = item.emitted = true;
            list.push_back(std::move(item));
            order_.push_back({w.location, &list.back()});
            continue;
          }
          return Fail("the weapon list names " + Quoted(w.name) + " in " + Place(w.location) +
                          ", but its slot list does not hold it" +
                          (w.count > 1 ? " " + std::to_string(w.count) + " times" : ""),
                      w.line);
        }
        list[found].listed = true;
        list[found].rear = list[found].rear || w.rear;
        EmitUpTo(w.location, found);
      }
    }
    for (int loc = 0; loc < data::kSlotLocations; ++loc)
      EmitUpTo(loc, items_[static_cast<size_t>(loc)].size());
    if (order_.size() > static_cast<size_t>(kind_.weapon_entries)) {
      const Item& extra = *order_[static_cast<size_t>(kind_.weapon_entries)].second;
      return Fail("more than " + std::to_string(kind_.weapon_entries) +
                      " weapons, ammunition and equipment items: no room in the weapon list for " +
                      Quoted(extra.name),
                  extra.line);
    }
    return true;
  }

  // ---- The editor's fields ----

  bool Start() {
    // The output record may hold an earlier mech. The fields must be cleared before
    // InitWeaponList, which does nothing unless the name of entry 1 is blank.
    for (const FieldInfo& f : data::MecLayout().fields)
      ClearField(f, reinterpret_cast<uint8_t*>(&mec_));
    mec_.MEC_TYPE = std::string_view(&kind_.type, 1);
    equipment::BlankNewRecord(mec_, kind_);
    equipment::InitWeaponList(mec_, kind_);
    choices_ = design::InitialChoices(mec_, kind_);

    // Joined with one blank, the counterpart of the split in DesignOf.
    std::string name = d_.chassis + (d_.model.empty() ? "" : " " + d_.model);
    std::string cp437 = NameFromFile(name);
    // The length is tested after the conversion, when a character is one byte; cutting the UTF-8
    // text could split a character.
    if (cp437.size() > decltype(mec_.MECH_NAME)::kSize) {
      cp437.resize(decltype(mec_.MECH_NAME)::kSize);
      while (!cp437.empty() && cp437.back() == ' ') cp437.pop_back();
      Note("name cut to " + std::to_string(decltype(mec_.MECH_NAME)::kSize) + " characters");
    }
    mec_.MECH_NAME = cp437;
    mec_.TECH_BASE = tech_ == 'C' ? "C" : "I";

    // Looked up before the first Pass, which takes the row. The pointer leads into the tables.
    int_ = tables_.Internal(d_.mass);
    if (!int_)
      return Fail("INTERNAL.DAT has no row for " + std::to_string(d_.mass) + " tons",
                  d_.lines.mass);
    mec_.TONNAGE = d_.mass;
    Pass();
    return true;
  }

  bool Construction() {
    mec_.INTERNAL_TYP = d_.endo_steel ? "Y" : "N";
    design::EndoCheck(mec_);

    eng_ = tables_.Engine(d_.engine);
    if (!eng_)
      return Fail("ENGINES.DAT has no engine of rating " + std::to_string(d_.engine),
                  d_.lines.engine);
    mec_.ENGINE = d_.engine;
    choices_.xl = d_.xl_engine ? "Y" : "N";
    design::XlCheck(mec_, choices_.xl);

    if (d_.heat_sinks > 999)
      return Fail(std::to_string(d_.heat_sinks) + " heat sinks: more than a design holds",
                  d_.lines.heat_sinks);
    mec_.HEAT_SINK = d_.heat_sinks;
    mec_.HEAT_TYPE = d_.double_sinks ? "Y" : "N";
    if (design::HeatSinkCheck(mec_, kind_).go == Go::kStay)
      return Fail("no room for " + std::to_string(d_.heat_sinks) +
                      (d_.double_sinks ? " double" : " single") + " heat sinks",
                  d_.lines.heat_sinks);

    mec_.A_TYPE = d_.ferro ? "Y" : "N";
    design::FerroCheck(mec_);

    const bool masc = fill_lines_.count("MASC") > 0;
    const bool tsm = d_.triple_strength || fill_lines_.count("TRIP MYO") > 0;
    if (!kind_.masc_lam_myomer) {
      if (masc) return Fail("MASC on a quad: a configuration we do not model", d_.lines.config);
      if (tsm)
        return Fail("triple-strength myomer on a quad: a configuration we do not model",
                    d_.lines.myomer);
      return true;
    }
    // MASC, then L.A.M. and myomer, as far as the MASC and L.A.M. checks let the cursor go.
    choices_.masc = masc ? "Y" : "N";
    Go go = design::MascCheck(mec_, kind_, choices_).go;
    if (go == Go::kNext) {
      choices_.lam = d_.lam ? "Y" : "N";
      go = design::LamCheck(mec_, kind_, choices_).go;
    }
    if (go == Go::kNext || go == Go::kMyomer) {
      choices_.tsm = tsm ? "Y" : "N";
      design::MyomerCheck(mec_, kind_, choices_);
    }
    if (d_.lam && !(mec_.LAM == "Y"))
      return Fail("a L.A.M. of " + std::to_string(d_.mass) + " tons: our rules allow one up to 55",
                  d_.lines.config);
    if (tsm && !(mec_.TRIMYO == "Y"))
      return Fail("triple-strength myomer together with MASC: our rules allow only one",
                  d_.lines.myomer);
    return true;
  }

  bool Armour() {
    using exchange::mtf::ArmourPlace;
    struct Entry {
      design::ArmourField field;
      design::ArmourRow row;
      ArmourPlace place;
      data::Dec30* value;
      bool rear;
      std::string_view shown;  // the file's key: biped, quad
      std::string_view quad_shown;
    };
    const Entry entries[] = {
        {design::kHeadArmour, design::kHeadRow, exchange::mtf::kArmourHead, &mec_.A_HEAD, false,
         "HD", "HD"},
        {design::kCentreFront, design::kCentreRow, exchange::mtf::kArmourCentreFront, &mec_.A_CTF,
         false, "CT", "CT"},
        {design::kCentreRear, design::kCentreRow, exchange::mtf::kArmourCentreRear, &mec_.A_CTR,
         true, "RTC", "RTC"},
        {design::kLeftFront, design::kLeftTorsoRow, exchange::mtf::kArmourLeftFront, &mec_.A_LTF,
         false, "LT", "LT"},
        {design::kLeftRear, design::kLeftTorsoRow, exchange::mtf::kArmourLeftRear, &mec_.A_LTR,
         true, "RTL", "RTL"},
        {design::kRightFront, design::kRightTorsoRow, exchange::mtf::kArmourRightFront, &mec_.A_RTF,
         false, "RT", "RT"},
        {design::kRightRear, design::kRightTorsoRow, exchange::mtf::kArmourRightRear, &mec_.A_RTR,
         true, "RTR", "RTR"},
        {design::kArms, design::kArmRow, exchange::mtf::kArmourLeftArm, &mec_.A_LA, false, "LA",
         "FLL"},
        {design::kLegs, design::kLegRow, exchange::mtf::kArmourLeftLeg, &mec_.A_LL, false, "LL",
         "RLL"},
    };
    for (const Entry& e : entries) {
      const auto place = static_cast<size_t>(e.place);
      const int value = d_.armour[place];
      *e.value = value;
      if (design::ArmourCheck(mec_, values_, e.field).go != Go::kStay) continue;
      if (!Breached(Rule::kArmour, e.field,
                    std::string(d_.quad ? e.quad_shown : e.shown) +
                        " Armor:" + std::to_string(value) + " is above the limit of " +
                        Figure(values_.armour[e.row].max) +
                        (e.rear ? " less the front armour" : "") + " for " +
                        std::to_string(d_.mass) + " tons",
                    d_.lines.armour[place]))
        return false;
      // The check goes on with the file's figure, on both sides as a valid entry would be.
      if (e.field == design::kArms) mec_.A_RA = value;
      if (e.field == design::kLegs) mec_.A_RL = value;
    }
    // The editor takes one figure for both arms and both legs.
    for (auto [place, stored, shown] :
         {std::tuple{exchange::mtf::kArmourRightArm, &mec_.A_RA, d_.quad ? "FRL" : "RA"},
          std::tuple{exchange::mtf::kArmourRightLeg, &mec_.A_RL, d_.quad ? "RRL" : "RL"}}) {
      const int file = d_.armour[static_cast<size_t>(place)];
      if (file != stored->value())
        Note(std::string(shown) + " armour " + Figure(*stored) +
             " as the left side (the file says " + std::to_string(file) + ")");
    }
    return true;
  }

  bool Actuators() {
    if (!kind_.actuator_switches) {
      design::FixedActuators(mec_, kind_);
      return true;
    }
    design::ActuatorPanel panel = design::InitialActuators(mec_);
    // The menus in field order: hand, lower, upper, shoulder of the left arm, then the right.
    // Every arm of the format has its shoulder and upper arm (k 0 and 1), listed or not.
    for (int arm = 0; arm < 2; ++arm)
      for (int k = 0; k < 4; ++k)
        panel.menu[static_cast<size_t>(arm * 4 + (3 - k))] =
            k < 2 || actuators_[arm][static_cast<size_t>(k)] ? "Y" : "N";
    for (int s = design::kLeftHand; s <= design::kRightShoulder;) {
      Go go = design::ActuatorCascade(panel, static_cast<design::ActuatorSwitch>(s)).go;
      if (go == Go::kCommit) break;
      s = go == Go::kRightHand ? design::kRightHand : s + 1;
    }
    design::CommitActuators(mec_, kind_, panel);
    const String<1>* flags[2][4] = {{&mec_.LAS, &mec_.LAU, &mec_.LAL, &mec_.LAH},
                                    {&mec_.RAS, &mec_.RAU, &mec_.RAL, &mec_.RAH}};
    for (int arm = 0; arm < 2; ++arm) {
      std::string added;
      for (int k = 0; k < 4; ++k)
        if (*flags[arm][k] == "Y" && !actuators_[arm][static_cast<size_t>(k)])
          added +=
              (added.empty() ? "" : ", ") + std::string(kind_.arm_labels[static_cast<size_t>(k)]);
      if (!added.empty())
        Note(Place(arm == 0 ? data::kLeftArm : data::kRightArm) + ": " + added +
             " added (every arm has its shoulder and upper arm, and the actuators above a hand "
             "or lower arm go with it)");
    }
    return true;
  }

  bool Items() {
    Settle();
    int filled = 0;  // entries of the weapon list: the check leaves out what the rules refuse
    for (auto& [loc, item] : order_) {
      Pass();
      const std::string code = data::MechSlots(mec_, loc).code;
      const WepRecord& wep = *item->chosen;
      // Said only when the item is refused.
      const int at = loc;
      const std::string_view name = item->name;
      auto where = [&] { return Quoted(name) + " in " + Place(at); };
      const int size = static_cast<int>(wep.CRT);
      const int free = equipment::FreeSlots(mec_, kind_, loc);
      const int left = equipment::SlotsLeft(mec_, kind_);
      const int line = item->line;  // a lambda cannot capture a structured binding (clang)
      auto no_room = [&](Rule rule, int part, const std::string& why) {
        return Breached(rule, part, "no room for " + where() + ": " + why, line);
      };
      // From the second item on, the editor adds nothing while no slot is left.
      if (filled > 0 && left <= 0) {
        if (!no_room(Rule::kCriticals, -1, "no critical slots left")) return false;
        continue;
      }
      if (free == 0 || size > free) {
        if (!no_room(Rule::kSlots, loc, std::to_string(free) + " slots free there")) return false;
        continue;
      }
      if (size > left) {
        if (!no_room(Rule::kCriticals, -1,
                     std::to_string(std::max(left, 0)) + " critical slots left"))
          return false;
        continue;
      }
      auto trimmed = [](std::string_view text) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        return std::string(text);
      };
      std::optional<std::string> refusal =
          equipment::AdditionRefusal(mec_, kind_, code, wep, values_.actual_tons);
      if (refusal && trimmed(*refusal) == "That weapon is too heavy") {
        if (!breaches_)
          return Fail("over weight: " + where() + " (" + Figure(wep.TONS) + " tons) on " +
                          Figure(values_.actual_tons) + " tons passes " + std::to_string(d_.mass),
                      item->line);
        // The check adds it all the same, so that the save's weight check reports the design's
        // weight once; the rules after the weight's are asked with a weight that lets it pass.
        refusal = equipment::AdditionRefusal(mec_, kind_, code, wep, -wep.TONS);
      }
      if (refusal) {
        if (!Breached(Rule::kOther, loc, where() + ": " + trimmed(*refusal), item->line))
          return false;
        continue;
      }
      if (!equipment::AddItem(mec_, kind_, filled + 1, wep, code, item->rear))
        return Fail("no room for " + where(), item->line);
      ++filled;
    }
    return true;
  }

  bool Save() {
    Settle();
    if (values_.actual_tons > mec_.TONNAGE &&
        !Breached(
            Rule::kWeight, -1,
            "over weight: " + Figure(values_.actual_tons) + " tons on " + std::to_string(d_.mass),
            d_.lines.mass))
      return false;
    if (values_.crit_free < 0 &&
        !Breached(Rule::kCriticals, -1,
                  "no room: the heat sinks and fittings need " + Figure(-values_.crit_free) +
                      " critical slots more than the design has",
                  d_.lines.heat_sinks))
      return false;
    equipment::BuildAtSave(mec_, kind_);

    if (d_.walk >= 0 && d_.walk != mec_.WALK)
      Note("walk " + Figure(mec_.WALK) + " (the file says " + std::to_string(d_.walk) + ")");
    if (d_.jump >= 0 && d_.jump != mec_.JUMP)
      Note("jump " + Figure(mec_.JUMP) + " (the file says " + std::to_string(d_.jump) + ")");
    if (values_.actual_tons != d_.mass)
      Note("weight " + Figure(values_.actual_tons) + " of " + std::to_string(d_.mass) + " tons");
    if (d_.heat_sinks != mec_.HEAT_SINK)
      Note(Figure(mec_.HEAT_SINK) + " heat sinks (the file says " + std::to_string(d_.heat_sinks) +
           ")");
    struct Count {
      std::string_view what;
      int file;
      double ours;
    };
    auto lines = [&](const char* label) {
      auto it = fill_lines_.find(label);
      return it == fill_lines_.end() ? 0 : it->second;
    };
    const Count counts[] = {
        {"heat-sink slots", sink_lines_, static_cast<double>(mec_.HEAT_CRIT)},
        {"endo steel slots", lines("Endo"), static_cast<double>(mec_.ENDO_CRIT)},
        {"ferro-fibrous slots", lines("Ferro"), static_cast<double>(mec_.FERRO_CRIT)},
        {"MASC slots", lines("MASC"), std::trunc(mec_.MASC_USED)},
        {"triple-strength myomer slots", lines("TRIP MYO"), std::trunc(mec_.TRIPMYO_USED)},
    };
    for (const Count& c : counts)
      if (c.file != c.ours)
        Note(std::string(c.what) + " " + Figure(c.ours) + " (the file has " +
             std::to_string(c.file) + ")");
    return true;
  }

  const Design& d_;
  const Tables& tables_;
  const Names& names_;
  Built& out_;
  Refusal& why_;
  std::vector<Breach>* breaches_;  // the check's; none for the import
  const MechKind& kind_;
  const char tech_;
  // The caller's output record, changed in place.
  MecRecord& mec_;

  // Deques: the build order points at their items while items are added.
  std::array<std::deque<Item>, data::kSlotLocations> items_;
  // Location and item, in the order of the entries to be filled.
  std::vector<std::pair<int, Item*>> order_;
  std::array<std::array<bool, 4>, 2> actuators_{};  // left, right arm: shoulder .. hand
  int sink_lines_ = 0;
  std::map<std::string, int> fill_lines_;  // by our label

  // Null until Start and Construction have found their rows; both point into the tables.
  const data::IntRecord* int_ = nullptr;
  const data::EngRecord* eng_ = nullptr;
  design::Choices choices_;
  // Result of the latest recalculation and input to the next, so it must not be reset between
  // stages.
  design::DesignValues values_;
};

}  // namespace

// A number as the editor's screen shows it: up to two decimals, trailing zeros dropped.
std::string Figure(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  // The two decimals guarantee a point, where the removal of zeros stops: "100.00" becomes "100."
  // and then "100", and "12.50" becomes "12.5".
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Walks a file in key order and calls back with the record in the file's buffer, so the callback
// must take what it needs before the next read. False, with the path and error in `why`, when
// positioning or reading fails.
bool ForEachRecord(RecordFile& file, KeyId key, const std::function<void()>& each,
                   std::string* why) {
  if (!Ok(file.SetStart(key))) {
    *why = file.path() + ": " + LastErrorText();
    return false;
  }
  while (true) {
    Err e = file.Next();
    // The end of the file arrives as an error code too, so it has to be told apart before the
    // general test.
    if (e == Err::kNoRecord) return true;
    if (!Ok(e)) {
      *why = file.path() + ": " + LastErrorText();
      return false;
    }
    each();
  }
}

bool Tables::Load(std::string* why) {
  // Loads the three files in turn and stops at the first that fails. The callbacks copy the global
  // buffers into the maps.
  return ForEachRecord(
             data::InternalFile(), kRecordOrder, [this] { Add(INT); }, why) &&
         ForEachRecord(
             data::EnginesFile(), kRecordOrder, [this] { Add(ENG); }, why) &&
         ForEachRecord(
             data::WeaponsFile(), kRecordOrder, [this] { Add(WEP); }, why);
}

void Tables::Add(const data::IntRecord& row) {
  // The first row of a tonnage stays; a later duplicate is ignored. The other two tables do the
  // same.
  internal_.try_emplace(static_cast<int>(row.TOT_TONS.value()), row);
}
void Tables::Add(const data::EngRecord& row) {
  engines_.try_emplace(static_cast<int>(row.RATEING), row);
}
void Tables::Add(const data::WepRecord& row) {
  // A row with another technology code is filed under a blank, where a lookup for 'C' or 'I' does
  // not find it.
  weapons_.try_emplace(Key(row.TECH == "C"   ? 'C'
                           : row.TECH == "I" ? 'I'
                                             : ' ',
                           row.SHORT.view()),
                       row);
}

const data::IntRecord* Tables::Internal(double tons) const {
  auto it = internal_.find(static_cast<int>(tons));
  // The key is cut to a whole number, so the comparison rejects fractions: 52.5 finds the row for
  // 52, which is not equal, and gives null.
  return it == internal_.end() || it->first != tons ? nullptr : &it->second;
}
const data::EngRecord* Tables::Engine(double rating) const {
  auto it = engines_.find(static_cast<int>(rating));
  return it == engines_.end() || it->first != rating ? nullptr : &it->second;
}
const data::WepRecord* Tables::Weapon(char tech, std::string_view short_name) const {
  auto it = weapons_.find(Key(tech, short_name));
  return it == weapons_.end() ? nullptr : &it->second;
}

bool BuildMech(const Design& design, const Tables& tables, const Names& names, Built* built,
               Refusal* why, std::vector<Breach>* breaches) {
  built->notes.clear();
  built->kept.clear();
  if (!Importer(design, tables, names, built, why, breaches).Run()) return false;
  built->kept = KeptText(design, names);
  return true;
}

bool ImportText(std::string_view text, const Tables& tables, const Names& names, Built* built,
                Refusal* why) {
  Design design;
  if (!exchange::mtf::Parse(text, &design, why)) return false;
  return BuildMech(design, tables, names, built, why);
}

}  // namespace kestrand::exchange
