// The folder of an export: unnamed files linked to their names relative to the folder opened once,
// and OutputFile for the names that need its judgement.
#include "runtime/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace kestrand {
namespace {

// "/proc/self/fd/N": the name by which a descriptor's file can be linked to a name.
struct FdName {
  explicit FdName(int fd) {
    constexpr std::string_view kPrefix = "/proc/self/fd/";
    std::memcpy(text, kPrefix.data(), kPrefix.size());
    char* end = std::to_chars(text + kPrefix.size(), text + sizeof text - 1, fd).ptr;
    *end = '\0';
  }
  char text[32];
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Err WriteAll(int fd, std::string_view bytes, int* error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      return Err::kIoError;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Err::kOk;
}

}  // namespace

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) ::close(fd_);
}

Err OutputFolder::Failure(int e) {
  return SetLastErrorFromWriting(e, &reason_);
}

Err OutputFolder::Refuse(Err e) {
  reason_ = RefusalWords(LastErrorText());
  return e;
}

Err OutputFolder::Open(const std::string& path, Options options) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  reason_.clear();
  options_ = options;
  path_ = path;
  // A descriptor of the place alone: files are made in the folder, never read from it, so a
  // folder the user may write but not list is one too.
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure(errno);
  fd_ = fd;
  part_suffix_ = ".part-" + std::to_string(::getpid());
  self_.clear();
  empty_path_links_ = options.by_descriptor;
  struct stat opened, shown;
  const FdName self(fd_);
  if (::fstat(fd_, &opened) == 0 && ::stat(self.text, &shown) == 0 && SameFile(opened, shown))
    self_ = self.text;
  if (self_.empty()) options_.unnamed_files = false;  // nothing to link them by
  return SetLastError(Err::kOk);
}

std::string OutputFolder::PathOf(const std::string& name) const {
  return (self_.empty() ? path_ : self_) + "/" + name;
}

Err OutputFolder::Write(const std::string& name, std::string_view bytes, bool replace,
                        bool* existed) {
  *existed = false;
  reason_.clear();
  if (fd_ < 0) return SetLastError(Err::kFileNotOpen);
  // One name of the folder: a path would reach past the folder that was judged.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return Failure(EINVAL);
  // The names OutputFile refuses by what they are called, refused by it, in its words.
  if (IsDataFileName(name)) return Refuse(CheckOutputTarget(PathOf(name)));
  if (!options_.unnamed_files) return ByName(name, bytes, replace, existed);

  const int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A file system without unnamed files says so in one of these ways; from then on, every
    // file goes by its name.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      options_.unnamed_files = false;
      return ByName(name, bytes, replace, existed);
    }
    return Failure(errno);
  }
  int error = 0;
  Err e = WriteAll(fd, bytes, &error);
  if (Ok(e)) {
    // The link fails when anything has the name, and never follows what is there.
    if (const int failed = Link(fd, name); failed != 0) {
      error = failed;
      e = Err::kIoError;
    }
    if (!Ok(e) && error == EEXIST && replace) {
      e = Replace(fd, name, bytes, existed);
      error = 0;
    }
  }
  // A file that got no name goes with its descriptor. Closing a file not synced reports no
  // failure of its own (the bytes are in the system's hands as with any write).
  ::close(fd);
  if (error == EEXIST) {
    *existed = true;
    reason_ = std::strerror(EEXIST);
    return SetLastError(Err::kAccessDenied, "NAME IS TAKEN");
  }
  return error != 0 ? Failure(error) : e;
}

int OutputFolder::Link(int fd, const std::string& name) {
  // The file's descriptor itself, where the system lets its owner link an unnamed file by it;
  // otherwise its name under /proc. Neither follows a link at `name`.
  if (empty_path_links_) {
    if (::linkat(fd, "", fd_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
    empty_path_links_ = false;
  }
  return ::linkat(AT_FDCWD, FdName(fd).text, fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

Err OutputFolder::Replace(int fd, const std::string& name, std::string_view bytes, bool* existed) {
  struct stat st;
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone since the name was found taken: the name is free again.
    const int e = errno == ENOENT ? Link(fd, name) : errno;
    return e == 0 ? SetLastError(Err::kOk) : Failure(e);
  }
  if (!S_ISREG(st.st_mode) || IsProtectedFile(FileId{st.st_dev, st.st_ino})) {
    // A link, a directory, a device, a FIFO, an open data file: OutputFile's to judge and write
    // (the unnamed file is dropped).
    return ByName(name, bytes, true, existed);
  }
  // The replaced file's permissions go to the new one, as OutputFile gives them.
  (void)::fchmod(fd, st.st_mode & 07777);
  const std::string beside = name + part_suffix_;
  // A name beside left by a process of the same number that died is taken over.
  for (int attempt = 0;; ++attempt) {
    const int e = Link(fd, beside);
    if (e == 0) break;
    if (e != EEXIST || attempt > 0) return Failure(e);
    if (::unlinkat(fd_, beside.c_str(), 0) != 0) return Failure(errno);
  }
  if (::renameat(fd_, beside.c_str(), fd_, name.c_str()) != 0) {
    const int e = errno;
    ::unlinkat(fd_, beside.c_str(), 0);
    return Failure(e);
  }
  return SetLastError(Err::kOk);
}

Err OutputFolder::ByName(const std::string& name, std::string_view bytes, bool replace,
                         bool* existed) {
  // A name taken is left before anything is opened (a device there is never written into); one
  // taken meanwhile the commit leaves too.
  struct stat st;
  if (!replace && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *existed = true;
    reason_ = std::strerror(EEXIST);
    return SetLastError(Err::kAccessDenied, "NAME IS TAKEN");
  }
  OutputFile out;
  Err e = out.Open(PathOf(name), {.wait = options_.wait});
  if (Ok(e)) e = out.Write(bytes);
  if (Ok(e)) e = replace ? out.Commit(false) : out.CommitNew(false, existed);
  reason_ = out.reason();
  return e;
}

}  // namespace kestrand
