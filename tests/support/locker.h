// Another station that only locks a data file: the sqlite3 tool in a transaction, as a long
// backup, a paused script or a station stopped inside a write keeps it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace kestrand::testing {

class Locker {
 public:
  explicit Locker(const std::string& file);  // starts the tool on `file`
  ~Locker();                                 // ends the tool (a transaction still open is undone)
  Locker(const Locker&) = delete;
  Locker& operator=(const Locker&) = delete;

  // Takes a lock with `begin` ("BEGIN IMMEDIATE;": others may read, none may write; "BEGIN
  // EXCLUSIVE;": none may even read or open the file) and keeps it until Unlock. False when the
  // tool did not run the statement within 20 seconds or complained.
  bool Lock(const std::string& begin = "BEGIN IMMEDIATE;");
  bool Unlock();
  // Whether the lock has been held at least `seconds`.
  bool HeldFor(double seconds) const;

 private:
  bool Run(const std::string& sql);
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  int runs_ = 0;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace kestrand::testing
