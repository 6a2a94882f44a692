// The file written beside its name and renamed into place.
//
// Invariants: (1) while open, fd_ is the file beside (kBeside, temp_ set), the file without a
// name (kUnnamed, open until Commit names it or Drop lets it go) or the device written into
// (kDirect); (2) temp_ names a file this object created and nothing else; (3) after Commit or
// Drop no file beside is left.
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
  way_ = Way::kNone;
  closed_ = false;
}

Err ReplacingFile::Open(const std::string& path) {
  Drop();
  path_ = path;
  if (Err e = CheckWriteTarget(path); !Ok(e)) return e;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd_ = OpenForWriting(path, O_WRONLY | O_TRUNC, 0666);
    if (fd_ < 0) return LastError();
    way_ = Way::kDirect;
    return SetLastError(Err::kOk);
  }
  // The file without a name gets its name through /proc, without which it is not made.
  static const bool named_through_proc = ::access("/proc/self/fd", F_OK) == 0;
  if (named_through_proc) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      way_ = Way::kUnnamed;
      return SetLastError(Err::kOk);
    }
  }
  for (int n = 1; n <= 100; ++n) {
    std::string temp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    fd_ = OpenForWriting(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd_ >= 0) {
      temp_ = temp;
      way_ = Way::kBeside;
      return SetLastError(Err::kOk);
    }
    // Another name is tried only when this one is taken.
    Err e = LastError();
    if (::lstat(temp.c_str(), &st) != 0) return e;
  }
  return SetLastError(Err::kAccessDenied, "NO FREE NAME BESIDE THE FILE");
}

Err ReplacingFile::Write(std::string_view bytes) {
  if (fd_ < 0 || closed_) return SetLastError(Err::kFileNotOpen);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return SystemError(n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return SetLastError(Err::kOk);
}

Err ReplacingFile::Close(bool sync) {
  if (fd_ < 0 || closed_) return SetLastError(Err::kOk);
  // A device takes no fsync; what it was given is all there is to wait for.
  const bool synced = !sync || way_ == Way::kDirect || ::fsync(fd_) == 0;
  int e = synced ? 0 : errno;
  bool closed = true;
  if (way_ == Way::kUnnamed) {
    closed_ = true;  // its descriptor is the only way to give it its name
  } else {
    closed = ::close(fd_) == 0;
    if (e == 0 && !closed) e = errno;
    fd_ = -1;
  }
  if (synced && closed) return SetLastError(Err::kOk);
  Err err = SystemError(e);
  std::string text = LastErrorText();
  Drop();
  return SetLastError(err, text);
}

Err ReplacingFile::Commit() {
  if (Err e = Close(true); !Ok(e)) return e;
  if (way_ == Way::kNone || way_ == Way::kDirect) {
    way_ = Way::kNone;
    return SetLastError(Err::kOk);
  }
  // The name may have become a link or a data file while the document was written.
  if (Err e = CheckWriteTarget(path_); !Ok(e)) {
    std::string text = LastErrorText();
    Drop();
    return SetLastError(e, text);
  }
  if (way_ == Way::kUnnamed) {
    // The file held open gets the name; when NAME is taken, a name beside it, renamed over NAME.
    const std::string held = "/proc/self/fd/" + std::to_string(fd_);
    int rc = ::linkat(AT_FDCWD, held.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW);
    for (int n = 1; rc != 0 && errno == EEXIST && n <= 100; ++n) {
      std::string temp = path_ + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(n);
      rc = ::linkat(AT_FDCWD, held.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
      if (rc == 0) temp_ = temp;
    }
    if (rc != 0) {
      Err e = SystemError(errno);
      std::string text = LastErrorText();
      Drop();
      return SetLastError(e, text);
    }
    ::close(fd_);
    fd_ = -1;
    if (temp_.empty()) {
      way_ = Way::kNone;
      closed_ = false;
      return SetLastError(Err::kOk);
    }
  }
  return Replace();
}

Err ReplacingFile::Replace() {
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    Err e = SystemError(errno);
    std::string text = LastErrorText();
    Drop();
    return SetLastError(e, text);
  }
  temp_.clear();
  way_ = Way::kNone;
  closed_ = false;
  return SetLastError(Err::kOk);
}

Err ReplacingFile::CommitNew(bool* existed) {
  *existed = false;
  if (Err e = Close(true); !Ok(e)) return e;
  if (way_ == Way::kDirect || way_ == Way::kNone) {
    *existed = way_ == Way::kDirect;
    Drop();
    return SetLastError(Err::kAccessDenied, "NAME IS TAKEN");
  }
  // A link to the name fails when the name is taken, whatever came there since the file began.
  const std::string from = way_ == Way::kUnnamed ? "/proc/self/fd/" + std::to_string(fd_) : temp_;
  Err e = Err::kOk;
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, path_.c_str(),
               way_ == Way::kUnnamed ? AT_SYMLINK_FOLLOW : 0) != 0) {
    *existed = errno == EEXIST;
    e = SystemError(errno);
  }
  std::string text = LastErrorText();
  Drop();
  return Ok(e) ? SetLastError(Err::kOk) : SetLastError(e, text);
}

}  // namespace kestrand
