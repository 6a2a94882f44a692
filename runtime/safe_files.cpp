// The protected files of this process and the guarded open for writing.
#include "runtime/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace kestrand {
namespace {

// Plain storage that no destructor takes away: data files closed by the destructors that run
// at program end still unmark themselves. A file marked when the table is full is not protected.
struct ProtectedTable {
  std::array<FileId, 256> ids;
  size_t count = 0;
};
ProtectedTable& Protected() {
  static ProtectedTable table;
  return table;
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
  ProtectedTable& t = Protected();
  if (t.count < t.ids.size()) t.ids[t.count++] = id;
}

void UnprotectFile(const FileId& id) {
  ProtectedTable& t = Protected();
  auto end = t.ids.begin() + static_cast<long>(t.count);
  auto it = std::find(t.ids.begin(), end, id);
  if (it == end) return;
  *it = t.ids[t.count - 1];
  --t.count;
}

bool IsProtectedFile(const FileId& id) {
  const ProtectedTable& t = Protected();
  auto end = t.ids.begin() + static_cast<long>(t.count);
  return std::find(t.ids.begin(), end, id) != end;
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
