// Keyed record files on SQLite: the only place that speaks SQL. Every other runtime file and every
// procedure reaches the data files through RecordFile. This file opens and closes them and keeps
// their state; record_file_read.cpp reads, record_file_holds.cpp writes and holds, and
// record_file_schema.cpp creates, checks and rebuilds. Each opens with the invariants it keeps;
// those marked (assert) are checked in the debug and sanitizer builds.
//
// Invariants:
// 1. No statement and no transaction stay open after a call returns (Scoped resets statements;
//    a read of several records runs in one read transaction that ends inside the call): an open
//    read would keep a shared lock and block every other station's commit. (assert: an open or a
//    close ends outside any transaction)
// 2. A killed station leaves at most a hot rollback journal, which the next opener rolls back:
//    a transaction is either wholly in the file or not at all.
// 3. While open, the data file and its lock file are protected files (runtime/safe_files.h): no
//    report or log of this process writes them, whatever name it is given.
// 4. A closed file holds nothing: no hold, no prepared statement, no position.
#include "runtime/record_file.h"

#include <cassert>

#include "runtime/record_file_internal.h"

namespace kestrand {

namespace {
// SQLite's count of the memory it holds, which nothing here reads, takes a lock of its own on
// every allocation: turned off before the library starts (a static's initialisation, before
// any file is opened).
[[maybe_unused]] const int kNoMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}  // namespace

void RecordFile::Impl::CloseDb(bool keep_lock) {
  if (db && held && !read_only) ReleaseHold();
  FinalizeAll();
  db.reset();
  if (!keep_lock) lock.Close();
  protection.Clear();
  held = 0;
  current = 0;
  pos = Pos::kStart;
  pos_keyid = kRecordOrder;
}

Err RecordFile::Impl::FailSql(int rc) {
  if (gave_up && (rc & 0xFF) == SQLITE_BUSY) {
    gave_up = false;
    return Fail(Err::kWaitAbandoned);
  }
  damage_met = (rc & 0xFF) == SQLITE_CORRUPT;
  Err e = MapSqlite(rc);
  return Fail(e == Err::kOk ? Err::kIoError : e);
}

sqlite3_stmt* RecordFile::Impl::Prepare(const std::string& sql, int* rc_out) {
  auto it = statements.find(sql);
  if (it != statements.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(db.get(), sql.c_str(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc_out) *rc_out = rc;
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    FailSql(rc);
    return nullptr;
  }
  statements.emplace(sql, s);
  return s;
}

int RecordFile::Impl::Exec(const std::string& sql) {
  int rc = SQLITE_OK;
  sqlite3_stmt* s = Prepare(sql, &rc);
  if (!s) return rc == SQLITE_OK ? SQLITE_ERROR : rc;
  Scoped sc(s);
  rc = sqlite3_step(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : sqlite3_extended_errcode(db.get());
}

void RecordFile::Impl::FinalizeAll() {
  for (auto& [sql, s] : statements) sqlite3_finalize(s);
  statements.clear();
  for (auto& row : read_statements)
    for (sqlite3_stmt*& s : row) {
      sqlite3_finalize(s);
      s = nullptr;
    }
}

Err RecordFile::Impl::Configure() {
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_handler(db.get(), &Impl::OnBusy, this);
  // The rollback journal works on a shared directory; WAL needs memory shared on one machine.
  if (!read_only) {
    if (int rc = ExecOnce("PRAGMA journal_mode=DELETE"); rc != SQLITE_OK) return FailSql(rc);
  }
  if (int rc = ExecOnce("PRAGMA synchronous=FULL"); rc != SQLITE_OK) return FailSql(rc);
  if (cache_pages > 0) {
    const std::string size = "PRAGMA cache_size=" + std::to_string(cache_pages);
    if (int rc = ExecOnce(size); rc != SQLITE_OK) return FailSql(rc);
  }
  return Err::kOk;
}

Err RecordFile::Impl::OpenDb(OpenMode mode, bool allow_rebuild, LockNow lock_now) {
  CloseDb(lock_now == LockNow::kKeep);
  WaitingAs opening(*this, WaitKind::kOpen);
  // A lock kept for the reopening goes with a failure before the file is opened.
  auto fail = [&](Err e, std::string text = {}) {
    lock.Close();
    return Fail(e, std::move(text));
  };
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return fail(errno == ENOENT || errno == ENOTDIR ? Err::kFileNotFound : Err::kAccessDenied);
  if (!S_ISREG(st.st_mode)) return fail(Err::kInvalidFile, "NOT A DATA FILE");
  // Nothing can be lost in a file of 0 bytes: it is created anew like a missing one.
  if (st.st_size == 0) return fail(Err::kFileNotFound);
  if (std::string why = CheckHeader(path, st.st_size); !why.empty())
    return fail(Err::kInvalidFile, why);
  // A file nobody may write to is opened read-only, even by a user the system lets write.
  // The journal is made beside the file, so the directory must be writable too.
  read_only = (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0 ||
              access(DirectoryOf(path).c_str(), W_OK) != 0;
  this_station = false;
  if (read_only) lock.Close();
  // A kept lock is converted: it is this station's own, so no other station comes in between.
  const bool kept = lock.fd() >= 0;
  if (!read_only && (kept || lock.Open(path + "-lock"))) {
    bool exclusive = mode == OpenMode::kThisStation;
    if (!lock.Lock(exclusive)) {
      if (exclusive) {
        lock.Close();
        return Fail(Err::kSharingViolation);
      }
      if (!WaitForSharedLock()) {
        read_only = true;  // another station keeps the file for itself: we may only read
        lock.Close();
      }
    } else {
      this_station = exclusive;
      if (exclusive && building) lock.MarkBuilding();
    }
  } else if (mode == OpenMode::kThisStation && !read_only) {
    // No lock file can be made here; the file is still ours to write.
    this_station = true;
  }
  sqlite3* raw = nullptr;
  int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  db.reset(raw);
  if (rc != SQLITE_OK) {
    Err e = MapSqlite(rc);
    CloseDb();
    return Fail(e == Err::kOk ? Err::kIoError : e);
  }
  protection.AddPath(path);
  protection.AddFd(lock.fd());
  if (Err e = Configure(); e != Err::kOk) {
    CloseDb();
    return e;
  }
  // A writer checks the pages first: damage in a key's pages would otherwise show only when a
  // list reads through it, and then at every start again. Without the check, damage the schema
  // check meets is told as the check would have told it.
  const bool checked = !read_only && check_pages;
  damage_met = false;
  Err e = checked ? CheckPages() : Err::kOk;
  if (e == Err::kOk) e = CheckSchema();
  if (e != Err::kOk && damage_met && !checked && !read_only) {
    const std::string text = LastErrorText();
    const Err found = CheckPages();
    e = found == Err::kOk ? Fail(e, text) : found;
  }
  if (e == Err::kRebuildKeys && allow_rebuild) return e;  // left open for BuildKeys
  if (e != Err::kOk) {
    std::string text = LastErrorText();
    CloseDb();
    return Fail(e, text);
  }
  return Fail(Err::kOk);
}

bool RecordFile::Impl::WaitForSharedLock() {
  const double start = Monotonic();
  double building_seen = start;
  for (;;) {
    std::this_thread::sleep_for(kHoldPoll);
    if (lock.Lock(false)) return true;
    const double now = Monotonic();
    // A rebuild takes longer than a second on a loaded machine; a station that keeps the file
    // for its maintenance is not waited for. The second after the sign went covers the moment
    // between a rebuild's end and the rebuilder's own shared open.
    if (lock.OtherIsBuilding()) building_seen = now;
    const double waited = now - start;
    if (now - building_seen >= kThisStationWaitSeconds || waited >= kBuildingWaitSeconds)
      return false;
    if (wait_hook && !wait_hook(WaitState{WaitKind::kOpen, waited, true, path})) return false;
  }
}

RecordFile::RecordFile(const RecordLayout& layout, void* buffer)
    : impl_(std::make_unique<Impl>(layout, buffer)) {}

RecordFile::~RecordFile() = default;

const RecordLayout& RecordFile::layout() const {
  return impl_->layout;
}

void RecordFile::SetPath(std::string path) {
  impl_->path = std::move(path);
}

const std::string& RecordFile::path() const {
  return impl_->path;
}

Err RecordFile::Open(const OpenOptions& options) {
  Impl::NoTransactionLeft check(*impl_);
  impl_->check_pages = options.check_pages;
  impl_->cache_pages = options.cache_pages;
  Err e = impl_->OpenDb(options.mode, true);
  if (e == Err::kOk && !impl_->read_only) impl_->RemoveDeadBuilds();
  return e;
}

int RecordFile::SystemError() const {
  if (!impl_->db) return 0;
  int e = 0;
  sqlite3_file_control(impl_->db.get(), "main", SQLITE_FCNTL_LAST_ERRNO, &e);
  return e != 0 ? e : sqlite3_system_errno(impl_->db.get());
}

void RecordFile::Close() {
  impl_->CloseDb();
}

bool RecordFile::is_open() const {
  return impl_->db != nullptr;
}

bool RecordFile::read_only() const {
  return impl_->read_only;
}

void RecordFile::SetWaitHook(WaitHook hook) {
  wait_hook = std::move(hook);
}

void RecordFile::SetHoldInterval(double seconds) {
  hold_interval_seconds = seconds;
}

double RecordFile::HoldInterval() {
  return hold_interval_seconds;
}

}  // namespace kestrand
