// Export of a stored mech: its record translated, field by field and slot by slot.
#include "exchange/mtf_export.h"

#include "data/mech_kind.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "runtime/cp437.h"

namespace kestrand::exchange {
namespace {

using exchange::mtf::Design;
using exchange::mtf::Group;
using exchange::mtf::Names;

char Tech(const data::MecRecord& mec) {
  return mec.TECH_BASE == "C" ? 'C' : 'I';
}

bool Yes(const String<1>& s) {
  return s == "Y";
}

// The location of a code, as the format numbers them.
bool LocationOf(std::string_view code, data::Location* loc) {
  std::optional<int> i = equipment::LocationIndex(code);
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

EntrySlots EntrySlotsOf(data::MecRecord& mec, const data::MechKind& kind) {
  EntrySlots slots{};
  std::array<int, data::kSlotLocations> next{};
  for (int i = 0; i < data::kSlotLocations; ++i) next[i] = equipment::FixedAhead(i);
  for (int n = 1; n <= kind.weapon_entries; ++n) {
    if (equipment::EntryEmpty(mec, n)) continue;
    data::WeaponEntry e = data::MechWeapon(mec, n);
    std::optional<int> loc = equipment::LocationIndex(e.loc.view());
    if (!loc) continue;
    for (int k = 0; k < e.crt; ++k) {
      int slot = ++next[*loc];
      if (slot <= 12 && data::MechSlots(mec, *loc)[slot] == e.weapon.view())
        slots[*loc][slot - 1] = {true, e.rear == "r"};
    }
  }
  return slots;
}

// The format's name of a slot label in a location.
std::string SlotName(const Names& names, const data::MecRecord& mec, const data::MechKind& kind,
                     int loc, std::string_view label, bool item) {
  const char tech = Tech(mec);
  if (label.empty() || label == equipment::kEmptySlot)
    return names.ToFormat(Group::kEmpty, tech, equipment::kEmptySlot);
  if (item) return names.ToFormat(Group::kItem, tech, label);
  const bool arm = loc == data::kLeftArm || loc == data::kRightArm;
  const Group actuators = arm && kind.actuator_switches ? Group::kArm : Group::kLeg;
  const Group sinks = Yes(mec.HEAT_TYPE) ? Group::kDoubleSink : Group::kSingleSink;
  for (Group g : {Group::kFixed, actuators, sinks, Group::kFill, Group::kItem}) {
    std::string name = names.ToFormat(g, tech, label);
    if (!name.empty()) return name;
  }
  return {};
}

}  // namespace

std::string NameToUtf8(std::string_view cp437) {
  return Cp437ToUtf8(cp437);
}

std::string NameFromFile(std::string_view text) {
  if (IsUtf8(text)) return Utf8ToCp437(text);
  // Not UTF-8: the other encoding such files come in, Latin-1, byte by byte.
  std::string out;
  for (char ch : text) {
    int code = UnicodeToCp437(static_cast<unsigned char>(ch));
    out += code < 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

bool DesignOf(const data::MecRecord& stored, const Names& names, Design* d, std::string* why) {
  data::MecRecord mec = stored;
  const data::MechKind& kind = data::KindOf(mec);
  const char tech = Tech(mec);
  *d = Design{};

  std::string name = NameToUtf8(mec.MECH_NAME.trimmed());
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
  d->chassis = split == std::string::npos ? name : name.substr(0, split);
  if (split != std::string::npos) d->model = name.substr(split + 1);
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
    exchange::mtf::WeaponLine w;
    w.name = names.ToFormat(Group::kItem, tech, e.weapon.trimmed());
    if (w.name.empty()) {
      *why = "the names table has no name for the item \"" + NameToUtf8(e.weapon.trimmed()) +
             "\" (" + (tech == 'C' ? "Clan" : "Inner Sphere") + ")";
      return false;
    }
    if (!LocationOf(e.loc.view(), &w.location)) {
      *why =
          "weapon " + std::to_string(n) + " has no location (\"" + NameToUtf8(e.loc.str()) + "\")";
      return false;
    }
    w.rear = e.rear == "r";
    d->weapons.push_back(std::move(w));
  }

  const EntrySlots items = EntrySlotsOf(mec, kind);
  for (int loc = 0; loc < data::kSlotLocations; ++loc) {
    data::SlotArea area = data::MechSlots(mec, loc);
    for (int k = 1; k <= std::min(kind.capacity[loc], area.size); ++k) {
      const EntrySlot& at = items[loc][k - 1];
      std::string label = area[k].trimmed();
      exchange::mtf::SlotLine s;
      s.name = SlotName(names, mec, kind, loc, label, at.item);
      s.rear = at.rear;
      if (s.name.empty()) {
        *why = "the names table has no name for the slot label \"" + NameToUtf8(label) + "\" (" +
               std::string(exchange::mtf::LocationName(static_cast<data::Location>(loc), d->quad)) +
               ", slot " + std::to_string(k) + ")";
        return false;
      }
      d->slots[static_cast<size_t>(loc)].push_back(std::move(s));
    }
  }
  return true;
}

bool ExportText(const data::MecRecord& mec, const Names& names, std::string* text,
                std::string* why) {
  Design d;
  if (!DesignOf(mec, names, &d, why)) return false;
  *text = exchange::mtf::Write(d);
  return true;
}

}  // namespace kestrand::exchange
