// The file written beside its name and renamed into place.
//
// Invariants: (1) while open, fd_ is the file beside (temp_ set) or the device written into
// (temp_ empty); (2) temp_ names a file this object created and nothing else; (3) after Commit
// or Drop no file beside is left.
#include "runtime/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/safe_files.h"

namespace kestrand {
namespace {

// The system's error, with the one a writer meets most told plainly.
Err SystemError(int e) {
  if (e == ENOSPC || e == EDQUOT) return SetLastError(Err::kIoError, "DISK FULL");
  if (e == EFBIG) return SetLastError(Err::kIoError, "FILE TOO LARGE");
  return SetLastErrorFromSystem(e);
}

}  // namespace

ReplacingFile::~ReplacingFile() {
  Drop();
}

void ReplacingFile::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Err ReplacingFile::Open(const std::string& path) {
  Drop();
  path_ = path;
  if (Err e = CheckWriteTarget(path); !Ok(e)) return e;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd_ = OpenForWriting(path, O_WRONLY | O_TRUNC, 0666);
    return fd_ >= 0 ? SetLastError(Err::kOk) : LastError();
  }
  for (int n = 1; n <= 100; ++n) {
    std::string temp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    fd_ = OpenForWriting(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd_ >= 0) {
      temp_ = temp;
      return SetLastError(Err::kOk);
    }
    // Another name is tried only when this one is taken.
    Err e = LastError();
    if (::lstat(temp.c_str(), &st) != 0) return e;
  }
  return SetLastError(Err::kAccessDenied, "NO FREE NAME BESIDE THE FILE");
}

Err ReplacingFile::Write(std::string_view bytes) {
  if (fd_ < 0) return SetLastError(Err::kFileNotOpen);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return SystemError(n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return SetLastError(Err::kOk);
}

Err ReplacingFile::Close(bool sync) {
  if (fd_ < 0) return SetLastError(Err::kOk);
  // A device takes no fsync; what it was given is all there is to wait for.
  const bool synced = !sync || temp_.empty() || ::fsync(fd_) == 0;
  int e = synced ? 0 : errno;
  const bool closed = ::close(fd_) == 0;
  if (e == 0 && !closed) e = errno;
  fd_ = -1;
  if (synced && closed) return SetLastError(Err::kOk);
  Err err = SystemError(e);
  std::string text = LastErrorText();
  Drop();
  return SetLastError(err, text);
}

Err ReplacingFile::Commit() {
  if (Err e = Close(true); !Ok(e)) return e;
  if (temp_.empty()) return SetLastError(Err::kOk);
  // The name may have become a link or a data file while the document was written.
  Err e = CheckWriteTarget(path_);
  if (Ok(e) && std::rename(temp_.c_str(), path_.c_str()) != 0) e = SystemError(errno);
  if (!Ok(e)) {
    std::string text = LastErrorText();
    Drop();
    return SetLastError(e, text);
  }
  temp_.clear();
  return SetLastError(Err::kOk);
}

Err ReplacingFile::CommitNew(bool* existed) {
  *existed = false;
  if (Err e = Close(true); !Ok(e)) return e;
  if (temp_.empty()) {
    *existed = true;
    return SetLastError(Err::kAccessDenied, "NAME IS TAKEN");
  }
  // A link to the name fails when the name is taken, whatever came there since the file began.
  Err e = Err::kOk;
  if (::link(temp_.c_str(), path_.c_str()) != 0) {
    *existed = errno == EEXIST;
    e = SystemError(errno);
  }
  std::string text = LastErrorText();
  Drop();
  return Ok(e) ? SetLastError(Err::kOk) : SetLastError(e, text);
}

}  // namespace kestrand
