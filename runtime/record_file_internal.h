// What the record-file sources share: the SQL helpers, the file-level helper types and the
// state behind RecordFile. Only runtime/record_file*.cpp include it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <thread>

#include "runtime/record_file.h"
#include "runtime/safe_files.h"

namespace kestrand {
namespace record_file_internal {

inline double hold_interval_seconds = 15.0;

inline constexpr int kBusyTimeoutMs = 5000;  // without a wait hook
constexpr auto kHoldPoll = std::chrono::milliseconds(5);

// How long a shared opener waits for a station that has the file for itself before it opens the
// file read-only. A station that has it only to create it or rebuild its keys says so in its lock
// (LockFile::MarkBuilding) and is waited for while it does, however loaded the machine: the
// second then counts from the last moment the sign was seen, up to kBuildingWaitSeconds in all.
inline constexpr double kThisStationWaitSeconds = 1.0;
inline constexpr double kBuildingWaitSeconds = 120.0;

inline WaitHook wait_hook;
inline RebuildHook rebuild_hook;

// Records a skip or a walk reads in one transaction at most: another station's commit waits
// for no more than that.
inline constexpr size_t kLongestRead = 256;

inline double WallClock() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

inline double Monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

inline std::string NewStationId() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::random_device rd;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%s:%d:%08x%08x", host, static_cast<int>(getpid()), rd(), rd());
  return buf;
}

// Translates an SQLite result into the services' codes.
inline Err MapSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return Err::kOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Err::kBusy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return Err::kAccessDenied;
    case SQLITE_CORRUPT:
      return rc == SQLITE_CORRUPT_INDEX ? Err::kRebuildKeys : Err::kInvalidFile;
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return Err::kInvalidFile;
    case SQLITE_CONSTRAINT:
      return rc == SQLITE_CONSTRAINT_UNIQUE ? Err::kDuplicateKey : Err::kIoError;
    case SQLITE_CANTOPEN:
      return Err::kFileNotFound;
    default:
      return Err::kIoError;
  }
}

inline std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string Quote(const std::string& name) {
  return "\"" + name + "\"";
}

// One key as SQL: `raw` over any source of record bytes and `indexed` over `data`. `indexed` is
// NULL for a record that is not in the key: the index holds it, but no comparison matches NULL,
// so no walk or look-up ever meets it (and a unique index lets any number of them be).
struct KeySql {
  std::string index_name;
  std::string raw_data;   // raw expression over `data`
  std::string raw_param;  // raw expression over ?1
  std::string indexed;
  std::string zero;  // the raw value of a record with every component blank or zero
  std::string create;
  bool in_key_always = true;
};

KeySql BuildKeySql(const RecordLayout& layout, KeyId id);

inline constexpr const char* kCountIndex = "key__count";

inline constexpr const char* kCountIndexSql = "CREATE INDEX \"key__count\" ON records(recno)";

// A prepared statement reset (and unbound) when the scope ends, so no read stays open.
class Scoped {
 public:
  explicit Scoped(sqlite3_stmt* s) : s_(s) {}
  ~Scoped() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

using DbPtr = std::unique_ptr<sqlite3, SqliteCloser>;

// The companion lock file that tells shared openers from a station that has the file for itself.
class LockFile {
 public:
  static constexpr off_t kBuildingSign = 1;  // where the lock of a building station begins

  ~LockFile() { Close(); }
  // Returns false when the lock file cannot be made (a read-only directory): no lock is kept.
  bool Open(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd_ >= 0;
  }
  // Takes or converts the lock without waiting; false when another station's lock conflicts.
  bool Lock(bool exclusive) {
    if (fd_ < 0) return true;
    struct flock fl = {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  // While this station has the file for itself only to create it or rebuild its keys, its lock
  // leaves the first byte free: every other station's lock covers the whole file, so it is kept
  // out as before, and sees the sign (OtherIsBuilding). The sign is the lock's own: a killed
  // station leaves none. Lock gives the byte back (the whole file again). Only with the lock
  // held for this station.
  void MarkBuilding() {
    if (fd_ < 0) return;
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = kBuildingSign;
    (void)fcntl(fd_, F_OFD_SETLK, &fl);
  }
  // Whether the station whose lock keeps this one out says it is creating the file or rebuilding
  // its keys.
  bool OtherIsBuilding() const {
    if (fd_ < 0) return false;
    struct flock fl = {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type == F_WRLCK && fl.l_start == kBuildingSign;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool exclusive_possible() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Keeps the open data file and its lock file among the protected files while they are open.
class Protection {
 public:
  ~Protection() { Clear(); }
  void Add(const struct stat& st) {
    FileId id{st.st_dev, st.st_ino};
    ProtectFile(id);
    ids_.push_back(id);
  }
  void AddPath(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) Add(st);
  }
  void AddFd(int fd) {
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) Add(st);
  }
  void Clear() {
    for (const FileId& id : ids_) UnprotectFile(id);
    ids_.clear();
  }

 private:
  std::vector<FileId> ids_;
};

// The machine's name as it may stand in a file name.
inline std::string HostForFileName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string name;
  for (const char* p = host; *p != '\0'; ++p) {
    char c = *p;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_';
    name += plain ? c : '_';
  }
  return name.empty() ? "host" : name;
}

// Reads the file header and tells why the file cannot be a data file ("" when it may be one).
inline std::string CheckHeader(const std::string& path, off_t size) {
  if (size < 100) return "NOT A DATA FILE";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  unsigned char h[100];
  ssize_t n = pread(fd, h, sizeof h, 0);
  ::close(fd);
  if (n != 100) return "NOT A DATA FILE";
  if (std::memcmp(h, "SQLite format 3", 16) != 0) return "NOT A DATA FILE";
  unsigned page = (h[16] << 8) | h[17];
  if (page == 1) page = 65536;
  if (page < 512 || (page & (page - 1)) != 0) return "NOT A DATA FILE";
  // A station killed while committing can leave page 1 (with the new page count) written but
  // the file not yet grown; its hot journal puts the file back when SQLite opens it.
  struct stat journal;
  if (stat((path + "-journal").c_str(), &journal) == 0 && journal.st_size > 0) return "";
  if (size % page != 0) return "DATA FILE TRUNCATED";
  unsigned long long pages =
      (static_cast<unsigned long long>(h[28]) << 24) | (h[29] << 16) | (h[30] << 8) | h[31];
  // The page count in the header is valid only when its version counter matches.
  bool count_valid = std::memcmp(h + 24, h + 92, 4) == 0 && pages > 0;
  if (count_valid && pages * page > static_cast<unsigned long long>(size))
    return "DATA FILE TRUNCATED";
  return "";
}

}  // namespace record_file_internal

using namespace record_file_internal;

struct RecordFile::Impl {
  const RecordLayout& layout;
  uint8_t* buffer;
  std::string path;
  DbPtr db;
  LockFile lock;
  bool read_only = false;
  bool this_station = false;
  bool building = false;    // creating the file or rebuilding its keys (Building): the lock says so
  bool check_pages = true;  // the last Open's choice (OpenOptions), kept by the reopenings
  int cache_pages = 0;      // the same
  bool damage_met = false;  // the last SQLite failure was damage in the file's pages
  std::string station = NewStationId();
  std::vector<KeySql> keys;  // index = KeyId
  KeySql record_order;
  std::map<std::string, sqlite3_stmt*> statements;

  // Position: see the header. kAt: Next reads the first record after (key, after), Previous the
  // last before (key, before).
  enum class Pos { kStart, kEnd, kAt } pos = Pos::kStart;
  KeyId pos_keyid = kRecordOrder;
  std::string pos_key;
  long long after = 0, before = 0;
  long long current = 0;  // Pointer()
  long long held = 0;     // the record this station holds, 0 if none
  bool own_read = false;  // a read's own transaction is open (ReadRun)
  int repairs = 0;        // rebuilds RepairKeysWhileRunning began
  bool reopened = false;  // a rebuild during that read opened the file anew

  // Waiting on another station: what a lock wait would be (set while a write transaction or an
  // open is under way), when the wait began, and whether the hook gave it up.
  WaitKind wait_kind = WaitKind::kRead;
  double busy_since = 0;
  bool gave_up = false;
  Protection protection;

  Impl(const RecordLayout& l, void* b) : layout(l), buffer(static_cast<uint8_t*>(b)) {
    for (size_t i = 0; i < layout.keys.size(); ++i)
      keys.push_back(BuildKeySql(layout, static_cast<KeyId>(i)));
    record_order = BuildKeySql(layout, kRecordOrder);
  }
  ~Impl() { CloseDb(); }

  const KeySql* Key(KeyId id) const {
    if (id == kRecordOrder) return &record_order;
    if (id < 0 || static_cast<size_t>(id) >= keys.size()) return nullptr;
    return &keys[id];
  }

  // Closes the file; with `keep_lock` the lock stays as it is, for a reopening (OpenDb, kKeep).
  void CloseDb(bool keep_lock = false);

  Err Fail(Err e, std::string text = {}) {
    SetLastError(e, std::move(text));
    if (e != Err::kOk) SetLastErrorFile(path);
    return e;
  }
  Err FailSql(int rc);

  // SQLite's busy handler: waits on, asking the hook, or (without one) until the timeout.
  static int OnBusy(void* self, int count);

  // Sets what a lock wait is for the life of the object.
  class WaitingAs {
   public:
    WaitingAs(Impl& m, WaitKind kind) : m_(m), old_(m.wait_kind) { m.wait_kind = kind; }
    ~WaitingAs() { m_.wait_kind = old_; }
    WaitingAs(const WaitingAs&) = delete;
    WaitingAs& operator=(const WaitingAs&) = delete;

   private:
    Impl& m_;
    WaitKind old_;
  };

  // The statement for `sql`, prepared once; nullptr (and the last error set) when it fails.
  sqlite3_stmt* Prepare(const std::string& sql, int* rc_out = nullptr);

  // Runs a statement without results.
  int Exec(const std::string& sql);
  // One-off statements (schema changes) that need not stay prepared.
  int ExecOnce(const std::string& sql) {
    return sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK
               ? SQLITE_OK
               : sqlite3_extended_errcode(db.get());
  }

  void Rollback() {
    if (!sqlite3_get_autocommit(db.get())) ExecOnce("ROLLBACK");
    wait_kind = WaitKind::kRead;
  }

  // A write transaction: its waits (for the lock at the start, for the readers at the commit)
  // are writes' waits, which the user may give up.
  // Whether no transaction is open (invariant 1 of record_file.cpp).
  bool OutsideTransaction() const { return !db || sqlite3_get_autocommit(db.get()) != 0; }

  int Begin() {
    assert(OutsideTransaction());  // writes never nest (invariant 1 of record_file_holds.cpp)
    wait_kind = WaitKind::kWrite;
    int rc = Exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) wait_kind = WaitKind::kRead;
    return rc;
  }
  int Commit() {
    int rc = Exec("COMMIT");
    if (rc != SQLITE_OK) Rollback();
    wait_kind = WaitKind::kRead;
    return rc;
  }
  // After a step failed inside a transaction: the transaction is undone, the step's error kept.
  Err AbortSql() {
    int rc = sqlite3_extended_errcode(db.get());
    Rollback();
    return FailSql(rc);
  }

  Err CheckOpen() { return db ? Err::kOk : Fail(Err::kFileNotOpen); }
  Err CheckWritable() {
    if (!db) return Fail(Err::kFileNotOpen);
    if (read_only) return Fail(Err::kAccessDenied);
    return Err::kOk;
  }

  // The record bytes of a result column, checked against the layout. A record of the wrong
  // length is named by its number: `recno`, or the statement's recno column.
  Err TakeData(sqlite3_stmt* s, int col, bool into_buffer, long long recno = 0) {
    if (sqlite3_column_type(s, col) != SQLITE_BLOB ||
        static_cast<size_t>(sqlite3_column_bytes(s, col)) != layout.length)
      return Fail(Err::kInvalidFile, WrongLength(s, recno));
    if (into_buffer) std::memcpy(buffer, sqlite3_column_blob(s, col), layout.length);
    return Err::kOk;
  }

  static std::string WrongLength(sqlite3_stmt* s, long long recno) {
    for (int c = 0; recno == 0 && c < sqlite3_column_count(s); ++c)
      if (std::strcmp(sqlite3_column_name(s, c), "recno") == 0) recno = sqlite3_column_int64(s, c);
    return WrongLength(recno);
  }
  static std::string WrongLength(long long recno) {
    char text[40];
    std::snprintf(text, sizeof text, "RECORD %lld OF WRONG LENGTH", recno);
    return text;
  }

  static std::string ColumnBytes(sqlite3_stmt* s, int col) {
    const void* p = sqlite3_column_blob(s, col);
    int n = sqlite3_column_bytes(s, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

  // The raw key value of the buffer in `key`.
  Err BufferKey(const KeySql& k, std::string* out);

  // The raw key value of record `recno`; kRecordNotFound when there is no such record.
  Err RecordKey(const KeySql& k, long long recno, std::string* out);

  bool InKey(const KeySql& k, const std::string& raw) const {
    return k.in_key_always || raw != k.zero;
  }

  // The reads of one key, each a plain seek on the key's index that needs no sort and no
  // temporary b-tree: the records of equal key after or before a record number (one seek on key
  // and number together, so that a long run of equal keys costs no more than a short one), those
  // of greater or smaller keys, those from a key value on, and the last. ?1 is the key value, ?2
  // the record number, ?3 how many. A read from a record takes the equal keys, then the greater
  // (or smaller) ones, in one read transaction. A single range `key>=?1 AND (key>?1 OR recno>?2)`
  // would seek once, but on the key alone, and then step through every equal key up to the record;
  // a row value seeks on the key alone too.
  enum class Read { kEqualAfter, kAfter, kFrom, kEqualBefore, kBefore, kLast, kCount };
  static constexpr const char* kReadNames[] = {"equal after",  "after",  "from",
                                               "equal before", "before", "last"};

  static std::string ReadSql(const KeySql& k, Read r);

  // Read statements by key (index 0 is record order, then the layout's keys).
  std::vector<std::array<sqlite3_stmt*, static_cast<size_t>(Read::kCount)>> read_statements;

  sqlite3_stmt* ReadStatement(const KeySql& k, Read r);

  void FinalizeAll();

  // One record met by a read: its number, its bytes (nullptr when the stored record has the
  // wrong length) and its key value.
  struct Row {
    long long recno;
    const uint8_t* data;
    const void* key;
    size_t key_size;
    size_t index;  // of the record in its read: a read begun again hands from 0 again
  };

  // Runs one read, handing each record to `take` until it returns false (*stopped) or `limit`
  // records came; *handed counts up.
  template <class Take>
  Err ReadPart(const KeySql& k, Read r, const std::string& key, long long recno, size_t limit,
               size_t* handed, bool* stopped, Take& take) {
    const size_t handed_before = *handed;
    Err e = ReadPartOnce(k, r, key, recno, limit, handed, stopped, take);
    // A key found damaged before the read handed anything: mended here when this station may,
    // and read again.
    if (e == Err::kRebuildKeys && *handed == handed_before && RepairKeysWhileRunning())
      e = ReadPartOnce(k, r, key, recno, limit, handed, stopped, take);
    return e;
  }

  // Rebuilds the keys of a file this station has open when a read meets damage in them, as the
  // start-up would: only while this station has the file alone (no other station could go on
  // with the file replaced under it) and holds no record. The position is kept. True when the
  // keys were rebuilt; otherwise the damage stays the read's error (kRebuildKeys, which the next
  // start mends, or kInvalidFile when the rebuild found the records themselves damaged).
  bool RepairKeysWhileRunning();

  // Runs `call`, a count or an add that leaves nothing behind when it fails. When it failed on
  // damaged pages, the page check tells whose damage it is: the keys' are rebuilt as a read's
  // are (RepairKeysWhileRunning) and the call runs once more; the records' give kInvalidFile,
  // "DATA FILE DAMAGED". The whole file is read only then, after a failure.
  template <class Call>
  Err MendingKeys(Call&& call) {
    damage_met = false;
    Err e = call();
    if (e == Err::kOk || !damage_met || !db) return e;
    damage_met = false;
    const std::string text = LastErrorText();
    const Err found = CheckPages();
    if (found == Err::kOk) return Fail(e, text);  // no damage to be found now: the error stays
    if (found != Err::kRebuildKeys || !RepairKeysWhileRunning()) return LastError();
    return call();
  }

  template <class Take>
  Err ReadPartOnce(const KeySql& k, Read r, const std::string& key, long long recno, size_t limit,
                   size_t* handed, bool* stopped, Take& take) {
    sqlite3_stmt* s = ReadStatement(k, r);
    if (!s) return LastError();
    Scoped sc(s);
    sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, recno);
    sqlite3_bind_int64(s, 3, static_cast<long long>(limit));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      bool good = sqlite3_column_type(s, 1) == SQLITE_BLOB &&
                  static_cast<size_t>(sqlite3_column_bytes(s, 1)) == layout.length;
      Row row{sqlite3_column_int64(s, 0),
              good ? static_cast<const uint8_t*>(sqlite3_column_blob(s, 1)) : nullptr,
              sqlite3_column_blob(s, 2), static_cast<size_t>(sqlite3_column_bytes(s, 2)), *handed};
      ++*handed;
      if (!take(row)) {
        *stopped = true;
        return Err::kOk;
      }
    }
    if (rc == SQLITE_DONE) return Err::kOk;
    // A read goes through the key's index first: damage found there is the index's, which a
    // rebuild mends (and where it cannot, the rebuild says the file is damaged).
    int ext = sqlite3_extended_errcode(db.get());
    if ((ext & 0xFF) == SQLITE_CORRUPT) {
      damage_met = true;
      // Record order reads the records alone: damage met there is theirs.
      return &k != &record_order ? Fail(Err::kRebuildKeys)
                                 : Fail(Err::kInvalidFile, "DATA FILE DAMAGED");
    }
    return FailSql(ext);
  }

  // Reads up to `max` records after the position (forward) or before it, in walk order and in
  // one read transaction, handing each to `take` until it returns false. With `move` the
  // position then stands on the last record handed. *handed counts the records handed; on an
  // error it is 0 and the position stays where it was.
  template <class Take>
  Err ReadRun(bool forward, size_t max, bool move, size_t* handed, Take&& take) {
    *handed = 0;
    if (max == 0 || pos == (forward ? Pos::kEnd : Pos::kStart)) return Err::kOk;
    assert(Key(pos_keyid) != nullptr);  // invariant 3 of record_file_read.cpp
    const KeySql& k = *Key(pos_keyid);
    std::array<Read, 2> parts{};
    size_t nparts = 1;
    static const std::string kLowest;  // below every key value: a seek that passes the NULLs by
    const std::string& key = pos == Pos::kAt ? pos_key : kLowest;
    if (pos != Pos::kAt) {
      parts[0] = forward ? Read::kFrom : Read::kLast;
    } else if (forward ? after == 0 : before == 0) {
      // Before the first record of a key value (SetKey): no equal key lies on the near side.
      parts[0] = forward ? Read::kFrom : Read::kBefore;
    } else {
      parts = forward ? std::array{Read::kEqualAfter, Read::kAfter}
                      : std::array{Read::kEqualBefore, Read::kBefore};
      nparts = &k == &record_order ? 1 : 2;  // record order has no greater keys
    }
    long long last = 0;
    auto track = [&](const Row& row) {
      last = row.recno;
      if (move) run_key.assign(static_cast<const char*>(row.key), row.key_size);
      return take(row);
    };
    Err e = Err::kOk;
    bool own = false;
    // Damage met after records were handed is mended here, and the read begun again: the
    // callers take rows by their index, so what the first try handed is written over.
    for (bool again = true; again;) {
      *handed = 0;
      own = sqlite3_get_autocommit(db.get()) != 0;
      if (own) {
        if (int rc = Exec("BEGIN"); rc != SQLITE_OK) return FailSql(rc);
      }
      own_read = own;
      reopened = false;
      e = Err::kOk;
      bool stopped = false;
      const int repairs_before = repairs;
      for (size_t i = 0; i < nparts && e == Err::kOk && !stopped && *handed < max; ++i)
        e = ReadPart(k, parts[i], key, forward ? after : before, max - *handed, handed, &stopped,
                     track);
      again = e == Err::kRebuildKeys && *handed > 0 && repairs == repairs_before &&
              RepairKeysWhileRunning();
      own_read = false;
      // A rebuild of the keys meanwhile opened the file anew: the read's transaction went with
      // it.
      if (reopened) own = false;
      if (own) {
        if (e == Err::kOk) {
          if (int rc = Exec("COMMIT"); rc != SQLITE_OK) {
            Rollback();
            e = FailSql(rc);
          }
        } else {
          Rollback();
        }
      }
      assert(!own || OutsideTransaction());  // invariant 5 of record_file_read.cpp
    }
    if (e != Err::kOk) {
      *handed = 0;
      return e;
    }
    if (move && *handed > 0) {
      pos = Pos::kAt;
      pos_key.swap(run_key);
      after = before = current = last;
    }
    return Err::kOk;
  }
  std::string run_key;  // the key of the last record of a read, until it becomes the position's

  // While on (for the calling thread: a walk's read ahead), a lock another station holds is not
  // waited for: the read ahead fails, and the walk reads that chunk itself, waiting as it does.
  static void ReadingAhead(bool on);

  // The read of a walk's next chunk on a thread of its own, while the caller works on the chunk
  // handed out (RecordWalk::ReadAhead): up to `max` records after (`key`, `recno`) in key `k`
  // (before them backward), in one read transaction of its own. It leaves the position and
  // every other state of the file as it is, never waits for another station and never mends
  // damage: any failure is only a chunk the walk then reads itself. kOk with *handed records.
  template <class Take>
  Err ReadAhead(const KeySql& k, bool forward, const std::string& key, long long recno, size_t max,
                size_t* handed, Take&& take) {
    ReadingAhead(true);
    *handed = 0;
    Err e = Err::kIoError;
    if (sqlite3_get_autocommit(db.get()) != 0 && Exec("BEGIN") == SQLITE_OK) {
      const std::array parts = forward ? std::array{Read::kEqualAfter, Read::kAfter}
                                       : std::array{Read::kEqualBefore, Read::kBefore};
      const size_t nparts = &k == &record_order ? 1 : 2;  // record order has no greater keys
      bool stopped = false;
      e = Err::kOk;
      for (size_t i = 0; i < nparts && e == Err::kOk && !stopped && *handed < max; ++i)
        e = ReadPartOnce(k, parts[i], key, recno, max - *handed, handed, &stopped, take);
      if (e == Err::kOk && Exec("COMMIT") != SQLITE_OK) e = Err::kIoError;
      if (!sqlite3_get_autocommit(db.get())) ExecOnce("ROLLBACK");
    }
    ReadingAhead(false);
    return e;
  }

  // Next and Previous.
  Err StepOne(bool forward);

  // Eof and Bof: whether no sound record lies that way.
  bool NoneThatWay(bool forward);

  // The position on record `recno` of key `id`, whose key value is `key`.
  void PlaceOn(KeyId id, const void* key, size_t key_size, long long recno) {
    pos_keyid = id;
    pos = Pos::kAt;
    pos_key.assign(static_cast<const char*>(key), key_size);
    after = before = current = recno;
  }
  void PlaceOn(KeyId id, const std::string& key, long long recno) {
    PlaceOn(id, key.data(), key.size(), recno);
  }
  bool StandsOn(KeyId id, const void* key, size_t key_size, long long recno) const {
    return pos == Pos::kAt && pos_keyid == id && current == recno && after == recno &&
           before == recno && pos_key.size() == key_size &&
           std::memcmp(pos_key.data(), key, key_size) == 0;
  }

  // SetStart and SetEnd: before the first or after the last record of `id`.
  Err PlaceAtEnd(KeyId id, Pos end) {
    if (Err e = CheckOpen(); e != Err::kOk) return e;
    if (!Key(id)) return Fail(Err::kRecordNotFound);
    pos_keyid = id;
    pos = end;
    current = 0;
    return Fail(Err::kOk);
  }

  // After a write, puts the position on record `recno` in the current key.
  Err Reposition(long long recno) {
    std::string key;
    if (Err e = RecordKey(*Key(pos_keyid), recno, &key); e != Err::kOk) return e;
    PlaceOn(pos_keyid, std::move(key), recno);
    return Err::kOk;
  }

  // Whether another station holds `recno`, or took over the hold we had on it.
  Err CheckHoldInTransaction(long long recno);

  void ReleaseHold();

  // Rewrites or deletes the current record in one transaction with the hold check, so that a
  // record another station holds, or took from us, is left as it is. `change` binds ?1 to the
  // record number and ?2, when it has one, to the buffer; its hold goes with it.
  Err ChangeCurrent(const char* change);

  // Schema checks at open. Returns kOk, kRebuildKeys or kInvalidFile (with its text).
  Err CheckSchema();
  // Whether every page of the file is sound (SQLite's quick check, which reads the keys' pages
  // too). Damage with every record still readable from the records table alone is the keys'
  // (kRebuildKeys: a rebuild copies the records into a fresh file); damage the records show is
  // kInvalidFile, "DATA FILE DAMAGED".
  Err CheckPages();
  // 1: sound (readable); 0: damaged; -1: the check could not run (busy, input/output), its error
  // set. Nothing but damage is taken for damage.
  int PagesSound();
  int RecordsReadable();

  Err CheckRecordsTable();

  std::map<std::string, std::string> ExpectedIndexes() const;

  // Creates the tables of a data file and the given indexes inside the current transaction; the
  // holds are emptied and the layout row written anew.
  int CreateSchema(bool with_records, const std::map<std::string, std::string>& indexes);

  Err Configure();

  // Whether an open takes the lock anew or converts the one this station holds (a reopening
  // after a rebuild, which must never let another station in between).
  enum class LockNow { kTake, kKeep };

  // Opens the database file; the lock decides between shared, this-station and read-only use.
  Err OpenDb(OpenMode mode, bool allow_rebuild, LockNow lock_now = LockNow::kTake);

  // For its life this station creates the file or rebuilds its keys: while it has the file for
  // itself the others see so and wait for it. At the end the lock is this station's plain lock
  // again (for itself or shared, as the file is open).
  class Building {
   public:
    explicit Building(Impl& m) : m_(m), old_(m.building) { m.building = true; }
    ~Building() {
      m_.building = old_;
      if (!old_ && m_.lock.fd() >= 0) (void)m_.lock.Lock(m_.this_station);
    }
    Building(const Building&) = delete;
    Building& operator=(const Building&) = delete;

   private:
    Impl& m_;
    bool old_;
  };

  // A shared opener meets a station that has the file for itself: most often only for the moment
  // in which it creates the file or rebuilds its keys, which is waited for as long as it lasts
  // (kBuildingWaitSeconds at most). True once the shared lock is ours; false after a second of
  // another station's plain hold, or when the wait hook gives up.
  bool WaitForSharedLock();

  // Another station has the file while this one would rebuild its keys: most often it rebuilds
  // the same keys at the same moment (stations started together). Waited for as any station (the
  // wait hook, Esc gives up: kWaitAbandoned; without a hook kSharingViolation after the busy
  // timeout). kOk with the file open shared once the keys need nothing more, kRebuildKeys or kOk
  // with the file open for this station once it is ours to rebuild.
  Err AwaitOtherRebuild();

  // ---- Creating a file ----

  // The name under which this station builds a new file before it takes the file's own.
  std::string BuildName() const { return RecordFile::BuildingName(path); }

  // Removes what stations of this machine that died while creating the file left behind.
  void RemoveDeadBuilds() const { RecordFile::RemoveDeadBuilds(path); }

  // Opens `fresh`, a new empty database, in `copy`, begins its first transaction and writes the
  // schema of a data file with every key. On failure the transaction is undone.
  static int StartFresh(Impl& copy, const std::string& fresh);

  // Builds a complete empty data file under `fresh`, created (as the data files are) readable and
  // writable by all less the umask.
  Err BuildEmpty(const std::string& fresh);

  // Gives the finished file `fresh` the data file's name; never over a file that may hold
  // something. A file of 0 bytes is replaced, while no station has it open.
  Err Place(const std::string& fresh);

  // Rebuilds the keys in place; on a damaged index that REINDEX cannot mend, copies the records
  // into a fresh file that replaces the old one only once it is complete.
  Err Rebuild();

  int RebuildInPlace();

  Err RebuildByCopy();

  // Checks, when the call it guards returns, that the call left no transaction open (invariant
  // 1 of record_file.cpp). Nothing is checked with NDEBUG.
  class NoTransactionLeft {
   public:
    explicit NoTransactionLeft(const Impl& m) : m_(m) {}
    ~NoTransactionLeft() { assert(m_.OutsideTransaction()); }
    NoTransactionLeft(const NoTransactionLeft&) = delete;
    NoTransactionLeft& operator=(const NoTransactionLeft&) = delete;

   private:
    [[maybe_unused]] const Impl& m_;
  };
};

}  // namespace kestrand
