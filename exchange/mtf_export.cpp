// Export of a stored mech: its record translated, field by field and slot by slot.
#include "exchange/mtf_export.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>

#include "data/mech_facts.h"
#include "data/mech_kind.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "runtime/cp437.h"

namespace kestrand::exchange {
namespace {

using exchange::mtf::Design;
using exchange::mtf::Group;
using exchange::mtf::Names;

// Whatever is not "C", a blank field included, counts as Inner Sphere.
char Tech(const data::MecRecord& mec) {
  return mec.TECH_BASE == "C" ? 'C' : 'I';
}

// A blank flag counts as no, the same as "N".
bool Yes(const String<1>& s) {
  return s == "Y";
}

// The location of a code, as the format numbers them.
bool LocationOf(std::string_view code, data::Location* loc) {
  std::optional<int> i = equipment::LocationIndex(code);
  // On an unknown code the caller's location keeps its old value.
  if (!i) return false;
  *loc = static_cast<data::Location>(*i);
  return true;
}

// Which of the eight locations' slots belong to weapon entries, and whether rear-mounted: the
// entries of a location sit in their order behind its fixed items (ahead of the fixed items in
// arms and side torsos).
struct EntrySlot {
  bool item = false;
  bool rear = false;
};
using EntrySlots = std::array<std::array<EntrySlot, 12>, data::kSlotLocations>;

// Rebuilds the ownership of slots from the weapon list, since a slot itself holds no more than a
// label. The record is not const because the entry and slot accessors are given a mutable one;
// DesignOf passes its own copy.
EntrySlots EntrySlotsOf(data::MecRecord& mec, const data::MechKind& kind) {
  EntrySlots slots{};
  std::array<int, data::kSlotLocations> next{};
  // Holds the last slot used in a location, counted from 1. If FixedAhead gives 3, the first entry
  // there starts at slot 4.
  for (int i = 0; i < data::kSlotLocations; ++i) next[i] = equipment::FixedAhead(i);
  for (int n = 1; n <= kind.weapon_entries; ++n) {
    if (equipment::EntryEmpty(mec, n)) continue;
    data::WeaponEntry e = data::MechWeapon(mec, n);
    std::optional<int> loc = equipment::LocationIndex(e.loc.view());
    if (!loc) continue;
    for (int k = 0; k < e.crt; ++k) {
      // The position advances even when the label differs, so one mismatch does not shift the
      // entries behind it. A slot is marked only if its label is the entry's name; positions above
      // 12 are dropped, which also keeps the array index in range.
      int slot = ++next[*loc];
      if (slot <= 12 && data::MechSlots(mec, *loc)[slot] == e.weapon.view())
        slots[*loc][slot - 1] = {true, e.rear == "r"};
    }
  }
  return slots;
}

// What the names table says of our labels, as an export asks it for every slot of every mech:
// each label looked up once in each context it comes in.
class LabelNames {
 public:
  explicit LabelNames(const Names& names) : names_(names) {}
  struct Named {
    std::string name;  // empty: the table has none
    exchange::mtf::SlotPart part = exchange::mtf::SlotPart::kOther;
  };
  // The format's name of an item (a weapon entry, or a slot that belongs to one).
  const Named& Item(char tech, std::string_view label) {
    return Find('W', tech, label,
                [&](Named* n) { n->name = names_.ToFormat(Group::kItem, tech, label); });
  }
  // The format's name of a slot label in a location, and which fixed part it is: `arm_switches`
  // for an arm whose actuators can be switched, `doubles` for double heat sinks.
  const Named& Slot(char tech, std::string_view label, bool item, bool arm_switches, bool doubles) {
    using exchange::mtf::SlotPart;
    if (label.empty() || label == equipment::kEmptySlot)
      return Find('E', tech, equipment::kEmptySlot, [&](Named* n) {
        n->name = names_.ToFormat(Group::kEmpty, tech, equipment::kEmptySlot);
      });
    if (item) return Item(tech, label);
    const Group actuators = arm_switches ? Group::kArm : Group::kLeg;
    const Group sinks = doubles ? Group::kDoubleSink : Group::kSingleSink;
    const char context = static_cast<char>('0' + (arm_switches ? 2 : 0) + (doubles ? 1 : 0));
    return Find(context, tech, label, [&](Named* n) {
      for (Group g : {Group::kFixed, actuators, sinks, Group::kFill, Group::kItem}) {
        n->name = names_.ToFormat(g, tech, label);
        if (n->name.empty()) continue;
        if (g == actuators) {
          n->part = SlotPart::kActuator;
        } else if (g == Group::kFixed) {
          constexpr std::pair<std::string_view, SlotPart> kParts[] = {
              {"Life Support", SlotPart::kLifeSupport},
              {"Sensors", SlotPart::kSensors},
              {"Cockpit", SlotPart::kCockpit},
              {"Engine", SlotPart::kEngine},
              {"Gyro", SlotPart::kGyro}};
          for (const auto& [fixed, what] : kParts)
            if (label == fixed) n->part = what;
        }
        return;
      }
    });
  }

 private:
  const Named& Find(char context, char tech, std::string_view label, auto&& look) {
    key_.assign(1, context).push_back(tech);
    key_.append(label);
    auto [it, fresh] = known_.try_emplace(key_);
    if (fresh) look(&it->second);
    return it->second;
  }
  const Names& names_;
  std::string key_;
  std::unordered_map<std::string, Named> known_;
};

// The text of a fixed-width field without its trailing blanks.
template <size_t N>
std::string_view Trimmed(const String<N>& field) {
  std::string_view v = field.view();
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

// The items of the Inner Sphere's introductory rules (the 3025 designs); anything else, Clan
// technology and the advanced constructions make a design one of the standard rules.
constexpr std::string_view kIntroductoryItems[] = {
    "SmLaser",  "MedLaser", "LrgLaser", "PPC",     "AC/2",     "AC/5",     "AC/10",   "AC/20",
    "LRM-5",    "LRM-10",   "LRM-15",   "LRM-20",  "SRM-2",    "SRM-4",    "SRM-6",   "MachGun",
    "Flamer",   "Jump Jet", "AC2 Amm",  "AC5 Amm", "AC10 Amm", "AC20 Amm", "LR5 Amm", "LR10 Amm",
    "LR15 Amm", "LR20 Amm", "SR2 Amm",  "SR4 Amm", "SR6 Amm",  "MG Amm"};

// The rules level and era year a design's technology gives, for files whose source said none.
std::pair<int, int> DerivedLevel(data::MecRecord& mec, const data::MechKind& kind) {
  bool advanced = Tech(mec) == 'C' || Yes(mec.ENG_TYPE) || Yes(mec.INTERNAL_TYP) ||
                  Yes(mec.HEAT_TYPE) || Yes(mec.A_TYPE) || Yes(mec.MASC) || Yes(mec.TRIMYO) ||
                  Yes(mec.LAM);
  for (int n = 1; n <= kind.weapon_entries && !advanced; ++n) {
    if (equipment::EntryEmpty(mec, n)) continue;
    const std::string_view weapon = Trimmed(data::MechWeapon(mec, n).weapon);
    bool introductory = false;
    for (std::string_view item : kIntroductoryItems) introductory |= weapon == item;
    advanced = !introductory;
  }
  return advanced ? std::pair{2, 3050} : std::pair{1, 3025};
}

// ---- What an import kept beside the record ----
//
// One line each: "chassis:", "model:" (the file's name), "omni:", "head:" or "tail:" KEY:VALUE
// (a kept line before or after the slot lists), "slot:" LOC:POD:RUN:NAME (RUN slot lines of one
// spelling), "weapon:" LOC:POD:1:NAME (a weapon line's name) and "note:" TEXT (the note of the
// weapon line before it).

struct KeptSpelling {
  int loc = 0;
  bool pod = false;
  std::string name;
  std::string note;
  bool used = false;
  std::vector<exchange::mtf::NameMatch> means;  // what the name means, looked up once
};

struct KeptBeside {
  std::string chassis, model;
  bool has_name = false;
  bool omni = false;
  std::vector<exchange::mtf::KeptLine> lines;
  std::vector<KeptSpelling> slots, weapons;
};

std::string_view Field(std::string_view& rest) {
  const size_t colon = rest.find(':');
  std::string_view field = rest.substr(0, colon);
  rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  return field;
}

KeptBeside ReadKept(std::string_view text) {
  KeptBeside k;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view rest = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::string_view kind = Field(rest);
    if (kind == "chassis") {
      k.chassis = rest;
      k.has_name = true;
    } else if (kind == "model") {
      k.model = rest;
    } else if (kind == "omni") {
      k.omni = true;
    } else if (kind == "head" || kind == "tail") {
      std::string key(Field(rest));
      k.lines.push_back({key, std::string(rest), kind == "tail", 0});
    } else if (kind == "slot" || kind == "weapon") {
      KeptSpelling s;
      s.loc = std::atoi(std::string(Field(rest)).c_str());
      s.pod = Field(rest) == "1";
      const int run = std::atoi(std::string(Field(rest)).c_str());
      s.name = rest;
      if (s.loc >= 0 && s.loc < data::kSlotLocations)
        for (int n = 0; n < std::clamp(run, 1, 12); ++n)
          (kind == "slot" ? k.slots : k.weapons).push_back(s);
    } else if (kind == "note" && !k.weapons.empty()) {
      k.weapons.back().note = rest;
    }
  }
  return k;
}

// The kept spelling for a line of `loc` that means `group`/`ours`: the first one there not yet
// used; failing that (an item our rules placed elsewhere, one the file did not list with the
// weapons) the first of that meaning anywhere, used or not.
KeptSpelling* Spelling(std::vector<KeptSpelling>& kept, int loc, Group group, std::string_view ours,
                       bool consume) {
  auto means = [&](const KeptSpelling& s) {
    for (const exchange::mtf::NameMatch& m : s.means)
      if (m.group == group && m.ours == ours) return true;
    return false;
  };
  for (KeptSpelling& s : kept)
    if (!s.used && s.loc == loc && means(s)) {
      s.used = consume;
      return &s;
    }
  for (KeptSpelling& s : kept)
    if (!consume && means(s)) return &s;
  return nullptr;
}

}  // namespace

std::string KeptText(const exchange::mtf::Design& d, const Names& names) {
  std::string out;
  auto line = [&out](std::string_view a, std::string_view b) {
    out.append(a).append(b).append("\n");
  };
  line("chassis:", d.chassis);
  line("model:", d.model);
  if (d.omni) line("omni:", "");
  for (const exchange::mtf::KeptLine& k : d.kept)
    line(k.trailing ? "tail:" : "head:", k.key + ":" + k.value);
  // A slot spelling our export would write anyway needs no keeping, unless the file spells the
  // same item otherwise somewhere (then every line of it is kept, so that each gets its own
  // back); a run of one spelling is kept once with its length.
  struct Meaning {
    std::string ours;  // group and our name; empty for a name the table lacks
    bool ordinary = false;
  };
  std::array<std::vector<Meaning>, data::kSlotLocations> meanings;
  std::set<std::string> respelled;
  std::unordered_map<std::string_view, Meaning> looked_up;  // few names, repeated many times
  for (int loc = 0; loc < data::kSlotLocations; ++loc)
    for (const exchange::mtf::SlotLine& s : d.slots[static_cast<size_t>(loc)]) {
      auto [it, fresh] = looked_up.try_emplace(s.name);
      if (fresh) {
        const std::vector<exchange::mtf::NameMatch>& ours = names.FromFormat(d.tech, s.name);
        if (!ours.empty())
          it->second = {std::to_string(static_cast<int>(ours.front().group)) + ours.front().ours,
                        names.ToFormat(ours.front().group, d.tech, ours.front().ours) == s.name};
      }
      Meaning m{it->second.ours, it->second.ordinary && !s.pod};
      if (!m.ordinary) respelled.insert(m.ours);
      meanings[static_cast<size_t>(loc)].push_back(std::move(m));
    }
  for (int loc = 0; loc < data::kSlotLocations; ++loc) {
    const auto& slots = d.slots[static_cast<size_t>(loc)];
    for (size_t i = 0; i < slots.size();) {
      size_t j = i + 1;
      while (j < slots.size() && slots[j].name == slots[i].name && slots[j].pod == slots[i].pod)
        ++j;
      if (respelled.count(meanings[static_cast<size_t>(loc)][i].ours))
        line("slot:", std::to_string(loc) + (slots[i].pod ? ":1:" : ":0:") + std::to_string(j - i) +
                          ":" + slots[i].name);
      i = j;
    }
  }
  for (const exchange::mtf::WeaponLine& w : d.weapons) {
    line("weapon:",
         std::to_string(static_cast<int>(w.location)) + (w.pod ? ":1:1:" : ":0:1:") + w.name);
    if (!w.note.empty()) line("note:", w.note);
  }
  return out;
}

std::string NameToUtf8(std::string_view cp437) {
  return Cp437ToUtf8(cp437);
}

std::string NameFromFile(std::string_view text) {
  if (IsUtf8(text)) return Utf8ToCp437(text);
  // Not UTF-8: the other encoding such files come in, Latin-1, byte by byte.
  std::string out;
  for (char ch : text) {
    // The cast keeps bytes from 0x80 up positive; as a signed char they would reach the conversion
    // as negative codes.
    int code = UnicodeToCp437(static_cast<unsigned char>(ch));
    out += code < 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

namespace {

// Empties a design for the next mech, keeping the room its lists took (the slot lines and
// their names are written over).
void Reset(Design* d) {
  std::array<std::vector<exchange::mtf::SlotLine>, data::kSlotLocations> slots =
      std::move(d->slots);
  std::vector<exchange::mtf::WeaponLine> weapons = std::move(d->weapons);
  std::vector<exchange::mtf::KeptLine> kept = std::move(d->kept);
  *d = Design{};
  d->slots = std::move(slots);
  weapons.clear();
  d->weapons = std::move(weapons);
  kept.clear();
  d->kept = std::move(kept);
}

// DesignOf on a copy of the record the caller owns (the record's accessors take it mutable).
bool DesignOfRecord(data::MecRecord& mec, LabelNames& names, Design* d, std::string* why) {
  const data::MechKind& kind = data::KindOf(mec);
  const char tech = Tech(mec);
  Reset(d);

  std::string name = NameToUtf8(Trimmed(mec.MECH_NAME));
  size_t start = name.find_first_not_of(' ');
  if (start == std::string::npos) {
    *why = "the mech has no name";
    return false;
  }
  // "Atlas AS7-D": the chassis, then the model after the last single blank, so that reading the
  // two lines back (each without the blanks around it) gives the name again.
  size_t split = std::string::npos;
  for (size_t i = start + 1; i + 1 < name.size(); ++i)
    if (name[i] == ' ' && name[i - 1] != ' ' && name[i + 1] != ' ') split = i;
  if (split == std::string::npos) {
    d->chassis = std::move(name);
  } else {
    d->chassis.assign(name, 0, split);
    d->model.assign(name, split + 1);
  }
  d->quad = kind.type == 'Q';
  d->lam = !d->quad && Yes(mec.LAM);
  d->tech = tech;
  d->mass = static_cast<int>(mec.TONNAGE.value());
  d->engine = static_cast<int>(mec.ENGINE.value());
  d->xl_engine = Yes(mec.ENG_TYPE);
  d->endo_steel = Yes(mec.INTERNAL_TYP);
  d->triple_strength = !d->quad && Yes(mec.TRIMYO);
  d->heat_sinks = static_cast<int>(mec.HEAT_SINK.value());
  d->double_sinks = Yes(mec.HEAT_TYPE);
  d->walk = static_cast<int>(mec.WALK.value());
  d->jump = static_cast<int>(mec.JUMP.value());
  d->ferro = Yes(mec.A_TYPE);
  const data::Dec30* armour[exchange::mtf::kArmourPlaces] = {
      &mec.A_HEAD, &mec.A_CTF, &mec.A_CTR, &mec.A_LTF, &mec.A_LTR, &mec.A_RTF,
      &mec.A_RTR,  &mec.A_LA,  &mec.A_RA,  &mec.A_LL,  &mec.A_RL};
  for (int i = 0; i < exchange::mtf::kArmourPlaces; ++i)
    d->armour[static_cast<size_t>(i)] = static_cast<int>(armour[i]->value());

  for (int n = 1; n <= kind.weapon_entries; ++n) {
    if (equipment::EntryEmpty(mec, n)) continue;
    data::WeaponEntry e = data::MechWeapon(mec, n);
    const std::string& format = names.Item(tech, Trimmed(e.weapon)).name;
    if (format.empty()) {
      *why = "the names table has no name for the item \"" + NameToUtf8(e.weapon.trimmed()) +
             "\" (" + std::string(data::TechBaseName(tech == 'C')) + ")";
      return false;
    }
    exchange::mtf::WeaponLine& w = d->weapons.emplace_back();
    w.name = format;
    if (!LocationOf(e.loc.view(), &w.location)) {
      *why =
          "weapon " + std::to_string(n) + " has no location (\"" + NameToUtf8(e.loc.str()) + "\")";
      return false;
    }
    w.rear = e.rear == "r";
  }

  // The format's readers take every arm of a biped to have its shoulder and upper arm.
  if (kind.actuator_switches)
    for (auto [flags, side] : {std::tuple{std::pair{&mec.LAS, &mec.LAU}, "left"},
                               std::tuple{std::pair{&mec.RAS, &mec.RAU}, "right"}})
      if (!Yes(*flags.first) || !Yes(*flags.second)) {
        *why = std::string("the ") + side +
               " arm has no shoulder or upper arm actuator, which every arm of the format has";
        return false;
      }
  const EntrySlots items = EntrySlotsOf(mec, kind);
  const bool doubles = Yes(mec.HEAT_TYPE);
  for (int loc = 0; loc < data::kSlotLocations; ++loc) {
    data::SlotArea area = data::MechSlots(mec, loc);
    const bool arm = loc == data::kLeftArm || loc == data::kRightArm;
    std::vector<exchange::mtf::SlotLine>& lines = d->slots[static_cast<size_t>(loc)];
    std::array<exchange::mtf::SlotPart, 12> parts{};
    size_t count = 0;
    for (int k = 1; k <= std::min(kind.capacity[loc], area.size); ++k) {
      const EntrySlot& at = items[loc][k - 1];
      const std::string_view label = Trimmed(area[k]);
      const LabelNames::Named& named =
          names.Slot(tech, label, at.item, arm && kind.actuator_switches, doubles);
      if (named.name.empty()) {
        *why = "the names table has no name for the slot label \"" + NameToUtf8(label) + "\" (" +
               std::string(exchange::mtf::LocationName(static_cast<data::Location>(loc), d->quad)) +
               ", slot " + std::to_string(k) + ")";
        lines.clear();
        return false;
      }
      if (count == lines.size()) lines.emplace_back();
      exchange::mtf::SlotLine& s = lines[count];
      s.name.assign(named.name);
      s.rear = at.rear;
      s.pod = false;
      s.line = 0;
      parts[count++] = named.part;
    }
    lines.resize(count);
    exchange::mtf::FixedPartsFirst(static_cast<data::Location>(loc), &lines,
                                   std::span(parts.data(), count));
  }
  return true;
}

}  // namespace

bool DesignOf(const data::MecRecord& stored, const Names& names, Design* d, std::string* why) {
  data::MecRecord mec = stored;
  LabelNames labels(names);
  *d = Design{};
  return DesignOfRecord(mec, labels, d, why);
}

void ApplyKept(std::string_view kept_text, const data::MecRecord& mec, const Names& names,
               Design* d) {
  if (kept_text.empty()) return;
  KeptBeside kept = ReadKept(kept_text);
  const char tech = Tech(mec);
  for (auto* spellings : {&kept.slots, &kept.weapons})
    for (KeptSpelling& k : *spellings) k.means = names.FromFormat(tech, k.name);
  std::set<const exchange::mtf::SlotLine*> respelled;
  d->omni = kept.omni;
  d->kept = kept.lines;
  // The file's chassis and model while they still make the record's name (the name may have
  // been cut to fit, or the mech renamed since).
  if (kept.has_name) {
    data::MecRecord probe;
    probe.MECH_NAME = NameFromFile(kept.chassis + (kept.model.empty() ? "" : " " + kept.model));
    if (probe.MECH_NAME.trimmed() == mec.MECH_NAME.trimmed()) {
      d->chassis = kept.chassis;
      d->model = kept.model;
    }
  }
  // The file's spellings of the lines that still mean what they meant: in the same location
  // first, then (items our rules placed elsewhere) anywhere.
  if (!kept.slots.empty()) {
    std::array<std::vector<exchange::mtf::NameMatch>, data::kSlotLocations> meanings;
    for (int loc = 0; loc < data::kSlotLocations; ++loc)
      for (const exchange::mtf::SlotLine& s : d->slots[static_cast<size_t>(loc)]) {
        std::vector<exchange::mtf::NameMatch> ours = names.FromFormat(tech, s.name);
        meanings[static_cast<size_t>(loc)].push_back(
            ours.empty() ? exchange::mtf::NameMatch{Group::kEmpty, ""} : ours.front());
      }
    for (bool anywhere : {false, true})
      for (int loc = 0; loc < data::kSlotLocations; ++loc) {
        auto& slots = d->slots[static_cast<size_t>(loc)];
        for (size_t i = 0; i < slots.size(); ++i) {
          exchange::mtf::SlotLine& s = slots[i];
          const exchange::mtf::NameMatch& ours = meanings[static_cast<size_t>(loc)][i];
          if (ours.ours.empty() || (anywhere && respelled.count(&s))) continue;
          if (KeptSpelling* k = Spelling(kept.slots, loc, ours.group, ours.ours, !anywhere)) {
            if (k->loc != loc && ours.group == Group::kEmpty) continue;
            s.name = k->name;
            s.pod = k->pod;
            respelled.insert(&s);
          }
        }
      }
  }
  for (exchange::mtf::WeaponLine& w : d->weapons) {
    std::vector<exchange::mtf::NameMatch> ours = names.FromFormat(tech, w.name);
    if (ours.empty()) continue;
    const int loc = static_cast<int>(w.location);
    if (KeptSpelling* k =
            Spelling(kept.weapons, loc, ours.front().group, ours.front().ours, true)) {
      w.name = k->name;
      w.pod = k->pod;
      w.note = k->note;
    } else if (KeptSpelling* slot =
                   Spelling(kept.slots, loc, ours.front().group, ours.front().ours, false);
               slot && slot->name.find_first_of(",:") == std::string::npos) {
      // Ammunition and equipment the file listed in its slots only; a name that would end
      // the weapon line early or read as a key keeps ours.
      w.name = slot->name;
    }
  }
}

struct Exporter::Reused {
  explicit Reused(const Names& table) : labels(table) {}
  LabelNames labels;
  Design design;
};

Exporter::Exporter(const Names& names) : names_(names), reused_(std::make_unique<Reused>(names)) {}
Exporter::~Exporter() = default;

bool Exporter::Text(const data::MecRecord& stored, std::string_view kept, std::string* text,
                    std::string* why) {
  data::MecRecord mec = stored;
  Design& d = reused_->design;
  if (!DesignOfRecord(mec, reused_->labels, &d, why)) return false;
  ApplyKept(kept, mec, names_, &d);
  auto [level, era] = DerivedLevel(mec, data::KindOf(mec));
  exchange::mtf::Write(d, era, level, text);
  return true;
}

bool ExportText(const data::MecRecord& mec, const Names& names, std::string_view kept,
                std::string* text, std::string* why) {
  return Exporter(names).Text(mec, kept, text, why);
}

}  // namespace kestrand::exchange
