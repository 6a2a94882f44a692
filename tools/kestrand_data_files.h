// Files of the companion tool: an output file built beside its name and renamed into place
// when complete, bounded reads of input files, and the program's data files opened for a
// command run in their directory.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/record_file.h"
#include "runtime/safe_files.h"

namespace kestrand::tool {

// A file a command writes, by the rule of every report and export (kestrand::OutputFile in
// runtime/safe_files.h): "-" is standard output; a device or FIFO is written into (a FIFO's
// reader waited for); a link, a directory, a data file and its companions are refused; a regular
// file is written beside its name ("NAME.part-PID") and renamed over NAME by Commit(), and
// stays untouched when the command fails. Every `why` is "NAME: the reason".
class OutputFile {
 public:
  // `sync`: the bytes are on the disk before the file takes its name (for what a user keeps, an
  // export; a report, which can be printed again, is not waited for).
  bool Open(const std::string& path, std::string* why, bool sync = true);
  bool Write(std::string_view bytes, std::string* why);
  // Whether Write gathers small pieces into large writes itself (a file written beside its name).
  bool gathers() const { return file_.gathers(); }
  // Ends the writing (nothing more may be written); with `sync` the bytes are on the disk once
  // Commit returns.
  bool Close(bool sync, std::string* why);
  // Puts the file in place (synced unless Close said otherwise). False with `why`; the old file
  // is then untouched.
  bool Commit(std::string* why);
  // Gives the finished file its name only where no file has it (*existed then true, nothing
  // written): a file that appears meanwhile is never replaced.
  bool CommitNew(std::string* why, bool* existed);

 private:
  bool Failed(std::string* why) const;
  kestrand::OutputFile file_;
  std::string shown_;  // the name in messages
  bool sync_ = true;
};

// "PATH: TEXT (code)" for the last error of the record-file services.
std::string ServiceError(const std::string& path);

// Whether OutputFile may write `path` ("-" always), judged before a command does its work; false
// with `why` ("NAME: the reason").
bool OutputTargetAllowed(const std::string& path, std::string* why);

// Reads a whole input file of at most `limit` bytes. False with `why` for a file that is not
// a regular file (a directory, a FIFO, a device), cannot be read, or is larger than `limit`.
bool ReadInput(const std::string& path, size_t limit, std::string* text, std::string* why);

// How a command opens a data file: shared, without reading the whole file at the open. A
// command is alone on the file for a moment (a station keeps it open for hours); damaged keys
// it meets are rebuilt then, and damaged records are its clear error.
inline constexpr OpenOptions kCommandOpen{.mode = OpenMode::kShared, .check_pages = false};
// The same for a command that only reads the files, each page once or so (a report, an export):
// a few pages kept in memory, not the megabytes a station's long session fills.
inline constexpr OpenOptions kReadingOpen{
    .mode = OpenMode::kShared, .check_pages = false, .cache_pages = 32};

// Opens the record file of `name` ("WEP1", "ENGINES", "INTERNAL", "MECH") from `path` for
// shared use (`options`), rebuilding its keys when they need it. False with `why`.
bool OpenDataFile(std::string_view name, const std::string& path, std::string* why,
                  const OpenOptions& options = kCommandOpen);
// A data file a command opens: its short name and path.
struct DataFileToOpen {
  std::string_view name;
  std::string path;
};
// Opens `files` as OpenDataFile does, the first here and each other one on a thread of its own
// meanwhile (an open reads the file's schema and keys: most of a short command's start). False
// with the `why` of the first file in the list that could not be opened.
bool OpenDataFiles(std::span<const DataFileToOpen> files, std::string* why,
                   const OpenOptions& options = kCommandOpen);
// Opens MECH.DAT at `path`, creating it empty (built beside and renamed) when it is missing.
bool OpenOrCreateMechFile(const std::string& path, std::string* why);
// Closes the four data files.
void CloseDataFiles();

}  // namespace kestrand::tool
