// Fuzzes the design-file reader and the import: any bytes, or a sound design with bytes spliced
// in, end in a mech or a refusal, never a crash; and every mech imported exports to a file
// that imports back to the very same record.
#include "exchange/mtf_import.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/records.h"
#include "exchange/mtf.h"
#include "exchange/mtf_export.h"
#include "exchange/mtf_names.h"
#include "exchange/table_csv.h"

namespace {

using namespace kestrand;

std::string Read(const std::string& name) {
  std::ifstream in(std::string(KESTRAND_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tables the program ships, from their seed files.
const exchange::Tables& Tables() {
  static const exchange::Tables tables = [] {
    exchange::Tables t;
    auto load = [&](const RecordLayout& layout, const char* seed, auto add) {
      std::vector<std::vector<uint8_t>> records;
      std::vector<std::string> errors;
      exchange::RecordsFromCsv(layout, Read(seed), &records, &errors);
      if (!errors.empty() || records.empty()) std::abort();
      for (const auto& r : records) add(r.data());
    };
    load(data::IntLayout(), "seed/internal.csv",
         [&](const uint8_t* r) { t.Add(*reinterpret_cast<const data::IntRecord*>(r)); });
    load(data::EngLayout(), "seed/engines.csv",
         [&](const uint8_t* r) { t.Add(*reinterpret_cast<const data::EngRecord*>(r)); });
    load(data::WepLayout(), "seed/weapons.csv",
         [&](const uint8_t* r) { t.Add(*reinterpret_cast<const data::WepRecord*>(r)); });
    return t;
  }();
  return tables;
}

const std::string& Template() {
  static const std::string text = Read("tests/mtf/designs/light_biped.mtf");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const exchange::mtf::Names& names = exchange::mtf::Names::Builtin();
  if (names.rows().empty() || Template().empty()) std::abort();
  std::string text;
  if (size >= 3 && (data[0] & 1)) {
    // Bytes spliced into a sound design, replacing as many as they bring.
    text = Template();
    size_t at = ((size_t{data[1]} << 8) | data[2]) % text.size();
    std::string patch(reinterpret_cast<const char*>(data) + 3, size - 3);
    text.replace(at, (data[0] & 2) ? patch.size() : 0, patch);
  } else {
    text.assign(reinterpret_cast<const char*>(data), size);
  }
  exchange::Built built;
  exchange::mtf::Refusal why;
  if (!exchange::ImportText(text, Tables(), names, &built, &why)) {
    if (why.reason.empty()) std::abort();  // every refusal says why
    return 0;
  }
  std::string again, reason;
  if (!exchange::ExportText(built.mech, names, built.kept, &again, &reason)) std::abort();
  exchange::Built back;
  if (!exchange::ImportText(again, Tables(), names, &back, &why)) std::abort();
  if (std::memcmp(&back.mech, &built.mech, sizeof built.mech) != 0) std::abort();
  return 0;
}
