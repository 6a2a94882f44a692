// Many files written into one folder (an export of designs, one file each), by the rule of every
// output file (OutputFile in runtime/safe_files.h), with the folder opened and judged once.
//
// Why it is as safe as that rule, file by file:
// - The folder is opened once, and every file is made relative to that descriptor: whatever is
//   put at the folder's name meanwhile (another folder, a link), the files go into the folder
//   that was opened.
// - A file is written without a name (an unnamed file of the folder) and given its name only
//   when all of it is there: a failed or killed run never leaves half a file under a name.
// - The name is given by a link that fails when the name is taken, by anything (a file, a link,
//   a directory, a device, a FIFO): nothing is written through a link, into a device, over a
//   data file or over a file that is open as one. Such a name is kept as it is, unless asked to
//   replace it.
// - Replacing a name that is a regular file which is not an open data file renames the finished
//   file over it (a rename replaces a name, never writes through one); any other name asked to
//   be replaced is judged and written by OutputFile itself, with its refusals and their words.
// - A data file's name or a companion's is refused before anything is written.
// Where the system has no unnamed files (or no /proc to name them by), every file goes by
// OutputFile, written beside its name and linked or renamed to it: the same outcome, slower.
//
// Every call that can fail sets the last error and keeps reason(), as OutputFile does.
#pragma once

#include <string>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/safe_files.h"

namespace kestrand {

class OutputFolder {
 public:
  struct Options {
    bool wait = false;          // a FIFO asked to be replaced: wait for its reader (OutputFile)
    bool unnamed_files = true;  // false: every file by OutputFile, as where there are none
    bool by_descriptor = true;  // false: unnamed files linked by their /proc name only
  };

  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Opens the directory `path` names (a link to one is followed: the user named it). kOk, or
  // the system's failure (kFileNotFound, kAccessDenied, kIoError) with its words in reason()
  // ("Not a directory" for a name that is something else).
  [[nodiscard]] Err Open(const std::string& path, Options options);
  [[nodiscard]] Err Open(const std::string& path) { return Open(path, Options{}); }

  // Writes `bytes` as the folder's file `name` (one name, no "/"), whole or not at all, not
  // synced. A name that is taken is left as it is (*existed true, kAccessDenied "NAME IS TAKEN")
  // unless `replace`; then a regular file is replaced whole, and any other file is judged by
  // OutputFile (a device or FIFO written into, a link or a directory refused). A name of a data
  // file or its companions is refused ("NAME IS A DATA FILE"), with or without `replace`.
  [[nodiscard]] Err Write(const std::string& name, std::string_view bytes, bool replace,
                          bool* existed);

  bool is_open() const { return fd_ >= 0; }
  const std::string& reason() const { return reason_; }

 private:
  Err Failure(int e);  // a failure of the system, in its own words
  Err Refuse(Err e);   // a refusal of OutputFile's, in the tool's words
  // The name of the folder's file `name` for calls by name: through the folder's descriptor
  // where /proc shows it, so that it is the opened folder still.
  std::string PathOf(const std::string& name) const;
  // Gives the unnamed file `fd` the folder's name `name`: 0, or the system's errno (EEXIST: the
  // name is taken).
  int Link(int fd, const std::string& name);
  // Puts the unnamed file `fd` (all of `bytes` written) at `name`, replacing what is there.
  Err Replace(int fd, const std::string& name, std::string_view bytes, bool* existed);
  // The whole file by OutputFile, as the rule writes any single file.
  Err ByName(const std::string& name, std::string_view bytes, bool replace, bool* existed);

  int fd_ = -1;
  std::string path_;
  std::string self_;              // "/proc/self/fd/N" of the folder, empty when /proc has none
  bool empty_path_links_ = true;  // linkat takes the descriptor itself (AT_EMPTY_PATH)
  std::string part_suffix_;       // ".part-PID", the name beside a replaced file
  Options options_;
  std::string reason_;
};

}  // namespace kestrand
