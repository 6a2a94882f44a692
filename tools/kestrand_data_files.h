// Files of the companion tool: an output file built beside its name and renamed into place
// when complete, bounded reads of input files, and the program's data files opened for a
// command run in their directory.
#pragma once

#include <string>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/replacing_file.h"

namespace kestrand::tool {

// A file written beside its final name and renamed over it by Commit() (runtime/replacing_file.h);
// removed unwritten when not committed. The failures come as "NAME: reason".
class OutputFile {
 public:
  // False with `why` when the file beside cannot be created.
  bool Open(const std::string& path, std::string* why);
  bool Write(std::string_view bytes, std::string* why);
  // Ends the writing; with `sync` the bytes are on the disk when it returns.
  bool Close(bool sync, std::string* why);
  // Closes (synced) if still open and renames into place. False with `why`; the old file is
  // then untouched.
  bool Commit(std::string* why);
  // Gives the finished file its name only where no file has it (*existed then true, nothing
  // written): a file that appears meanwhile is never replaced.
  bool CommitNew(std::string* why, bool* existed);

 private:
  bool Told(Err e, std::string* why) const;
  ReplacingFile file_;
};

// Reads a whole input file of at most `limit` bytes. False with `why` for a file that is not
// a regular file (a directory, a FIFO, a device), cannot be read, or is larger than `limit`.
bool ReadInput(const std::string& path, size_t limit, std::string* text, std::string* why);

// Whether `path` names a file that exists and is the same file as `other` (by identity, so a
// link or another spelling of the name is caught).
bool SameFile(const std::string& path, const std::string& other);

// Opens the record file of `name` ("WEP1", "ENGINES", "INTERNAL", "MECH") from `path` for
// shared use, rebuilding its keys when they need it. False with `why`.
bool OpenDataFile(std::string_view name, const std::string& path, std::string* why);
// Opens MECH.DAT at `path`, creating it empty (built beside and renamed) when it is missing.
bool OpenOrCreateMechFile(const std::string& path, std::string* why);
// Closes the four data files.
void CloseDataFiles();

}  // namespace kestrand::tool
