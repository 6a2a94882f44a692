// Companion texts of a record file: a text beside a record in the table `companions`, written
// with the record's add, removed by a trigger with its delete, carried by a rebuild; and the
// add that checks which records are there already inside its own write transaction.
#include "runtime/record_file_companion.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/record_file.h"
#include "runtime/record_file_internal.h"

namespace kestrand {
namespace {

// Adds records in one transaction, skipping those whose chosen fields match a record already
// stored, and keeps an optional text per record. AddDistinct builds the same byte key from stored
// rows and from incoming records and tests it against a set that can outlast the call through
// `seen`. The companion table is made only once a batch brings a text, so the reads and
// CopyCompanions take a missing table as no texts. Companion and Companions both go through
// ReadCompanions.
constexpr const char* kCompanionSchema =
    "CREATE TABLE IF NOT EXISTS companions(recno INTEGER PRIMARY KEY, text BLOB);"
    "CREATE TRIGGER IF NOT EXISTS companions_follow AFTER DELETE ON records BEGIN "
    "DELETE FROM companions WHERE recno=old.recno; END;";

// A statement finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s_, nullptr);
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The error comes from the connection, not the statement, so ask before any other call on the
  // same connection replaces it.
  int prepared() const { return rc_ == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(db_); }
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int rc_;
};

bool HasCompanionTable(sqlite3* db, const char* schema) {
  Statement s(db, std::string("SELECT 1 FROM ") + schema +
                      ".sqlite_master WHERE type='table' AND name='companions'");
  return s.prepared() == SQLITE_OK && sqlite3_step(s.get()) == SQLITE_ROW;
}

// SQLite gives a null pointer for an empty blob, so the size is tested before a string is built
// from it.
std::string Bytes(const void* data, int size) {
  return size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                  : std::string();
}

}  // namespace

int CopyCompanions(sqlite3* fresh) {
  if (!HasCompanionTable(fresh, "old")) return SQLITE_OK;
  // The schema runs first because the insert names its table. The join drops texts whose number is
  // not in the new `records`, so the records must have been copied before this.
  for (const char* sql : {kCompanionSchema,
                          "INSERT INTO companions(recno,text) SELECT c.recno,c.text FROM "
                          "old.companions c JOIN records r ON r.recno=c.recno"}) {
    if (sqlite3_exec(fresh, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      return sqlite3_extended_errcode(fresh);
  }
  return SQLITE_OK;
}

// Unlike AddBatch, this leaves the position where it was. On success `added` tells for each record
// whether it was written; a skipped record's text is not written either.
Err RecordFile::AddDistinct(const void* records, const std::string* companions, size_t count,
                            const std::vector<int>& distinct, std::vector<bool>* added,
                            DistinctSeen* seen) {
  Impl& m = *impl_;
  DistinctSeen once;
  DistinctSeen& known = seen ? *seen : once;
  added->assign(count, false);
  if (Err e = m.CheckWritable(); e != Err::kOk) return e;
  if (count == 0) return SetLastError(Err::kOk);
  const RecordLayout& l = layout();
  // The compared bytes of a record: its fields of `distinct`, one after the other.
  std::string columns;
  // `at` throws on a field number outside the layout, before any transaction is open; key_of
  // relies on that and indexes unchecked.
  for (int f : distinct) {
    const FieldInfo& info = l.fields.at(static_cast<size_t>(f));
    // SQL's substr counts from 1: a field at offset 10 of size 2 and count 3 becomes
    // substr(data,11,6).
    columns += (columns.empty() ? "" : ",") + std::string("substr(data,") +
               std::to_string(info.offset + 1) + "," + std::to_string(info.size * info.count) + ")";
  }
  const auto* bytes = static_cast<const uint8_t*>(records);
  // Must give exactly the bytes the loop over the stored rows builds, a zero byte after each field
  // included, or equal records would not match.
  auto key_of = [&](const uint8_t* record) {
    std::string key;
    for (int f : distinct) {
      const FieldInfo& info = l.fields[static_cast<size_t>(f)];
      key.append(reinterpret_cast<const char*>(record) + info.offset, info.size * info.count);
      key += '\0';
    }
    return key;
  };
  bool with_texts = false;
  for (size_t i = 0; companions && i < count; ++i) with_texts |= !companions[i].empty();
  // The whole add again after the keys were mended: the first try left nothing.
  return m.MendingKeys([&] {
    // Fetched inside the call, since mending the keys may open the file anew before the second
    // run.
    sqlite3* db = m.db.get();
    if (int rc = m.Begin(); rc != SQLITE_OK) return m.FailSql(rc);
    // The caller's error code is evaluated before the rollback can replace it. The set goes too,
    // as it may hold keys of records the rollback has just removed.
    auto abort = [&](int rc) {
      m.Rollback();
      added->assign(count, false);
      known = DistinctSeen{};
      return m.FailSql(rc);
    };
    // The values stored: those read before, unless another connection wrote the file since.
    long long version = 0;
    {
      // Read after BEGIN IMMEDIATE, when no other connection can commit, so the number stays true
      // until our commit.
      Statement v(db, "PRAGMA data_version");
      if (int rc = v.prepared(); rc != SQLITE_OK) return abort(rc);
      if (sqlite3_step(v.get()) != SQLITE_ROW) return abort(sqlite3_extended_errcode(db));
      version = sqlite3_column_int64(v.get(), 0);
    }
    if (!distinct.empty() && (known.version != version || known.connection != db)) {
      known.values.clear();
      Statement s(
          db, "SELECT " + columns + " FROM records WHERE length(data)=" + std::to_string(l.length));
      if (int rc = s.prepared(); rc != SQLITE_OK) return abort(rc);
      int rc;
      while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        std::string key;
        for (size_t c = 0; c < distinct.size(); ++c) {
          const int col = static_cast<int>(c);
          key += Bytes(sqlite3_column_blob(s.get(), col), sqlite3_column_bytes(s.get(), col));
          key += '\0';
        }
        known.values.insert(std::move(key));
      }
      if (rc != SQLITE_DONE) return abort(sqlite3_extended_errcode(db));
    }
    std::unordered_set<std::string>& present = known.values;
    // Runs inside the transaction, so an abort takes back a newly made table and trigger as well.
    if (with_texts && sqlite3_exec(db, kCompanionSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
      return abort(sqlite3_extended_errcode(db));
    Statement insert(db, "INSERT INTO records(data) VALUES(?1)");
    if (int rc = insert.prepared(); rc != SQLITE_OK) return abort(rc);
    // Engaged only when some text is not empty, which also means `companions` is not null; the
    // loop below relies on this.
    std::optional<Statement> text;
    if (with_texts) {
      text.emplace(db, "INSERT OR REPLACE INTO companions(recno,text) VALUES(?1,?2)");
      if (int rc = text->prepared(); rc != SQLITE_OK) return abort(rc);
    }
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* record = bytes + i * l.length;
      // The insert both tests and records the key, so repeats within the batch are caught too: new
      // values A, A, B give added = true, false, true. With no distinct fields every record is
      // written.
      if (!distinct.empty() && !present.insert(key_of(record)).second) continue;
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      sqlite3_reset(insert.get());
      sqlite3_bind_blob(insert.get(), 1, record, static_cast<int>(l.length), SQLITE_STATIC);
      if (sqlite3_step(insert.get()) != SQLITE_DONE) return abort(sqlite3_extended_errcode(db));
      const sqlite3_int64 recno = sqlite3_last_insert_rowid(db);

      if (text && !companions[i].empty()) {
        sqlite3_reset(text->get());
        sqlite3_bind_int64(text->get(), 1, recno);
        sqlite3_bind_blob(text->get(), 2, companions[i].data(),
                          static_cast<int>(companions[i].size()), SQLITE_STATIC);
        if (sqlite3_step(text->get()) != SQLITE_DONE) return abort(sqlite3_extended_errcode(db));
      }
      (*added)[i] = true;
    }
    // Commit has already rolled back when it fails, so only the results and the set are cleared
    // here.
    if (int rc = m.Commit(); rc != SQLITE_OK) {
      added->assign(count, false);
      known = DistinctSeen{};
      return m.FailSql(rc);
    }
    // Our own commit leaves the count as it is: the values stay good for the next call.
    known.version = version;
    known.connection = db;
    return SetLastError(Err::kOk);
  });
}

// A record without a text gives kOk and an empty string.
Err RecordFile::Companion(long recno, std::string* text) {
  text->clear();
  std::map<long, std::string> texts;
  if (Err e = ReadCompanions(recno, &texts); e != Err::kOk) return e;
  if (!texts.empty()) *text = std::move(texts.begin()->second);
  return Err::kOk;
}

Err RecordFile::Companions(std::map<long, std::string>* texts) {
  return ReadCompanions(0, texts);
}

// A `recno` above 0 reads that record's text; 0 reads them all.
Err RecordFile::ReadCompanions(long recno, std::map<long, std::string>* texts) {
  texts->clear();
  Impl& m = *impl_;
  if (Err e = m.CheckOpen(); e != Err::kOk) return e;
  sqlite3* db = m.db.get();
  if (!HasCompanionTable(db, "main")) return SetLastError(Err::kOk);
  Statement s(db, recno > 0 ? "SELECT recno,text FROM companions WHERE recno=?1"
                            : "SELECT recno,text FROM companions");
  if (int rc = s.prepared(); rc != SQLITE_OK) return m.FailSql(rc);
  // The query for all texts has no ?1 to bind.
  if (recno > 0) sqlite3_bind_int64(s.get(), 1, recno);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    (*texts)[static_cast<long>(sqlite3_column_int64(s.get(), 0))] =
        Bytes(sqlite3_column_blob(s.get(), 1), sqlite3_column_bytes(s.get(), 1));
  // The loop also ends on an error; the texts read so far are dropped so that a caller never gets
  // a partial map.
  if (rc != SQLITE_DONE) {
    texts->clear();
    return m.FailSql(sqlite3_extended_errcode(db));
  }
  return SetLastError(Err::kOk);
}

}  // namespace kestrand
