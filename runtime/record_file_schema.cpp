// Record files, their making and mending: the key expressions, create, the schema check and the
// two rebuilds of the keys.
//
// Invariants (those marked (assert) are checked in the debug and sanitizer builds):
// 1. The table `records` is the truth. Each key is an index on one SQL expression computed from
//    `data` alone (the key bytes: strings as they stand, numbers as fixed-width order-preserving
//    digits), so SQLite keeps every key right on every write, including writes by other tools,
//    and the same expression applied to the bound buffer gives the value a look-up compares with.
//    Every key but record order is made of at least one field. (assert)
// 2. A file appears complete or not at all: Create builds it under a name of its own beside the
//    data file and links it to the data file's name only when it is complete. A station killed
//    while creating leaves only that other name, which the next creator on the same machine
//    removes. A data file of 0 bytes (left by some other program) is taken for a missing one.
// 3. Create and the rebuild of the keys leave no transaction open (invariant 1 of
//    record_file.cpp). (assert)
#include <cassert>
#include <chrono>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include "runtime/record_file.h"
#include "runtime/record_file_companion.h"
#include "runtime/record_file_internal.h"

namespace kestrand {
namespace {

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

}  // namespace

namespace record_file_internal {

KeySql BuildKeySql(const RecordLayout& layout, KeyId id) {
  KeySql s;
  if (id == kRecordOrder) {
    s.raw_data = s.raw_param = s.indexed = "x''";
    return s;
  }
  const KeyInfo& key = layout.keys[id];
  assert(!key.components.empty());  // invariant 1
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

}  // namespace record_file_internal

Err RecordFile::Impl::CheckSchema() {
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

Err RecordFile::Impl::CheckRecordsTable() {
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

std::map<std::string, std::string> RecordFile::Impl::ExpectedIndexes() const {
  std::map<std::string, std::string> m;
  for (const KeySql& k : keys) m[k.index_name] = k.create;
  // count(*) reads the smallest index; a key index is small, the records are not.
  if (keys.empty()) m[kCountIndex] = kCountIndexSql;
  return m;
}

int RecordFile::Impl::CreateSchema(bool with_records,
                                   const std::map<std::string, std::string>& indexes) {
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

namespace {
std::string BuildPrefix(const std::string& path) {
  return path + "-new-" + HostForFileName() + "-";
}
}  // namespace

std::string RecordFile::BuildingName(const std::string& path) {
  return BuildPrefix(path) + std::to_string(getpid());
}

void RecordFile::RemoveDeadBuilds(const std::string& path) {
  RemoveLeftoversOfDeadProcesses(BuildPrefix(path));
}

namespace {

// A name that may be a leftover of a process: a '-' and a digit somewhere in it.
bool MayBeLeftover(std::string_view name) {
  for (size_t at = name.find('-'); at != std::string_view::npos; at = name.find('-', at + 1))
    if (at + 1 < name.size() && name[at + 1] >= '0' && name[at + 1] <= '9') return true;
  return false;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The names of a folder that may be leftovers, read once and kept while the folder is not
// changed: a tool that opens four files of a folder of 10,000 design files reads it once, not
// four times. The folder's change and modify times tell a change; a listing taken in the same
// clock tick as the folder's last change is not kept, since a change later in that tick would
// leave the times as they were. Should a change still go unseen, what it left is removed by the
// next process that opens the file: a kept listing only ever delays a removal.
class LeftoverNames {
 public:
  // The names of `dir` that may be leftovers; false when it cannot be read.
  bool Of(const std::string& dir, std::vector<std::string>* names) {
    // The clock is read before the folder's times: a change after them is stamped no earlier.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat before {};
    if (::stat(dir.c_str(), &before) != 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = folders_.find({before.st_dev, before.st_ino});
    if (it != folders_.end() && SameTime(it->second.modified, before.st_mtim) &&
        SameTime(it->second.changed, before.st_ctim)) {
      *names = it->second.names;
      return true;
    }
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    names->clear();
    while (const dirent* e = ::readdir(d))
      if (MayBeLeftover(e->d_name)) names->emplace_back(e->d_name);
    ::closedir(d);
    // A folder stamped in whole seconds (a FAT or network share) may give two changes up to two
    // seconds apart one stamp: its listing is kept only when its last change is older than that.
    const bool whole_seconds = before.st_mtim.tv_nsec == 0 && before.st_ctim.tv_nsec == 0;
    const auto earlier = [&now, whole_seconds](const timespec& t) {
      if (whole_seconds) return t.tv_sec + 2 < now.tv_sec;
      return t.tv_sec < now.tv_sec || (t.tv_sec == now.tv_sec && t.tv_nsec < now.tv_nsec);
    };
    if (earlier(before.st_mtim) && earlier(before.st_ctim))
      folders_[{before.st_dev, before.st_ino}] = {before.st_mtim, before.st_ctim, *names};
    else if (it != folders_.end())
      folders_.erase(it);
    return true;
  }

 private:
  struct Listing {
    timespec modified, changed;
    std::vector<std::string> names;
  };
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, Listing> folders_;
};

LeftoverNames& Listings() {
  static LeftoverNames listings;
  return listings;
}

}  // namespace

void RecordFile::RemoveLeftoversOfDeadProcesses(const std::string& prefix_path) {
  const std::string dir = DirectoryOf(prefix_path);
  const size_t slash = prefix_path.rfind('/');
  const std::string prefix =
      slash == std::string::npos ? prefix_path : prefix_path.substr(slash + 1);
  // A leftover's name is the prefix and a number: a prefix ending in '-' keeps it among the
  // names the folder's listing keeps.
  std::vector<std::string> names;
  if (prefix.empty() || prefix.back() != '-') {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
  } else if (!Listings().Of(dir, &names)) {
    return;
  }
  std::vector<std::string> dead;
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    size_t end = prefix.size();
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    // What follows the number is the build's own companions ("-journal", "-lock", a build of
    // its own beside it); another number would be another process's.
    std::string rest = name.substr(end);
    if (end == prefix.size() || (!rest.empty() && rest[0] != '-')) continue;
    long pid = std::strtol(name.substr(prefix.size(), end - prefix.size()).c_str(), nullptr, 10);
    if (pid <= 0 || pid == getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    // A lock file that a process still holds (one of another machine with the same number)
    // keeps what belongs to it.
    const std::string owner = dir + "/" + name.substr(0, end);
    LockFile lock;
    if (::access((owner + "-lock").c_str(), F_OK) == 0 &&
        (!lock.Open(owner + "-lock") || !lock.Lock(true)))
      continue;
    dead.push_back(dir + "/" + name);
  }
  for (const std::string& name : dead) ::unlink(name.c_str());
}

int RecordFile::Impl::StartFresh(Impl& copy, const std::string& fresh) {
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

Err RecordFile::Impl::BuildEmpty(const std::string& fresh) {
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

Err RecordFile::Impl::Place(const std::string& fresh) {
  struct stat st;
  // A journal beside a name that has no file belongs to nothing; played into the new file it
  // would damage it.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) std::remove((path + "-journal").c_str());
  if (LinkNoReplace(fresh, path)) return Err::kOk;
  if (errno != EEXIST) return Fail(errno == ENOENT ? Err::kFileNotFound : Err::kAccessDenied);
  auto empty = [&] {
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
  };
  if (!empty()) return Fail(Err::kAccessDenied);
  LockFile alone;  // every opener holds a share of this lock
  if (!alone.Open(path + "-lock") || !alone.Lock(true) || !empty()) return Fail(Err::kAccessDenied);
  std::remove((path + "-journal").c_str());
  if (std::rename(fresh.c_str(), path.c_str()) != 0) return Fail(Err::kIoError);
  return Err::kOk;
}

int RecordFile::Impl::PagesSound() {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(1)", -1, &s, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  int sound = 0;
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(s, 0);
    sound = text != nullptr && std::string_view(reinterpret_cast<const char*>(text)) == "ok";
  } else if ((sqlite3_extended_errcode(db.get()) & 0xFF) != SQLITE_CORRUPT &&
             (sqlite3_extended_errcode(db.get()) & 0xFF) != SQLITE_NOTADB) {
    FailSql(sqlite3_extended_errcode(db.get()));  // busy, input/output: no finding
    sound = -1;
  }
  sqlite3_finalize(s);
  return sound;
}

int RecordFile::Impl::RecordsReadable() {
  // Through the records table alone, every byte of every record: no key's pages are read.
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), "SELECT recno,data FROM records NOT INDEXED ORDER BY recno",
                              -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) (void)sqlite3_column_blob(s, 1);
  }
  int readable = 1;
  if (rc != SQLITE_DONE) {
    const int ext = sqlite3_extended_errcode(db.get());
    readable = (ext & 0xFF) == SQLITE_CORRUPT || (ext & 0xFF) == SQLITE_NOTADB ||
                       (ext & 0xFF) == SQLITE_ERROR
                   ? 0
                   : -1;
    if (readable < 0) FailSql(ext);
  }
  sqlite3_finalize(s);
  return readable;
}

Err RecordFile::Impl::CheckPages() {
  const int sound = PagesSound();
  if (sound != 0) return sound > 0 ? Err::kOk : LastError();
  const int readable = RecordsReadable();
  if (readable > 0) return Fail(Err::kRebuildKeys);
  if (readable < 0) return LastError();
  return Fail(Err::kInvalidFile, "DATA FILE DAMAGED");
}

Err RecordFile::Impl::Rebuild() {
  // The file is ours alone while keys are rebuilt: reading it through a memory map and sorting
  // in memory take most of the cost out. The connection is reopened afterwards with defaults.
  ExecOnce("PRAGMA mmap_size=4294967296");
  ExecOnce("PRAGMA cache_size=-65536");
  ExecOnce("PRAGMA temp_store=MEMORY");
  // Damaged pages cannot be rebuilt in place (a key's tree is freed page by page first): the
  // records go into a fresh file.
  if (PagesSound() == 0) return RebuildByCopy();
  {
    sqlite3_stmt* s =
        Prepare("SELECT recno FROM records WHERE typeof(data)<>'blob' OR length(data)<>?1 LIMIT 1");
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

int RecordFile::Impl::RebuildInPlace() {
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

Err RecordFile::Impl::RebuildByCopy() {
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

Err RecordFile::Create() {
  Impl::NoTransactionLeft check(*impl_);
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
  Impl::Building building(m);
  return m.OpenDb(OpenMode::kThisStation, false);
}

Err RecordFile::Impl::AwaitOtherRebuild() {
  const double start = Monotonic();
  std::minstd_rand jitter(static_cast<unsigned>(getpid()));
  for (;;) {
    // Apart by a few milliseconds of chance, so that two stations that met do not meet again.
    std::this_thread::sleep_for(kHoldPoll + std::chrono::milliseconds(jitter() % 20));
    const double waited = Monotonic() - start;
    if (wait_hook) {
      if (!wait_hook(WaitState{WaitKind::kOpen, waited, true, path}))
        return Fail(Err::kWaitAbandoned);
    } else if (waited * 1000 >= kBusyTimeoutMs) {
      return Fail(Err::kSharingViolation);
    }
    // Nobody has the file for itself any more: see whether its keys still need rebuilding.
    LockFile probe;
    if (probe.Open(path + "-lock") && !probe.Lock(false)) continue;
    probe.Close();
    Err e = OpenDb(OpenMode::kShared, true);
    if (e == Err::kOk && !read_only) return e;
    if (e != Err::kOk && e != Err::kRebuildKeys) return e;
    CloseDb();
    e = OpenDb(OpenMode::kThisStation, true);
    if (e != Err::kSharingViolation) return e;
  }
}

bool RecordFile::Impl::RepairKeysWhileRunning() {
  // Never inside a transaction of the caller's: only a read's own, which goes with the file.
  if (!db || read_only || held != 0 || (sqlite3_get_autocommit(db.get()) == 0 && !own_read) ||
      !lock.exclusive_possible() || !lock.Lock(true))
    return false;
  Building building(*this);
  lock.MarkBuilding();
  const std::string text = LastErrorText();
  ++repairs;
  if (rebuild_hook) rebuild_hook(path);
  if (own_read) Rollback();
  const OpenMode mode = this_station ? OpenMode::kThisStation : OpenMode::kShared;
  const Pos kept_pos = pos;
  const KeyId kept_keyid = pos_keyid;
  const std::string kept_key = pos_key;
  const long long kept_after = after, kept_before = before, kept_current = current;
  Err e = Rebuild();
  // Records the rebuild cannot read are the file's damage, not the keys': that is the error then.
  const bool records_damaged = e == Err::kInvalidFile;
  const std::string why = LastErrorText();
  if (e == Err::kOk) e = OpenDb(mode, false, LockNow::kKeep);
  if (e != Err::kOk) {
    // Not mended: the file is opened again as it was, and the read gives its error.
    if (!db) (void)OpenDb(mode, true);
    if (records_damaged) {
      Fail(Err::kInvalidFile, why);
    } else {
      Fail(Err::kRebuildKeys, text);
    }
  } else {
    pos = kept_pos;
    pos_keyid = kept_keyid;
    pos_key = kept_key;
    after = kept_after;
    before = kept_before;
    current = kept_current;
    reopened = true;
  }
  return e == Err::kOk;
}

void RecordFile::SetRebuildHook(RebuildHook hook) {
  rebuild_hook = std::move(hook);
}

Err RecordFile::BuildKeys() {
  Impl::NoTransactionLeft check(*impl_);
  Impl& m = *impl_;
  Impl::Building building(m);
  if (!m.db || !m.this_station) {
    Err e = m.OpenDb(OpenMode::kThisStation, true);
    if (e == Err::kSharingViolation) {
      e = m.AwaitOtherRebuild();
      if (e == Err::kOk) return e;  // the other station's rebuild did it
    }
    if (e != Err::kOk && e != Err::kRebuildKeys) return e;
  }
  if (m.this_station) m.lock.MarkBuilding();  // also when the caller's open had it already
  if (m.read_only) return m.Fail(Err::kAccessDenied);
  if (Err e = m.Rebuild(); e != Err::kOk) {
    std::string text = LastErrorText();
    m.CloseDb();
    return m.Fail(e, text);
  }
  // Reopen to read the new schema (and, after a copy, the new file) as any opener would, still
  // holding the file: a station let in between would refuse us the file we just mended.
  return m.OpenDb(OpenMode::kThisStation, false, Impl::LockNow::kKeep);
}

}  // namespace kestrand
