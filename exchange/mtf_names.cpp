// The names table: loading, checking and the two look-ups.
#include "exchange/mtf_names.h"

#include "exchange/table_csv.h"

namespace kestrand::exchange::mtf {
namespace {

// Turns the names table from CSV into two indexes and answers look-ups in both directions. Load
// checks the rows into rows_ first and fills the indexes after that, because written_ holds
// positions in rows_ and not copies. Reading squeezes a name with NameKeyInto both when a row is
// filed and when a design's name is looked up, so a change there moves both sides together.
// Writing goes by an exact key of group, technology and our name.
constexpr struct {
  std::string_view name;
  Group group;
} kGroups[] = {{"item", Group::kItem},         {"fixed", Group::kFixed},
               {"arm", Group::kArm},           {"leg", Group::kLeg},
               {"single", Group::kSingleSink}, {"double", Group::kDoubleSink},
               {"fill", Group::kFill},         {"empty", Group::kEmpty}};

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldCase(c);
  return out;
}

// Everything but 'C' lands on the Inner Sphere index, a blank included.
size_t TechIndex(char tech) {
  return tech == 'C' ? 1 : 0;
}

constexpr const char kBuiltin[] =
#include "mtf_names.inc"
    ;

}  // namespace

void NameKeyInto(char tech, std::string_view name, std::string* key) {
  key->clear();
  if (name.find('(') == std::string_view::npos) {
    for (char c : name)
      if (IsLetterOrDigit(c)) *key += FoldCase(c);
  } else {
    // A technology word in brackets goes before the squeeze, which would join it to the name.
    std::string lower = LowerText(name);
    // All three words go whatever `tech` is, and wherever they stand: "Medium Laser (Clan)" ends
    // as "mediumlaser" for either base.
    for (std::string_view word : {"(is)", "(inner sphere)", "(clan)"}) {
      for (size_t at; (at = lower.find(word)) != std::string::npos;) lower.erase(at, word.size());
    }
    for (char c : lower)
      if (IsLetterOrDigit(c)) *key += c;
  }
  // The longer prefix stands first: with "cl" ahead, "clanerlaser" would become "anerlaser" and
  // not "erlaser".
  static constexpr std::string_view kClan[] = {"clan", "cl"};
  static constexpr std::string_view kInnerSphere[] = {"innersphere", "is"};
  // One prefix at most is taken, and the size test keeps a name from being emptied by it. For 'I',
  // "ismediumlaser" becomes "mediumlaser"; for 'C' it stays as it is.
  for (std::string_view p : tech == 'C' ? kClan : kInnerSphere)
    if (key->size() > p.size() && key->starts_with(p)) {
      key->erase(0, p.size());
      return;
    }
}

std::string NameKey(char tech, std::string_view name) {
  std::string key;
  NameKeyInto(tech, name, &key);
  return key;
}

// The group digit and the technology take one character each, so the parts cannot run together:
// "Endo" of kFill for 'C' gives "6CEndo". Our name goes in as written, case and blanks included.
std::string Names::WrittenKey(Group group, char tech, std::string_view ours) {
  std::string key;
  key += static_cast<char>('0' + static_cast<int>(group));
  key += tech;
  key += ours;
  return key;
}

bool Names::Load(std::string_view csv, std::vector<std::string>* errors) {
  rows_.clear();
  written_.clear();
  read_[0].clear();
  read_[1].clear();
  std::vector<CsvRow> rows;
  std::string error;
  if (!ParseCsv(csv, &rows, &error)) {
    errors->push_back(error);
    return false;
  }
  // The caller's list may already hold messages, so success is judged by growth, not by emptiness.
  const size_t before = errors->size();
  if (rows.empty() || rows[0].cells.size() != 4 || LowerText(rows[0].cells[0]) != "group" ||
      LowerText(rows[0].cells[1]) != "tech" || LowerText(rows[0].cells[2]) != "ours" ||
      LowerText(rows[0].cells[3]) != "mtf") {
    errors->push_back("line 1: the header must be GROUP,TECH,OURS,MTF");
    return false;
  }
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    auto fault = [&](const std::string& what) {
      errors->push_back("line " + std::to_string(row.line) + ": " + what);
    };
    if (row.cells.size() != 4) {
      fault(std::to_string(row.cells.size()) + " cells, the header has 4");
      continue;
    }
    // An unknown group leaves kItem here, so the row's other cells are still checked, with the
    // item's limit of 8.
    Row out{Group::kItem, ' ', row.cells[2], row.cells[3], row.line};
    bool known = false;
    for (const auto& g : kGroups)
      if (LowerText(row.cells[0]) == g.name) {
        out.group = g.group;
        known = true;
      }
    if (!known) fault("unknown group \"" + row.cells[0] + "\"");
    const std::string& tech = row.cells[1];
    if (tech == "I" || tech == "C")
      out.tech = tech[0];
    else if (!tech.empty())
      fault("technology \"" + tech + "\" is none of I, C or blank");
    const size_t limit = out.group == Group::kItem ? 8 : 20;
    if (out.ours.empty() || out.ours.size() > limit)
      fault("our name must have 1 to " + std::to_string(limit) + " characters");
    // A name made of punctuation alone squeezes to nothing and could not be told from another such
    // name.
    if (NameKey('I', out.name).empty() || NameKey('C', out.name).empty())
      fault("the format's name is empty");
    rows_.push_back(std::move(out));
  }
  // One bad row discards the whole table, so no look-up works from part of it.
  if (errors->size() != before) {
    rows_.clear();
    return false;
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    for (char tech : {'I', 'C'}) {
      if (row.tech != ' ' && row.tech != tech) continue;
      // try_emplace leaves an existing entry alone, which is what makes the first row the name
      // written.
      written_.try_emplace(WrittenKey(row.group, tech, row.ours), i);
      std::vector<NameMatch>& meanings = read_[TechIndex(tech)][NameKey(tech, row.name)];
      // Spellings such as "Medium Laser" and "Medium-Laser" share one key; without this test their
      // common meaning would be listed twice.
      bool repeated = false;
      for (const NameMatch& m : meanings) repeated |= m.group == row.group && m.ours == row.ours;
      if (!repeated) meanings.push_back({row.group, row.ours});
    }
  }
  return true;
}

const Names& Names::Builtin() {
  static const Names names = [] {
    Names n;
    std::vector<std::string> errors;
    // The build checks the table (its tests load it); a fault here is a fault of the build.
    if (!n.Load(kBuiltin, &errors)) n = Names();
    return n;
  }();
  return names;
}

// Only 'I' and 'C' were filed, so any other `tech` finds nothing here, while FromFormat treats it
// as 'I'.
std::string Names::ToFormat(Group group, char tech, std::string_view ours) const {
  auto it = written_.find(WrittenKey(group, tech, ours));
  return it == written_.end() ? std::string() : rows_[it->second].name;
}

const std::vector<NameMatch>& Names::FromFormat(char tech, std::string_view name) const {
  static const std::vector<NameMatch> kNone;
  // One buffer per thread: the room of the last key is reused by the next.
  thread_local std::string key;
  NameKeyInto(tech, name, &key);
  const Index& index = read_[TechIndex(tech)];
  auto it = index.find(std::string_view(key));
  return it == index.end() ? kNone : it->second;
}

}  // namespace kestrand::exchange::mtf
