// The community's plain-text design format ("MTF"): one mech per file, read tolerantly into a
// design and written back in the common layout. Knows the format and which of its
// configurations and constructions this system models; the item names are the names table's
// business (exchange/mtf_names.h) and the construction rules the importer's.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/mech_kind.h"

namespace kestrand::exchange::mtf {

// A design file larger than this is refused unread: real ones hold a few kilobytes.
inline constexpr size_t kMaxFileBytes = 1 << 20;

// The eleven armour places, in the order of the mech record's armour fields.
enum ArmourPlace : int {
  kArmourHead,
  kArmourCentreFront,
  kArmourCentreRear,
  kArmourLeftFront,
  kArmourLeftRear,
  kArmourRightFront,
  kArmourRightRear,
  kArmourLeftArm,  // left front leg of a quad
  kArmourRightArm,
  kArmourLeftLeg,  // left rear leg of a quad
  kArmourRightLeg,
};
inline constexpr int kArmourPlaces = 11;

// The most lines a weapon list may have: no design carries more items than that.
inline constexpr int kMaxWeaponLines = 200;

// One line of the weapon list: "[count ]name, location[ (R)][, note]".
struct WeaponLine {
  int count = 1;
  std::string name;  // as written, without the count, "(R)" and "(OMNIPOD)"
  data::Location location = data::kHead;
  bool rear = false;
  bool pod = false;       // "(OMNIPOD)"
  std::string note = "";  // what follows the location, as written (", Ammo:16"), kept
  int line = 0;
};

// One slot line of a location's list: the item's name without "(R)"; "-Empty-" for a free slot.
struct SlotLine {
  std::string name;
  bool rear = false;
  bool pod = false;  // "(OMNIPOD)": an item of an omni design's pods
  int line = 0;
};

// A line of the file whose value the mech record has no field for (era, source, rules level,
// quirks, manufacturer and system lines, the description texts, keys we do not know): kept as
// written, in the file's order, to be written back. `trailing`: it stood after the slot lists.
struct KeptLine {
  std::string key;  // as written, without the colon
  std::string value;
  bool trailing = false;
  int line = 0;
};

// A design as the file states it. Text is UTF-8 as read (a file in Latin-1 is taken as such).
// `line` members give the file line (1 = the first) a value came from, for messages; 0 when
// the file did not have it.
struct Design {
  std::string chassis;
  std::string model;
  bool quad = false;
  bool lam = false;
  char tech = 'I';  // 'I' Inner Sphere, 'C' Clan
  int mass = 0;
  int engine = 0;
  bool xl_engine = false;
  bool endo_steel = false;
  bool triple_strength = false;
  int heat_sinks = 0;
  bool double_sinks = false;
  bool omni = false;  // "Config:Biped Omnimech"
  int walk = -1;      // -1: the file does not say
  int jump = -1;
  bool ferro = false;
  std::array<int, kArmourPlaces> armour{};
  std::vector<WeaponLine> weapons;
  // The slot lists by Location (the record's order), each in the file's order.
  std::array<std::vector<SlotLine>, data::kSlotLocations> slots;
  std::vector<KeptLine> kept;

  struct Lines {
    int name = 0, config = 0, tech = 0, mass = 0, engine = 0, structure = 0, myomer = 0;
    int heat_sinks = 0, walk = 0, jump = 0, armor = 0, weapons = 0;
    std::array<int, kArmourPlaces> armour{};
    std::array<int, data::kSlotLocations> block{};  // the location's header line
  } lines;
};

// Why a file is not taken, and where.
struct Refusal {
  std::string reason;
  int line = 0;  // 0: the file as a whole
};

// Reads a design file of the old layout ("Version:" then the chassis and model lines) or the
// current one ("chassis:" and "model:" keys). Keys that the format repeats (quirks, system
// lines) and keys we do not model are kept in `kept`. False with `why` when it is no design
// file (binary, too large, neither a "Version:" line nor a "chassis:" key), lacks a value or a
// location the design needs, states a number that does not parse or a value we model twice
// differently, or names a configuration, technology base or construction this system does not
// model. Never reads beyond `text`.
bool Parse(std::string_view text, Design* design, Refusal* why);

// The file text of a design, lines ending in LF: the name as "chassis:" and "model:" keys (so
// that no name can read back as another key), the kept lines where they stood (those before the
// slot lists after the technology base, the others at the end), "Era:" and "Rules Level:"
// from `era` and `rules_level` unless kept ones say them. The slot lists are written as given:
// the fixed parts must already stand at the format's positions (FixedPartsFirst).
std::string Write(const Design& design, int era, int rules_level);
// The same into `text` (its old content replaced), for a caller that writes many.
void Write(const Design& design, int era, int rules_level, std::string* text);

// What a slot line is for the format's fixed positions.
enum class SlotPart { kOther, kLifeSupport, kSensors, kCockpit, kEngine, kGyro, kActuator };
// Reorders the slot lines of location `loc` to the positions the format's readers expect:
// head Life Support, Sensors, Cockpit, (the fourth line), Sensors, Life Support; centre torso
// three engine lines, the four gyro lines, three engine lines; elsewhere the actuators (arms,
// legs) or the engine lines (side torsos) first. The other lines keep their order behind.
void FixedPartsFirst(data::Location loc, std::vector<SlotLine>* lines,
                     std::span<const SlotPart> parts);

// The value of a kept line of key `key` (any case), or null.
const KeptLine* FindKept(const Design& design, std::string_view key);

// The format's name of a location ("Left Arm", or "Front Left Leg" on a quad).
std::string_view LocationName(data::Location loc, bool quad);
// The location a weapon line or block header names in a biped's or a quad's file (the full
// names and the usual abbreviations, in any case); false for anything else.
bool FindLocation(std::string_view name, bool quad, data::Location* loc);

// Text from a file as a message shows it, in double quotes, control bytes and bytes that are
// not UTF-8 as visible escapes, cut after 60 characters.
std::string Quoted(std::string_view text);

}  // namespace kestrand::exchange::mtf
