// The program's temporary files, and the table of the live ones that the clean-up at exit and
// the signal handler remove.
//
// Invariants (those marked (assert) are checked in the debug and sanitizer builds):
// 1. A TempFile has a name exactly when it has a descriptor: both from Create until Remove or
//    Release, neither otherwise. (assert)
// 2. The table of live files lists every live temporary file of the process once, with its
//    descriptor. (assert: a name is never added twice)
// 3. A temporary file is created exclusively and never through a link; afterwards only its
//    descriptor reaches it.
#include "runtime/temp_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "runtime/program.h"
#include "runtime/report_internal.h"
#include "runtime/safe_files.h"
#include "runtime/text_file.h"

namespace kestrand {

namespace {

// The names of the live temporary files, in storage a signal handler may read: a slot's name is
// written before it is marked used, and unmarked before it is reused.
struct SignalSlot {
  std::atomic<bool> used{false};
  char name[16] = {};
};
constexpr size_t kSignalSlots = 16;
SignalSlot signal_slots[kSignalSlots];

void RemoveInSignal() {
  for (SignalSlot& slot : signal_slots)
    if (slot.used.load()) ::unlink(slot.name);
}

// The live temporary files by name: their descriptors, and the signal slot each has (or none).
struct Live {
  int fd;
  SignalSlot* slot;
};
std::map<std::string, Live, std::less<>>& LiveTempFiles() {
  static std::map<std::string, Live, std::less<>> files;
  static bool registered = [] {
    AddCleanup([] {
      for (const auto& [name, live] : LiveTempFiles()) ::unlink(name.c_str());
    });
    AddSignalCleanup(RemoveInSignal);
    return true;
  }();
  (void)registered;
  return files;
}

void AddLive(const std::string& name, int fd) {
  assert(LiveTempFiles().count(name) == 0);  // invariant 2
  SignalSlot* slot = nullptr;
  for (SignalSlot& s : signal_slots) {
    if (!s.used.load() && name.size() < sizeof s.name) {
      std::memcpy(s.name, name.c_str(), name.size() + 1);
      s.used.store(true);
      slot = &s;
      break;
    }
  }
  LiveTempFiles()[name] = Live{fd, slot};
}

void DropLive(const std::string& name) {
  auto& files = LiveTempFiles();
  auto it = files.find(name);
  if (it == files.end()) return;
  if (it->second.slot != nullptr) it->second.slot->used.store(false);
  files.erase(it);
}

}  // namespace

namespace report_internal {

void MakeTempFileTable() {
  (void)LiveTempFiles();
}

}  // namespace report_internal

TempFile::~TempFile() {
  (void)Remove();
}

TempFile::TempFile(TempFile&& other) noexcept
    : name_(std::exchange(other.name_, {})), fd_(std::exchange(other.fd_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    (void)Remove();
    name_ = std::exchange(other.name_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Err TempFile::Create() {
  (void)Remove();
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::string name = "$T" + std::to_string(RandomBetween(100000, 999999)) + ".TMP";
    int fd =
        ::open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      name_ = name;
      fd_ = fd;
      AddLive(name_, fd_);
      return SetLastError(Err::kOk);
    }
    if (errno != EEXIST) return SetLastError(Err::kAccessDenied, "CANNOT CREATE " + name);
  }
  return SetLastError(Err::kIoError, "NO FREE TEMPORARY FILE NAME");
}

std::string TempFile::Release() {
  assert(name_.empty() == (fd_ < 0));  // invariant 1
  std::string name = std::exchange(name_, {});
  DropLive(name);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return name;
}

Err TempFile::Remove() {
  assert(name_.empty() == (fd_ < 0));  // invariant 1
  if (name_.empty()) return SetLastError(Err::kOk);
  std::string name = std::exchange(name_, {});
  DropLive(name);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
    return SetLastError(Err::kAccessDenied, "CANNOT REMOVE " + name);
  }
  return SetLastError(Err::kOk);
}

int TempFile::DescriptorOf(std::string_view name) {
  const auto& files = LiveTempFiles();
  auto it = files.find(name);
  return it == files.end() ? -1 : it->second.fd;
}

}  // namespace kestrand
