// Several stations on one data file, each a real process: holds, takeover, compare-before-write,
// stations killed in the middle of their work, and a station opening while another rebuilds.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "tests/runtime_records/test_files.h"

namespace kestrand::testing {
namespace {

// A one-way channel between processes for small integers.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void Send(int v) { (void)!write(fds_[1], &v, sizeof v); }
  // False at end of stream.
  bool Receive(int* v) { return read(fds_[0], v, sizeof *v) == static_cast<ssize_t>(sizeof *v); }
  void CloseRead() {
    if (fds_[0] >= 0) close(fds_[0]);
    fds_[0] = -1;
  }
  void CloseWrite() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  int read_fd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

// Runs `body` in a child process as its own station; the child ends with the code it returns.
template <class F>
pid_t Station(F body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class StationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordFile::SetHoldInterval(30);
    RecordFile f(PartLayout(), &buf_);
    f.SetPath(path_);
    ASSERT_EQ(f.Create(), Err::kOk);
    buf_ = MakePart("cnt", "IS", 1, 0);
    ASSERT_EQ(f.Add(), Err::kOk);
    recno_ = f.Pointer();
  }
  void TearDown() override { RecordFile::SetHoldInterval(15); }

  // A station's own file object on the shared file.
  struct Open {
    Part buf{};
    RecordFile file{PartLayout(), &buf};
    explicit Open(const std::string& path) {
      file.SetPath(path);
      Err e = file.Open(OpenMode::kShared);
      EXPECT_EQ(e, Err::kOk) << LastErrorText();
    }
  };

  int Counter() {
    Open s(path_);
    EXPECT_EQ(s.file.GetByPos(recno_), Err::kOk);
    return s.buf.SHORT_VAL;
  }

  ScratchDir dir_;
  std::string path_ = dir_.File("SHARED.DAT");
  Part buf_{};
  long recno_ = 0;
};

// The forms' change: read a copy, later hold the record, compare every byte, then write.
// Returns kOk, or kRecordHeld when the record changed meanwhile ("Changed By Another Station").
Err CompareAndIncrement(RecordFile& file, Part& buf, long recno) {
  if (Err e = file.GetByPos(recno); e != Err::kOk) return e;
  Part copy = buf;
  if (Err e = file.Hold(recno); e != Err::kOk) return e;
  if (std::memcmp(&copy, &buf, sizeof buf) != 0) {
    file.Release();
    return Err::kRecordHeld;
  }
  buf.SHORT_VAL = buf.SHORT_VAL + 1;
  return file.Put();
}

TEST_F(StationsTest, SecondStationSeesTheChangeAndItsCompareFails) {
  Pipe to_child, to_parent;
  pid_t child = Station([&] {
    Open s(path_);
    if (s.file.GetByPos(recno_) != Err::kOk) return 1;
    Part copy = s.buf;
    to_parent.Send(1);  // copy read
    int go;
    to_child.Receive(&go);  // the parent has changed the record meanwhile
    if (s.file.Hold(recno_) != Err::kOk) return 2;
    if (std::memcmp(&copy, &s.buf, sizeof copy) == 0) return 3;  // the change must be seen
    s.file.Release();
    return 0;
  });
  int v;
  ASSERT_TRUE(to_parent.Receive(&v));
  {
    Open s(path_);
    ASSERT_EQ(CompareAndIncrement(s.file, s.buf, recno_), Err::kOk);
  }
  to_child.Send(1);
  EXPECT_EQ(ExitCode(child), 0);
  EXPECT_EQ(Counter(), 1);
}

TEST_F(StationsTest, RacingStationsLoseNoUpdate) {
  constexpr int kStations = 3, kEach = 40;
  std::vector<pid_t> pids;
  for (int i = 0; i < kStations; ++i) {
    pids.push_back(Station([&] {
      Open s(path_);
      int done = 0;
      while (done < kEach) {
        Err e = CompareAndIncrement(s.file, s.buf, recno_);
        if (e == Err::kOk) {
          ++done;
        } else if (e != Err::kRecordHeld) {
          return 10 + static_cast<int>(e) % 100;
        }
      }
      return 0;
    }));
  }
  for (pid_t p : pids) EXPECT_EQ(ExitCode(p), 0);
  EXPECT_EQ(Counter(), kStations * kEach);
}

TEST_F(StationsTest, AskingForAHeldRecordWaitsForTheHolderToFinish) {
  Pipe to_parent;
  pid_t child = Station([&] {
    Open s(path_);
    if (s.file.Hold(recno_) != Err::kOk) return 1;
    to_parent.Send(1);
    usleep(100000);  // the parent is asking for the record meanwhile
    s.buf.NAME = "done";
    return static_cast<int>(s.file.Put());
  });
  int v;
  ASSERT_TRUE(to_parent.Receive(&v));
  Open s(path_);
  ASSERT_EQ(s.file.Hold(recno_), Err::kOk);
  // Had the hold been taken at once, the child's Put would have failed and this would be "cnt".
  EXPECT_EQ(s.buf.NAME, "done");
  s.file.Release();
  EXPECT_EQ(ExitCode(child), 0);
}

TEST_F(StationsTest, StoppedHolderOverwritesNothingAfterItsHoldWasTakenOver) {
  Pipe to_child, to_parent;
  pid_t child = Station([&] {
    Open s(path_);
    if (s.file.Hold(recno_) != Err::kOk) return 1;
    to_parent.Send(1);
    int go;
    to_child.Receive(&go);
    s.buf.NAME = "late";
    return static_cast<int>(s.file.Put());
  });
  int v;
  ASSERT_TRUE(to_parent.Receive(&v));
  kill(child, SIGSTOP);
  {
    Open s(path_);
    ASSERT_EQ(s.file.GetByPos(recno_), Err::kOk);
    EXPECT_EQ(s.file.Put(), Err::kRecordHeld);  // held by the child
    RecordFile::SetHoldInterval(0.2);
    ASSERT_EQ(s.file.Hold(recno_), Err::kOk);  // taken over once stale
    s.buf.NAME = "won";
    ASSERT_EQ(s.file.Put(), Err::kOk);
  }
  kill(child, SIGCONT);
  to_child.Send(1);
  EXPECT_EQ(ExitCode(child), static_cast<int>(Err::kRecordHeld));
  Open s(path_);
  ASSERT_EQ(s.file.GetByPos(recno_), Err::kOk);
  EXPECT_EQ(s.buf.NAME, "won");
}

TEST_F(StationsTest, HoldOfAKilledStationExpiresAfterTheInterval) {
  Pipe to_parent;
  pid_t child = Station([&] {
    Open s(path_);
    if (s.file.Hold(recno_) != Err::kOk) return 1;
    to_parent.Send(1);
    pause();
    return 0;
  });
  int v;
  ASSERT_TRUE(to_parent.Receive(&v));
  kill(child, SIGKILL);
  EXPECT_EQ(ExitCode(child), 128 + SIGKILL);
  Open s(path_);
  ASSERT_EQ(s.file.GetByPos(recno_), Err::kOk);
  EXPECT_EQ(s.file.Put(), Err::kRecordHeld);  // the dead station's hold is still recorded
  RecordFile::SetHoldInterval(0.2);
  ASSERT_EQ(s.file.Hold(recno_), Err::kOk);
  s.buf.NAME = "mine";
  ASSERT_EQ(s.file.Put(), Err::kOk);
  ASSERT_EQ(s.file.GetByPos(recno_), Err::kOk);
  EXPECT_EQ(s.buf.NAME, "mine");
}

// Two stations wait for one hold; the first to take it over must keep it for a full interval,
// though the second has already waited that long for the first holder.
TEST_F(StationsTest, HoldTakenOverIsNotTakenAgainAtOnceByAnotherWaiter) {
  RecordFile::SetHoldInterval(1);
  Pipe go;
  std::vector<pid_t> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.push_back(Station([&] {
      int v;
      if (!go.Receive(&v)) return 1;
      Open s(path_);
      if (s.file.Hold(recno_) != Err::kOk) return 1;
      usleep(100000);  // the hold in use, well inside the interval
      s.buf.SHORT_VAL = s.buf.SHORT_VAL + 1;
      return static_cast<int>(s.file.Put());
    }));
  }
  // Opened after the fork: a child must not inherit this process's connection.
  Open holder(path_);
  ASSERT_EQ(holder.file.Hold(recno_), Err::kOk);  // kept, never released
  go.Send(1);
  go.Send(1);
  for (pid_t p : waiters) EXPECT_EQ(ExitCode(p), 0);
  EXPECT_EQ(Counter(), 2);
}

// "ok" when the sqlite3 tool finds the file sound.
std::string IntegrityCheck(const std::string& path) {
  std::string out;
  FILE* p = popen(("sqlite3 '" + path + "' 'PRAGMA integrity_check' 2>&1").c_str(), "r");
  if (!p) return "cannot run sqlite3";
  char line[256];
  while (fgets(line, sizeof line, p)) out += line;
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(StationsTest, StationKilledWhileCommittingLosesNoAcknowledgedRecord) {
  std::mt19937 rng(12345);
  int expected_total = 1;  // the record of SetUp
  int acknowledged_in_all = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const std::string code = "R" + std::to_string(round);
    Pipe acks;
    pid_t child = Station([&] {
      acks.CloseRead();
      Open s(path_);
      for (int seq = 0;; ++seq) {
        s.buf = MakePart("add", code, 0, seq);
        if (s.file.Add() != Err::kOk) return 1;
        acks.Send(seq);
      }
    });
    acks.CloseWrite();
    usleep(std::uniform_int_distribution<int>(2000, 60000)(rng));
    kill(child, SIGKILL);
    ExitCode(child);
    int acknowledged = 0, v;
    while (acks.Receive(&v)) acknowledged = v + 1;
    acknowledged_in_all += acknowledged;

    EXPECT_EQ(IntegrityCheck(path_), "ok");
    Open s(path_);
    long found = s.file.Records();
    EXPECT_GE(found, expected_total + acknowledged);
    EXPECT_LE(found, expected_total + acknowledged + 1);
    // Every acknowledged record is there, in the key too.
    std::set<int> seen;
    s.buf = MakePart("", code, 0);
    s.file.SetKeyLowest(kByCodeNum);
    s.buf.CODE = code;
    ASSERT_EQ(s.file.SetKey(kByCodeNum), Err::kOk);
    while (s.file.Next() == Err::kOk && s.buf.CODE == code) seen.insert(s.buf.SHORT_VAL);
    for (int i = 0; i < acknowledged; ++i) ASSERT_TRUE(seen.count(i)) << "record " << i;
    expected_total = static_cast<int>(found);
  }
  EXPECT_GT(acknowledged_in_all, 0);  // the stations were killed while busy
}

// A report walks a key while another station adds, rewrites and deletes records. The walker
// stops between records now and then, as a report does that waits for a key or a printer; the
// other station's commits made meanwhile must go through while it waits (were the walk to keep
// its read open, they would wait for it and fail when the busy timeout ran out), so a commit
// waits at most for the one chunk being read. The walker must meet every record that was there
// all along exactly once, in key order, and no record twice. The same with the walk reading each
// chunk ahead while the walker waits.
class StationsWalkTest : public StationsTest, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(ReadAhead, StationsWalkTest, ::testing::Bool());

TEST_P(StationsWalkTest, WalkMeetsEveryLastingRecordOnceAndNeverHoldsUpAnotherStationsCommit) {
  constexpr int kOriginals = 3000;
  {
    Open s(path_);
    std::vector<Part> parts;
    for (int i = 1; i <= kOriginals; ++i) parts.push_back(MakePart("orig", "OR", 0, 2 * i));
    ASSERT_EQ(s.file.AddBatch(parts.data(), parts.size()), Err::kOk);
  }
  const long last_original = recno_ + kOriginals;  // the originals follow SetUp's record
  const std::vector<int> pauses = {1, 5, 8, 9, 30, 40, 41, 100, 300, 700, 1500};

  Pipe to_walker, from_walker;
  pid_t walker = Station([&] {
    from_walker.CloseRead();
    to_walker.CloseWrite();
    Open s(path_);
    if (s.file.SetStart(kByShort) != Err::kOk) return 10;
    RecordWalk walk(s.file);
    if (GetParam()) walk.ReadAhead();
    std::vector<int> times_seen(1000000, 0);
    int count = 0, last_key = -32768;
    Err e;
    while ((e = walk.Next()) == Err::kOk) {
      long recno = s.file.Pointer();
      if (recno <= 0 || recno >= static_cast<long>(times_seen.size())) return 11;
      if (s.buf.SHORT_VAL < last_key) return 12;  // out of key order
      last_key = s.buf.SHORT_VAL;
      if (++times_seen[static_cast<size_t>(recno)] > 1) return 13;  // met twice
      ++count;
      if (std::find(pauses.begin(), pauses.end(), count) != pauses.end()) {
        from_walker.Send(last_key);  // waiting, as for a key
        int go;
        if (!to_walker.Receive(&go)) return 14;
      }
    }
    if (e != Err::kNoRecord) return 15;
    for (long r = 1; r <= last_original; ++r)
      if (times_seen[static_cast<size_t>(r)] != 1) return 16;  // a lasting record missed
    return 0;
  });
  from_walker.CloseWrite();  // so that a walker that ends early shows as the end of the stream
  to_walker.CloseRead();

  Open w(path_);
  std::mt19937 rng(7);
  std::vector<long> added;
  int commits = 0;
  // One round of another station's work around the walker's key `at`: records added just ahead
  // of it and anywhere, originals rewritten with the forms' compare-before-write, one of the
  // added records deleted again.
  auto work = [&](int at) {
    for (int key : {at + 1, 1 + 2 * static_cast<int>(rng() % kOriginals)}) {
      w.buf = MakePart("new", "OR", 0, key);
      ASSERT_EQ(w.file.Add(), Err::kOk) << LastErrorText();
      added.push_back(w.file.Pointer());
      ++commits;
    }
    for (long r : {recno_ + 1 + static_cast<long>(rng() % kOriginals), last_original}) {
      ASSERT_EQ(w.file.GetByPos(r), Err::kOk);
      Part copy = w.buf;
      ASSERT_EQ(w.file.Hold(r), Err::kOk);
      ASSERT_EQ(std::memcmp(&copy, &w.buf, sizeof copy), 0);
      w.buf.NAME = w.buf.NAME == "orig" ? "chg" : "orig";
      ASSERT_EQ(w.file.Put(), Err::kOk) << LastErrorText();
      ++commits;
    }
    if (added.size() > 3) {
      long r = added[rng() % (added.size() - 1)];
      added.erase(std::find(added.begin(), added.end(), r));
      ASSERT_EQ(w.file.GetByPos(r), Err::kOk);
      ASSERT_EQ(w.file.Delete(), Err::kOk) << LastErrorText();
      ++commits;
    }
  };
  for (size_t i = 0; i < pauses.size(); ++i) {
    int at;
    ASSERT_TRUE(from_walker.Receive(&at)) << "walker ended early";
    work(at);  // all of it while the walker waits
    to_walker.Send(1);
  }
  // After the last pause the walker runs on while this station goes on committing (a few rounds:
  // commits without a break would keep a reader out, whatever it does).
  for (int i = 0; i < 3; ++i) work(2 * kOriginals);
  EXPECT_EQ(ExitCode(walker), 0);
  EXPECT_GE(commits, static_cast<int>(pauses.size() + 3) * 4);
}

// Makes this process's writes to the data files wait at their first sync until `release` can be
// read (a byte or its end): a rebuild as slow as the test wants, as on a machine loaded with
// other work. `entered` is told once when the first sync begins.
class SlowFirstSync {
 public:
  static void Install(Pipe* entered, int release_fd) {
    entered_ = entered;
    release_fd_ = release_fd;
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "slow-first-sync";
    vfs_.xOpen = &OpenFile;
    sqlite3_vfs_register(&vfs_, 1);
  }

 private:
  static int OpenFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
    const int rc = base_->xOpen(base_, name, file, flags, out);
    if (file->pMethods == nullptr) return rc;
    if (real_ == nullptr) {
      real_ = file->pMethods;
      methods_ = *real_;
      methods_.xSync = &Sync;
    }
    if (file->pMethods == real_) file->pMethods = &methods_;
    return rc;
  }
  static int Sync(sqlite3_file* file, int flags) {
    if (!released_) {
      entered_->Send(1);
      char b;
      (void)!read(release_fd_, &b, 1);
      released_ = true;
    }
    return real_->xSync(file, flags);
  }

  static inline Pipe* entered_ = nullptr;
  static inline int release_fd_ = -1;
  static inline bool released_ = false;
  static inline sqlite3_vfs* base_ = nullptr;
  static inline sqlite3_vfs vfs_{};
  static inline const sqlite3_io_methods* real_ = nullptr;
  static inline sqlite3_io_methods methods_{};
};

// Drops the key indexes of `path`, as a script writing a bare records table would leave them.
void DropKeys(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::vector<std::string> keys;
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT name FROM sqlite_master WHERE type='index' AND name "
                               "LIKE 'key_%'",
                               -1, &s, nullptr),
            SQLITE_OK);
  while (sqlite3_step(s) == SQLITE_ROW)
    keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  ASSERT_FALSE(keys.empty());
  for (const std::string& k : keys)
    ASSERT_EQ(sqlite3_exec(db, ("DROP INDEX \"" + k + "\"").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
  sqlite3_close(db);
}

// A station opening the file while another has it for itself. A rebuild of the keys, however long
// it takes, is waited for (the wait hook called all along) and the file is then ours to write; a
// rebuilder killed meanwhile leaves the keys to rebuild and no wait behind. A station that keeps
// the file for itself is waited for a second, and the file is then opened read-only.
TEST_F(StationsTest, AStationOpeningWhileAnotherRebuildsWaitsForTheRebuildAndMayWrite) {
  enum class Other { kRebuildsTheKeys, kKeepsTheFile };
  enum class Then { kEnds, kIsKilled };
  struct Case {
    const char* what;
    Other other;
    Then then;
    Err opened;  // this station's shared open
    bool read_only;
  };
  // Past the second a station that keeps the file is waited for: the rebuild goes on until then.
  constexpr double kLongRebuild = 1.5;
  const Case cases[] = {
      {"a rebuild that lasts", Other::kRebuildsTheKeys, Then::kEnds, Err::kOk, false},
      {"a rebuilder killed", Other::kRebuildsTheKeys, Then::kIsKilled, Err::kRebuildKeys, false},
      {"a station keeping the file", Other::kKeepsTheFile, Then::kEnds, Err::kOk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path_.c_str());
    {
      RecordFile f(PartLayout(), &buf_);
      f.SetPath(path_);
      ASSERT_EQ(f.Create(), Err::kOk);
      buf_ = MakePart("cnt", "IS", 1, 0);
      ASSERT_EQ(f.Add(), Err::kOk);
    }
    if (c.other == Other::kRebuildsTheKeys) DropKeys(path_);
    Pipe entered, release;
    pid_t other = Station([&] {
      entered.CloseRead();
      release.CloseWrite();
      Part b{};
      RecordFile f(PartLayout(), &b);
      f.SetPath(path_);
      if (c.other == Other::kKeepsTheFile) {
        if (f.Open(OpenMode::kThisStation) != Err::kOk) return 1;
        entered.Send(1);
        int v;
        (void)release.Receive(&v);
        return 0;
      }
      SlowFirstSync::Install(&entered, release.read_fd());
      return f.BuildKeys() == Err::kOk ? 0 : 1;
    });
    entered.CloseWrite();
    release.CloseRead();
    int v = 0;
    ASSERT_TRUE(entered.Receive(&v)) << "the other station did not get the file";
    bool acted = false;
    double longest = 0;
    auto act = [&] {
      if (acted) return;
      acted = true;
      if (c.then == Then::kIsKilled) kill(other, SIGKILL);
      release.CloseWrite();
    };
    RecordFile::SetWaitHook([&](const WaitState& w) {
      longest = std::max(longest, w.seconds);
      if (w.kind == WaitKind::kOpen && w.seconds >= kLongRebuild) act();
      return true;
    });
    Part b{};
    RecordFile mine(PartLayout(), &b);
    mine.SetPath(path_);
    const Err opened = mine.Open(OpenMode::kShared);
    RecordFile::SetWaitHook(nullptr);
    act();
    EXPECT_EQ(ExitCode(other), c.then == Then::kIsKilled ? 128 + SIGKILL : 0);
    EXPECT_EQ(opened, c.opened) << LastErrorText();
    EXPECT_EQ(mine.read_only(), c.read_only) << "waited " << longest << " s";
    EXPECT_GT(longest, 0.0) << "the wait hook was not called";
    if (c.read_only) continue;
    if (opened == Err::kRebuildKeys) {
      mine.Close();
      ASSERT_EQ(mine.BuildKeys(), Err::kOk) << LastErrorText();
    }
    b = MakePart("new", "IS", 2, 0);
    EXPECT_EQ(mine.Add(), Err::kOk) << LastErrorText();
    EXPECT_EQ(mine.Records(), 2);
  }
}

}  // namespace
}  // namespace kestrand::testing
