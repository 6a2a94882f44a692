// Fuzzes the CSV import of the table converter: any text, for any of the four layouts, with or
// without missing columns allowed, ends in records of the layout's length or in messages, never a
// crash; every message shown through VisibleText holds no byte that could act on a terminal; and
// what was imported comes back the same through an export and a second import.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "exchange/table_csv.h"

using namespace kestrand;
using namespace kestrand::data;
using namespace kestrand::exchange;

namespace {

void CheckVisible(const std::string& message) {
  for (unsigned char c : VisibleText(message))
    if (c < 0x20 || c == 0x7F) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto files = DataFiles();
  const RecordLayout& layout = files[data[0] % files.size()].layout();
  const bool allow_missing = (data[0] & 0x80) != 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::vector<uint8_t>> records;
  std::vector<std::string> errors;
  std::vector<int> lines;
  std::vector<std::string> missing;
  RecordsFromCsv(layout, text, &records, &errors, &lines,
                 {.allow_missing = allow_missing, .missing = &missing});
  for (const std::string& e : errors) CheckVisible(e);
  if (lines.size() != records.size()) abort();
  for (const std::vector<uint8_t>& r : records)
    if (r.size() != layout.length) abort();
  if (!errors.empty()) return 0;
  if (!allow_missing && !missing.empty()) abort();

  // The records a clean import made survive the trip through CSV unchanged.
  std::string csv = CsvFromRecords(layout, records);
  std::vector<std::vector<uint8_t>> again;
  std::vector<std::string> again_errors;
  RecordsFromCsv(layout, csv, &again, &again_errors);
  if (!again_errors.empty()) abort();
  // Rows whose cells are all blank are skipped on import: a record that exports as one is the
  // only one that may not come back.
  std::vector<std::vector<uint8_t>> expected;
  for (const std::vector<uint8_t>& r : records) {
    bool empty = true;
    for (const std::string& cell : RecordCells(layout, r.data()))
      empty = empty && cell.find_first_not_of(" \t") == std::string::npos;
    if (!empty) expected.push_back(r);
  }
  if (again != expected) abort();
  return 0;
}
