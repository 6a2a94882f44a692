// kestrand-data: converts a data file's table to CSV and back, so tables can be edited in a
// spreadsheet; the build also makes the shipped data files from seed/*.csv with it.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "data/records.h"
#include "data/table_csv.h"
#include "runtime/errors.h"
#include "runtime/record_file.h"

namespace {

using kestrand::Err;
using kestrand::RecordFile;
using kestrand::data::DataFileInfo;

constexpr const char* kUsage =
    "usage: kestrand-data import FILE table.csv DATAFILE [--replace]\n"
    "       kestrand-data export FILE DATAFILE [table.csv]\n"
    "FILE is one of WEP1 INTERNAL MECH ENGINES. import builds DATAFILE from the CSV table\n"
    "(first row: field names) and refuses to overwrite an existing DATAFILE without --replace;\n"
    "export writes every record in record-number order to table.csv or standard output.\n";

int Fail(const std::string& message) {
  std::cerr << "kestrand-data: " << message << "\n";
  return 1;
}

std::string ServiceError(const std::string& path) {
  return path + ": " + kestrand::LastErrorText() + " (" +
         std::to_string(static_cast<int>(kestrand::LastError())) + ")";
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return !in.bad();
}

// Removes a file the services built and the companions they keep beside it.
void RemoveDataFile(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-lock"}) std::remove((path + suffix).c_str());
}

int Import(const DataFileInfo& info, const std::string& csv_path, const std::string& data_path,
           bool replace) {
  std::error_code ec;
  if (!replace && std::filesystem::exists(data_path, ec))
    return Fail(data_path + " exists; add --replace to overwrite it");
  std::string text;
  if (!ReadWholeFile(csv_path, &text)) return Fail(csv_path + ": cannot be read");

  const kestrand::RecordLayout& layout = info.layout();
  std::vector<std::vector<uint8_t>> records;
  std::vector<std::string> errors;
  std::vector<int> lines;
  kestrand::data::RecordsFromCsv(layout, text, &records, &errors, &lines);
  if (!errors.empty()) {
    for (const std::string& e : errors)
      std::cerr << "kestrand-data: " << csv_path << ": " << e << "\n";
    return Fail("nothing imported");
  }

  // The table is built beside its destination and renamed into place only when complete, so a
  // failed import leaves no half-built file and an existing file untouched.
  std::string temp = data_path + ".import-" + std::to_string(getpid());
  RemoveDataFile(temp);
  std::vector<uint8_t> buffer(layout.length);
  std::string failure;
  {
    RecordFile file(layout, buffer.data());
    file.SetPath(temp);
    if (!kestrand::Ok(file.Create())) {
      failure = ServiceError(data_path);
    } else {
      for (size_t r = 0; r < records.size() && failure.empty(); ++r) {
        buffer = records[r];
        if (!kestrand::Ok(file.Add()))
          failure =
              csv_path + ": row " + std::to_string(lines[r]) + ": " + kestrand::LastErrorText();
      }
    }
    file.Close();
  }
  if (failure.empty() && std::rename(temp.c_str(), data_path.c_str()) != 0)
    failure = data_path + ": " + std::strerror(errno);
  RemoveDataFile(temp);
  if (!failure.empty()) {
    Fail(failure);
    return Fail("nothing imported");
  }
  std::cerr << "kestrand-data: " << records.size() << " records written to " << data_path << "\n";
  return 0;
}

int Export(const DataFileInfo& info, const std::string& data_path, const std::string& csv_path) {
  std::error_code ec;
  if (!std::filesystem::exists(data_path, ec)) return Fail(data_path + ": FILE NOT FOUND");
  const kestrand::RecordLayout& layout = info.layout();
  std::vector<uint8_t> buffer(layout.length);
  std::vector<std::vector<uint8_t>> records;
  {
    RecordFile file(layout, buffer.data());
    file.SetPath(data_path);
    Err e = file.Open(kestrand::OpenMode::kShared);
    // Record-number order needs no key index, so a file whose keys want rebuilding exports too.
    if (!kestrand::Ok(e) && e != Err::kRebuildKeys) return Fail(ServiceError(data_path));
    if (!kestrand::Ok(file.SetStart(kestrand::kRecordOrder))) return Fail(ServiceError(data_path));
    kestrand::RecordWalk walk(file);
    while (true) {
      e = walk.Next();
      if (e == Err::kNoRecord) break;
      if (!kestrand::Ok(e)) return Fail(ServiceError(data_path));
      records.push_back(buffer);
    }
    file.Close();
  }
  std::string text = kestrand::data::CsvFromRecords(layout, records);
  if (csv_path.empty()) {
    std::cout << text << std::flush;
    return std::cout ? 0 : Fail("standard output: write failed");
  }
  {
    std::ofstream out(csv_path, std::ios::binary | std::ios::trunc);
    if (out) out << text << std::flush;
    if (out) return 0;
  }
  std::remove(csv_path.c_str());
  return Fail(csv_path + ": cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool replace = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--replace") == 0) {
      replace = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    } else {
      args.emplace_back(argv[i]);
    }
  }
  if (args.size() < 3) {
    std::cerr << kUsage;
    return 1;
  }
  std::string name = args[1];
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const DataFileInfo* info = kestrand::data::FindDataFile(name);
  if (!info) return Fail(args[1] + " is not a data file; use WEP1, INTERNAL, MECH or ENGINES");
  if (args[0] == "import" && args.size() == 4) return Import(*info, args[2], args[3], replace);
  if (args[0] == "export" && !replace && args.size() <= 4)
    return Export(*info, args[2], args.size() == 4 ? args[3] : std::string());
  std::cerr << kUsage;
  return 1;
}
