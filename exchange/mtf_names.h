// The names table of the design-file format: which of the format's equipment and slot names
// mean which of our short names and slot labels, per technology base, and which name an export
// writes. The reviewed table seed/mtf_names.csv is compiled into the program.
//
// Columns: GROUP, TECH ("I", "C" or blank for both), OURS (a WEP:SHORT or a slot label), MTF
// (a name of the format). The first row of a (GROUP, TECH, OURS) is the name written; every
// row is a name read. Names are matched without regard to case, blanks and punctuation, and
// with or without the technology prefix ("ISMediumLaser", "medium laser", "Medium-Laser").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrand::exchange::mtf {

enum class Group {
  kItem,        // an item of the weapons table, by its short name
  kFixed,       // "Life Support", "Sensors", "Cockpit", "Engine", "Gyro"
  kArm,         // an arm actuator of a standard mech
  kLeg,         // a leg actuator (standard legs, quad front and rear legs)
  kSingleSink,  // "HeatSink" of single heat sinks
  kDoubleSink,  // "HeatSink" of double heat sinks
  kFill,        // "Endo", "Ferro", "MASC", "TRIP MYO"
  kEmpty,       // "________"
};

// The hash of a text table's keys, so that a table of strings is looked up by a view (a key
// built in a buffer of the caller's) without a string made for it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};

struct NameMatch {
  Group group;
  std::string ours;
};

// The format's letters and digits are ASCII: case is folded and names are squeezed on those
// alone, and a byte above 127 is never a letter (the files come in UTF-8 or one-byte encodings).
constexpr char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class Names {
 public:
  // Reads a table in the layout above. False, with one message per fault naming its line, for
  // a missing column, an unknown group, a technology other than "I", "C" or blank, an empty
  // name, or our name longer than a slot label holds (8 characters for items).
  bool Load(std::string_view csv, std::vector<std::string>* errors);
  // The table compiled into the program.
  static const Names& Builtin();

  // The name written for `ours` of `group` on a mech of `tech`; empty when the table has none.
  std::string ToFormat(Group group, char tech, std::string_view ours) const;
  // What a format name can mean on a mech of `tech`, in table order (one entry per meaning);
  // the list lives as long as the table.
  const std::vector<NameMatch>& FromFormat(char tech, std::string_view name) const;

  struct Row {
    Group group;
    char tech;  // 'I', 'C' or ' '
    std::string ours;
    std::string name;
    int line;
  };
  const std::vector<Row>& rows() const { return rows_; }

 private:
  static std::string WrittenKey(Group group, char tech, std::string_view ours);
  using Index = std::unordered_map<std::string, std::vector<NameMatch>, TextHash, std::equal_to<>>;
  std::vector<Row> rows_;
  std::unordered_map<std::string, size_t> written_;  // WrittenKey -> row
  Index read_[2];                                    // by tech I, C: NameKey -> meanings
};

// The matching form of a name for a mech of `tech`: letters and digits in lower case, without
// a leading technology prefix of that base ("IS", "Inner Sphere"; "CL", "Clan") and without a
// technology word in brackets ("(IS)", "(Clan)").
std::string NameKey(char tech, std::string_view name);
// The same into `key` (its room reused), for look-ups in a loop.
void NameKeyInto(char tech, std::string_view name, std::string* key);

}  // namespace kestrand::exchange::mtf
