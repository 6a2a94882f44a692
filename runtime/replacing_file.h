// A file written beside its final name and put in its place only when complete, so that a failed
// or killed writer never leaves half a file under the name and an old file stays as it was: the
// pages writer's name for the one rule of every report's file (OutputFile, runtime/safe_files.h),
// which it follows whole (a device or FIFO is written into, a link or a data file's name refused).
//
// Every call that can fail sets the last error (runtime/errors.h) and returns it.
#pragma once

#include <string>
#include <string_view>

#include "runtime/errors.h"
#include "runtime/safe_files.h"

namespace kestrand {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() = default;  // the file beside goes when not committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Opens `path` by the rule (the error of the refusal or of the creation).
  [[nodiscard]] Err Open(const std::string& path);
  [[nodiscard]] Err Write(std::string_view bytes);
  // Ends the writing; with `sync` the bytes are on the disk once Commit returns (pages, which can
  // be printed again, are not synced unless asked).
  [[nodiscard]] Err Close(bool sync);
  // Puts the file in place. On failure the file beside is removed and the old file is untouched.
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
  OutputFile file_;
  bool sync_ = false;
};

}  // namespace kestrand
