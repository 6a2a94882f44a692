// Keyed record files on SQLite: the only place that speaks SQL. Every other runtime file and every
// procedure reaches the data files through RecordFile.
//
// Invariants:
// - The table `records` is the truth. Each key is an index on one SQL expression computed from
//   `data` alone (the key bytes: strings as they stand, numbers as fixed-width order-preserving
//   digits), so SQLite keeps every key right on every write, including writes by other tools,
//   and the same expression applied to the bound buffer gives the value a look-up compares with.
// - No statement and no transaction stay open after a call returns (Scoped resets statements;
//   a read of several records runs in one read transaction that ends inside the call): an open
//   read would keep a shared lock and block every other station's commit. A walk reads at most
//   kLongestRead records in one transaction.
// - Every read is a plain seek on one index, never a sort or a temporary b-tree.
// - Every writing transaction starts with BEGIN IMMEDIATE, so waiting for another station goes
//   through the busy timeout, and it checks the holds inside that transaction: a Put or Delete
//   of a record held by another station, or of one whose hold was taken from us, writes nothing.
// - Holds live in the table `holds` (record, station, time taken). A hold older than the
//   stale-hold interval may be taken over by any station; a station that died leaves only such a
//   row, which the next asker takes over and Release or Put removes.
// - A killed station leaves at most a hot rollback journal, which the next opener rolls back:
//   a transaction is either wholly in the file or not at all.
// - A file appears complete or not at all: Create builds it under a name of its own beside the
//   data file and links it to the data file's name only when it is complete. A station killed
//   while creating leaves only that other name, which the next creator on the same machine
//   removes. A data file of 0 bytes (left by some other program) is taken for a missing one.
// - Waiting on another station goes through one busy handler and the hold loop, both of which
//   ask the wait hook whether to go on; a wait given up undoes what the call began.
// - While open, the data file and its lock file are protected files (runtime/safe_files.h): no
//   report or log of this process writes them, whatever name it is given.
#include "runtime/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <thread>

#include "runtime/record_file_companion.h"
#include "runtime/safe_files.h"

namespace kestrand {
namespace {

double hold_interval_seconds = 15.0;
constexpr int kBusyTimeoutMs = 5000;  // without a wait hook
constexpr auto kHoldPoll = std::chrono::milliseconds(5);
// How long a shared opener waits for a station that has the file for itself (it creates the file
// or rebuilds its keys) before it opens the file read-only.
constexpr double kThisStationWaitSeconds = 1.0;
WaitHook wait_hook;
// Records a skip or a walk reads in one transaction at most: another station's commit waits
// for no more than that.
constexpr size_t kLongestRead = 256;

double WallClock() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double Monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

std::string NewStationId() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::random_device rd;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%s:%d:%08x%08x", host, static_cast<int>(getpid()), rd(), rd());
  return buf;
}

// Translates an SQLite result into the services' codes.
Err MapSqlite(int rc) {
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

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Quote(const std::string& name) {
  return "\"" + name + "\"";
}

// The SQL expression for one nibble (0..15) of a field whose hex text is `hex`.
std::string Nibble(const std::string& hex, size_t j) {
  return "(instr('0123456789ABCDEF',substr(" + hex + "," + std::to_string(j + 1) + ",1))-1)";
}

int NumberWidth(const FieldInfo& f, long long* offset) {
  switch (f.kind) {
    case FieldKind::kDecimal: {
      int nibbles = 2 * f.size - 1;
      long long p = 1;
      for (int i = 0; i < nibbles; ++i) p *= 10;
      *offset = p;
      return nibbles + 1;
    }
    case FieldKind::kByte:
      *offset = 0;
      return 3;
    case FieldKind::kShort:
      *offset = 32768;
      return 5;
    case FieldKind::kString:
      break;
  }
  *offset = 0;
  return 0;
}

// One element of a key component as an SQL expression over the record bytes `src`: strings as
// their bytes, numbers as fixed-width digits of value + offset, which sort as the values do. A
// decimal nibble above 9 counts as 9, as the decoder reads it.
std::string ComponentSql(const FieldInfo& f, int k, const std::string& src) {
  size_t off = f.offset + static_cast<size_t>(k - 1) * f.size;
  std::string bytes =
      "substr(" + src + "," + std::to_string(off + 1) + "," + std::to_string(f.size) + ")";
  if (f.kind == FieldKind::kString) return bytes;
  std::string hex = "hex(" + bytes + ")";
  long long offset;
  int width = NumberWidth(f, &offset);
  std::string value;
  if (f.kind == FieldKind::kDecimal) {
    // The hex text of a packed decimal is its digits after the sign nibble; a damaged nibble
    // (A to F) counts as 9, as the decoder reads it.
    std::string digits = hex;
    for (char c : std::string("ABCDEF")) digits = "replace(" + digits + ",'" + c + "','9')";
    value = "(CASE WHEN " + bytes + ">=x'80' THEN -1 ELSE 1 END)*CAST(substr(" + digits +
            ",2) AS INTEGER)";
  } else if (f.kind == FieldKind::kByte) {
    value = "(" + Nibble(hex, 0) + "*16+" + Nibble(hex, 1) + ")";
  } else {
    // Little-endian two's complement; adding 32768 modulo 65536 flips the sign bit.
    value = "((" + Nibble(hex, 0) + "*16+" + Nibble(hex, 1) + "+256*(" + Nibble(hex, 2) + "*16+" +
            Nibble(hex, 3) + ")+32768)%65536)";
    offset = 0;
  }
  return "printf('%0" + std::to_string(width) + "d'," + value + "+" + std::to_string(offset) + ")";
}

std::string ZeroComponent(const FieldInfo& f) {
  if (f.kind == FieldKind::kString) return std::string(f.size, ' ');
  long long offset;
  int width = NumberWidth(f, &offset);
  if (f.kind == FieldKind::kShort) offset = 32768;
  std::string digits = std::to_string(offset);
  return std::string(static_cast<size_t>(width) - digits.size(), '0') + digits;
}

std::string HexBlob(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "x'";
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s + "'";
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

KeySql BuildKeySql(const RecordLayout& layout, KeyId id) {
  KeySql s;
  if (id == kRecordOrder) {
    s.raw_data = s.raw_param = s.indexed = "x''";
    return s;
  }
  const KeyInfo& key = layout.keys[id];
  auto raw = [&](const std::string& src) {
    std::string e;
    for (int c : key.components) {
      const FieldInfo& f = layout.fields[c];
      for (int k = 1; k <= f.count; ++k) {
        if (!e.empty()) e += "||";
        e += ComponentSql(f, k, src);
      }
    }
    return "CAST(" + e + " AS BLOB)";
  };
  for (int c : key.components) {
    const FieldInfo& f = layout.fields[c];
    for (int k = 1; k <= f.count; ++k) s.zero += ZeroComponent(f);
  }
  s.index_name = std::string("key_") + key.name;
  s.raw_data = raw("data");
  s.raw_param = raw("?1");
  s.in_key_always = key.include_null;
  s.indexed = key.include_null ? s.raw_data : "NULLIF(" + s.raw_data + "," + HexBlob(s.zero) + ")";
  s.create = std::string(key.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
             Quote(s.index_name) + " ON records(" + s.indexed + (key.unique ? "" : ",recno") + ")";
  return s;
}

constexpr const char* kCountIndex = "key__count";
constexpr const char* kCountIndexSql = "CREATE INDEX \"key__count\" ON records(recno)";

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
std::string HostForFileName() {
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

// Gives `from` the name `to` unless `to` exists (EEXIST then). A hard link where the file system
// has them, else a rename that refuses to replace, else (neither there) a plain rename of what
// was checked to be free.
bool LinkNoReplace(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void SyncDirectory(const std::string& dir) {
  if (int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    fsync(fd);
    ::close(fd);
  }
}

// Reads the file header and tells why the file cannot be a data file ("" when it may be one).
std::string CheckHeader(const std::string& path, off_t size) {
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

}  // namespace

struct RecordFile::Impl {
  const RecordLayout& layout;
  uint8_t* buffer;
  std::string path;
  DbPtr db;
  LockFile lock;
  bool read_only = false;
  bool this_station = false;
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

  void CloseDb() {
    if (db && held && !read_only) ReleaseHold();
    FinalizeAll();
    db.reset();
    lock.Close();
    protection.Clear();
    held = 0;
    current = 0;
    pos = Pos::kStart;
    pos_keyid = kRecordOrder;
  }

  Err Fail(Err e, std::string text = {}) {
    SetLastError(e, std::move(text));
    if (e != Err::kOk) SetLastErrorFile(path);
    return e;
  }
  Err FailSql(int rc) {
    if (gave_up && (rc & 0xFF) == SQLITE_BUSY) {
      gave_up = false;
      return Fail(Err::kWaitAbandoned);
    }
    Err e = MapSqlite(rc);
    return Fail(e == Err::kOk ? Err::kIoError : e);
  }

  // SQLite's busy handler: waits on, asking the hook, or (without one) until the timeout.
  static int OnBusy(void* self, int count) {
    Impl& m = *static_cast<Impl*>(self);
    double now = Monotonic();
    if (count == 0) {
      m.busy_since = now;
      m.gave_up = false;
    }
    double waited = now - m.busy_since;
    if (wait_hook) {
      bool can_give_up = m.wait_kind != WaitKind::kRead;
      if (!wait_hook(WaitState{m.wait_kind, waited, can_give_up, m.path}) && can_give_up) {
        m.gave_up = true;
        return 0;
      }
    } else if (waited * 1000 >= kBusyTimeoutMs) {
      return 0;
    }
    sqlite3_sleep(std::min(count + 1, 10));
    return 1;
  }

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
  sqlite3_stmt* Prepare(const std::string& sql, int* rc_out = nullptr) {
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

  // Runs a statement without results.
  int Exec(const std::string& sql) {
    int rc = SQLITE_OK;
    sqlite3_stmt* s = Prepare(sql, &rc);
    if (!s) return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    Scoped sc(s);
    rc = sqlite3_step(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : sqlite3_extended_errcode(db.get());
  }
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
  int Begin() {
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
  Err BufferKey(const KeySql& k, std::string* out) {
    sqlite3_stmt* s = Prepare("SELECT " + k.raw_param);
    if (!s) return LastError();
    Scoped sc(s);
    sqlite3_bind_blob(s, 1, buffer, static_cast<int>(layout.length), SQLITE_STATIC);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return FailSql(sqlite3_extended_errcode(db.get()));
    *out = ColumnBytes(s, 0);
    return Err::kOk;
  }

  // The raw key value of record `recno`; kRecordNotFound when there is no such record.
  Err RecordKey(const KeySql& k, long long recno, std::string* out) {
    sqlite3_stmt* s = Prepare("SELECT " + k.raw_data + " FROM records WHERE recno=?1");
    if (!s) return LastError();
    Scoped sc(s);
    sqlite3_bind_int64(s, 1, recno);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return Fail(Err::kRecordNotFound);
    if (rc != SQLITE_ROW) return FailSql(sqlite3_extended_errcode(db.get()));
    *out = ColumnBytes(s, 0);
    return Err::kOk;
  }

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

  static std::string ReadSql(const KeySql& k, Read r) {
    const std::string head = "SELECT recno,data," + k.indexed + " FROM records WHERE ";
    // Record order sorts by number alone: a constant before it would make SQLite sort.
    const std::string by = k.index_name.empty() ? "" : k.indexed + ",";
    const std::string by_desc = k.index_name.empty() ? "" : k.indexed + " DESC,";
    const std::string asc = " ORDER BY " + by + "recno LIMIT ?3";
    const std::string desc = " ORDER BY " + by_desc + "recno DESC LIMIT ?3";
    switch (r) {
      case Read::kEqualAfter:
        return head + k.indexed + "=?1 AND recno>?2 ORDER BY recno LIMIT ?3";
      case Read::kAfter:
        return head + k.indexed + ">?1" + asc;
      case Read::kFrom:
        return head + k.indexed + ">=?1" + asc;
      case Read::kEqualBefore:
        return head + k.indexed + "=?1 AND recno<?2 ORDER BY recno DESC LIMIT ?3";
      case Read::kBefore:
        return head + k.indexed + "<?1" + desc;
      case Read::kLast:
        return head + k.indexed + ">=x''" + desc;
      case Read::kCount:
        break;
    }
    return {};
  }

  // Read statements by key (index 0 is record order, then the layout's keys).
  std::vector<std::array<sqlite3_stmt*, static_cast<size_t>(Read::kCount)>> read_statements;

  sqlite3_stmt* ReadStatement(const KeySql& k, Read r) {
    size_t key = &k == &record_order ? 0 : static_cast<size_t>(&k - keys.data()) + 1;
    if (read_statements.empty()) read_statements.resize(keys.size() + 1);
    sqlite3_stmt*& slot = read_statements[key][static_cast<size_t>(r)];
    if (!slot) {
      std::string sql = ReadSql(k, r);
      int rc = sqlite3_prepare_v3(db.get(), sql.c_str(), static_cast<int>(sql.size()),
                                  SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
      if (rc != SQLITE_OK) {
        sqlite3_finalize(slot);
        slot = nullptr;
        FailSql(rc);
      }
    }
    return slot;
  }

  void FinalizeAll() {
    for (auto& [sql, s] : statements) sqlite3_finalize(s);
    statements.clear();
    for (auto& row : read_statements)
      for (sqlite3_stmt*& s : row) {
        sqlite3_finalize(s);
        s = nullptr;
      }
  }

  // One record met by a read: its number, its bytes (nullptr when the stored record has the
  // wrong length) and its key value.
  struct Row {
    long long recno;
    const uint8_t* data;
    const void* key;
    size_t key_size;
  };

  // Runs one read, handing each record to `take` until it returns false (*stopped) or `limit`
  // records came; *handed counts up.
  template <class Take>
  Err ReadPart(const KeySql& k, Read r, const std::string& key, long long recno, size_t limit,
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
              sqlite3_column_blob(s, 2), static_cast<size_t>(sqlite3_column_bytes(s, 2))};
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
    if ((ext & 0xFF) == SQLITE_CORRUPT && &k != &record_order) return Fail(Err::kRebuildKeys);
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
    bool own = sqlite3_get_autocommit(db.get()) != 0;
    if (own) {
      if (int rc = Exec("BEGIN"); rc != SQLITE_OK) return FailSql(rc);
    }
    Err e = Err::kOk;
    bool stopped = false;
    for (size_t i = 0; i < nparts && e == Err::kOk && !stopped && *handed < max; ++i)
      e = ReadPart(k, parts[i], key, forward ? after : before, max - *handed, handed, &stopped,
                   track);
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

  // Next and Previous.
  Err StepOne(bool forward) {
    if (Err e = CheckOpen(); e != Err::kOk) return e;
    bool bad = false;
    size_t n;
    Err e = ReadRun(forward, 1, true, &n, [&](const Row& r) {
      if (r.data) std::memcpy(buffer, r.data, layout.length);
      bad = !r.data;
      return true;
    });
    if (e != Err::kOk) return e;
    // A bad record is still stepped onto, so that the next step goes past it.
    if (bad) return Fail(Err::kInvalidFile, WrongLength(current));
    return Fail(n > 0 ? Err::kOk : Err::kNoRecord);
  }

  // Eof and Bof: whether no sound record lies that way.
  bool NoneThatWay(bool forward) {
    if (CheckOpen() != Err::kOk) return true;
    bool found = false;
    long long recno = 0;
    size_t n;
    if (ReadRun(forward, 1, false, &n, [&](const Row& r) {
          found = r.data != nullptr;
          recno = r.recno;
          return true;
        }) != Err::kOk)
      return true;
    if (n > 0 && !found) Fail(Err::kInvalidFile, WrongLength(recno));
    return !found;
  }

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
  Err CheckHoldInTransaction(long long recno) {
    sqlite3_stmt* s = Prepare("SELECT station FROM holds WHERE recno=?1");
    if (!s) return LastError();
    Scoped sc(s);
    sqlite3_bind_int64(s, 1, recno);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const char* who = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      if (!who || station != who) return Fail(Err::kRecordHeld);
      return Err::kOk;
    }
    if (rc != SQLITE_DONE) return FailSql(sqlite3_extended_errcode(db.get()));
    if (held == recno) return Fail(Err::kRecordHeld);  // taken over and released since
    return Err::kOk;
  }

  void ReleaseHold() {
    if (Begin() == SQLITE_OK) {
      sqlite3_stmt* s = Prepare("DELETE FROM holds WHERE station=?1");
      if (s) {
        Scoped sc(s);
        sqlite3_bind_text(s, 1, station.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(s);
      }
      Commit();
    }
    held = 0;
  }

  // Rewrites or deletes the current record in one transaction with the hold check, so that a
  // record another station holds, or took from us, is left as it is. `change` binds ?1 to the
  // record number and ?2, when it has one, to the buffer; its hold goes with it.
  Err ChangeCurrent(const char* change) {
    if (Err e = CheckWritable(); e != Err::kOk) return e;
    long long recno = current;
    if (recno == 0) return Fail(Err::kRecordNotFound);
    if (int rc = Begin(); rc != SQLITE_OK) return FailSql(rc);
    if (Err e = CheckHoldInTransaction(recno); e != Err::kOk) {
      Rollback();
      return Fail(e);
    }
    for (const char* sql : {change, "DELETE FROM holds WHERE recno=?1"}) {
      sqlite3_stmt* s = Prepare(sql);
      if (!s) {
        Err e = LastError();
        Rollback();
        return e;
      }
      Scoped sc(s);
      sqlite3_bind_int64(s, 1, recno);
      if (sqlite3_bind_parameter_count(s) >= 2)
        sqlite3_bind_blob(s, 2, buffer, static_cast<int>(layout.length), SQLITE_STATIC);
      if (sqlite3_step(s) != SQLITE_DONE) return AbortSql();
      if (sql == change && sqlite3_changes(db.get()) == 0) {
        Rollback();
        return Fail(Err::kRecordNotFound);
      }
    }
    if (int rc = Commit(); rc != SQLITE_OK) return FailSql(rc);
    if (held == recno) held = 0;
    return Err::kOk;
  }

  // Schema checks at open. Returns kOk, kRebuildKeys or kInvalidFile (with its text).
  Err CheckSchema() {
    sqlite3_stmt* s = Prepare("SELECT type,name,tbl_name,sql FROM sqlite_master");
    if (!s) return LastError() == Err::kIoError ? Fail(Err::kInvalidFile) : LastError();
    std::map<std::string, std::string> indexes;
    bool has_records = false, has_holds = false, has_layout = false;
    {
      Scoped sc(s);
      int rc;
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        auto text = [&](int c) {
          const unsigned char* t = sqlite3_column_text(s, c);
          return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        std::string type = text(0), name = text(1), table = text(2);
        if (type == "table" && name == "records") has_records = true;
        if (type == "table" && name == "holds") has_holds = true;
        if (type == "table" && name == "layout") has_layout = true;
        if (type == "index" && table == "records" && name.rfind("key_", 0) == 0)
          indexes[name] = text(3);
      }
      if (rc != SQLITE_DONE) return FailSql(sqlite3_extended_errcode(db.get()));
    }
    if (!has_records) return Fail(Err::kInvalidFile, "NOT A DATA FILE");
    if (Err e = CheckRecordsTable(); e != Err::kOk) return e;
    if (has_layout) {
      sqlite3_stmt* l = Prepare("SELECT length FROM layout WHERE prefix=?1");
      if (!l) return Fail(Err::kInvalidFile, "NOT A DATA FILE");
      Scoped sc(l);
      sqlite3_bind_text(l, 1, layout.prefix, -1, SQLITE_STATIC);
      int rc = sqlite3_step(l);
      if (rc == SQLITE_ROW && sqlite3_column_int64(l, 0) != static_cast<long long>(layout.length))
        return Fail(Err::kInvalidFile, "WRONG RECORD LENGTH");
      if (rc == SQLITE_DONE) return Fail(Err::kInvalidFile, "NOT A DATA FILE OF THIS KIND");
      if (rc != SQLITE_ROW) return FailSql(sqlite3_extended_errcode(db.get()));
    }
    // A plain table written by a script: its first record tells whether its layout is ours.
    {
      sqlite3_stmt* f = Prepare("SELECT data,recno FROM records ORDER BY recno LIMIT 1");
      if (!f) return LastError();
      Scoped sc(f);
      int rc = sqlite3_step(f);
      if (rc == SQLITE_ROW) {
        if (Err e = TakeData(f, 0, false); e != Err::kOk) return e;
      } else if (rc != SQLITE_DONE) {
        return FailSql(sqlite3_extended_errcode(db.get()));
      }
    }
    std::map<std::string, std::string> expected = ExpectedIndexes();
    if (!has_holds || !has_layout || indexes != expected) return Fail(Err::kRebuildKeys);
    return Err::kOk;
  }

  Err CheckRecordsTable() {
    sqlite3_stmt* s = Prepare("SELECT name,type,pk FROM pragma_table_info('records')");
    if (!s) return LastError();
    Scoped sc(s);
    bool recno = false, data = false;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const char* n = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      if (!n) continue;
      if (std::strcmp(n, "recno") == 0 && t && strcasecmp(t, "INTEGER") == 0 &&
          sqlite3_column_int(s, 2) == 1)
        recno = true;
      if (std::strcmp(n, "data") == 0) data = true;
    }
    if (rc != SQLITE_DONE) return FailSql(sqlite3_extended_errcode(db.get()));
    if (!recno || !data) return Fail(Err::kInvalidFile, "NOT A DATA FILE");
    return Err::kOk;
  }

  std::map<std::string, std::string> ExpectedIndexes() const {
    std::map<std::string, std::string> m;
    for (const KeySql& k : keys) m[k.index_name] = k.create;
    // count(*) reads the smallest index; a key index is small, the records are not.
    if (keys.empty()) m[kCountIndex] = kCountIndexSql;
    return m;
  }

  // Creates the tables of a data file and the given indexes inside the current transaction; the
  // holds are emptied and the layout row written anew.
  int CreateSchema(bool with_records, const std::map<std::string, std::string>& indexes) {
    std::vector<std::string> sql;
    if (with_records)
      sql.push_back("CREATE TABLE records(recno INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB)");
    sql.push_back(
        "CREATE TABLE IF NOT EXISTS holds(recno INTEGER PRIMARY KEY, station TEXT NOT NULL, "
        "taken REAL NOT NULL)");
    sql.push_back("DELETE FROM holds");
    sql.push_back("DROP TABLE IF EXISTS layout");
    sql.push_back("CREATE TABLE layout(prefix TEXT PRIMARY KEY, length INTEGER)");
    for (const auto& [name, create] : indexes) sql.push_back(create);
    for (const std::string& s : sql)
      if (int rc = ExecOnce(s); rc != SQLITE_OK) return rc;
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db.get(), "INSERT INTO layout VALUES(?1,?2)", -1, &s, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_bind_text(s, 1, layout.prefix, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, static_cast<long long>(layout.length));
    rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db.get());
    sqlite3_finalize(s);
    return rc;
  }

  Err Configure() {
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_handler(db.get(), &Impl::OnBusy, this);
    // The rollback journal works on a shared directory; WAL needs memory shared on one machine.
    if (!read_only) {
      if (int rc = ExecOnce("PRAGMA journal_mode=DELETE"); rc != SQLITE_OK) return FailSql(rc);
    }
    if (int rc = ExecOnce("PRAGMA synchronous=FULL"); rc != SQLITE_OK) return FailSql(rc);
    return Err::kOk;
  }

  // Opens the database file; the lock decides between shared, this-station and read-only use.
  Err OpenDb(OpenMode mode, bool allow_rebuild) {
    CloseDb();
    WaitingAs opening(*this, WaitKind::kOpen);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
      return Fail(errno == ENOENT || errno == ENOTDIR ? Err::kFileNotFound : Err::kAccessDenied);
    if (!S_ISREG(st.st_mode)) return Fail(Err::kInvalidFile, "NOT A DATA FILE");
    // Nothing can be lost in a file of 0 bytes: it is created anew like a missing one.
    if (st.st_size == 0) return Fail(Err::kFileNotFound);
    if (std::string why = CheckHeader(path, st.st_size); !why.empty())
      return Fail(Err::kInvalidFile, why);
    // A file nobody may write to is opened read-only, even by a user the system lets write.
    // The journal is made beside the file, so the directory must be writable too.
    read_only = (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0 ||
                access(DirectoryOf(path).c_str(), W_OK) != 0;
    this_station = false;
    if (!read_only && lock.Open(path + "-lock")) {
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
    Err e = CheckSchema();
    if (e == Err::kRebuildKeys && allow_rebuild) return e;  // left open for BuildKeys
    if (e != Err::kOk) {
      std::string text = LastErrorText();
      CloseDb();
      return Fail(e, text);
    }
    return Fail(Err::kOk);
  }

  // A shared opener meets a station that has the file for itself: most often only for the moment
  // in which it creates the file or rebuilds its keys. True once the shared lock is ours.
  bool WaitForSharedLock() {
    const double start = Monotonic();
    for (;;) {
      std::this_thread::sleep_for(kHoldPoll);
      if (lock.Lock(false)) return true;
      double waited = Monotonic() - start;
      if (waited >= kThisStationWaitSeconds) return false;
      if (wait_hook && !wait_hook(WaitState{WaitKind::kOpen, waited, true, path})) return false;
    }
  }

  // ---- Creating a file ----

  // The name under which this station builds a new file before it takes the file's own.
  std::string BuildPrefix() const { return path + "-new-" + HostForFileName() + "-"; }
  std::string BuildName() const { return BuildPrefix() + std::to_string(getpid()); }

  // Removes what stations of this machine that died while creating the file left behind.
  void RemoveDeadBuilds() const {
    const std::string dir = DirectoryOf(path), build = BuildPrefix();
    const size_t slash = build.rfind('/');
    const std::string prefix = slash == std::string::npos ? build : build.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      size_t end = prefix.size();
      while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
      std::string rest = name.substr(end);
      if (end == prefix.size() || (!rest.empty() && rest != "-journal")) continue;
      long pid = std::strtol(name.substr(prefix.size(), end - prefix.size()).c_str(), nullptr, 10);
      if (pid <= 0 || pid == getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
        continue;
      ::unlink((dir + "/" + name).c_str());
    }
    ::closedir(d);
  }

  // Opens `fresh`, a new empty database, in `copy`, begins its first transaction and writes the
  // schema of a data file with every key. On failure the transaction is undone.
  static int StartFresh(Impl& copy, const std::string& fresh) {
    copy.path = fresh;
    sqlite3* raw = nullptr;
    int rc =
        sqlite3_open_v2(fresh.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    copy.db.reset(raw);
    if (rc != SQLITE_OK) return rc;
    if (copy.Configure() != Err::kOk) return SQLITE_ERROR;
    rc = copy.ExecOnce("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) rc = copy.CreateSchema(true, copy.ExpectedIndexes());
    if (rc != SQLITE_OK) copy.Rollback();
    return rc;
  }

  // Builds a complete empty data file under `fresh`, created (as the data files are) readable and
  // writable by all less the umask.
  Err BuildEmpty(const std::string& fresh) {
    int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(errno == ENOENT ? Err::kFileNotFound : Err::kAccessDenied);
    ::close(fd);
    Impl copy(layout, buffer);
    int rc = StartFresh(copy, fresh);
    if (rc == SQLITE_OK) rc = copy.ExecOnce("COMMIT");
    if (rc != SQLITE_OK) {
      copy.Rollback();
      return FailSql(rc);
    }
    return Err::kOk;
  }

  // Gives the finished file `fresh` the data file's name; never over a file that may hold
  // something. A file of 0 bytes is replaced, while no station has it open.
  Err Place(const std::string& fresh) {
    struct stat st;
    // A journal beside a name that has no file belongs to nothing; played into the new file it
    // would damage it.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
      std::remove((path + "-journal").c_str());
    if (LinkNoReplace(fresh, path)) return Err::kOk;
    if (errno != EEXIST) return Fail(errno == ENOENT ? Err::kFileNotFound : Err::kAccessDenied);
    auto empty = [&] {
      return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    };
    if (!empty()) return Fail(Err::kAccessDenied);
    LockFile alone;  // every opener holds a share of this lock
    if (!alone.Open(path + "-lock") || !alone.Lock(true) || !empty())
      return Fail(Err::kAccessDenied);
    std::remove((path + "-journal").c_str());
    if (std::rename(fresh.c_str(), path.c_str()) != 0) return Fail(Err::kIoError);
    return Err::kOk;
  }

  // Rebuilds the keys in place; on a damaged index that REINDEX cannot mend, copies the records
  // into a fresh file that replaces the old one only once it is complete.
  Err Rebuild() {
    // The file is ours alone while keys are rebuilt: reading it through a memory map and sorting
    // in memory take most of the cost out. The connection is reopened afterwards with defaults.
    ExecOnce("PRAGMA mmap_size=4294967296");
    ExecOnce("PRAGMA cache_size=-65536");
    ExecOnce("PRAGMA temp_store=MEMORY");
    {
      sqlite3_stmt* s = Prepare(
          "SELECT recno FROM records WHERE typeof(data)<>'blob' OR length(data)<>?1 LIMIT 1");
      if (!s) return LastError();
      Scoped sc(s);
      sqlite3_bind_int64(s, 1, static_cast<long long>(layout.length));
      int rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        char text[40];
        std::snprintf(text, sizeof text, "RECORD %lld OF WRONG LENGTH",
                      static_cast<long long>(sqlite3_column_int64(s, 0)));
        return Fail(Err::kInvalidFile, text);
      }
      if (rc != SQLITE_DONE) {
        int ext = sqlite3_extended_errcode(db.get());
        if ((ext & 0xFF) == SQLITE_CORRUPT) return RebuildByCopy();
        return FailSql(ext);
      }
    }
    int rc = RebuildInPlace();
    if (rc == SQLITE_OK) return Err::kOk;
    if ((rc & 0xFF) == SQLITE_CORRUPT) return RebuildByCopy();
    return FailSql(rc);
  }

  int RebuildInPlace() {
    // Statements prepared against the old schema are dropped first.
    FinalizeAll();
    int rc = ExecOnce("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    std::vector<std::pair<std::string, std::string>> existing;
    {
      sqlite3_stmt* s = nullptr;
      rc = sqlite3_prepare_v2(
          db.get(),
          "SELECT name,sql FROM sqlite_master WHERE type='index' AND tbl_name='records' AND "
          "sql IS NOT NULL",
          -1, &s, nullptr);
      while (rc == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        auto t = [&](int c) {
          const unsigned char* p = sqlite3_column_text(s, c);
          return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
        };
        existing.emplace_back(t(0), t(1));
      }
      sqlite3_finalize(s);
    }
    std::map<std::string, std::string> expected = ExpectedIndexes();
    std::vector<std::string> kept;
    for (const auto& [name, sql] : existing) {
      auto it = expected.find(name);
      if (name.rfind("key_", 0) != 0) continue;  // an index of the user's own stays
      if (it != expected.end() && it->second == sql) {
        rc = ExecOnce("REINDEX " + Quote(name));
        kept.push_back(name);
      } else {
        rc = ExecOnce("DROP INDEX " + Quote(name));
      }
      if (rc != SQLITE_OK) break;
    }
    if (rc == SQLITE_OK) {
      for (const std::string& name : kept) expected.erase(name);
      rc = CreateSchema(false, expected);  // the indexes still missing
    }
    if (rc == SQLITE_OK) rc = ExecOnce("COMMIT");
    if (rc != SQLITE_OK) Rollback();
    return rc;
  }

  Err RebuildByCopy() {
    std::string fresh = path + "-rebuild";
    std::remove(fresh.c_str());
    std::remove((fresh + "-journal").c_str());
    {
      Impl copy(layout, buffer);
      int rc = StartFresh(copy, fresh);
      if (rc == SQLITE_OK) {
        sqlite3_stmt* a = nullptr;
        rc = sqlite3_prepare_v2(copy.db.get(), "ATTACH ?1 AS old", -1, &a, nullptr);
        if (rc == SQLITE_OK) {
          sqlite3_bind_text(a, 1, path.c_str(), -1, SQLITE_STATIC);
          rc = sqlite3_step(a) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(copy.db.get());
        }
        sqlite3_finalize(a);
      }
      if (rc == SQLITE_OK)
        rc = copy.ExecOnce(
            "INSERT INTO records(recno,data) SELECT recno,data FROM old.records ORDER BY recno");
      if (rc == SQLITE_OK) rc = CopyCompanions(copy.db.get());
      if (rc == SQLITE_OK) {
        // Record numbers are never reused, not even those deleted before the rebuild.
        copy.ExecOnce(
            "UPDATE sqlite_sequence SET seq=max(seq,(SELECT seq FROM old.sqlite_sequence WHERE "
            "name='records')) WHERE name='records'");
      }
      if (rc == SQLITE_OK) rc = copy.ExecOnce("COMMIT");
      if (rc != SQLITE_OK) {
        copy.Rollback();
        copy.db.reset();
        std::remove(fresh.c_str());
        return Fail(Err::kInvalidFile, "DATA FILE DAMAGED");
      }
      copy.ExecOnce("DETACH old");
    }
    // Our connection must be gone before the file is replaced, and no journal may remain that
    // would be played into the new file.
    FinalizeAll();
    db.reset();
    struct stat st;
    if (stat((path + "-journal").c_str(), &st) == 0) {
      std::remove(fresh.c_str());
      return Fail(Err::kIoError);
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
      std::remove(fresh.c_str());
      return Fail(Err::kIoError);
    }
    // The new name must reach the disk too, or a crash could bring the old file back.
    SyncDirectory(DirectoryOf(path));
    return Err::kOk;
  }
};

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

Err RecordFile::Open(OpenMode mode) {
  Err e = impl_->OpenDb(mode, true);
  if (e == Err::kOk && !impl_->read_only) impl_->RemoveDeadBuilds();
  return e;
}

Err RecordFile::Create() {
  Impl& m = *impl_;
  m.CloseDb();
  m.RemoveDeadBuilds();
  const std::string fresh = m.BuildName();
  std::remove(fresh.c_str());
  std::remove((fresh + "-journal").c_str());
  Err e = m.BuildEmpty(fresh);
  std::string text = LastErrorText();
  if (e == Err::kOk) {
    e = m.Place(fresh);
    text = LastErrorText();
  }
  // After a link the file keeps its own name; the building name goes.
  std::remove(fresh.c_str());
  std::remove((fresh + "-journal").c_str());
  if (e != Err::kOk) return m.Fail(e, text);
  // The new name must reach the disk, or a crash could lose the file the stations now share.
  SyncDirectory(DirectoryOf(m.path));
  return m.OpenDb(OpenMode::kThisStation, false);
}

Err RecordFile::BuildKeys() {
  Impl& m = *impl_;
  if (!m.db || !m.this_station) {
    Err e = m.OpenDb(OpenMode::kThisStation, true);
    if (e != Err::kOk && e != Err::kRebuildKeys) return e;
  }
  if (m.read_only) return m.Fail(Err::kAccessDenied);
  if (Err e = m.Rebuild(); e != Err::kOk) {
    std::string text = LastErrorText();
    m.CloseDb();
    return m.Fail(e, text);
  }
  // Reopen to read the new schema (and, after a copy, the new file) as any opener would.
  m.db.reset();
  m.lock.Close();
  return m.OpenDb(OpenMode::kThisStation, false);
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

long RecordFile::Records() {
  Impl& m = *impl_;
  if (m.CheckOpen() != Err::kOk) return 0;
  sqlite3_stmt* s = m.Prepare("SELECT count(*) FROM records");
  if (!s) return 0;
  Scoped sc(s);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) {
    m.FailSql(sqlite3_extended_errcode(m.db.get()));
    return 0;
  }
  m.Fail(Err::kOk);
  return static_cast<long>(sqlite3_column_int64(s, 0));
}

void RecordFile::ClearBuffer() {
  for (const FieldInfo& f : impl_->layout.fields) ClearField(f, impl_->buffer);
}

void RecordFile::SetKeyLowest(KeyId key) {
  if (key < 0 || static_cast<size_t>(key) >= impl_->layout.keys.size()) return;
  for (int c : impl_->layout.keys[key].components)
    SetFieldLowest(impl_->layout.fields[c], impl_->buffer);
}

void RecordFile::SetKeyHighest(KeyId key) {
  if (key < 0 || static_cast<size_t>(key) >= impl_->layout.keys.size()) return;
  for (int c : impl_->layout.keys[key].components)
    SetFieldHighest(impl_->layout.fields[c], impl_->buffer);
}

Err RecordFile::Get(KeyId key) {
  Impl& m = *impl_;
  if (Err e = m.CheckOpen(); e != Err::kOk) return e;
  const KeySql* k = m.Key(key);
  if (!k || key == kRecordOrder) return m.Fail(Err::kRecordNotFound);
  std::string value;
  if (Err e = m.BufferKey(*k, &value); e != Err::kOk) return e;
  if (!m.InKey(*k, value)) return m.Fail(Err::kRecordNotFound);
  // The first of the equal keys in record-number order: one statement, no transaction of its own.
  bool bad = false;
  long long recno = 0;
  size_t handed = 0;
  bool stopped = false;
  auto take = [&](const Impl::Row& r) {
    if (r.data) std::memcpy(m.buffer, r.data, m.layout.length);
    bad = !r.data;
    recno = r.recno;
    return false;
  };
  if (Err e = m.ReadPart(*k, Impl::Read::kEqualAfter, value, 0, 1, &handed, &stopped, take);
      e != Err::kOk)
    return e;
  if (handed == 0) return m.Fail(Err::kRecordNotFound);
  m.PlaceOn(key, value, recno);
  return bad ? m.Fail(Err::kInvalidFile, Impl::WrongLength(recno)) : m.Fail(Err::kOk);
}

Err RecordFile::GetByPos(long recno) {
  Impl& m = *impl_;
  if (Err e = m.CheckOpen(); e != Err::kOk) return e;
  const KeySql& k = *m.Key(m.pos_keyid);
  sqlite3_stmt* s = m.Prepare("SELECT data," + k.raw_data + " FROM records WHERE recno=?1");
  if (!s) return LastError();
  Scoped sc(s);
  sqlite3_bind_int64(s, 1, recno);
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return m.Fail(Err::kRecordNotFound);
  if (rc != SQLITE_ROW) return m.FailSql(sqlite3_extended_errcode(m.db.get()));
  if (Err e = m.TakeData(s, 0, true, recno); e != Err::kOk) return e;
  m.PlaceOn(m.pos_keyid, Impl::ColumnBytes(s, 1), recno);
  return m.Fail(Err::kOk);
}

Err RecordFile::SetKey(KeyId key) {
  Impl& m = *impl_;
  if (Err e = m.CheckOpen(); e != Err::kOk) return e;
  const KeySql* k = m.Key(key);
  if (!k) return m.Fail(Err::kRecordNotFound);
  std::string value;
  if (Err e = m.BufferKey(*k, &value); e != Err::kOk) return e;
  m.pos_keyid = key;
  m.pos = Impl::Pos::kAt;
  m.pos_key = std::move(value);
  m.after = m.before = 0;
  m.current = 0;
  return m.Fail(Err::kOk);
}

Err RecordFile::SetKeyAtPos(KeyId key, long recno) {
  Impl& m = *impl_;
  if (Err e = m.CheckOpen(); e != Err::kOk) return e;
  const KeySql* k = m.Key(key);
  if (!k) return m.Fail(Err::kRecordNotFound);
  std::string value;
  if (Err e = m.RecordKey(*k, recno, &value); e != Err::kOk) return e;
  if (!m.InKey(*k, value)) return m.Fail(Err::kRecordNotFound);
  m.pos_keyid = key;
  m.pos = Impl::Pos::kAt;
  m.pos_key = std::move(value);
  m.after = recno - 1;
  m.before = recno;
  m.current = 0;
  return m.Fail(Err::kOk);
}

Err RecordFile::SetStart(KeyId key) {
  return impl_->PlaceAtEnd(key, Impl::Pos::kStart);
}

Err RecordFile::SetEnd(KeyId key) {
  return impl_->PlaceAtEnd(key, Impl::Pos::kEnd);
}

void RecordFile::ClearPosition() {
  impl_->pos = Impl::Pos::kStart;
  impl_->current = 0;
}

Err RecordFile::Next() {
  return impl_->StepOne(true);
}

Err RecordFile::Previous() {
  return impl_->StepOne(false);
}

Err RecordFile::Skip(long n) {
  Impl& m = *impl_;
  if (Err e = m.CheckOpen(); e != Err::kOk) return e;
  bool forward = n > 0;
  // The count as unsigned, so that the most negative n has a magnitude too.
  unsigned long steps =
      forward ? static_cast<unsigned long>(n) : 0UL - static_cast<unsigned long>(n);
  while (steps > 0) {
    size_t want = static_cast<size_t>(std::min<unsigned long>(steps, kLongestRead));
    bool bad = false;
    size_t got;
    Err e = m.ReadRun(forward, want, true, &got, [&](const Impl::Row& r) {
      bad = !r.data;
      return !bad;
    });
    if (e != Err::kOk) return e;
    if (bad) return m.Fail(Err::kInvalidFile, Impl::WrongLength(m.current));
    if (got < want) {
      // Stopped at an end: the position stands beyond the last record walked.
      m.pos = forward ? Impl::Pos::kEnd : Impl::Pos::kStart;
      m.current = 0;
      return m.Fail(Err::kNoRecord);
    }
    steps -= got;
  }
  return m.Fail(Err::kOk);
}

bool RecordFile::Eof() {
  return impl_->NoneThatWay(true);
}

bool RecordFile::Bof() {
  return impl_->NoneThatWay(false);
}

Err RecordFile::ReadPage(Direction direction, size_t max, void* records, long* recnos,
                         size_t* read) {
  Impl& m = *impl_;
  *read = 0;
  if (Err e = m.CheckOpen(); e != Err::kOk) return e;
  auto* out = static_cast<uint8_t*>(records);
  bool bad = false;
  size_t count = 0, handed;
  Err e = m.ReadRun(direction == Direction::kForward, max, true, &handed, [&](const Impl::Row& r) {
    if (!r.data) {
      bad = true;
      return false;
    }
    std::memcpy(out + count * m.layout.length, r.data, m.layout.length);
    recnos[count++] = static_cast<long>(r.recno);
    return true;
  });
  if (e != Err::kOk) return e;
  *read = count;
  if (bad) return m.Fail(Err::kInvalidFile, Impl::WrongLength(m.current));
  return m.Fail(handed > 0 || max == 0 ? Err::kOk : Err::kNoRecord);
}

std::string RecordFile::ReadPlans(KeyId key) {
  Impl& m = *impl_;
  const KeySql* k = m.Key(key);
  if (!m.db || !k) return {};
  std::string out;
  for (size_t r = 0; r < static_cast<size_t>(Impl::Read::kCount); ++r) {
    std::string sql = "EXPLAIN QUERY PLAN " + Impl::ReadSql(*k, static_cast<Impl::Read>(r));
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m.db.get(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* detail = sqlite3_column_text(s, 3);
        out += std::string(Impl::kReadNames[r]) + ": " +
               (detail ? reinterpret_cast<const char*>(detail) : "") + "\n";
      }
    }
    sqlite3_finalize(s);
  }
  return out;
}

long RecordFile::Pointer() const {
  return static_cast<long>(impl_->current);
}

Err RecordFile::Add() {
  return AddBatch(impl_->buffer, 1);
}

Err RecordFile::AddBatch(const void* records, size_t count) {
  Impl& m = *impl_;
  if (Err e = m.CheckWritable(); e != Err::kOk) return e;
  if (count == 0) return m.Fail(Err::kOk);
  if (int rc = m.Begin(); rc != SQLITE_OK) return m.FailSql(rc);
  sqlite3_stmt* s = m.Prepare("INSERT INTO records(data) VALUES(?1)");
  if (!s) {
    Err e = LastError();
    m.Rollback();
    return e;
  }
  long long recno = 0;
  const auto* bytes = static_cast<const uint8_t*>(records);
  for (size_t i = 0; i < count; ++i) {
    Scoped sc(s);
    sqlite3_bind_blob(s, 1, bytes + i * m.layout.length, static_cast<int>(m.layout.length),
                      SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) return m.AbortSql();
    recno = sqlite3_last_insert_rowid(m.db.get());
  }
  if (int rc = m.Commit(); rc != SQLITE_OK) return m.FailSql(rc);
  if (Err e = m.Reposition(recno); e != Err::kOk) return e;
  return m.Fail(Err::kOk);
}

Err RecordFile::Put() {
  Impl& m = *impl_;
  long long recno = m.current;
  if (Err e = m.ChangeCurrent("UPDATE records SET data=?2 WHERE recno=?1"); e != Err::kOk) return e;
  if (Err e = m.Reposition(recno); e != Err::kOk) return e;
  return m.Fail(Err::kOk);
}

Err RecordFile::Delete() {
  Impl& m = *impl_;
  if (Err e = m.ChangeCurrent("DELETE FROM records WHERE recno=?1"); e != Err::kOk) return e;
  // The position stays in the gap the record leaves.
  m.current = 0;
  return m.Fail(Err::kOk);
}

Err RecordFile::Hold(long recno) {
  Impl& m = *impl_;
  if (Err e = m.CheckWritable(); e != Err::kOk) return e;
  const double interval = hold_interval_seconds;
  // The hold waited on, and since when: each new holder gets its full interval.
  std::string waited_station;
  double waited_taken = 0, wait_start = 0, first_wait = 0;
  for (;;) {
    if (int rc = m.Begin(); rc != SQLITE_OK) return m.FailSql(rc);
    sqlite3_stmt* read =
        m.Prepare("SELECT data," + m.Key(m.pos_keyid)->raw_data + " FROM records WHERE recno=?1");
    sqlite3_stmt* who = m.Prepare("SELECT station,taken FROM holds WHERE recno=?1");
    sqlite3_stmt* take = m.Prepare("INSERT OR REPLACE INTO holds VALUES(?1,?2,?3)");
    sqlite3_stmt* drop = m.Prepare("DELETE FROM holds WHERE station=?1 AND recno<>?2");
    if (!read || !who || !take || !drop) {
      Err e = LastError();
      m.Rollback();
      return e;
    }
    bool wait = false;
    {
      Scoped sc(who);
      sqlite3_bind_int64(who, 1, recno);
      int rc = sqlite3_step(who);
      if (rc == SQLITE_ROW) {
        const char* other = reinterpret_cast<const char*>(sqlite3_column_text(who, 0));
        double taken = sqlite3_column_double(who, 1);
        if (wait_start == 0 || waited_taken != taken || waited_station != (other ? other : "")) {
          waited_station = other ? other : "";
          waited_taken = taken;
          wait_start = Monotonic();
        }
        double age = WallClock() - taken;
        // A hold stamped by a clock ahead of ours still expires: one interval at most per hold.
        bool stale = age >= interval || Monotonic() - wait_start >= interval;
        wait = other && m.station != other && !stale;
      } else if (rc != SQLITE_DONE) {
        return m.AbortSql();
      }
    }
    if (wait) {
      m.Rollback();
      if (first_wait == 0) first_wait = Monotonic();
      if (wait_hook &&
          !wait_hook(WaitState{WaitKind::kHold, Monotonic() - first_wait, true, m.path}))
        return m.Fail(Err::kWaitAbandoned);
      std::this_thread::sleep_for(kHoldPoll);
      continue;
    }
    std::string key;
    {
      Scoped sc(read);
      sqlite3_bind_int64(read, 1, recno);
      int rc = sqlite3_step(read);
      if (rc == SQLITE_DONE) {
        m.Rollback();
        return m.Fail(Err::kRecordNotFound);
      }
      if (rc != SQLITE_ROW) return m.AbortSql();
      if (Err e = m.TakeData(read, 0, true, recno); e != Err::kOk) {
        m.Rollback();
        return e;
      }
      key = Impl::ColumnBytes(read, 1);
    }
    for (sqlite3_stmt* s : {take, drop}) {
      Scoped sc(s);
      if (s == take) {
        sqlite3_bind_int64(s, 1, recno);
        sqlite3_bind_text(s, 2, m.station.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(s, 3, WallClock());
      } else {
        sqlite3_bind_text(s, 1, m.station.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, recno);
      }
      if (sqlite3_step(s) != SQLITE_DONE) return m.AbortSql();
    }
    if (int rc = m.Commit(); rc != SQLITE_OK) return m.FailSql(rc);
    m.held = recno;
    m.PlaceOn(m.pos_keyid, std::move(key), recno);
    return m.Fail(Err::kOk);
  }
}

void RecordFile::Release() {
  Impl& m = *impl_;
  if (m.db && m.held && !m.read_only) m.ReleaseHold();
  m.held = 0;
}

bool RecordFile::Duplicate(KeyId key) {
  Impl& m = *impl_;
  if (m.CheckOpen() != Err::kOk) return false;
  const KeySql* k = m.Key(key);
  if (!k || key == kRecordOrder) return false;
  std::string value;
  if (m.BufferKey(*k, &value) != Err::kOk || !m.InKey(*k, value)) return false;
  sqlite3_stmt* s =
      m.Prepare("SELECT recno FROM records WHERE " + k->indexed + "=?1 AND recno<>?2 LIMIT 1");
  if (!s) return false;
  Scoped sc(s);
  sqlite3_bind_blob(s, 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  sqlite3_bind_int64(s, 2, m.current);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    m.FailSql(sqlite3_extended_errcode(m.db.get()));
    return false;
  }
  m.Fail(Err::kOk);
  return rc == SQLITE_ROW;
}

sqlite3* RecordFile::Database() {
  return impl_->db.get();
}
int RecordFile::BeginWrite() {
  return impl_->Begin();
}
int RecordFile::CommitWrite() {
  return impl_->Commit();
}
void RecordFile::RollbackWrite() {
  impl_->Rollback();
}
Err RecordFile::SqlFailure(int rc) {
  return impl_->FailSql(rc);
}
Err RecordFile::WritableCheck() {
  return impl_->CheckWritable();
}

void RecordFile::CacheKey(KeyId, double) {
  SetLastError(Err::kOk);
}
void RecordFile::ReleaseCache() {
  SetLastError(Err::kOk);
}

// The records a walk has read ahead: bytes, numbers and key values, and which one comes next.
struct RecordWalk::Chunk {
  KeyId key = kRecordOrder;
  std::vector<uint8_t> records;
  std::vector<long long> recnos;
  std::vector<bool> sound;
  std::string keys;
  std::vector<size_t> key_ends;
  size_t next = 0;
  size_t size = 0;  // of the next chunk read: small for a short walk, growing for a long one

  size_t count() const { return recnos.size(); }
  const char* key_of(size_t i) const { return keys.data() + (i == 0 ? 0 : key_ends[i - 1]); }
  size_t key_size(size_t i) const { return key_ends[i] - (i == 0 ? 0 : key_ends[i - 1]); }
  void Clear() {
    recnos.clear();
    sound.clear();
    keys.clear();
    key_ends.clear();
    next = 0;
  }
};

RecordWalk::RecordWalk(RecordFile& file, std::function<bool()> holds)
    : RecordWalk(file, Direction::kForward, 8, std::move(holds)) {}
RecordWalk::RecordWalk(RecordFile& file, Direction direction, size_t first,
                       std::function<bool()> holds)
    : file_(file),
      forward_(direction == Direction::kForward),
      holds_(std::move(holds)),
      chunk_(std::make_unique<Chunk>()) {
  chunk_->size = std::clamp<size_t>(first, 1, kLongestRead);
}
RecordWalk::~RecordWalk() = default;

Err RecordWalk::Next() {
  RecordFile::Impl& m = *file_.impl_;
  Chunk& c = *chunk_;
  if (Err e = m.CheckOpen(); e != Err::kOk) return e;
  if (ended_) return m.Fail(Err::kNoRecord);
  // What was read ahead follows the record last handed, as long as the position stands there.
  bool ahead =
      c.next > 0 && c.next < c.count() &&
      m.StandsOn(c.key, c.key_of(c.next - 1), c.key_size(c.next - 1), c.recnos[c.next - 1]);
  if (!ahead) {
    c.Clear();
    const size_t length = m.layout.length;
    if (c.records.size() < c.size * length) c.records.resize(c.size * length);
    size_t handed;
    Err e = m.ReadRun(forward_, c.size, true, &handed, [&](const RecordFile::Impl::Row& r) {
      if (r.data) std::memcpy(c.records.data() + c.count() * length, r.data, length);
      c.recnos.push_back(r.recno);
      c.sound.push_back(r.data != nullptr);
      c.keys.append(static_cast<const char*>(r.key), r.key_size);
      c.key_ends.push_back(c.keys.size());
      return r.data != nullptr;  // a bad record ends the chunk; the next one starts past it
    });
    if (e != Err::kOk) {
      c.Clear();
      return e;
    }
    if (handed == 0) return m.Fail(Err::kNoRecord);
    c.key = m.pos_keyid;
    c.size = std::min(c.size * 4, kLongestRead);
  }
  size_t i = c.next++;
  m.PlaceOn(c.key, c.key_of(i), c.key_size(i), c.recnos[i]);
  if (!c.sound[i]) return m.Fail(Err::kInvalidFile, RecordFile::Impl::WrongLength(c.recnos[i]));
  std::memcpy(m.buffer, c.records.data() + i * m.layout.length, m.layout.length);
  if (holds_ && !holds_()) {
    ended_ = true;
    return m.Fail(Err::kNoRecord);
  }
  return m.Fail(Err::kOk);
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
