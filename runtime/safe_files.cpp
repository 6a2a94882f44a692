// The protected files of this process and the guarded open for writing.
#include "runtime/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kestrand {
namespace {

std::vector<FileId>& Protected() {
  static std::vector<FileId> ids;
  return ids;
}

FileId IdOfStat(const struct stat& st) {
  return FileId{st.st_dev, st.st_ino};
}

// What a file that is there must be for a report or log to go into it.
Err Judge(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return SetLastError(Err::kAccessDenied, "NAME IS A LINK");
  if (S_ISDIR(st.st_mode)) return SetLastError(Err::kAccessDenied, "NAME IS A DIRECTORY");
  if (!S_ISREG(st.st_mode)) return SetLastError(Err::kAccessDenied, "NAME IS A DEVICE OR FIFO");
  if (IsProtectedFile(IdOfStat(st)))
    return SetLastError(Err::kAccessDenied, "NAME IS AN OPEN DATA FILE");
  return SetLastError(Err::kOk);
}

}  // namespace

Err SetLastErrorFromSystem(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return SetLastError(Err::kFileNotFound);
    case ELOOP:
      return SetLastError(Err::kAccessDenied, "NAME IS A LINK");
    case EISDIR:
      return SetLastError(Err::kAccessDenied, "NAME IS A DIRECTORY");
    case ENXIO:  // a FIFO nobody reads, a device that is not there
    case ENODEV:
      return SetLastError(Err::kAccessDenied, "NAME IS A DEVICE OR FIFO");
    case EACCES:
    case EPERM:
    case EEXIST:
    case EROFS:
    case ETXTBSY:
      return SetLastError(Err::kAccessDenied);
    default:
      return SetLastError(Err::kIoError);
  }
}

void ProtectFile(const FileId& id) {
  Protected().push_back(id);
}

void UnprotectFile(const FileId& id) {
  auto& ids = Protected();
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it != ids.end()) ids.erase(it);
}

bool IsProtectedFile(const FileId& id) {
  const auto& ids = Protected();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool IdOf(const std::string& path, FileId* id) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  *id = IdOfStat(st);
  return true;
}

Err CheckWriteTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return SetLastError(Err::kOk);  // the open will tell
  return Judge(st);
}

int OpenForWriting(const std::string& path, int flags, mode_t mode) {
  // Judged by name first, so that no device is opened (a tape rewinds on open) and no FIFO
  // waited on; then again on the descriptor, which is the file that is really written.
  if (CheckWriteTarget(path) != Err::kOk) return -1;
  const bool truncate = (flags & O_TRUNC) != 0;
  int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                  mode);
  if (fd < 0) {
    SetLastErrorFromSystem(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    SetLastError(Err::kIoError);
    return -1;
  }
  if (Judge(st) != Err::kOk) {
    ::close(fd);
    return -1;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (truncate && ::ftruncate(fd, 0) != 0) {
    SetLastErrorFromSystem(errno);
    ::close(fd);
    return -1;
  }
  SetLastError(Err::kOk);
  return fd;
}

}  // namespace kestrand
