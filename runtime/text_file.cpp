// Text files on POSIX descriptors, with a read buffer so that long files read at disk speed.
#include "runtime/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runtime/safe_files.h"

namespace kestrand {
namespace {
// Upper limit of one read, 65536 bytes. A line longer than this still works, because Fill appends
// to the unread bytes and the buffer grows.
constexpr size_t kChunk = 1 << 16;
// New files get what the data files get: read and write for all, less the umask.
constexpr unsigned kNewFileMode = 0666;
}  // namespace

TextFile::~TextFile() {
  Close();
}

TextFile::TextFile(TextFile&& other) noexcept {
  *this = std::move(other);
}

// Ownership of the descriptor moves: the source is left with -1, so its destructor closes nothing
// and its reads and writes report kFileNotOpen.
TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    buf_ = std::move(other.buf_);
    buf_pos_ = other.buf_pos_;
    buf_start_ = other.buf_start_;
    at_end_ = other.at_end_;
  }
  return *this;
}

Err TextFile::OpenWith(const std::string& path, int flags, unsigned mode) {
  Close();
  // O_ACCMODE masks off flags such as O_APPEND and O_CREAT, so only the access mode picks the
  // branch.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    int fd = OpenForWriting(path, flags, static_cast<mode_t>(mode));
    if (fd < 0) return LastError();
    return Adopt(fd);
  }
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return SetLastErrorFromSystem(errno);
  return Adopt(fd);
}

// Takes ownership of fd, and closes it again when it turns out to be a directory.
Err TextFile::Adopt(int fd) {
  fd_ = fd;
  // A directory opens for reading on Linux; as a text file it is refused like a locked file.
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    Close();
    return SetLastError(Err::kAccessDenied);
  }
  return SetLastError(Err::kOk);
}

// No mode passes O_CREAT, so a missing file is an error and the permission argument of 0 goes
// unused.
Err TextFile::Open(const std::string& path, Mode mode) {
  int flags = mode == Mode::kRead     ? O_RDONLY
              : mode == Mode::kAppend ? (O_WRONLY | O_APPEND)
                                      : (O_RDWR | O_APPEND);
  return OpenWith(path, flags, 0);
}

Err TextFile::Create(const std::string& path) {
  return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC | O_APPEND, kNewFileMode);
}

// O_EXCL makes the check and the creation one step: an existing name fails instead of being
// opened.
Err TextFile::CreateNew(const std::string& path) {
  return OpenWith(path, O_RDWR | O_CREAT | O_EXCL | O_APPEND, kNewFileMode);
}

Err TextFile::OpenOrCreateForAppend(const std::string& path) {
  return OpenWith(path, O_WRONLY | O_CREAT | O_APPEND, kNewFileMode);
}

// Works on a duplicate, so the caller still owns fd and must close it.
Err TextFile::OpenDescriptor(int fd) {
  Close();
  int copy = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (copy < 0) return SetLastError(Err::kFileNotOpen);
  return Adopt(copy);
}

// Loops over short reads, so a result below n means the file ended there. The line buffer and the
// ReadNext position are untouched.
int64_t TextFile::ReadAt(int64_t pos, char* out, size_t n) {
  if (fd_ < 0) {
    SetLastError(Err::kFileNotOpen);
    return -1;
  }
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, out + got, n - got, pos + static_cast<int64_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromSystem(errno);
      return -1;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  SetLastError(Err::kOk);
  return static_cast<int64_t>(got);
}

void TextFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.clear();
  buf_pos_ = 0;
  buf_start_ = 0;
  at_end_ = false;
}

Err TextFile::Write(std::string_view bytes) {
  if (fd_ < 0) return SetLastError(Err::kFileNotOpen);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SetLastErrorFromSystem(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  at_end_ = false;
  return SetLastError(Err::kOk);
}

// Joined first so that line and ending go to write() together, rather than as two separate
// appends.
Err TextFile::Append(std::string_view line, std::string_view ending) {
  std::string all;
  all.reserve(line.size() + ending.size());
  all.append(line).append(ending);
  return Write(all);
}

// Drops the consumed bytes, then reads behind the unread ones. With buf_start_ 0, buf_pos_ 10 and
// 25 bytes buffered, 15 bytes stay, buf_start_ becomes 10 and the read starts at offset 25.
bool TextFile::Fill() {
  if (buf_pos_ > 0) {
    buf_start_ += static_cast<int64_t>(buf_pos_);
    buf_.erase(0, buf_pos_);
    buf_pos_ = 0;
  }
  size_t old = buf_.size();
  buf_.resize(old + kChunk);
  ssize_t n;
  do {
    n = ::pread(fd_, buf_.data() + old, kChunk, buf_start_ + static_cast<int64_t>(old));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    buf_.resize(old);
    return false;
  }
  buf_.resize(old + static_cast<size_t>(n));
  return true;
}

// Sets pos to the byte offset where the line starts, which SetPos accepts to read it again.
Err TextFile::ReadNext(std::string& line, int64_t& pos) {
  if (fd_ < 0) return SetLastError(Err::kFileNotOpen);
  pos = buf_start_ + static_cast<int64_t>(buf_pos_);
  size_t scan = buf_pos_;
  for (;;) {
    size_t nl = buf_.find('\n', scan);
    if (nl != std::string::npos) {
      size_t end = nl;
      // The bound keeps an empty line from looking at the byte before it. For "ab\r\n" at 0, nl is
      // 3, end drops to 2 and buf_pos_ becomes 4.
      if (end > buf_pos_ && buf_[end - 1] == '\r') --end;
      line.assign(buf_, buf_pos_, end - buf_pos_);
      buf_pos_ = nl + 1;
      return SetLastError(Err::kOk);
    }
    // Everything up to here has no newline, so the next search covers only new bytes.
    scan = buf_.size();
    size_t before = buf_pos_;
    if (!Fill()) {
      // Leftover bytes without a newline are returned as a last line; kNoRecord comes on the call
      // after that.
      if (buf_pos_ >= buf_.size()) {
        at_end_ = true;
        return SetLastError(Err::kNoRecord);
      }
      size_t end = buf_.size();
      if (end > buf_pos_ && buf_[end - 1] == '\r') --end;
      line.assign(buf_, buf_pos_, end - buf_pos_);
      buf_pos_ = buf_.size();
      return SetLastError(Err::kOk);
    }
    scan -= before;  // Fill moved the unread bytes to the front
  }
}

Err TextFile::SetPos(int64_t pos) {
  if (fd_ < 0) return SetLastError(Err::kFileNotOpen);
  int64_t end = buf_start_ + static_cast<int64_t>(buf_.size());
  // The end itself counts as inside: with buf_start_ 100 and 50 bytes, 150 just marks all as
  // consumed and the next Fill reads on from there.
  if (pos >= buf_start_ && pos <= end) {
    buf_pos_ = static_cast<size_t>(pos - buf_start_);
  } else {
    buf_.clear();
    buf_pos_ = 0;
    buf_start_ = pos < 0 ? 0 : pos;
  }
  at_end_ = false;
  return SetLastError(Err::kOk);
}

// May read ahead to find out, but the position ReadNext continues from stays the same.
bool TextFile::Eof() {
  if (fd_ < 0) return true;
  if (buf_pos_ < buf_.size()) return false;
  return !Fill() || buf_pos_ >= buf_.size();
}

int64_t TextFile::Size() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

Err TextFile::Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return SetLastErrorFromSystem(errno);
  return SetLastError(Err::kOk);
}

bool TextFile::Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace kestrand
