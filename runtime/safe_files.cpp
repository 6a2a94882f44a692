// The protected files of this process, the guarded open for writing, and the file of a report
// or an export.
#include "runtime/safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace kestrand {
namespace {

// Plain storage that no destructor takes away: data files closed by the destructors that run
// at program end still unmark themselves. A file marked when the table is full is not protected.
// Data files may be opened on several threads at once (the tool opens its files together).
struct ProtectedTable {
  std::array<FileId, 256> ids;
  size_t count = 0;
  std::mutex mutex;
};
static_assert(std::is_trivially_destructible_v<ProtectedTable>);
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

// A refusal of a report's or an export's file: the error text the program shows, and the words
// the tool says.
struct Refusal {
  const char* text;
  const char* words;
};
constexpr Refusal kRefusals[] = {
    {"NAME IS A DATA FILE",
     "a report or export is not written over a data file or its companions (-lock, -journal, "
     "files built beside it)"},
    {"NAME IS A LINK", "a link: nothing is written through one (\"-\" is standard output)"},
    {"NAME IS A DIRECTORY", "a directory"},
    {"NAME IS AN OPEN DATA FILE", "the same file as an open data file"},
    {"NAME IS A DEVICE OR FIFO", "neither a file, a character device nor a FIFO"},
    {"NO ONE READS THE FIFO", "a FIFO that nothing reads"},
};

Err Refused(const Refusal& r) {
  return SetLastError(Err::kAccessDenied, r.text);
}

// What a file that is there must be for a report or an export to go into it.
Err JudgeOutput(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return Refused(kRefusals[1]);
  if (S_ISDIR(st.st_mode)) return Refused(kRefusals[2]);
  if (IsProtectedFile(IdOfStat(st))) return Refused(kRefusals[3]);
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
    return Refused(kRefusals[4]);
  return SetLastError(Err::kOk);
}

constexpr std::pair<std::string_view, int> kStandardStreams[] = {
    {"/dev/stdout", STDOUT_FILENO},     {"/dev/stderr", STDERR_FILENO},
    {"/dev/fd/1", STDOUT_FILENO},       {"/dev/fd/2", STDERR_FILENO},
    {"/proc/self/fd/1", STDOUT_FILENO}, {"/proc/self/fd/2", STDERR_FILENO},
};

std::string LastPart(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

bool IsDataFileName(std::string_view path) {
  const std::string name = LastPart(path);
  static constexpr std::string_view kWhole[] = {"", "-LOCK", "-JOURNAL", "-WAL", "-SHM"};
  static constexpr std::string_view kBuilt[] = {"-NEW-", ".NEW-", ".IMPORT-", "-REBUILD"};
  for (size_t at = name.find(".DAT"); at != std::string::npos; at = name.find(".DAT", at + 1)) {
    std::string_view rest = std::string_view(name).substr(at + 4);
    for (std::string_view w : kWhole)
      if (rest == w) return true;
    for (std::string_view b : kBuilt)
      if (rest.starts_with(b)) return true;
  }
  return false;
}

// Whether the link `path` leads to a character device or FIFO: such a link
// (/dev/stdout, a printer's name) reaches nothing that could be replaced and is written through.
bool LeadsToDeviceOrFifo(const std::string& path) {
  struct stat target;
  return ::stat(path.c_str(), &target) == 0 &&
         (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode));
}

Err CheckOutputTarget(const std::string& path) {
  if (IsDataFileName(path)) return Refused(kRefusals[0]);
  for (const auto& stream : kStandardStreams)
    if (path == stream.first) return SetLastError(Err::kOk);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return SetLastError(Err::kOk);  // the open will tell
  if (S_ISLNK(st.st_mode) && LeadsToDeviceOrFifo(path)) return SetLastError(Err::kOk);
  return JudgeOutput(st);
}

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
  std::lock_guard lock(t.mutex);
  if (t.count < t.ids.size()) t.ids[t.count++] = id;
}

void UnprotectFile(const FileId& id) {
  ProtectedTable& t = Protected();
  std::lock_guard lock(t.mutex);
  auto end = t.ids.begin() + static_cast<long>(t.count);
  auto it = std::find(t.ids.begin(), end, id);
  if (it == end) return;
  *it = t.ids[t.count - 1];
  --t.count;
}

bool IsProtectedFile(const FileId& id) {
  ProtectedTable& t = Protected();
  std::lock_guard lock(t.mutex);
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

// ---- The writer of a replacing file ----

namespace {

// A replacing file is written in blocks this large: few system calls, and a block written while
// the next one is gathered.
constexpr size_t kBlock = size_t{1} << 18;
// The disk is asked to write every stretch of this length as soon as it is written, and (for a
// file Commit syncs) every few of them are synced, so that the disk works while the report is
// made and the sync at Commit finds little left. (Writeback alone left most of a large report's
// sync to the end; a sync alone held the writing up while it waited.)
constexpr off_t kWritebackStretch = off_t{2} << 20;
constexpr off_t kSyncStretch = off_t{16} << 20;
// The size from which a file being replaced has its cache given back early.
constexpr off_t kLargeReplaced = off_t{4} << 20;

// Writes all of `bytes` at the file's offset: 0, or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

// The threads of a replacing file: one writes the blocks handed to it, in order, one at a time;
// the other starts the writeback of what was written and syncs it now and then, so that the
// writing goes on while the disk catches up. After a failed write or sync nothing more is
// written, and the errno is kept. They only write and sync: the last error and every other state
// of the process are the caller's.
struct OutputFile::Writer {
  // `replaced`: the file the name holds now, or -1 (the writer owns it); `syncs`: whether the
  // stretches are synced too, or only their writeback started.
  Writer(int descriptor, int replaced, bool syncs)
      : fd(descriptor), old(replaced), sync(syncs), thread([this] { Run(); }), syncer([this] {
          Sync();
        }) {}
  ~Writer() { (void)Finish(false); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Takes `block`'s bytes, once the writer took the block before; `block` comes back empty.
  void Hand(std::string& block) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return full.empty(); });
    full.swap(block);
    block.clear();
    changed.notify_all();
  }

  // Ends the threads, once the writer wrote what it holds (`write_rest`) or at once; the errno
  // of the first failed write or sync, or 0.
  int Finish(bool write_rest) {
    {
      std::lock_guard lock(mutex);
      if (!write_rest) full.clear();
      stopping = true;
      changed.notify_all();
    }
    if (thread.joinable()) thread.join();
    {
      std::lock_guard lock(mutex);
      syncing_ends = true;
      sync_wanted.notify_all();
    }
    if (syncer.joinable()) syncer.join();
    return error.load();
  }

  void Failed(int e) {
    int none = 0;
    error.compare_exchange_strong(none, e);
  }

  void Run() {
    std::string mine;
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return !full.empty() || stopping; });
      if (full.empty()) return;
      mine.swap(full);
      changed.notify_all();
      lock.unlock();
      off_t wrote = 0;
      if (error.load() == 0) {
        if (const int e = WriteAll(fd, mine); e != 0) Failed(e);
        wrote = static_cast<off_t>(mine.size());
      }
      mine.clear();
      lock.lock();
      written += wrote;
      if (written - started >= kWritebackStretch) sync_wanted.notify_all();
    }
  }

  // Starts the writeback of every stretch written and syncs every few of them, on a thread of
  // its own: the writer goes on writing while the disk is asked for more (which can wait on it).
  void Sync() {
    // The memory the old file holds in the system's cache is given back now, while the report
    // is made, rather than all at once when the new file takes its name. Its bytes stay as
    // they are.
    if (old >= 0) {
      (void)::posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
      ::close(old);
    }
    off_t synced = 0;
    std::unique_lock lock(mutex);
    while (true) {
      sync_wanted.wait(lock,
                       [&] { return written - started >= kWritebackStretch || syncing_ends; });
      if (written - started < kWritebackStretch) return;
      const off_t from = started;
      started = written;
      lock.unlock();
      (void)::sync_file_range(fd, from, started - from, SYNC_FILE_RANGE_WRITE);
      if (sync && started - synced >= kSyncStretch) {
        synced = started;
        if (error.load() == 0 && ::fdatasync(fd) != 0) Failed(errno);
      }
      lock.lock();
    }
  }

  const int fd;
  const int old;
  const bool sync;
  std::mutex mutex;
  std::condition_variable changed;  // a block handed over or taken, or the end
  std::string full;                 // handed over, not yet taken (under `mutex`)
  bool stopping = false;
  std::condition_variable sync_wanted;  // a stretch written, or the end
  off_t written = 0;                    // bytes written so far (under `mutex`)
  off_t started = 0;                    // bytes whose writeback was started (under `mutex`)
  bool syncing_ends = false;
  std::atomic<int> error{0};
  // Last: they start once the rest is there.
  std::thread thread;
  std::thread syncer;
};

int OutputFile::Drain() {
  int failed = 0;
  if (writer_) {
    if (!block_.empty()) writer_->Hand(block_);
    failed = writer_->Finish(true);
    writer_.reset();
  } else if (!block_.empty()) {
    failed = WriteAll(fd_, block_);
  }
  std::string().swap(block_);
  if (replaced_ >= 0) ::close(replaced_);
  replaced_ = -1;
  return failed;
}

// ---- The file of a report or an export ----

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
  Abandon();
}

std::string RefusalWords(const std::string& error_text) {
  for (const Refusal& r : kRefusals)
    if (error_text == r.text) return r.words;
  return error_text;
}

Err OutputFile::Refuse(Err e) {
  const std::string text = LastErrorText();
  reason_ = RefusalWords(text);
  return SetLastError(e, text);
}

Err SetLastErrorFromWriting(int e, std::string* reason) {
  *reason = std::strerror(e);
  // The failures a writer meets most are told plainly.
  if (e == ENOSPC || e == EDQUOT) return SetLastError(Err::kIoError, "DISK FULL");
  if (e == EFBIG) return SetLastError(Err::kIoError, "FILE TOO LARGE");
  return SetLastErrorFromSystem(e);
}

Err OutputFile::SystemFailure(int e) {
  return SetLastErrorFromWriting(e, &reason_);
}

Err OutputFile::Adopt(int fd, bool through_link) {
  if (fd < 0) return SystemFailure(errno);
  struct stat opened;
  if (::fstat(fd, &opened) != 0) {
    const int e = errno;
    ::close(fd);
    return SystemFailure(e);
  }
  if (through_link && !S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode)) {
    ::close(fd);
    return Refuse(Refused(kRefusals[1]));
  }
  if (JudgeOutput(opened) != Err::kOk) {
    ::close(fd);
    return Refuse(LastError());
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  fd_ = fd;
  return SetLastError(Err::kOk);
}

Err OutputFile::OpenStandardOutput() {
  return Open("/dev/stdout");
}

Err OutputFile::Open(const std::string& path, Options options) {
  Abandon();
  path_ = path;
  sync_ = options.sync;
  // The names of this process's own standard output and error are the streams it was given
  // (a terminal, a pipe, a file the shell opened), written as they stand.
  for (const auto& [name, fd] : kStandardStreams) {
    if (path != name) continue;
    fd_ = fd;
    borrowed_ = true;
    return SetLastError(Err::kOk);
  }
  if (CheckOutputTarget(path) != Err::kOk) return Refuse(LastError());
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  constexpr int kInPlace = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO is written into; a link only when it leads to one, and what was opened
    // through it must still be one. Opened without waiting first, so that a FIFO nobody reads
    // is known; then waited on when asked.
    const bool link = S_ISLNK(st.st_mode);
    const int flags = link ? kInPlace & ~O_NOFOLLOW : kInPlace;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd < 0 && errno == ENXIO) {
      if (!options.wait) return Refuse(Refused(kRefusals[5]));
      fd = ::open(path.c_str(), flags);
    }
    return Adopt(fd, link);
  }
  if (options.append) return Adopt(::open(path.c_str(), kInPlace | O_CREAT | O_APPEND, 0666));
  // Replaced whole or not at all: written beside and renamed at Commit. A name beside left by a
  // process of the same number that died is taken over.
  beside_ = path + ".part-" + std::to_string(::getpid());
  for (int attempt = 0; attempt < 2 && fd_ < 0; ++attempt) {
    fd_ = ::open(beside_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt > 0 || ::unlink(beside_.c_str()) != 0)) {
      const int e = errno;
      beside_.clear();
      return SystemFailure(e);
    }
  }
  if (exists) (void)::fchmod(fd_, st.st_mode & 07777);
  // A large file about to be replaced is held, so that its cache can be given back early (see
  // the writer); only when it is the file judged above.
  if (exists && st.st_size >= kLargeReplaced) {
    replaced_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat held;
    if (replaced_ >= 0 && (::fstat(replaced_, &held) != 0 || !(IdOfStat(held) == IdOfStat(st)))) {
      ::close(replaced_);
      replaced_ = -1;
    }
  }
  return SetLastError(Err::kOk);
}

Err OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0) return SetLastError(Err::kFileNotOpen);
  // What is written into (a device, a FIFO, a stream, an added-to file) gets each piece at once:
  // a reader may be waiting for it.
  if (beside_.empty()) {
    const int e = WriteAll(fd_, bytes);
    return e == 0 ? SetLastError(Err::kOk) : SystemFailure(e);
  }
  if (writer_) {
    if (const int e = writer_->error.load(); e != 0) return SystemFailure(e);
  }
  // A small file (a design file) grows as it needs; a large one takes a block's room at once,
  // and a block goes to the writer before a piece would outgrow its room, so that the few
  // blocks going round between the caller and the writer keep their memory.
  if (block_.capacity() < kBlock && block_.size() + bytes.size() > kBlock / 16)
    block_.reserve(kBlock);
  if (!block_.empty() && block_.size() + bytes.size() > block_.capacity() &&
      block_.capacity() >= kBlock) {
    if (const Err e = Hand(); !Ok(e)) return e;
  }
  block_.append(bytes);
  if (block_.size() < kBlock) return SetLastError(Err::kOk);
  return Hand();
}

Err OutputFile::Hand() {
  if (!writer_) {
    try {
      writer_ = std::make_unique<Writer>(fd_, replaced_, sync_);
      replaced_ = -1;
    } catch (const std::system_error&) {
      // No thread to be had: the block is written here.
      const int e = WriteAll(fd_, block_);
      block_.clear();
      return e == 0 ? SetLastError(Err::kOk) : SystemFailure(e);
    }
  }
  writer_->Hand(block_);
  return SetLastError(Err::kOk);
}

Err OutputFile::Commit(bool sync) {
  if (fd_ < 0) return SetLastError(Err::kFileNotOpen);
  if (borrowed_) {
    fd_ = -1;
    borrowed_ = false;
    return SetLastError(Err::kOk);
  }
  // A device or FIFO refuses fsync (EINVAL): what it was given is all there is to do.
  int failed = Drain();
  if (failed == 0 && sync && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
  if (::close(fd_) != 0 && failed == 0 && errno != EINTR) failed = errno;
  fd_ = -1;
  if (failed == 0 && !beside_.empty() && std::rename(beside_.c_str(), path_.c_str()) != 0)
    failed = errno;
  if (failed != 0) {
    Abandon();
    return SystemFailure(failed);
  }
  beside_.clear();
  return SetLastError(Err::kOk);
}

Err OutputFile::CommitNew(bool sync, bool* existed) {
  *existed = false;
  if (fd_ < 0) return SetLastError(Err::kFileNotOpen);
  if (beside_.empty()) {
    *existed = true;
    Abandon();
    return SetLastError(Err::kAccessDenied, "NAME IS TAKEN");
  }
  int failed = Drain();
  if (failed == 0 && sync && ::fsync(fd_) != 0) failed = errno;
  if (::close(fd_) != 0 && failed == 0 && errno != EINTR) failed = errno;
  fd_ = -1;
  // A link to the name fails when the name is taken, whatever came there since the file began.
  if (failed == 0 && ::link(beside_.c_str(), path_.c_str()) != 0) {
    failed = errno;
    *existed = failed == EEXIST;
  }
  Abandon();  // the name beside goes either way
  return failed == 0 ? SetLastError(Err::kOk) : SystemFailure(failed);
}

void OutputFile::Abandon() {
  writer_.reset();  // what it still held is not written
  if (replaced_ >= 0) ::close(replaced_);
  replaced_ = -1;
  std::string().swap(block_);
  if (fd_ >= 0 && !borrowed_) ::close(fd_);
  fd_ = -1;
  borrowed_ = false;
  if (!beside_.empty()) ::unlink(beside_.c_str());
  beside_.clear();
}

}  // namespace kestrand
