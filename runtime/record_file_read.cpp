// Record files, the reading side: look-ups, the position and its steps, page fills, walks and
// the read plans.
//
// Invariants (those marked (assert) are checked in the debug and sanitizer builds):
// 1. Every read is a plain seek on one index, never a sort or a temporary b-tree (ReadPlans
//    shows the plans; the tests read them).
// 2. A skip or a walk reads at most kLongestRead records in one transaction, so another
//    station's commit waits for no more than that. (assert)
// 3. The position stands in a key the file has: kRecordOrder or one of the layout's keys.
//    (assert)
// 4. A record handed to the buffer has exactly the layout's length; a stored record of another
//    length fails the read with kInvalidFile naming it, and a step still moves past it.
// 5. A read begun outside a transaction ends its own read transaction before it returns; no
//    read leaves a transaction open (invariant 1 of record_file.cpp). (assert)
#include <cassert>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "runtime/record_file.h"
#include "runtime/record_file_internal.h"

namespace kestrand {

Err RecordFile::Impl::BufferKey(const KeySql& k, std::string* out) {
  sqlite3_stmt* s = Prepare("SELECT " + k.raw_param);
  if (!s) return LastError();
  Scoped sc(s);
  sqlite3_bind_blob(s, 1, buffer, static_cast<int>(layout.length), SQLITE_STATIC);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) return FailSql(sqlite3_extended_errcode(db.get()));
  *out = ColumnBytes(s, 0);
  return Err::kOk;
}

Err RecordFile::Impl::RecordKey(const KeySql& k, long long recno, std::string* out) {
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

std::string RecordFile::Impl::ReadSql(const KeySql& k, Read r) {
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

sqlite3_stmt* RecordFile::Impl::ReadStatement(const KeySql& k, Read r) {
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

std::string run_key;  // the key of the last record of a read, until it becomes the position's

// Next and Previous.
Err RecordFile::Impl::StepOne(bool forward) {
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

bool RecordFile::Impl::NoneThatWay(bool forward) {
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

long RecordFile::Records() {
  Impl::NoTransactionLeft check(*impl_);
  Impl& m = *impl_;
  if (m.CheckOpen() != Err::kOk) return 0;
  long count = 0;
  // The count reads the smallest index, a key's: damage met there is mended as a read's.
  (void)m.MendingKeys([&] {
    sqlite3_stmt* s = m.Prepare("SELECT count(*) FROM records");
    if (!s) return LastError();
    Scoped sc(s);
    if (sqlite3_step(s) != SQLITE_ROW) return m.FailSql(sqlite3_extended_errcode(m.db.get()));
    count = static_cast<long>(sqlite3_column_int64(s, 0));
    return m.Fail(Err::kOk);
  });
  return count;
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
  Impl::NoTransactionLeft check(*impl_);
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
  Impl::NoTransactionLeft check(*impl_);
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
  Impl::NoTransactionLeft check(*impl_);
  return impl_->StepOne(true);
}

Err RecordFile::Previous() {
  Impl::NoTransactionLeft check(*impl_);
  return impl_->StepOne(false);
}

Err RecordFile::Skip(long n) {
  Impl::NoTransactionLeft check(*impl_);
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
  Impl::NoTransactionLeft check(*impl_);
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
    std::memcpy(out + r.index * m.layout.length, r.data, m.layout.length);
    recnos[r.index] = static_cast<long>(r.recno);
    count = r.index + 1;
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

bool RecordFile::Duplicate(KeyId key) {
  Impl::NoTransactionLeft check(*impl_);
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

void RecordFile::CacheKey(KeyId, double) {
  SetLastError(Err::kOk);
}

void RecordFile::ReleaseCache() {
  SetLastError(Err::kOk);
}

// The records a walk has read ahead: bytes, numbers and key values, and which one comes next.
struct RecordWalk::Chunk {
  KeyId key = kRecordOrder;
  // Room for `room` records' bytes, never cleared: every record handed out is written first.
  std::unique_ptr<uint8_t[]> records;
  size_t room = 0;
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
  // Room for `n` records of `length` bytes (what is in it goes).
  void Room(size_t n, size_t length) {
    if (room >= n * length) return;
    room = n * length;
    records = std::make_unique_for_overwrite<uint8_t[]>(room);
  }
  // Keeps a row a read hands; false (the chunk ends there) for a bad record, which the next
  // chunk starts past.
  bool Take(const RecordFile::Impl::Row& r, size_t length) {
    if (r.index == 0) Clear();  // a read begun again after the keys were mended
    if (r.data) std::memcpy(records.get() + count() * length, r.data, length);
    recnos.push_back(r.recno);
    sound.push_back(r.data != nullptr);
    keys.append(static_cast<const char*>(r.key), r.key_size);
    key_ends.push_back(keys.size());
    return r.data != nullptr;
  }
};

// The chunk being read ahead, and the thread reading it: one thread for the walk, started at its
// first read ahead and ended with the walk, which hands it each chunk to read.
struct RecordWalk::Ahead {
  Chunk chunk;
  // What to read (under `mutex` until `reading`, then the thread's until it is done).
  const record_file_internal::KeySql* key_sql = nullptr;
  bool forward = true;
  std::string key;
  long long recno = 0;
  size_t asked = 0;
  // What the read did: the thread's until it is done, then the walk's.
  Err result = Err::kOk;
  size_t handed = 0;

  std::mutex mutex;
  std::condition_variable changed;
  bool reading = false;  // a read handed to the thread and not yet taken back (under `mutex`)
  bool done = false;     // the read is done (under `mutex`)
  bool ending = false;   // the walk is going (under `mutex`)
  std::thread thread;    // last: it starts once the rest is there

  ~Ahead() {
    {
      std::lock_guard lock(mutex);
      ending = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }

  // Hands the read set up above to the thread (started the first time); false when no thread
  // is to be had.
  bool Begin(RecordFile::Impl& m) {
    {
      std::lock_guard lock(mutex);
      reading = true;
      done = false;
    }
    if (!thread.joinable()) {
      try {
        thread = std::thread([this, &m] { Run(m); });
      } catch (const std::system_error&) {
        std::lock_guard lock(mutex);
        reading = false;
        return false;
      }
    }
    changed.notify_all();
    return true;
  }

  // Waits for the read handed over, if any; false when none was.
  bool End() {
    std::unique_lock lock(mutex);
    if (!reading) return false;
    changed.wait(lock, [&] { return done; });
    reading = false;
    return true;
  }

  void Run(RecordFile::Impl& m) {
    std::unique_lock lock(mutex);
    while (true) {
      changed.wait(lock, [&] { return ending || (reading && !done); });
      if (ending) return;
      lock.unlock();
      const size_t length = m.layout.length;
      result = m.ReadAhead(*key_sql, forward, key, recno, asked, &handed,
                           [&](const RecordFile::Impl::Row& r) { return chunk.Take(r, length); });
      lock.lock();
      done = true;
      changed.notify_all();
    }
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

void RecordWalk::ReadAhead() {
  if (!ahead_) ahead_ = std::make_unique<Ahead>();
}

void RecordWalk::StartAhead(const Chunk& c, size_t asked) {
  RecordFile::Impl& m = *file_.impl_;
  if (!ahead_ || c.count() < asked || c.count() == 0) return;
  const record_file_internal::KeySql* k = m.Key(c.key);
  if (k == nullptr) return;
  Ahead& a = *ahead_;
  a.chunk.Clear();
  a.chunk.Room(c.size, m.layout.length);
  a.key_sql = k;
  a.forward = forward_;
  const size_t last = c.count() - 1;
  a.key.assign(c.key_of(last), c.key_size(last));
  a.recno = c.recnos[last];
  a.asked = c.size;
  a.handed = 0;
  // Without a thread the walk reads its chunks itself.
  (void)a.Begin(m);
}

bool RecordWalk::TakeAhead(Chunk& c) {
  if (!ahead_ || !ahead_->End()) return false;
  Ahead& a = *ahead_;
  RecordFile::Impl& m = *file_.impl_;
  const size_t last = c.count() - 1;
  const bool follows = c.count() > 0 && c.next == c.count() &&
                       m.StandsOn(c.key, c.key_of(last), c.key_size(last), c.recnos[last]);
  // Only a chunk read whole is taken: one cut short by a bad record or by the end of the key
  // is read again the usual way, which tells those as the walk always did.
  if (!follows || a.result != Err::kOk || a.handed < a.asked || a.chunk.count() != a.handed)
    return false;
  const KeyId key = c.key;
  const size_t size = c.size;
  std::swap(c, a.chunk);
  c.key = key;
  c.size = size;
  c.next = 0;
  return true;
}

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
    const size_t asked = c.size;
    if (!TakeAhead(c)) {
      c.Clear();
      const size_t length = m.layout.length;
      c.Room(c.size, length);
      size_t handed;
      Err e = m.ReadRun(forward_, c.size, true, &handed,
                        [&](const RecordFile::Impl::Row& r) { return c.Take(r, length); });
      if (e != Err::kOk) {
        c.Clear();
        return e;
      }
      if (handed == 0) return m.Fail(Err::kNoRecord);
      c.key = m.pos_keyid;
    }
    c.size = std::min(c.size * 4, kLongestRead);
    assert(c.size >= 1 && c.count() <= kLongestRead);  // invariant 2
    StartAhead(c, asked);
  }
  size_t i = c.next++;
  m.PlaceOn(c.key, c.key_of(i), c.key_size(i), c.recnos[i]);
  if (!c.sound[i]) return m.Fail(Err::kInvalidFile, RecordFile::Impl::WrongLength(c.recnos[i]));
  std::memcpy(m.buffer, c.records.get() + i * m.layout.length, m.layout.length);
  if (holds_ && !holds_()) {
    ended_ = true;
    return m.Fail(Err::kNoRecord);
  }
  return m.Fail(Err::kOk);
}

}  // namespace kestrand
