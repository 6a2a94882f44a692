// A file written beside its final name and put in its place only when complete, so that a failed
// or killed writer never leaves half a file under the name and an old file stays as it was.
//
// The file beside is "NAME.part-PID-N" in the same directory, created exclusively without
// following a link (runtime/safe_files.h). The name itself is judged by CheckWriteTarget before
// anything is written and again before the rename: a link, a directory or an open data file is
// never replaced. A name that is a device or FIFO CheckWriteTarget lets through is written into
// directly, since renaming over it would replace the device.
//
// Every call that can fail sets the last error (runtime/errors.h) and returns it.
#pragma once

#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace kestrand {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // removes the file beside when not committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the file beside `path` (the error of CheckWriteTarget or of the creation).
  [[nodiscard]] Err Open(const std::string& path);
  [[nodiscard]] Err Write(std::string_view bytes);
  // Ends the writing; with `sync` the bytes are on the disk when it returns.
  [[nodiscard]] Err Close(bool sync);
  // Closes (synced) if still open and renames into place. On failure the file beside is removed
  // and the old file is untouched.
  [[nodiscard]] Err Commit();
  // The same, but only where no file has the name: a file there already, or one that came
  // meanwhile, is left as it is (*existed true, the file beside removed). A name written into
  // directly (a device) counts as taken.
  [[nodiscard]] Err CommitNew(bool* existed);
  // Removes the file beside; nothing is put in place.
  void Drop();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string temp_;  // "" when written into directly
  int fd_ = -1;
};

}  // namespace kestrand
