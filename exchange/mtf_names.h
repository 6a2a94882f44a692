// The names table of the design-file format: which of the format's equipment and slot names
// mean which of our short names and slot labels, per technology base, and which name an export
// writes. The reviewed table seed/mtf_names.csv is compiled into the program.
//
// Columns: GROUP, TECH ("I", "C" or blank for both), OURS (a WEP:SHORT or a slot label), MTF
// (a name of the format). The first row of a (GROUP, TECH, OURS) is the name written; every
// row is a name read. Names are matched without regard to case, blanks and punctuation, and
// with or without the technology prefix ("ISMediumLaser", "medium laser", "Medium-Laser").
#pragma once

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

struct NameMatch {
  Group group;
  std::string ours;
};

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
  // What a format name can mean on a mech of `tech`, in table order (one entry per meaning).
  std::vector<NameMatch> FromFormat(char tech, std::string_view name) const;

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
  std::vector<Row> rows_;
  std::unordered_map<std::string, size_t> written_;               // WrittenKey -> row
  std::unordered_map<std::string, std::vector<size_t>> read_[2];  // by tech I, C: NameKey -> rows
};

// The matching form of a name for a mech of `tech`: letters and digits in lower case, without
// a leading technology prefix of that base ("IS", "Inner Sphere"; "CL", "Clan") and without a
// technology word in brackets ("(IS)", "(Clan)").
std::string NameKey(char tech, std::string_view name);

}  // namespace kestrand::exchange::mtf
