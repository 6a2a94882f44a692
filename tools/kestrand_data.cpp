// kestrand-data: converts a data file's table to CSV and back, so tables can be edited in a
// spreadsheet; the build also makes the shipped data files from seed/*.csv with it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "data/records.h"
#include "exchange/table_csv.h"
#include "runtime/errors.h"
#include "runtime/program.h"
#include "runtime/record_file.h"
#include "tools/kestrand_data_files.h"
#include "tools/kestrand_data_mtf.h"

namespace {

using kestrand::Err;
using kestrand::RecordFile;
using kestrand::data::DataFileInfo;
using kestrand::tool::ServiceError;

constexpr const char* kUsage =
    "usage: kestrand-data import FILE table.csv DATAFILE [--replace] [--allow-missing]\n"
    "       kestrand-data export FILE DATAFILE [table.csv]\n"
    "       kestrand-data mtf-export MECH.DAT DIR [NAME...] [--replace]\n"
    "       kestrand-data mtf-import MECH.DAT FILE...\n"
    "       kestrand-data check MECH.DAT [NAME...] | check FILE.mtf...\n"
    "       kestrand-data print MECH.DAT damage|status|both|mechlist|weaponlist OUT [NAME...]\n"
    "                           [--utf8|--pdf|--html] [--paper a4|letter]\n"
    "FILE is one of WEP1 INTERNAL MECH ENGINES. import builds DATAFILE from the CSV table\n"
    "(first row: field names) and refuses to overwrite an existing DATAFILE without --replace,\n"
    "and a table without a column for every field without --allow-missing (those fields are\n"
    "then blank or zero); export writes every record in record-number order to table.csv or\n"
    "standard output (\"-\" or no name).\n"
    "mtf-export writes one design file (.mtf) per mech, all or those named, into DIR, and\n"
    "skips a file already there unless --replace;\n"
    "mtf-import builds each design file into a mech and adds it, or refuses the file whole;\n"
    "check prints one line per design rule a mech or design file breaks (exit 0: all pass,\n"
    "1: a rule broken, 2: a file that cannot be read);\n"
    "print writes the record sheets or a list as the program prints them, to OUT (- for\n"
    "standard output), in UTF-8 with --utf8; as PDF or HTML pages, one sheet a page, with\n"
    "--pdf or --html or when OUT ends in .pdf, .htm or .html, on A4 paper or --paper letter.\n"
    "The design and print commands run in the directory of the data files and read\n"
    "WEP1.DAT, ENGINES.DAT and INTERNAL.DAT there.\n";

// The most a table may hold: far more than any table of the program, far less than memory.
constexpr size_t kMaxCsvBytes = 64u << 20;

// Every message goes out here: bytes from the table or a file name are shown as visible escapes,
// so that nothing in them can act on the terminal.
void Say(const std::string& message) {
  std::cerr << "kestrand-data: " << kestrand::exchange::VisibleText(message) << "\n";
}

// The fixed result of 1 lets a caller print and leave in one return statement. Import calls it
// twice on failure, first for the cause and then for "nothing imported".
int Fail(const std::string& message) {
  Say(message);
  return 1;
}

// Reads the table, at most kMaxCsvBytes of text; "" or what is wrong with it.
std::string ReadTable(const std::string& path, std::string* text) {
  // A directory also opens read-only without an error, so the type is checked afterwards, on the
  // open descriptor. That way the file checked is the file read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  std::string why;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "is a directory, not a CSV table";
  } else if (S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) > kMaxCsvBytes) {
    // Only a regular file gives its size up front. A pipe is held to the same limit by the running
    // check in the loop, as is a file that grows while it is read. The limit, 64 << 20, is
    // 67108864 bytes and is shown as 64.
    why = "holds " + std::to_string(st.st_size) + " bytes: more than a table can (" +
          std::to_string(kMaxCsvBytes >> 20) + " MiB)";
  }
  text->clear();
  char buf[1 << 16];
  // The loop is skipped when a check above has set why, and setting why inside it ends it, so
  // every path reaches the close below.
  while (why.empty()) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
    } else if (n == 0) {
      break;
    } else if (const void* nul = std::memchr(buf, '\0', static_cast<size_t>(n))) {
      // The position counts from 1 over the whole file: bytes of earlier blocks, plus the offset
      // in this block, plus 1. A little-endian UTF-16 text starting with "A" and no byte order
      // mark begins 41 00, which gives 0 + 1 + 1 = byte 2.
      why = "holds a NUL byte at byte " +
            std::to_string(text->size() + static_cast<size_t>(static_cast<const char*>(nul) - buf) +
                           1) +
            ": not a CSV text (a UTF-16 file? save it as CSV in UTF-8 or the DOS character set)";
    } else if (text->size() + static_cast<size_t>(n) > kMaxCsvBytes) {
      why = "more than " + std::to_string(kMaxCsvBytes >> 20) + " MiB: more than a table can hold";
    } else {
      text->append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // After a failure text may still hold the part read so far; use it only when the returned string
  // is empty.
  return why;
}

// Removes a file the services built and the companions they keep beside it.
void RemoveDataFile(const std::string& path) {
  // The empty suffix stands for the file itself. Results are ignored because any of the three may
  // be absent.
  for (const char* suffix : {"", "-journal", "-lock"}) std::remove((path + suffix).c_str());
}

int Import(const DataFileInfo& info, const std::string& csv_path, const std::string& data_path,
           bool replace, bool allow_missing) {
  std::error_code ec;
  if (!replace && std::filesystem::exists(data_path, ec))
    return Fail(data_path + " exists; add --replace to overwrite it");
  std::string text;
  if (std::string why = ReadTable(csv_path, &text); !why.empty()) {
    Fail(csv_path + ": " + why);
    return Fail("nothing imported");
  }

  const kestrand::RecordLayout& layout = info.layout();
  std::vector<std::vector<uint8_t>> records;
  std::vector<std::string> errors;
  std::vector<int> lines;
  std::vector<std::string> missing;
  kestrand::exchange::RecordsFromCsv(layout, text, &records, &errors, &lines,
                                     {.allow_missing = allow_missing, .missing = &missing});
  if (!errors.empty()) {
    for (const std::string& e : errors) Say(csv_path + ": " + e);
    if (!missing.empty() && !allow_missing)
      Say("add --allow-missing to import the table with those fields blank or zero");
    return Fail("nothing imported");
  }

  // The table is built beside its destination, under the name the record-file services build
  // under, and renamed into place only when complete, so a failed import leaves no half-built
  // file and an existing file untouched; what a killed import left is removed by the next one
  // and by every station that opens the file, as the services' own leftovers are.
  RecordFile::RemoveDeadBuilds(data_path);
  RecordFile::RemoveLeftoversOfDeadProcesses(data_path + ".import-");  // an older version's name
  std::string temp = RecordFile::BuildingName(data_path);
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
        if (!kestrand::Ok(file.Add())) {
          failure =
              csv_path + ": row " + std::to_string(lines[r]) + ": " + kestrand::LastErrorText();
          if (int e = file.SystemError(); e != 0) failure += ": " + std::string(std::strerror(e));
        }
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
  std::string written = std::to_string(records.size()) + " records of " + info.name +
                        " written to " + data_path + " from " + csv_path;
  if (!missing.empty()) {
    written += "; left blank or zero:";
    for (const std::string& m : missing) written += " " + m;
  }
  Say(written);
  return 0;
}

int Export(const DataFileInfo& info, const std::string& data_path, const std::string& csv_path) {
  std::error_code ec;
  std::string why;
  if (!kestrand::tool::OutputTargetAllowed(csv_path, &why)) return Fail(why);
  if (!std::filesystem::exists(data_path, ec)) return Fail(data_path + ": FILE NOT FOUND");
  const kestrand::RecordLayout& layout = info.layout();
  std::vector<uint8_t> buffer(layout.length);
  std::vector<std::vector<uint8_t>> records;
  {
    RecordFile file(layout, buffer.data());
    file.SetPath(data_path);
    Err e = file.Open(kestrand::tool::kReadingOpen);
    // Record-number order needs no key index, so a file whose keys want rebuilding exports too.
    if (!kestrand::Ok(e) && e != Err::kRebuildKeys) return Fail(ServiceError(data_path));
    if (!kestrand::Ok(file.SetStart(kestrand::kRecordOrder))) return Fail(ServiceError(data_path));
    kestrand::RecordWalk walk(file);
    walk.ReadAhead();
    while (true) {
      e = walk.Next();
      if (e == Err::kNoRecord) break;
      if (!kestrand::Ok(e)) return Fail(ServiceError(data_path));
      records.push_back(buffer);
    }
    file.Close();
  }
  // Replaced whole or not at all, like every file the tool writes; a failed export leaves the
  // old table as it was.
  kestrand::tool::OutputFile out;
  if (!out.Open(csv_path, &why) ||
      !out.Write(kestrand::exchange::CsvFromRecords(layout, records), &why) || !out.Commit(&why))
    return Fail(why + "; nothing exported");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kestrand::KeepFreedMemory();
  std::vector<std::string> args;
  if (argc >= 2) {
    const std::string command = argv[1];
    const std::vector<std::string> rest(argv + 2, argv + argc);
    if (command == "mtf-export") return kestrand::tool::MtfExport(rest);
    if (command == "mtf-import") return kestrand::tool::MtfImport(rest);
    if (command == "print") return kestrand::tool::Print(rest);
    if (command == "check") return kestrand::tool::Check(rest);
  }
  bool replace = false, allow_missing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--replace") == 0) {
      replace = true;
    } else if (std::strcmp(argv[i], "--allow-missing") == 0) {
      allow_missing = true;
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
  if (args[0] == "import" && args.size() == 4)
    return Import(*info, args[2], args[3], replace, allow_missing);
  if (args[0] == "export" && !replace && !allow_missing && args.size() <= 4)
    return Export(*info, args[2], args.size() == 4 ? args[3] : std::string("-"));
  std::cerr << kUsage;
  return 1;
}
