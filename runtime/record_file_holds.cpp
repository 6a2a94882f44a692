// Record files, the writing side: adds, rewrites and deletes, the holds that guard them and the
// waits on other stations.
//
// Invariants (those marked (assert) are checked in the debug and sanitizer builds):
// 1. Every writing transaction starts with BEGIN IMMEDIATE, outside any other transaction, so
//    waiting for another station goes through the busy timeout; it checks the holds inside that
//    transaction: a Put or Delete of a record held by another station, or of one whose hold was
//    taken from us, writes nothing. (assert: no write begins inside a transaction)
// 2. Holds live in the table `holds` (record, station, time taken). A hold older than the
//    stale-hold interval may be taken over by any station; a station that died leaves only such a
//    row, which the next asker takes over and Release or Put removes.
// 3. This station holds at most one record, and only in a file it opened for writing. (assert)
// 4. Waiting on another station goes through one busy handler and the hold loop, both of which
//    ask the wait hook whether to go on; a wait given up undoes what the call began.
// 5. No write, hold or release leaves a transaction open (invariant 1 of record_file.cpp).
//    (assert)
#include <cassert>

#include "runtime/record_file.h"
#include "runtime/record_file_internal.h"

namespace kestrand {

namespace {
// The calling thread reads a walk's chunk ahead (RecordFile::Impl::ReadAhead).
thread_local bool reading_ahead = false;
}  // namespace

void RecordFile::Impl::ReadingAhead(bool on) {
  reading_ahead = on;
}

int RecordFile::Impl::OnBusy(void* self, int count) {
  if (reading_ahead) return 0;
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

Err RecordFile::Impl::CheckHoldInTransaction(long long recno) {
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

void RecordFile::Impl::ReleaseHold() {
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

Err RecordFile::Impl::ChangeCurrent(const char* change) {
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

Err RecordFile::Add() {
  Impl::NoTransactionLeft check(*impl_);
  return AddBatch(impl_->buffer, 1);
}

Err RecordFile::AddBatch(const void* records, size_t count) {
  Impl::NoTransactionLeft check(*impl_);
  Impl& m = *impl_;
  if (Err e = m.CheckWritable(); e != Err::kOk) return e;
  if (count == 0) return m.Fail(Err::kOk);
  return m.MendingKeys([&] {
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
  });
}

Err RecordFile::Put() {
  Impl::NoTransactionLeft check(*impl_);
  Impl& m = *impl_;
  long long recno = m.current;
  if (Err e = m.ChangeCurrent("UPDATE records SET data=?2 WHERE recno=?1"); e != Err::kOk) return e;
  if (Err e = m.Reposition(recno); e != Err::kOk) return e;
  return m.Fail(Err::kOk);
}

Err RecordFile::Delete() {
  Impl::NoTransactionLeft check(*impl_);
  Impl& m = *impl_;
  if (Err e = m.ChangeCurrent("DELETE FROM records WHERE recno=?1"); e != Err::kOk) return e;
  // The position stays in the gap the record leaves.
  m.current = 0;
  return m.Fail(Err::kOk);
}

Err RecordFile::Hold(long recno) {
  Impl::NoTransactionLeft check(*impl_);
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
    assert(!m.read_only);  // invariant 3
    m.held = recno;
    m.PlaceOn(m.pos_keyid, std::move(key), recno);
    return m.Fail(Err::kOk);
  }
}

void RecordFile::Release() {
  Impl::NoTransactionLeft check(*impl_);
  Impl& m = *impl_;
  if (m.db && m.held && !m.read_only) m.ReleaseHold();
  m.held = 0;
}

}  // namespace kestrand
