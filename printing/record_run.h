// The record run every report reads its file through: positioned on a key, it reads in key order
// while the records belong to the run, and tells its hooks of each record (progress, Ctrl-Esc)
// and of a failed read. Also the destination step the reports share: starting a destination
// afresh before a report appends to it.
//
//   RecordRun run(data::MechFile(), &MEC, data::MecRecord::MECH_TONNS, hooks);
//   if (Ok(run.StartAtKey())) while (run.Next()) { ... the record is in the buffer ... }
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/record_file.h"
#include "runtime/report.h"

namespace kestrand::printing {

// What a run tells the procedure around it. Every hook may be empty.
struct RunHooks {
  std::function<void()> positioning;     // just before the file is positioned
  std::function<bool()> record_read;     // after each record read; false ends the run
  std::function<void()> record_printed;  // the report printed the record
  std::function<void()> read_failed;     // a read failed; the last error says why
};

class RecordRun {
 public:
  // `buffer` is the file's record buffer.
  RecordRun(RecordFile& file, void* buffer, KeyId key, RunHooks hooks = {});
  RecordRun(const RecordRun&) = delete;
  RecordRun& operator=(const RecordRun&) = delete;

  // Every record of the key, from the first: the buffer is cleared, its key components set to
  // their lowest values.
  [[nodiscard]] Err StartAtFirst();
  // The records whose key values equal the buffer's: those values are kept, the rest of the
  // buffer is cleared, and the run stops at the first record with other values.
  [[nodiscard]] Err StartAtKey();
  // Reads the next record of the run into the buffer. False at the end of the key, at the first
  // record outside the run (which is then in the buffer), when the record_read hook ended the
  // run, or on a read error (read_failed has been called); once false, false until started again.
  bool Next();

  bool stopped() const { return stopped_; }  // ended by the record_read hook
  Err error() const { return error_; }       // kOk unless a read failed

 private:
  Err Position();
  bool InRun() const;

  RecordFile& file_;
  uint8_t* buffer_;
  KeyId key_;
  RunHooks hooks_;
  // The key's bytes the run keeps to: (offset, length) in the record, and their values.
  std::vector<std::pair<size_t, size_t>> kept_;
  std::vector<uint8_t> kept_bytes_;
  std::optional<RecordWalk> walk_;  // from the position Start* took
  bool ended_ = false;
  bool stopped_ = false;
  Err error_ = Err::kOk;
};

// Where a report goes: a destination name as the report service takes it, or, when `sink` is
// set, a caller's sink (the command-line tool prints to its output or a file of its own).
struct ReportTarget {
  std::string destination;
  ReportSink sink = {};
  // Opens `report` on the target; a named destination with a "+" when `append`.
  [[nodiscard]] Err Open(Report& report, bool append) const;
};

// Prints a report of one carriage return to `target` and closes it: a disk file of that name
// starts again empty, a printer job starts anew. The report that follows appends.
[[nodiscard]] Err StartAfresh(const ReportTarget& target);

}  // namespace kestrand::printing
