// The printer spooler: the held printer jobs, their delivery to the system spooler and the
// files that keep the jobs no spooler took.
//
// Invariants (those marked (assert) are checked in the debug and sanitizer builds):
// 1. Each printer port, numbered 1 to 4, holds at most one job not yet delivered. (assert: the
//    port numbers)
// 2. A job no spooler took is never lost: it is kept under a name that takes no existing file,
//    or else the spool file itself is kept.
//
// Printer jobs: a port without a writable device gets its bytes in a spool file (a TempFile).
// The job stays held across Close so that "+LPTn" can continue it; DeliverPrinterJobs pipes it
// into the spooler, or keeps it under a name that takes no existing file.
#include "runtime/report_spooler.h"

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

extern char** environ;

namespace kestrand {
namespace {

PrinterSetup& Setup() {
  static PrinterSetup setup;
  return setup;
}

// Runs `argv` without a shell, its standard input the file open on `input` (read from its
// start), output discarded. True when it ran and exited with 0.
bool RunWithInput(const std::vector<std::string>& argv, int input) {
  // A second descriptor of the same open file, moved back to its start (the job is complete, and
  // writes to it append wherever the offset stands).
  int in = ::fcntl(input, F_DUPFD_CLOEXEC, 0);
  if (in < 0 || ::lseek(in, 0, SEEK_SET) != 0) {
    if (in >= 0) ::close(in);
    return false;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    ::close(in);
    return false;
  }
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives the job's file a lasting name that takes no existing file; "" when none could be found.
std::string KeepJob(int port, TempFile& spool) {
  std::string base = "LPT" + std::to_string(port);
  for (int n = 1; n < 1000; ++n) {
    std::string name = n == 1 ? base + ".PRN" : base + "-" + std::to_string(n) + ".PRN";
    // The file we hold gets the name, not whatever the spool's name may lead to by now.
    std::string held = "/proc/self/fd/" + std::to_string(spool.fd());
    int rc = ::linkat(AT_FDCWD, held.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc only the name is left to link. With it, a spool file whose name someone took
    // away is not replaced by whatever that name leads to now.
    if (rc != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
      rc = ::link(spool.name().c_str(), name.c_str());
    if (rc == 0) {
      (void)spool.Remove();
      return name;
    }
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

namespace report_internal {

std::array<HeldJob, 4>& HeldJobs() {
  // The table of live files is made first so that it outlives the jobs, which leave it as the
  // program ends.
  MakeTempFileTable();
  static std::array<HeldJob, 4> jobs;
  return jobs;
}

std::string DevicePath(int port) {
  assert(port >= 1 && port <= 4);  // invariant 1
  const std::string& pat = Setup().device_pattern;
  size_t at = pat.find("%d");
  if (at == std::string::npos) return pat;
  return pat.substr(0, at) + std::to_string(port - 1) + pat.substr(at + 2);
}

}  // namespace report_internal

using report_internal::HeldJobs;

void SetPrinterSetup(PrinterSetup setup) {
  Setup() = std::move(setup);
}
const PrinterSetup& GetPrinterSetup() {
  return Setup();
}

Err DeliverPrinterJobs(std::string* why) {
  std::string failed;
  for (int port = 1; port <= 4; ++port) {
    TempFile& spool = HeldJobs()[static_cast<size_t>(port - 1)].spool;
    if (spool.name().empty()) continue;
    bool sent = false;
    for (const Spooler& s : Setup().spoolers) {
      if (s.argv.empty()) continue;
      std::vector<std::string> argv = s.argv;
      if (port > 1 && !s.queue_option.empty()) {
        argv.push_back(s.queue_option);
        argv.push_back("LPT" + std::to_string(port));
      }
      if (RunWithInput(argv, spool.fd())) {
        sent = true;
        break;
      }
    }
    if (sent) {
      (void)spool.Remove();
      continue;
    }
    std::string kept = KeepJob(port, spool);
    if (!failed.empty()) failed += "; ";
    failed += "No printer on LPT" + std::to_string(port) + ": report kept in " +
              (kept.empty() ? spool.name() : kept);
    // No lasting name could be made: keep the spool file itself rather than lose the job.
    if (kept.empty()) spool.Release();
  }
  if (why != nullptr) *why = failed;
  if (!failed.empty()) return SetLastError(Err::kNoDevice, "NO PRINTER");
  return SetLastError(Err::kOk);
}
}  // namespace kestrand
