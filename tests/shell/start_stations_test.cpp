// Stations starting at the same moment on a directory without the data files they create, and a
// station killed in its first milliseconds: each a real process opening the files as the program
// does. No start may stop on a file another station is still making, and no killed start may
// leave a file that stops the next one.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/station_wait.h"
#include "data/globals.h"
#include "data/records.h"
#include "runtime/program.h"
#include "shell/shell.h"
#include "tests/shell/shell_fixture.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSimultaneousRounds = 300;
constexpr int kKillRounds = 300;
constexpr int kKeylessRounds = 150;
constexpr int kKillWithinMs = 25;

RecordFile* const kFiles[] = {&data::WeaponsFile(), &data::InternalFile(), &data::MechFile(),
                              &data::EnginesFile()};

// How a station's start ended.
enum Outcome {
  kStarted = 0,   // every file open, none of them read-only
  kEnded = 1,     // the program ended (CHKERR)
  kReadOnly = 2,  // started, but a file could only be read
};

const char* Describe(int code) {
  switch (code) {
    case kStarted:
      return "started";
    case kEnded:
      return "ended on an error";
    case kReadOnly:
      return "started with a file read-only";
    default:
      return "killed or crashed";
  }
}

int ExitCode(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class StartStationsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    CopyShipped("WEP1.DAT");
  }

  // A station: a child that waits until the pipe `go` reads end of file (nullptr: starts at once),
  // then opens the data files as the program does, with the program's answer to waiting, and
  // ends with its Outcome.
  static pid_t Station(const int* go = nullptr) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (go != nullptr) close(go[1]);  // the end of file comes when the parent closes its end
    screen::UseHeadless();
    SetExitHook([](int code) { _exit(code); });
    common::InstallStationWait();
    char b;
    if (go != nullptr) (void)!read(go[0], &b, 1);
    G_OPENFILES();
    for (RecordFile* f : kFiles)
      if (!f->is_open() || f->read_only()) _exit(kReadOnly);
    _exit(kStarted);
  }

  // Drops every key index of `path`, leaving the records table as a script would write it; ""
  // or what went wrong. Also tells whether there was a key to drop.
  static std::string DropTheKeys(const std::string& path) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) error = "cannot open";
    std::vector<std::string> keys;
    sqlite3_stmt* s = nullptr;
    if (error.empty() &&
        sqlite3_prepare_v2(
            db, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'key_%'", -1, &s,
            nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW)
        keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    if (error.empty() && keys.empty()) error = "no keys";
    for (const std::string& k : keys)
      if (sqlite3_exec(db, ("DROP INDEX \"" + k + "\"").c_str(), nullptr, nullptr, nullptr) !=
          SQLITE_OK)
        error = "cannot drop " + k;
    sqlite3_close(db);
    return error;
  }

  // Every record of `path` with its number, as one text.
  static std::string Records(const std::string& path) {
    sqlite3* db = nullptr;
    std::string all;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT recno, hex(data) FROM records ORDER BY recno", -1, &s,
                           nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW)
        all += std::to_string(sqlite3_column_int64(s, 0)) + ":" +
               reinterpret_cast<const char*>(sqlite3_column_text(s, 1)) + "\n";
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return all;
  }

  // Two stations released at the same moment; how each start ended.
  static std::pair<int, int> StartTwoTogether() {
    int go[2];
    if (pipe(go) != 0) return {-1, -1};
    pid_t a = Station(go);
    pid_t b = Station(go);
    close(go[0]);
    close(go[1]);  // both start now
    int ca = ExitCode(a);
    return {ca, ExitCode(b)};
  }

  // The directory as a first start finds it: only WEP1.DAT.
  static void OnlyTheWeapons() {
    for (const auto& e : fs::directory_iterator(".")) {
      std::string n = e.path().filename().string();
      if (n.rfind("WEP1.DAT", 0) != 0) fs::remove_all(e.path());
    }
  }

  // Names left beside the data files other than their lock files.
  static std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) {
      std::string n = e.path().filename().string();
      bool data = n == "WEP1.DAT" || n == "INTERNAL.DAT" || n == "MECH.DAT" || n == "ENGINES.DAT";
      if (!data && !n.ends_with(".DAT-lock")) names.push_back(n);
    }
    return names;
  }
};

TEST_F(StartStationsTest, TwoStationsStartingTogetherBothStart) {
  int failures = 0;
  std::string first_failure;
  for (int round = 0; round < kSimultaneousRounds; ++round) {
    OnlyTheWeapons();
    auto [ca, cb] = StartTwoTogether();
    int later = ExitCode(Station());
    if (ca != kStarted || cb != kStarted || later != kStarted) {
      if (failures++ == 0)
        first_failure = "round " + std::to_string(round) + ": " + Describe(ca) + ", " +
                        Describe(cb) + ", then " + Describe(later);
    }
  }
  std::printf("simultaneous starts: %d rounds, %d failed\n", kSimultaneousRounds, failures);
  EXPECT_EQ(failures, 0) << first_failure;
  EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
}

TEST_F(StartStationsTest, AStationKilledAtOnceLeavesNothingThatStopsTheNext) {
  std::mt19937 random(20240611);
  int failures = 0;
  std::string first_failure;
  for (int round = 0; round < kKillRounds; ++round) {
    OnlyTheWeapons();
    pid_t victim = Station();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (kKillWithinMs * 1000)));
    kill(victim, SIGKILL);
    int killed = ExitCode(victim);
    int later = ExitCode(Station());
    std::vector<std::string> left = Leftovers();
    if (later != kStarted || !left.empty()) {
      if (failures++ == 0)
        first_failure = "round " + std::to_string(round) + " (the station " + Describe(killed) +
                        "): the next " + Describe(later) +
                        (left.empty() ? std::string() : ", leaving " + left.front());
    }
  }
  std::printf("early kills: %d rounds, %d failed\n", kKillRounds, failures);
  EXPECT_EQ(failures, 0) << first_failure;
}

// WEP1.DAT as a script may write it, a bare records table without its keys: stations started
// together each find the keys missing; one rebuilds them while the other waits for it (as for
// any station) and then finds them built. Neither may stop, and the records stay as they were.
TEST_F(StartStationsTest, TwoStationsStartingOnAKeylessFileBothStart) {
  const std::string shipped = ReadAll("WEP1.DAT");
  int failures = 0;
  std::string first_failure;
  for (int round = 0; round < kKeylessRounds; ++round) {
    OnlyTheWeapons();
    fs::remove("WEP1.DAT-lock");
    std::ofstream("WEP1.DAT", std::ios::binary | std::ios::trunc) << shipped;
    ASSERT_EQ(DropTheKeys("WEP1.DAT"), "") << "round " << round;
    const std::string records_before = Records("WEP1.DAT");
    auto [ca, cb] = StartTwoTogether();
    const bool same = Records("WEP1.DAT") == records_before;
    if (ca != kStarted || cb != kStarted || !same) {
      if (failures++ == 0)
        first_failure = "round " + std::to_string(round) + ": " + Describe(ca) + ", " +
                        Describe(cb) + (same ? "" : ", records changed");
    }
  }
  std::printf("simultaneous starts on a keyless WEP1.DAT: %d rounds, %d failed\n", kKeylessRounds,
              failures);
  EXPECT_EQ(failures, 0) << first_failure;
  EXPECT_EQ(DropTheKeys("WEP1.DAT"), "") << "the keys were not rebuilt";
}

// A data file of 0 bytes (another program's leftover) holds nothing: it is made anew.
TEST_F(StartStationsTest, ADataFileOfNoBytesIsMadeAnew) {
  OnlyTheWeapons();
  { std::ofstream("MECH.DAT"); }
  ASSERT_EQ(fs::file_size("MECH.DAT"), 0u);
  EXPECT_EQ(ExitCode(Station()), kStarted);
  EXPECT_GT(fs::file_size("MECH.DAT"), 0u);
  EXPECT_EQ(ExitCode(Station()), kStarted);
}

}  // namespace
}  // namespace kestrand::testing
