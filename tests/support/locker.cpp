// The locking station of the tests: the sqlite3 tool driven through pipes, line by line.
#include "tests/support/locker.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Holds a database lock from a separate process, as another station would. The constructor starts
// the tool with pipes on its input and on both outputs; Lock and Unlock send statements through
// Run, which returns once the tool has echoed a marker, so the lock state is settled by then.
// HeldFor counts from the last completed Run.
extern char** environ;

namespace kestrand::testing {

Locker::Locker(const std::string& file) {
  int in[2], out[2];
  // Close-on-exec keeps the tool from inheriting the parent's ends. If it held the write end of
  // its own input it would never see end of file, and the destructor would wait forever. The
  // copies made by adddup2 stay open.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<std::string> args = {"sqlite3", "-batch", file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
}

Locker::~Locker() {
  // Must come before waitpid: end of file on its input is what makes the tool quit, which also
  // drops a lock still held.
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

bool Locker::Lock(const std::string& begin) {
  return Run(begin);
}
bool Locker::Unlock() {
  return Run("COMMIT;");
}
bool Locker::HeldFor(double seconds) const {
  return std::chrono::steady_clock::now() - since_ >= std::chrono::duration<double>(seconds);
}

// Sends a statement and waits (with a deadline) until the tool has run it.
bool Locker::Run(const std::string& sql) {
  const std::string mark = "done-" + std::to_string(++runs_);
  const std::string text = sql + "\n.print " + mark + "\n";
  if (pid_ <= 0 || write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return false;
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.find(mark) == std::string::npos) {
    pollfd p{from_, POLLIN, 0};
    if (std::chrono::steady_clock::now() >= deadline || poll(&p, 1, 1000) < 0) return false;
    char buf[256];
    // After a poll timeout there is nothing to read, and read would block past the deadline.
    ssize_t n = p.revents != 0 ? read(from_, buf, sizeof buf) : 0;
    if (n < 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  since_ = std::chrono::steady_clock::now();
  return got == mark + "\n";  // anything else is the tool's complaint
}

}  // namespace kestrand::testing
