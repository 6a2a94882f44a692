// A design file of the community's format built into a mech record the way the editor builds
// one: field by field through the design rules and their checks, then each item placed through
// the weapon list and the slot model in the file's locations and order, then the save's
// recalculation and slot build. Nothing here decides a rule; a design the rules refuse is
// refused with the reason and the file line.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/records.h"
#include "exchange/mtf.h"
#include "exchange/mtf_names.h"

namespace kestrand::exchange {

// A number as the editor's screen shows it: up to two decimals, trailing zeros dropped.
std::string Figure(double v);

// Reads every record of an open file in the order of `key` (kRecordOrder: record numbers),
// calling `each` with the record in the file's buffer. False with `why` on a read error.
bool ForEachRecord(RecordFile& file, KeyId key, const std::function<void()>& each,
                   std::string* why);

// The reference tables a design is built against, read once for a whole import.
class Tables {
 public:
  // Reads every record of WEP1.DAT, ENGINES.DAT and INTERNAL.DAT through the program's record
  // files, which the caller has opened. False with `why` when one cannot be read.
  bool Load(std::string* why);
  // Rows added directly (tests, benchmarks). An engine rating or a weapon already there keeps
  // its first row, as the look-ups by key find the first.
  void Add(const data::IntRecord& row);
  void Add(const data::EngRecord& row);
  void Add(const data::WepRecord& row);

  const data::IntRecord* Internal(double tons) const;
  const data::EngRecord* Engine(double rating) const;
  const data::WepRecord* Weapon(char tech, std::string_view short_name) const;

 private:
  std::map<int, data::IntRecord> internal_;
  std::map<int, data::EngRecord> engines_;
  std::unordered_map<std::string, data::WepRecord> weapons_;  // by tech base and trimmed short name
};

// A mech built from a file, and where our rules give another figure than the file states (walk,
// jump, weight, heat sinks and their slots, the other slot counts, armour the editor copies from
// the left side, actuators the rules add), one short note each.
struct Built {
  data::MecRecord mech;
  std::vector<std::string> notes;
  std::string kept;  // what the record has no field for, to be kept beside it (KeptText)
};

// The rules a design can break twice over in a check, once while a file is built and again on
// the record built from it, so that the check reports each once.
enum class Rule {
  kOther,
  kWeight,     // the design over its tonnage
  kCriticals,  // critical slots over the design's total
  kArmour,     // an armour entry over its maximum; its part is the design::ArmourField
  kSlots,      // a location; its part is the data::Location
};

// A refusal that leaves the rest of the design worth checking: the check records it and the
// build goes on (armour above the limit kept as it is, an item without room or refused by the
// weapon rules left out, one over the weight added all the same, the save's weight and slot
// totals).
struct Breach {
  exchange::mtf::Refusal refusal;
  Rule rule = Rule::kOther;
  int part = -1;
};

// Builds the mech `design` states. False, with `why` and its file line, for an item the names
// table or the weapons file does not know, an item of the other technology base, slots that do
// not match an item's size, a weapon line whose location's slots lack the item, a tonnage or
// engine without a row in our tables, MASC, L.A.M. or myomer the kind or the rules do not allow,
// armour above a location's limit, no room in a location, more items than the weapon list
// holds, too little room for the heat sinks or fittings, or a design over its weight.
// With `breaches` (the check), the refusals a Breach describes are appended there in the order
// the build meets them instead, and only the others stop it.
bool BuildMech(const exchange::mtf::Design& design, const Tables& tables,
               const exchange::mtf::Names& names, Built* built, exchange::mtf::Refusal* why,
               std::vector<Breach>* breaches = nullptr);

// Reads the file text and builds its mech: exchange::mtf::Parse, then BuildMech.
bool ImportText(std::string_view text, const Tables& tables, const exchange::mtf::Names& names,
                Built* built, exchange::mtf::Refusal* why);

}  // namespace kestrand::exchange
