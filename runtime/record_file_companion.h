// The companion texts of a record file, as the file's rebuild needs them: the parts of the
// companion table that record_file.cpp calls (the public calls are in record_file.h).
#pragma once

struct sqlite3;

namespace kestrand {

// Copies the companion texts of the database attached as `old` into `fresh`, the file a
// rebuild is writing inside its transaction; the table and its trigger are made when `old` has
// them. SQLITE_OK or SQLite's error.
int CopyCompanions(sqlite3* fresh);

}  // namespace kestrand
