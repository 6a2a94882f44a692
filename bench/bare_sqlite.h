// For the bare-SQLite baselines of the benchmarks: what a small program that knows the data
// file's format reads from it, without the record-file service.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace kestrand::bench {

// The SQL expression a key index of the file is built on, e.g. for "key_SHORT_KEY": the best
// plain query orders by it and compares with it, so that SQLite seeks on the same index.
inline std::string IndexExpression(sqlite3* db, const std::string& index) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name=?1", -1, &s, nullptr) !=
      SQLITE_OK)
    std::abort();
  sqlite3_bind_text(s, 1, index.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_ROW) std::abort();
  std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  // CREATE [UNIQUE] INDEX "name" ON records(<expression>[,recno])
  size_t from = sql.find("ON records(") + 11;
  size_t to = sql.size() - 1;
  if (sql.compare(sql.size() - 7, 7, ",recno)") == 0) to = sql.size() - 7;
  return sql.substr(from, to - from);
}

}  // namespace kestrand::bench
