// A checker of design files against the format's rules as its readers apply them, written apart
// from our reader: the header keys they require (the era and rules level as numbers), the
// weapon count, every location's block with the slot count the format gives it, and the fixed
// parts at the positions the readers expect.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace kestrand::testing {

// Sorts the lines of a design text into header values, weapon lines and location blocks in one
// pass, then checks what it gathered and returns a message for each broken rule, so one call can
// report several faults. The slot checks come after the whole text is read because the config
// value decides whether arms or front legs are expected, wherever that line stood. Keys and block
// names are compared in lower case, while fixed slot lines other than engines must match letter
// for letter.
inline std::string LowerCase(std::string s) {
  // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 is
  // where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The faults of `text`, one line each; none for a file the readers load.
inline std::vector<std::string> FormatFaults(const std::string& text) {
  std::vector<std::string> lines;
  // Running up to and including size() lets the last line count without a newline; "a\n" gives "a"
  // and an empty line, then start is 3 and the loop ends.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  std::vector<std::string> faults;
  std::map<std::string, std::vector<std::string>> values;  // header keys, lower case
  std::map<std::string, std::vector<std::string>> blocks;  // location blocks, lower case
  std::vector<std::string> weapons;
  std::string block;
  // While this is above zero, non-blank lines belong to the weapon list, whatever they look like.
  size_t weapons_left = 0;
  for (const std::string& line : lines) {
    // Tested before the weapon count, so a blank line ends a block but never uses up one of the
    // counted weapons.
    if (line.empty()) {
      block.clear();
      continue;
    }
    // Must come before the key handling: a weapon line such as "ISLBXAC10, Right Torso, Ammo:20"
    // holds a colon and would otherwise be filed as a header key.
    if (weapons_left > 0) {
      weapons.push_back(line);
      --weapons_left;
      continue;
    }
    const size_t colon = line.find(':');
    if (!block.empty()) {
      blocks[block].push_back(line);
      continue;
    }
    if (colon == std::string::npos) {
      faults.push_back("a line outside any block that is no key: \"" + line + "\"");
      continue;
    }
    const std::string key = LowerCase(line.substr(0, colon));
    const std::string value = line.substr(colon + 1);
    // Nothing behind the colon means a block heading, as in "Left Arm:". The model is exempt
    // because a design may leave it empty, and "model:" must still count as a stated key.
    if (value.empty() && key != "model") {
      block = key;
      if (blocks.count(block)) faults.push_back("block \"" + line + "\" twice");
      // Creates the entry even when no slot lines follow, so an empty block is reported for its
      // slot count and not as absent. A repeated block adds its lines to the first one.
      blocks[block];
      continue;
    }
    values[key].push_back(value);
    if (key == "weapons") {
      for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c))) faults.push_back("Weapons: not a count");
      weapons_left = value.empty() ? 0 : std::stoul(value);
    }
  }
  // Reached only when the text runs out. A count too high in mid-file takes the next non-blank
  // lines instead, say "Left Arm:", and then shows up as a missing block.
  if (weapons_left > 0) faults.push_back("fewer weapon lines than \"Weapons:\" counts");

  // Requires a key and returns its first value. An absent key is reported here and gives an empty
  // string, which the number check below passes over so that one omission yields one fault.
  auto one = [&](const std::string& key) -> std::string {
    auto it = values.find(key);
    if (it == values.end()) {
      faults.push_back("no \"" + key + ":\"");
      return {};
    }
    if (it->second.size() > 1) faults.push_back("\"" + key + ":\" stated more than once");
    return it->second.front();
  };
  auto number = [&](const std::string& key) {
    const std::string v = one(key);
    bool digits = !v.empty();
    for (char c : v) digits &= std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!v.empty() && !digits) faults.push_back("\"" + key + ":" + v + "\" is no whole number");
  };
  one("chassis");
  one("model");
  // A prefix test, so further words behind "Quad" in the config still select the four-legged
  // layout.
  const bool quad = LowerCase(one("config")).starts_with("quad");
  one("techbase");
  number("era");
  number("rules level");
  number("mass");
  for (const char* key : {"engine", "structure", "myomer", "heat sinks", "armor"}) one(key);
  number("walk mp");
  number("jump mp");
  const std::vector<std::string> places =
      quad ? std::vector<std::string>{"fll", "frl", "lt",  "rt",  "ct", "hd",
                                      "rll", "rrl", "rtl", "rtr", "rtc"}
           : std::vector<std::string>{"la", "ra", "lt",  "rt",  "ct", "hd",
                                      "ll", "rl", "rtl", "rtr", "rtc"};
  for (const std::string& p : places) number(p + " armor");

  struct Block {
    std::string name;
    size_t slots;
    std::vector<std::string> fixed;  // by position; "" = any; "*engine" = an engine line
    bool arm;
  };
  const std::vector<std::string> leg = {"Hip", "Upper Leg Actuator", "Lower Leg Actuator",
                                        "Foot Actuator"};
  const std::vector<std::string> head = {"Life Support", "Sensors",     "Cockpit", "",
                                         "Sensors",      "Life Support"};
  // Ten of the twelve slots are fixed; the last two have no entry here and may hold anything.
  const std::vector<std::string> centre = {"*engine", "*engine", "*engine", "Gyro",    "Gyro",
                                           "Gyro",    "Gyro",    "*engine", "*engine", "*engine"};
  std::vector<Block> expected = {
      {"head", 6, head, false},
      {"center torso", 12, centre, false},
      {"left torso", 12, {}, false},
      {"right torso", 12, {}, false},
  };
  if (quad) {
    for (const char* n : {"front left leg", "front right leg", "rear left leg", "rear right leg"})
      expected.push_back({n, 6, leg, false});
  } else {
    expected.push_back({"left arm", 12, {}, true});
    expected.push_back({"right arm", 12, {}, true});
    expected.push_back({"left leg", 6, leg, false});
    expected.push_back({"right leg", 6, leg, false});
  }
  auto is_engine = [](const std::string& s) {
    return LowerCase(s).find("engine") != std::string::npos;
  };
  for (const Block& b : expected) {
    auto it = blocks.find(b.name);
    if (it == blocks.end()) {
      faults.push_back("no block \"" + b.name + "\"");
      continue;
    }
    const std::vector<std::string>& slots = it->second;
    if (slots.size() != b.slots)
      faults.push_back(b.name + ": " + std::to_string(slots.size()) +
                       " slot lines, the format has " + std::to_string(b.slots));
    // Bounded by both sizes, since a block with too few lines was reported above and is still
    // checked as far as it goes.
    for (size_t i = 0; i < b.fixed.size() && i < slots.size(); ++i) {
      const std::string& want = b.fixed[i];
      const bool ok = want.empty() || (want == "*engine" ? is_engine(slots[i]) : slots[i] == want);
      if (!ok)
        faults.push_back(b.name + " slot " + std::to_string(i + 1) + ": \"" + slots[i] +
                         "\" where the readers expect \"" + want + "\"");
    }
    if (b.name == "left torso" || b.name == "right torso") {
      // Stays set once a line without an engine is met: engine, engine, sink, engine reports slot
      // 4.
      bool past = false;  // an XL engine's lines come first
      for (size_t i = 0; i < slots.size(); ++i) {
        if (!is_engine(slots[i])) past = true;
        if (past && is_engine(slots[i]))
          faults.push_back(b.name + " slot " + std::to_string(i + 1) + ": engine behind an item");
      }
    }
    if (b.arm) {
      // Shoulder and upper arm first; a lower arm and a hand only right behind them.
      const std::vector<std::string> actuators = {"Shoulder", "Upper Arm Actuator",
                                                  "Lower Arm Actuator", "Hand Actuator"};
      // Each actuator has one slot of its own: a hand in slot 3 (i = 2, k = 3) is reported as
      // expected in slot 4, so an arm without a lower arm actuator cannot move its hand up.
      for (size_t i = 0; i < slots.size(); ++i)
        for (size_t k = 0; k < actuators.size(); ++k)
          if (slots[i] == actuators[k] && i != k)
            faults.push_back(b.name + " slot " + std::to_string(i + 1) + ": \"" + slots[i] +
                             "\" where the readers expect it in slot " + std::to_string(k + 1));
      if (slots.size() < 2 || slots[0] != "Shoulder" || slots[1] != "Upper Arm Actuator")
        faults.push_back(b.name + ": no shoulder and upper arm actuator in slots 1 and 2");
    }
  }
  return faults;
}

}  // namespace kestrand::testing
