// The program's temporary files: made exclusively, reached only through their descriptor, and
// removed however the program ends.
#pragma once

#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace kestrand {

// A temporary file of this program: "$T" + six random digits + ".TMP" in the current directory,
// created exclusively (never an existing file or link), readable only by this user, open for
// reading and appending. The descriptor of that creation is the only way in: a name that
// another account swaps for a link afterwards reaches nothing. Reports and the viewer given the
// name of a live temporary file of this process use its descriptor (DescriptorOf), never the
// name. Removed when the object goes, at program end, and when a signal ends the program.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;

  // Creates a new one (kAccessDenied / kIoError when no name could be taken).
  [[nodiscard]] Err Create();
  // Removes it now (kOk when there is nothing to remove).
  [[nodiscard]] Err Remove();
  // Keeps the file: it is no longer removed; returns its name.
  std::string Release();
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }

  // The descriptor of this process's live temporary file called `name`, or -1.
  static int DescriptorOf(std::string_view name);

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace kestrand
