// The tool's files: output beside and renamed, bounded input, the data files.
#include "tools/kestrand_data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/records.h"
#include "runtime/errors.h"
#include "runtime/record_file.h"

namespace kestrand::tool {

OutputFile::~OutputFile() {
  Drop();
}

void OutputFile::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  unnamed_ = closed_ = false;
}

bool OutputFile::Fail(std::string* why) {
  *why = path_ + ": " + std::strerror(errno);
  return false;
}

bool OutputFile::Open(const std::string& path, std::string* why) {
  Drop();
  path_ = path;
  // A file of no name, in the directory of its final name: nothing under any name until it is
  // complete, and one entry made in the directory rather than a name made and another renamed.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  // It is given its name through /proc, without which it is not made.
  static const bool named_through_proc = ::access("/proc/self/fd", F_OK) == 0;
  if (named_through_proc) fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    unnamed_ = true;
    return true;
  }
  temp_ = path + ".part-" + std::to_string(::getpid());
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    temp_.clear();
    return Fail(why);
  }
  return true;
}

bool OutputFile::Write(std::string_view bytes, std::string* why) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(why);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool OutputFile::Close(bool sync, std::string* why) {
  if (fd_ < 0 || closed_) return true;
  const bool synced = !sync || ::fsync(fd_) == 0;
  // The file of no name stays open: its descriptor is the only way to give it one.
  const bool closed = unnamed_ || ::close(fd_) == 0;
  if (!unnamed_) fd_ = -1;
  closed_ = true;
  if (synced && closed) return true;
  Fail(why);
  Drop();
  return false;
}

bool OutputFile::Commit(std::string* why) {
  if (!Close(true, why)) return false;
  if (unnamed_) {
    // The file held open gets the name, whatever its own name (none) is.
    const std::string held = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, held.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      ::close(fd_);
      fd_ = -1;
      unnamed_ = closed_ = false;
      return true;
    }
    if (errno != EEXIST) {
      Fail(why);
      Drop();
      return false;
    }
    // NAME is taken: the file gets a name beside it, which replaces NAME whole.
    temp_ = path_ + ".part-" + std::to_string(::getpid());
    if (::linkat(AT_FDCWD, held.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      temp_.clear();
      Fail(why);
      Drop();
      return false;
    }
    ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    Fail(why);
    Drop();
    return false;
  }
  temp_.clear();
  closed_ = false;
  return true;
}

bool ReadInput(const std::string& path, size_t limit, std::string* text, std::string* why) {
  // Non-blocking, so that a FIFO cannot hold the open; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    *why = directory ? "a directory, not a design file" : "not a regular file";
    return false;
  }
  text->clear();
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (text->size() + static_cast<size_t>(n) > limit) {
      ::close(fd);
      *why = "larger than " + std::to_string(limit >> 20) + " MiB: not a design file";
      return false;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool SameFile(const std::string& path, const std::string& other) {
  struct stat a, b;
  return ::stat(path.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

namespace {

std::string ServiceError(const std::string& path) {
  return path + ": " + LastErrorText() + " (" + std::to_string(static_cast<int>(LastError())) + ")";
}

}  // namespace

bool OpenDataFile(std::string_view name, const std::string& path, std::string* why) {
  const data::DataFileInfo* info = data::FindDataFile(name);
  if (!info) {
    *why = std::string(name) + ": no such data file";
    return false;
  }
  RecordFile& file = info->file();
  file.Close();
  file.SetPath(path);
  Err e = file.Open(OpenMode::kShared);
  if (e == Err::kRebuildKeys) {
    e = file.BuildKeys();
    if (Ok(e)) {
      file.Close();
      e = file.Open(OpenMode::kShared);
    }
  }
  if (!Ok(e)) {
    *why = ServiceError(path);
    if (e == Err::kFileNotFound) *why += "; run the command in the directory of the data files";
    return false;
  }
  return true;
}

bool OpenOrCreateMechFile(const std::string& path, std::string* why) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // Built beside its name and renamed into place, so that a station starting meanwhile never
    // opens a file that is still being made.
    const std::string temp = path + ".new-" + std::to_string(::getpid());
    RecordFile& file = data::MechFile();
    file.Close();
    file.SetPath(temp);
    Err e = file.Create();
    file.Close();
    if (!Ok(e) || std::rename(temp.c_str(), path.c_str()) != 0) {
      *why = Ok(e) ? path + ": " + std::strerror(errno) : ServiceError(path);
      for (const char* suffix : {"", "-journal", "-lock"}) ::unlink((temp + suffix).c_str());
      return false;
    }
    ::unlink((temp + "-lock").c_str());
  }
  return OpenDataFile("MECH", path, why);
}

void CloseDataFiles() {
  for (const data::DataFileInfo& info : data::DataFiles()) info.file().Close();
}

}  // namespace kestrand::tool
