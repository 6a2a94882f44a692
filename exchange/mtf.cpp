// Reading and writing the plain-text design format. A file is read in two passes: the lines are
// sorted into header values, the weapon list and the location blocks, then the values are
// interpreted; so a value may stand anywhere and every refusal can name its line.
#include "exchange/mtf.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "data/mech_facts.h"
#include "exchange/mtf_names.h"
#include "exchange/table_csv.h"
#include "runtime/cp437.h"

namespace kestrand::exchange::mtf {
namespace {

// ---- Small text helpers ----

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // Still a view into the caller's text, narrowed at both ends; a text of nothing but blanks comes
  // back empty.
  return s;
}

// Lower case, runs of blanks as one space, into `out` of room `room`; false when it needs more.
bool KeyTextInto(std::string_view s, char* out, size_t room, size_t* length) {
  // A blank is written only when the last character out is not one already, and the trim has
  // removed those at the ends, so " Heat \t Sinks " gives "heat sinks".
  size_t n = 0;
  for (char c : Trim(s)) {
    if (c == ' ' || c == '\t') {
      if (n > 0 && out[n - 1] != ' ') {
        // The room is tested before each write, so the buffer is never overrun. On false `length`
        // is left unset and the caller must not read the buffer.
        if (n == room) return false;
        out[n++] = ' ';
      }
    } else {
      if (n == room) return false;
      out[n++] = FoldCase(c);
    }
  }
  *length = n;
  return true;
}

// Lower case, runs of blanks as one space.
std::string KeyText(std::string_view s) {
  // The key is never longer than its source, so a buffer of the source's size is enough and the
  // result of the call needs no test.
  std::string out(s.size(), ' ');
  size_t n = 0;
  KeyTextInto(s, out.data(), out.size(), &n);
  out.resize(n);
  return out;
}

// Whether `folded` (lower case) is `text` without regard to case.
bool SameFolded(std::string_view folded, std::string_view text) {
  // Only `text` is folded here. A `folded` argument with a capital in it would never match.
  if (folded.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (FoldCase(text[i]) != folded[i]) return false;
  return true;
}

// Where `mark` (lower case) first stands in `s`, without regard to case.
size_t FindFolded(std::string_view s, std::string_view mark) {
  // The sum on the left avoids a subtraction that would wrap around when the mark is longer than
  // the text.
  for (size_t at = 0; at + mark.size() <= s.size(); ++at)
    if (SameFolded(mark, s.substr(at, mark.size()))) return at;
  return std::string_view::npos;
}

// Letters and digits only, lower case: "Ferro-Fibrous (Clan)" and "ferro fibrous" compare equal
// once the parenthesised part is gone.
std::string Squeezed(std::string_view s) {
  std::string out;
  for (char c : s)
    if (IsLetterOrDigit(c)) out += FoldCase(c);
  return out;
}

// The text without its parenthesised parts: "Standard(Inner Sphere)" -> "Standard".
std::string WithoutBrackets(std::string_view s) {
  std::string out;
  // Counting the depth handles nested parentheses: "Standard(Inner (Sphere))" gives "Standard". A
  // closing one without an opening is dropped, and an opening one without a closing drops the
  // rest.
  int depth = 0;
  for (char c : s) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

// Removes a leading technology word ("IS", "Inner Sphere", "Clan") from a squeezed value.
std::string WithoutTech(std::string s) {
  // At most one word is removed, and not when it is the whole value: "clanendosteel" gives
  // "endosteel", while "clan" stays "clan".
  for (std::string_view p : {"innersphere", "clan", "is"})
    if (s.starts_with(p) && s.size() > p.size()) return s.substr(p.size());
  return s;
}

// Counts the digits at the front; 0 when the text is empty or starts with something else.
size_t LeadingDigits(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && IsDigit(s[n])) ++n;
  return n;
}

// A whole number of at most four digits, optionally with a zero fraction ("100.0").
std::optional<int> Count(std::string_view s) {
  s = Trim(s);
  const size_t digits = LeadingDigits(s);
  // Four digits keep the sum below within an int, so no overflow test is needed. "12345" is
  // refused rather than cut short.
  if (digits == 0 || digits > 4) return std::nullopt;
  std::string_view rest = s.substr(digits);
  if (!rest.empty()) {
    // "100.0" and "100.00" pass as 100; "100." and "100.5" are refused, so a fraction is never
    // rounded away unseen.
    if (rest.front() != '.' || rest.size() == 1) return std::nullopt;
    for (char c : rest.substr(1))
      if (c != '0') return std::nullopt;
  }
  int n = 0;
  for (size_t i = 0; i < digits; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

// Removes every "(R)" and "(OMNIPOD)" (any case), saying which there were.
struct Marks {
  bool rear = false;
  bool pod = false;
};
// Edits the caller's string in place. Blanks around a mark in the middle stay: "Laser (R), Head"
// becomes "Laser , Head", and the weapon reader trims the name afterwards.
Marks TakeMarks(std::string& s) {
  Marks marks;
  // A mark taken out may close the gap into another: each is looked for again from the start.
  if (s.find('(') != std::string::npos) {
    // The marks are written in lower case here because FindFolded expects them so.
    for (std::string_view mark : {"(r)", "(omnipod)"}) {
      for (size_t at; (at = FindFolded(s, mark)) != std::string_view::npos;) {
        (mark == "(r)" ? marks.rear : marks.pod) = true;
        s.erase(at, mark.size());
      }
    }
  }
  const std::string_view kept = Trim(s);
  // The offset is taken before the string changes, because `kept` is a view into it. The tail is
  // cut first, as cutting the front first would shift the positions.
  const size_t start = static_cast<size_t>(kept.data() - s.data());
  s.erase(start + kept.size());
  s.erase(0, start);
  return marks;
}

// ---- Locations ----

struct LocationNames {
  data::Location loc;
  // The long names are the ones written to files and shown in messages.
  std::string_view biped;
  std::string_view quad;
  // The short names are accepted by FindLocation when reading, beside the long ones.
  std::string_view biped_short;
  std::string_view quad_short;
};

// In the order the blocks are written.
constexpr LocationNames kLocations[] = {
    {data::kLeftArm, "Left Arm", "Front Left Leg", "LA", "FLL"},
    {data::kRightArm, "Right Arm", "Front Right Leg", "RA", "FRL"},
    {data::kLeftTorso, "Left Torso", "Left Torso", "LT", "LT"},
    {data::kRightTorso, "Right Torso", "Right Torso", "RT", "RT"},
    {data::kCentreTorso, "Center Torso", "Center Torso", "CT", "CT"},
    {data::kHead, "Head", "Head", "HD", "HD"},
    {data::kLeftLeg, "Left Leg", "Rear Left Leg", "LL", "RLL"},
    {data::kRightLeg, "Right Leg", "Rear Right Leg", "RL", "RRL"},
};

// A location that has no row gets the first one, the left arm, so that the reference returned is
// valid whatever the argument.
const LocationNames& NamesOf(data::Location loc) {
  for (const LocationNames& n : kLocations)
    if (n.loc == loc) return n;
  return kLocations[0];
}

// ---- Armour places ----

struct ArmourKey {
  // Also the index into the design's armour values and into the line numbers kept for them.
  ArmourPlace place;
  std::string_view biped;  // the key without " Armor"
  std::string_view quad;
};

// In the order the lines are written.
constexpr ArmourKey kArmourKeys[] = {
    {kArmourLeftArm, "LA", "FLL"},     {kArmourRightArm, "RA", "FRL"},
    {kArmourLeftFront, "LT", "LT"},    {kArmourRightFront, "RT", "RT"},
    {kArmourCentreFront, "CT", "CT"},  {kArmourHead, "HD", "HD"},
    {kArmourLeftLeg, "LL", "RLL"},     {kArmourRightLeg, "RL", "RRL"},
    {kArmourLeftRear, "RTL", "RTL"},   {kArmourRightRear, "RTR", "RTR"},
    {kArmourCentreRear, "RTC", "RTC"},
};

// ---- The first pass: lines sorted into values, the weapon list and the blocks ----

// The first pass's pieces are views into the file's text, which outlives them.
struct Line {
  std::string_view text;  // trimmed, without its line end
  int number = 0;
};

// A value as first stated, with its line for later refusals. An empty `value` means the key was
// there with nothing after the colon.
struct KeyLine {
  std::string_view value;
  int line = 0;
};

struct RawBlock {
  std::string header;  // as written, without the colon
  // Lines as they stand in the file; their marks are taken out in the second pass.
  std::vector<Line> slots;
  int line = 0;
};

struct RawFile {
  // The values we model, by KeyText of the key.
  std::unordered_map<std::string, KeyLine, TextHash, std::equal_to<>> values;
  std::vector<KeptLine> kept;
  // The two lines after "Version:". Names given by the "chassis" and "model" keys go into `values`
  // instead, and Reader::Name brings the two sources together.
  std::string_view chassis, model;
  int name_line = 0;
  // Stays 0 until a "Version:" line is met, and so also tells whether the file has one.
  int version_line = 0;
  std::vector<Line> weapons;
  std::vector<RawBlock> blocks;
};

// Keys of the format besides the armour lines and location headers: a line in a block that
// starts with one of them ends the block.
constexpr std::string_view kKnownKeys[] = {"version",
                                           "chassis",
                                           "model",
                                           "clanname",
                                           "mul id",
                                           "config",
                                           "techbase",
                                           "era",
                                           "source",
                                           "rules level",
                                           "role",
                                           "mass",
                                           "engine",
                                           "structure",
                                           "myomer",
                                           "gyro",
                                           "cockpit",
                                           "ejection",
                                           "lam",
                                           "motive",
                                           "heat sinks",
                                           "base chassis heat sinks",
                                           "walk mp",
                                           "run mp",
                                           "jump mp",
                                           "armor",
                                           "weapons",
                                           "overview",
                                           "capabilities",
                                           "deployment",
                                           "history",
                                           "manufacturer",
                                           "primaryfactory",
                                           "systemmanufacturer",
                                           "systemmode",
                                           "notes",
                                           "imagefile",
                                           "fluffimage",
                                           "quirk",
                                           "weaponquirk",
                                           "nocrit",
                                           "icon"};

// Whether `key` is one of `keys`; the first letter decides most before the bytes are compared.
template <size_t N>
bool OneOf(std::string_view key, const std::string_view (&keys)[N]) {
  for (std::string_view k : keys)
    if (k.size() == key.size() && k.front() == key.front() && k == key) return true;
  return false;
}

bool IsKnownKey(std::string_view key) {
  if (!key.empty() && OneOf(key, kKnownKeys)) return true;
  // Armour lines are known by their ending, so "la armor" and "frl armor" need no entry of their
  // own; plain "armor" is found in the table. The length test asks for some text before the
  // ending.
  return key.size() > 6 && key.ends_with(" armor");
}

// The keys whose values the design is built from: each may be stated once (or again with the
// same value). Every other key, and those the format repeats, is kept as written.
constexpr std::string_view kModelledKeys[] = {
    "chassis",    "model",   "config",  "techbase", "mass",    "engine", "structure", "myomer",
    "heat sinks", "walk mp", "jump mp", "armor",    "weapons", "gyro",   "cockpit"};

// A modelled key must be in kKnownKeys too. Otherwise a line with it inside a location block would
// be taken for a slot and its value lost.
bool IsModelledKey(std::string_view key) {
  if (!key.empty() && OneOf(key, kModelledKeys)) return true;
  return key.size() > 6 && key.ends_with(" armor");
}

// Keys a writer derives from others ("Run MP" from the walk): not kept, written anew or not.
bool IsDerivedKey(std::string_view key) {
  return key == "run mp";
}

// Both layouts are tried, since the configuration is not interpreted until the second pass. A
// header of the wrong layout is refused there, with its line.
bool IsLocationHeader(std::string_view key) {
  data::Location loc;
  return FindLocation(key, false, &loc) || FindLocation(key, true, &loc);
}

// Splits the text into trimmed lines (LF, CR LF or a lone CR end a line).
std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  // A guess at the number of lines, to save regrowing; a wrong guess costs speed or memory but
  // changes nothing in the result.
  lines.reserve(text.size() / 12 + 1);
  int number = 1;
  size_t start = 0;
  // Runs one step past the end so that a last line without a line end is stored as well. An empty
  // text gives one empty line.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back({Trim(text.substr(start, i - start)), number++});
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// Walks the lines once, with `state` telling what a line without a known key belongs to. The order
// of the tests below decides: name lines, blank line, location header, weapon, slot, then key. It
// returns false with `why` set at the first contradiction.
bool FirstPass(const std::vector<Line>& lines, RawFile* raw, Refusal* why) {
  enum class State { kHeader, kWeapons, kBlock } state = State::kHeader;
  int name_lines = 0;  // name lines still expected after "Version:"
  int weapons_left = 0;
  for (const Line& l : lines) {
    const std::string_view t = l.text;
    size_t colon = t.find(':');
    std::string key = colon == std::string::npos ? std::string() : KeyText(t.substr(0, colon));
    std::string_view value =
        colon == std::string::npos ? std::string_view() : Trim(t.substr(colon + 1));
    // A header has nothing after its colon: "Head:" opens a block, while "Head: x" does not.
    const bool header = colon != std::string::npos && value.empty() && IsLocationHeader(key);
    const bool known = colon != std::string::npos && IsKnownKey(key);

    // The first line after "Version:" is the chassis and the second the model. Blank lines count
    // here, so an empty second line leaves the model empty.
    if (name_lines > 0) {
      --name_lines;
      if (!known) {
        (name_lines == 1 ? raw->chassis : raw->model) = t;
        if (name_lines == 1) raw->name_line = l.number;
        continue;
      }
      // A known key in place of a name ends the wait for names, and the line is then handled below
      // like any other key.
      name_lines = 0;
    }
    if (t.empty()) {
      // A blank line closes the weapon list or the block. A list cut short this way is caught
      // later, when its lines are compared with the stated count.
      state = State::kHeader;
      continue;
    }
    if (header) {
      // A second block for the same location is stored too; Reader::Blocks refuses it, where both
      // line numbers are at hand.
      raw->blocks.push_back({std::string(Trim(t.substr(0, colon))), {}, l.number});
      raw->blocks.back().slots.reserve(12);  // the most slots a location has
      state = State::kBlock;
      continue;
    }
    // The list ends at the stated count or at a known key, whichever comes first, so too large a
    // count does not swallow the keys after it.
    if (state == State::kWeapons && weapons_left > 0 && !known) {
      raw->weapons.push_back(l);
      if (--weapons_left == 0) state = State::kHeader;
      continue;
    }
    // "Myomer:MASC" is a slot's item, not the myomer key.
    if (state == State::kBlock && (!known || key == "myomer")) {
      // Text with a colon whose front is not a known key also lands here, so items with a colon in
      // their names remain slots.
      raw->blocks.back().slots.push_back(l);
      continue;
    }
    // Whatever gets this far is no weapon or slot, so an open list or block is over.
    state = State::kHeader;
    if (colon == std::string::npos || key.empty()) continue;  // free text
    if (key == "version") {
      // The first "Version:" line counts; a later one is skipped and does not announce names
      // again.
      if (raw->version_line == 0) {
        raw->version_line = l.number;
        name_lines = 2;
      }
      continue;
    }
    if (IsDerivedKey(key)) continue;
    if (!IsModelledKey(key)) {
      // The third value records whether a block came before this line. Write uses it to put the
      // line back before or after the slot lists.
      raw->kept.push_back({std::string(Trim(t.substr(0, colon))), std::string(value),
                           !raw->blocks.empty(), l.number});
      continue;
    }
    // The first statement is kept when a key comes again. The values are compared as key text, so
    // a difference in case or spacing is no contradiction.
    auto [it, added] = raw->values.try_emplace(key, KeyLine{value, l.number});
    if (!added && KeyText(it->second.value) != KeyText(value)) {
      *why = {Quoted(t.substr(0, colon)) + " is stated twice with different values (lines " +
                  std::to_string(it->second.line) + " and " + std::to_string(l.number) + ")",
              l.number};
      return false;
    }
    if (key == "weapons") {
      std::string_view v = Trim(value);
      // Tells a number that is too large from text that is no number: "12345" fails in Count, yet
      // is all digits and gets the message about the limit.
      const size_t digits = LeadingDigits(v);
      std::optional<int> n = Count(v);
      if (digits > 0 && digits == v.size() && (!n || *n > kMaxWeaponLines)) {
        *why = {"\"Weapons:" + std::string(v) + "\" is more than the " +
                    std::to_string(kMaxWeaponLines) + " lines a weapon list may have",
                l.number};
        return false;
      }
      if (!n) {
        *why = {"\"Weapons:\" is not a number: " + Quoted(value), l.number};
        return false;
      }
      // With "Weapons:0" there is no list to wait for, and the next line is read as a header line.
      weapons_left = *n;
      state = weapons_left > 0 ? State::kWeapons : State::kHeader;
    }
  }
  return true;
}

// ---- The second pass: values interpreted ----

class Reader {
 public:
  Reader(RawFile& raw, Design* d, Refusal* why) : raw_(raw), d_(*d), why_(*why) {}

  // Config must run before Armour, Weapons and Blocks, because they choose their names by d_.quad.
  // The chain stops at the first step that fails, so `why_` describes the first refusal.
  bool Run() {
    if (raw_.version_line == 0 && !Value("chassis"))
      return Fail("not a design file: neither a \"Version:\" line nor a \"chassis:\" key", 0);
    // Moved, not copied; no later step reads raw_.kept.
    d_.kept = std::move(raw_.kept);
    return Name() && Config() && Tech() && Numbers() && Constructions() && Armour() && Weapons() &&
           Blocks();
  }

 private:
  bool Fail(std::string reason, int line) {
    why_ = {std::move(reason), line};
    return false;
  }
  const KeyLine* Value(std::string_view key) const {
    // The map's hash and comparison accept a view, so no string is built for the lookup. Keys must
    // be given in the form KeyText produces.
    auto it = raw_.values.find(key);
    return it == raw_.values.end() ? nullptr : &it->second;
  }
  // On null the refusal has already been written, and the caller just returns false.
  const KeyLine* Required(std::string_view key, std::string_view shown) {
    const KeyLine* v = Value(key);
    if (!v) Fail("missing \"" + std::string(shown) + ":\"", 0);
    return v;
  }
  // The two outputs are set only on success; a refused value leaves the design's field as it was.
  bool Number(std::string_view key, std::string_view shown, int* out, int* line) {
    const KeyLine* v = Required(key, shown);
    if (!v) return false;
    std::optional<int> n = Count(v->value);
    if (!n)
      return Fail("\"" + std::string(shown) +
                      ":\" is not a whole number from 0 to 9999: " + Quoted(v->value),
                  v->line);
    *out = *n;
    *line = v->line;
    return true;
  }
  bool NotModelled(std::string_view what, const KeyLine& v) {
    return Fail(std::string(what) + " we do not model: " + Quoted(v.value), v.line);
  }

  bool Name() {
    d_.chassis = raw_.chassis;
    d_.model = raw_.model;
    d_.lines.name = raw_.name_line;
    // The keys fill in just what the "Version:" lines left empty, so a name from those lines wins
    // over a key.
    if (const KeyLine* c = Value("chassis"); c && d_.chassis.empty()) {
      d_.chassis = c->value;
      d_.lines.name = c->line;
    }
    if (const KeyLine* m = Value("model"); m && d_.model.empty()) d_.model = m->value;
    // Without a "Version:" line, Run has already made sure of a "chassis" key, so its line can be
    // read here without a null test.
    if (d_.chassis.empty())
      return raw_.version_line == 0
                 ? Fail("the \"chassis:\" key has no name", Value("chassis")->line)
                 : Fail("no chassis name after the \"Version:\" line", raw_.version_line);
    return true;
  }

  bool Config() {
    const KeyLine* v = Required("config", "Config");
    if (!v) return false;
    d_.lines.config = v->line;
    std::string c = Squeezed(v->value);
    // The ending has 8 letters: "Biped Omnimech" is squeezed to "bipedomnimech" and cut to
    // "biped", with the omni flag set.
    if (c.ends_with("omnimech")) {
      c.resize(c.size() - 8);
      d_.omni = true;
    }
    if (c == "biped") return true;
    // The assignment is also the result: it sets the flag and returns true.
    if (c == "quad") return d_.quad = true;
    if (c == "lam") return d_.lam = true;
    return NotModelled("a configuration", *v);
  }

  bool Tech() {
    const KeyLine* v = Required("techbase", "TechBase");
    if (!v) return false;
    d_.lines.tech = v->line;
    std::string t = Squeezed(v->value);
    // Leaves d_.tech at its default; only the Clan base is written into it.
    if (t == "innersphere" || t == "is") return true;
    if (t == "clan") {
      d_.tech = 'C';
      return true;
    }
    return NotModelled("a technology base", *v);
  }

  bool Numbers() {
    if (!Number("mass", "Mass", &d_.mass, &d_.lines.mass)) return false;
    for (auto [key, shown, out, line] :
         {std::tuple{"walk mp", "Walk MP", &d_.walk, &d_.lines.walk},
          std::tuple{"jump mp", "Jump MP", &d_.jump, &d_.lines.jump}}) {
      // Walk and jump may be missing, so the key is looked up first; Number alone would refuse the
      // file. A missing one keeps its default.
      if (Value(key) && !Number(key, shown, out, line)) return false;
    }
    return true;
  }

  // Matches a construction value, brackets and a technology word removed, against the accepted
  // spellings of the standard construction, then of the other one (`other` then set).
  bool Match(const KeyLine& v, std::string_view text, std::string_view what, bool* other,
             std::initializer_list<std::string_view> standard,
             std::initializer_list<std::string_view> alternative) {
    // Brackets must go before squeezing, which would drop the parentheses but keep their words.
    // "IS Ferro-Fibrous(Inner Sphere)" becomes "IS Ferro-Fibrous", then "isferrofibrous", then
    // "ferrofibrous".
    std::string s = WithoutTech(Squeezed(WithoutBrackets(text)));
    // An empty spelling in the list lets a value without a construction pass as the standard one,
    // such as a bare "300" for the engine.
    for (std::string_view c : standard)
      if (s == c) return true;
    // `other` is written only when one of these matches; otherwise it keeps the design's default.
    for (std::string_view c : alternative)
      if (s == c) return *other = true;
    return NotModelled(what, v);
  }

  // A construction value; the standard construction when the file has none.
  bool Choice(std::string_view key, std::string_view what, bool* other, int* line,
              std::initializer_list<std::string_view> standard,
              std::initializer_list<std::string_view> alternative) {
    const KeyLine* v = Value(key);
    if (!v) return true;
    *line = v->line;
    return Match(*v, v->value, what, other, standard, alternative);
  }

  // A required value "<number> <construction>" ("300 XL Fusion Engine", "12 Double").
  bool CountedChoice(std::string_view key, std::string_view shown, std::string_view what,
                     int* count, bool* other, int* line,
                     std::initializer_list<std::string_view> standard,
                     std::initializer_list<std::string_view> alternative) {
    const KeyLine* v = Required(key, shown);
    if (!v) return false;
    *line = v->line;
    std::string_view text = Trim(v->value);
    // "300 XL Fusion Engine" has 3 digits: 300 goes into the count and "xlfusionengine" is
    // matched. A text without digits at its front gives Count an empty string, which is refused
    // below.
    const size_t digits = LeadingDigits(text);
    std::optional<int> n = Count(text.substr(0, digits));
    if (!n)
      return Fail(
          "\"" + std::string(shown) + ":\" does not start with a number: " + Quoted(v->value),
          v->line);
    *count = *n;
    return Match(*v, text.substr(digits), what, other, standard, alternative);
  }

  bool Constructions() {
    // Targets for the gyro and the cockpit, which accept the standard construction alone. Their
    // second list is empty, so the flag is never set, but Choice needs somewhere to write.
    bool unused = false;
    int unused_line = 0;
    return CountedChoice("engine", "Engine", "an engine", &d_.engine, &d_.xl_engine,
                         &d_.lines.engine,
                         {"", "fusion", "fusionengine", "engine", "standard", "standardengine",
                          "standardfusionengine"},
                         {"xl", "xlengine", "xlfusion", "xlfusionengine", "extralight",
                          "extralightengine", "extralightfusionengine"}) &&
           CountedChoice("heat sinks", "Heat Sinks", "heat sinks", &d_.heat_sinks, &d_.double_sinks,
                         &d_.lines.heat_sinks, {"", "single", "singleheatsink", "singleheatsinks"},
                         {"double", "doubleheatsink", "doubleheatsinks"}) &&
           Choice("structure", "a structure", &d_.endo_steel, &d_.lines.structure,
                  {"", "standard", "standardstructure"},
                  {"endosteel", "endo", "endosteelstructure"}) &&
           Choice("myomer", "a myomer", &d_.triple_strength, &d_.lines.myomer,
                  {"", "standard", "masc"}, {"triplestrength", "triplestrengthmyomer", "tsm"}) &&
           Choice("armor", "an armour", &d_.ferro, &d_.lines.armor,
                  {"", "standard", "standardarmor"},
                  {"ferrofibrous", "ferrofibrousarmor", "ferro"}) &&
           Choice("gyro", "a gyro", &unused, &unused_line, {"", "standard", "standardgyro"}, {}) &&
           Choice("cockpit", "a cockpit", &unused, &unused_line,
                  {"", "standard", "standardcockpit"}, {});
  }

  bool Armour() {
    // All eleven places must be stated; the first one missing is refused. The shown name depends
    // on the layout: "LA Armor" for a biped is "FLL Armor" for a quad.
    for (const ArmourKey& k : kArmourKeys) {
      std::string shown = std::string(d_.quad ? k.quad : k.biped) + " Armor";
      int* line = &d_.lines.armour[static_cast<size_t>(k.place)];
      // The values are stored under folded keys, so "LA Armor" is looked up as "la armor", while
      // the message keeps the written form.
      if (!Number(KeyText(shown), shown, &d_.armour[static_cast<size_t>(k.place)], line))
        return false;
    }
    return true;
  }

  // The second lookup, with the other layout, serves the message alone. Torso and head names are
  // the same in both layouts, so it is arms and legs that end up there.
  bool Place(const std::string& name, int line, data::Location* loc) {
    if (FindLocation(name, d_.quad, loc)) return true;
    if (FindLocation(name, !d_.quad, loc))
      return Fail(Quoted(name) + (d_.quad ? " is a biped's location; the file says Config:Quad"
                                          : " is a quad's location; the file says Config:" +
                                                std::string(d_.lam ? "LAM" : "Biped")),
                  line);
    return Fail("unknown location " + Quoted(name), line);
  }

  bool Weapons() {
    const KeyLine* count = Value("weapons");
    if (count) d_.lines.weapons = count->line;
    d_.weapons.reserve(raw_.weapons.size());
    for (const Line& l : raw_.weapons) {
      // A copy, because TakeMarks edits it; the raw line remains for a message. `rest` below is a
      // view into this copy, which must not change after that.
      std::string text(l.text);
      WeaponLine w;
      w.line = l.number;
      const Marks marks = TakeMarks(text);
      w.rear = marks.rear;
      w.pod = marks.pod;
      size_t comma = text.find(',');
      if (comma == std::string::npos)
        return Fail("weapon line without a location: " + Quoted(text), l.number);
      std::string name(Trim(std::string_view(text).substr(0, comma)));
      std::string_view rest = std::string_view(text).substr(comma + 1);
      const size_t second = rest.find(',');
      std::string place(Trim(rest.substr(0, second)));
      // The note keeps its leading comma: "LRM 10, Left Torso, Ammo:24" gives ", Ammo:24". Write
      // relies on this and appends the note straight after the location.
      if (second != std::string_view::npos) w.note = std::string(rest.substr(second));
      // "2 CLERMediumLaser": a count before the name.
      const size_t digits = LeadingDigits(name);
      // Digits count as a number of weapons only with a blank right after them; a name that itself
      // begins with digits stays whole otherwise.
      if (digits > 0 && digits < name.size() && name[digits] == ' ') {
        std::optional<int> n = Count(name.substr(0, digits));
        // A count runs from 1 to 99; 0 is refused rather than dropping the weapon silently.
        if (!n || *n == 0 || *n > 99)
          return Fail("weapon count out of range: " + Quoted(text), l.number);
        w.count = *n;
        name = std::string(Trim(std::string_view(name).substr(digits)));
      }
      if (name.empty()) return Fail("weapon line without a name: " + Quoted(l.text), l.number);
      w.name = name;
      if (!Place(place, l.number, &w.location)) return false;
      d_.weapons.push_back(std::move(w));
    }
    if (count) {
      // The count is of lines, or of weapons where a line has a count before its name.
      std::optional<int> n = Count(count->value);
      int weapons = 0;
      for (const WeaponLine& w : d_.weapons) weapons += w.count;
      // Either reading of the count will do. A list of "2 A" and "1 B" has 2 lines and 3 weapons,
      // so both "Weapons:2" and "Weapons:3" pass, while 4 is refused.
      if (n && static_cast<size_t>(*n) != raw_.weapons.size() && *n != weapons)
        return Fail("\"Weapons:" + std::to_string(*n) + "\" but the list has " +
                        std::to_string(raw_.weapons.size()) + " lines",
                    count->line);
    }
    return true;
  }

  bool Blocks() {
    std::array<bool, data::kSlotLocations> seen{};
    for (const RawBlock& b : raw_.blocks) {
      data::Location loc;
      if (!Place(b.header, b.line, &loc)) return false;
      const auto i = static_cast<size_t>(loc);
      // Tested by location, not by header text, so "LA:" after "Left Arm:" is caught as well.
      // lines.block still holds the first block's line at this point.
      if (seen[i])
        return Fail(Quoted(b.header + ":") + " is listed twice (lines " +
                        std::to_string(d_.lines.block[i]) + " and " + std::to_string(b.line) + ")",
                    b.line);
      seen[i] = true;
      d_.lines.block[i] = b.line;
      d_.slots[i].reserve(b.slots.size());
      for (const Line& l : b.slots) {
        SlotLine s;
        s.name = l.text;
        const Marks marks = TakeMarks(s.name);
        s.rear = marks.rear;
        s.pod = marks.pod;
        s.line = l.number;
        d_.slots[i].push_back(std::move(s));
      }
    }
    // Each location needs a block, though a header without slots is enough. The first one missing,
    // in the order of writing, is named.
    for (const LocationNames& n : kLocations)
      if (!seen[static_cast<size_t>(n.loc)])
        return Fail("missing the slot list \"" + std::string(d_.quad ? n.quad : n.biped) + ":\"",
                    0);
    return true;
  }

  RawFile& raw_;  // its kept lines move into the design
  Design& d_;
  Refusal& why_;
};

// A byte that does not belong in a text file: NUL and the control codes other than tab, the
// line ends, form feed and the end-of-file mark some editors leave.
bool Binary(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A) || c == 0x7F;
}

}  // namespace

// Checks the bytes before interpreting them: size first, then the byte-order mark, then control
// codes. On false `design` may already hold part of the file, so callers should not use it.
bool Parse(std::string_view text, Design* design, Refusal* why) {
  *design = Design{};
  if (text.size() > kMaxFileBytes) {
    *why = {"larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB: not a design file", 0};
    return false;
  }
  // Left in place, the mark would become part of the first key, and that key would not be
  // recognised.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark
  int line = 1;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\n') ++line;
    if (Binary(c)) {
      // Room enough for "0x", two digits and the terminator, since an unsigned char has no more
      // than two hexadecimal digits.
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      *why = {std::string("not a text file: byte ") + hex, line};
      return false;
    }
  }
  RawFile raw;
  // The list of lines may be a temporary: the pieces kept from it are views into `text`, not into
  // the list.
  if (!FirstPass(Lines(text), &raw, why)) return false;
  return Reader(raw, design, why).Run();
}

void Write(const Design& d, int era, int rules_level, std::string* text) {
  // Appended piece by piece into the one buffer: a large export writes thousands of these.
  std::string& out = *text;
  out.clear();
  auto put = [&out](std::string_view piece) { out.append(piece); };
  auto number = [&out](long value) {
    // Holds the longest 64-bit value with its sign, 20 characters. to_chars adds no terminator;
    // the pointer it returns marks the end.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  };
  auto line = [&](std::string_view a, std::string_view b = {}) {
    put(a);
    put(b);
    out.push_back('\n');
  };
  auto number_line = [&](std::string_view key, long value, std::string_view after = {}) {
    put(key);
    number(value);
    line(after);
  };
  // Writes the kept lines of one side of the slot lists, in their old order, as far as `wanted`
  // accepts the folded key.
  auto kept = [&](bool trailing, auto&& wanted) {
    for (const KeptLine& k : d.kept)
      if (k.trailing == trailing && wanted(KeyText(k.key))) {
        put(k.key);
        line(":", k.value);
      }
  };
  // These two keys are written beside the chassis and the model; the general pass over the kept
  // lines leaves them out so that they do not appear twice.
  auto name_key = [](const std::string& key) { return key == "clanname" || key == "mul id"; };
  const std::string_view tech = data::TechBaseName(d.tech == 'C');
  // The names are written as keys, without a "Version:" line, and Reader::Run accepts such a file
  // because of the "chassis" key.
  line("chassis:", d.chassis);
  kept(false, [](const std::string& key) { return key == "clanname"; });
  line("model:", d.model);
  kept(false, [](const std::string& key) { return key == "mul id"; });
  line("");
  put("Config:");
  line(d.quad ? "Quad" : d.lam ? "LAM" : "Biped", d.omni ? " Omnimech" : "");
  line("TechBase:", tech);
  // The argument is used only when the design has no kept "era" line; a kept one is written with
  // the other kept lines. The rules level works the same way.
  if (!FindKept(d, "era")) number_line("Era:", era);
  kept(false, [&](const std::string& key) { return !name_key(key); });
  if (!FindKept(d, "rules level")) number_line("Rules Level:", rules_level);
  line("");
  number_line("Mass:", d.mass);
  number_line("Engine:", d.engine, d.xl_engine ? " XL Fusion Engine" : " Fusion Engine");
  line("Structure:", d.endo_steel ? "Endo Steel" : "Standard");
  line("Myomer:", d.triple_strength ? "Triple-Strength" : "Standard");
  line("");
  number_line("Heat Sinks:", d.heat_sinks, d.double_sinks ? " Double" : " Single");
  // A negative value means the design states none, so the line is left out, as it was in the file
  // read.
  if (d.walk >= 0) number_line("Walk MP:", d.walk);
  if (d.jump >= 0) number_line("Jump MP:", d.jump);
  line("");
  put("Armor:");
  put(d.ferro ? "Ferro-Fibrous" : "Standard");
  put("(");
  // The base in parentheses is for the reader of the file; parsing removes it again before
  // matching the construction.
  line(tech, ")");
  for (const ArmourKey& k : kArmourKeys) {
    put(d.quad ? k.quad : k.biped);
    number_line(" Armor:", d.armour[static_cast<size_t>(k.place)]);
  }
  line("");
  // The number of lines, not of weapons. A line "2 X" counts once here, which the check in
  // Reader::Weapons accepts.
  number_line("Weapons:", static_cast<long>(d.weapons.size()));
  for (const WeaponLine& w : d.weapons) {
    if (w.count > 1) {
      number(w.count);
      put(" ");
    }
    put(w.name);
    // The pod mark stands before the comma and the rear mark after the location. TakeMarks finds
    // them in either place, so the line reads back to the same flags.
    put(w.pod ? " (OMNIPOD), " : ", ");
    put(LocationName(w.location, d.quad));
    put(w.rear ? " (R)" : "");
    line(w.note);
  }
  for (const LocationNames& n : kLocations) {
    // The blank line closes the weapon list or the block before it when the file is read again.
    line("");
    // The header is written even for a location without slots, since the reader refuses a file in
    // which one is missing.
    line(d.quad ? n.quad : n.biped, ":");
    for (const SlotLine& s : d.slots[static_cast<size_t>(n.loc)]) {
      put(s.name);
      put(s.rear ? " (R)" : "");
      line(s.pod ? " (OMNIPOD)" : "");
    }
  }
  bool first = true;
  kept(true, [&](const std::string&) {
    // Runs just before the first trailing line, so a design without such lines gets no extra blank
    // line. The blank also keeps those lines out of the last block.
    if (first) line("");
    first = false;
    return true;
  });
}

std::string Write(const Design& design, int era, int rules_level) {
  std::string text;
  Write(design, era, rules_level, &text);
  return text;
}

void FixedPartsFirst(data::Location loc, std::vector<SlotLine>* lines,
                     std::span<const SlotPart> parts) {
  // The new order as positions of the old lines, then the lines moved along it in place.
  const size_t n = lines->size();
  // `parts` describes the lines by position; lines beyond its end count as kOther and so go behind
  // the fixed parts.
  auto part = [&](size_t i) { return i < parts.size() ? parts[i] : SlotPart::kOther; };
  // Kept between calls to save allocations, so both must be reset each time: `order` is cleared
  // here and `placed` is assigned below.
  thread_local std::vector<size_t> order;
  thread_local std::vector<bool> placed;
  order.clear();
  // The next line at or after `from` that `wanted` takes, or n.
  auto next = [&](size_t from, auto&& wanted) {
    while (from < n && !wanted(part(from))) ++from;
    // Returns n when no such line is left, which is what ends the loop in `take`.
    return from;
  };
  auto is_fixed = [](SlotPart p) { return p != SlotPart::kOther; };
  auto is_other = [](SlotPart p) { return p == SlotPart::kOther; };
  auto is_gyro = [](SlotPart p) { return p == SlotPart::kGyro; };
  // Every fixed part that is not a gyro counts as engine here.
  auto is_engine = [](SlotPart p) { return p != SlotPart::kOther && p != SlotPart::kGyro; };
  // Takes up to `count` lines of a kind, going on from `at`.
  auto take = [&](size_t& at, auto&& wanted, size_t count) {
    // `at` is a reference, so the next call goes on where this one stopped and no line is taken
    // twice. Lines of one kind keep their old order.
    for (; count > 0 && (at = next(at, wanted)) < n; --count) order.push_back(at++);
  };
  constexpr size_t kAll = static_cast<size_t>(-1);
  size_t f = 0, o = 0;
  if (loc == data::kHead) {
    // Life Support, Sensors, Cockpit, the head's free line, Sensors, Life Support.
    take(f, is_fixed, 3);
    // With five fixed lines at 0 to 4 and an item at 5, the order becomes 0, 1, 2, 5, 3, 4.
    take(o, is_other, 1);
    take(f, is_fixed, kAll);
  } else if (loc == data::kCentreTorso) {
    // Two cursors over the same lines, one per kind. Six engine lines at 0 to 5 and four gyro
    // lines at 6 to 9 give 0, 1, 2, 6, 7, 8, 9, 3, 4, 5.
    size_t e = 0, g = 0;
    take(e, is_engine, 3);
    take(g, is_gyro, kAll);
    take(e, is_engine, kAll);
  } else {
    take(f, is_fixed, kAll);
  }
  // Goes on from the same cursor, so the head's free line is not repeated. Now `order` names each
  // old position exactly once, which the moves below depend on.
  take(o, is_other, kAll);
  placed.assign(n, false);
  std::vector<SlotLine>& v = *lines;
  for (size_t i = 0; i < n; ++i) {
    // Skips lines that already stand right and those moved as part of an earlier cycle.
    if (placed[i] || order[i] == i) continue;
    SlotLine first = std::move(v[i]);
    size_t j = i;
    for (; order[j] != i; j = order[j]) {
      v[j] = std::move(v[order[j]]);
      placed[j] = true;
    }
    v[j] = std::move(first);
    placed[j] = true;
  }
}

const KeptLine* FindKept(const Design& design, std::string_view key) {
  // Both sides are folded, so case and spacing do not matter. The first match is returned as a
  // pointer into design.kept, valid until that list changes.
  const std::string wanted = KeyText(key);
  for (const KeptLine& k : design.kept)
    if (KeyText(k.key) == wanted) return &k;
  return nullptr;
}

// The view points into the constant table, so it may be kept after the call.
std::string_view LocationName(data::Location loc, bool quad) {
  const LocationNames& n = NamesOf(loc);
  return quad ? n.quad : n.biped;
}

bool FindLocation(std::string_view name, bool quad, data::Location* loc) {
  // Longer than every name of a location: then it is none.
  char folded[16];
  size_t length = 0;
  // The longest name, "front right leg", has 15 characters and fits. Folding into a local buffer
  // spares an allocation for each line tested as a header.
  if (!KeyTextInto(name, folded, sizeof folded, &length)) return false;
  std::string_view key(folded, length);
  // Accepts the British spelling of the centre torso; the table, and so what is written, has the
  // American one.
  if (key == "centre torso") key = "center torso";
  for (const LocationNames& n : kLocations) {
    // The long name is tried before the short one. `loc` is set only on a match, so callers must
    // test the result before reading it.
    for (std::string_view candidate :
         {quad ? n.quad : n.biped, quad ? n.quad_short : n.biped_short}) {
      if (SameFolded(key, candidate)) {
        *loc = n.loc;
        return true;
      }
    }
  }
  return false;
}

std::string Quoted(std::string_view text) {
  return "\"" + VisibleText(text, 60, true) + "\"";
}

}  // namespace kestrand::exchange::mtf
