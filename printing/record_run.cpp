// The record run and the fresh start of a destination.
//
// Reading is a walk from the key position: records come in chunks, each one read of the file, so
// that no read stays open while the report waits for the printer or for the user's answer.
#include "printing/record_run.h"

#include <cstring>

#include "runtime/report.h"

namespace kestrand::printing {

RecordRun::RecordRun(RecordFile& file, void* buffer, KeyId key, RunHooks hooks)
    : file_(file), buffer_(static_cast<uint8_t*>(buffer)), key_(key), hooks_(std::move(hooks)) {}

Err RecordRun::StartAtFirst() {
  kept_.clear();
  kept_bytes_.clear();
  file_.ClearBuffer();
  file_.SetKeyLowest(key_);
  return Position();
}

Err RecordRun::StartAtKey() {
  kept_.clear();
  kept_bytes_.clear();
  const RecordLayout& layout = file_.layout();
  if (key_ >= 0 && static_cast<size_t>(key_) < layout.keys.size()) {
    for (int c : layout.keys[static_cast<size_t>(key_)].components) {
      const FieldInfo& f = layout.fields[static_cast<size_t>(c)];
      const size_t length = static_cast<size_t>(f.size) * f.count;
      kept_.emplace_back(f.offset, length);
      kept_bytes_.insert(kept_bytes_.end(), buffer_ + f.offset, buffer_ + f.offset + length);
    }
  }
  file_.ClearBuffer();
  file_.SetKeyLowest(key_);
  size_t at = 0;
  for (const auto& [offset, length] : kept_) {
    std::memcpy(buffer_ + offset, kept_bytes_.data() + at, length);
    at += length;
  }
  return Position();
}

Err RecordRun::Position() {
  stopped_ = false;
  ended_ = false;
  error_ = Err::kOk;
  if (hooks_.positioning) hooks_.positioning();
  Err e = file_.SetKey(key_);
  if (!Ok(e)) {
    error_ = e;
    if (hooks_.read_failed) hooks_.read_failed();
    return e;
  }
  // A run of one key value is mostly one record (a sheet): its first chunk is small.
  if (kept_.empty()) {
    walk_.emplace(file_);
  } else {
    walk_.emplace(file_, Direction::kForward, 2);
  }
  return e;
}

bool RecordRun::InRun() const {
  size_t at = 0;
  for (const auto& [offset, length] : kept_) {
    if (std::memcmp(buffer_ + offset, kept_bytes_.data() + at, length) != 0) return false;
    at += length;
  }
  return true;
}

bool RecordRun::Next() {
  if (ended_ || stopped_ || !Ok(error_) || !walk_) return false;
  Err e = walk_->Next();
  if (e == Err::kNoRecord) {
    ended_ = true;
    return false;
  }
  if (!Ok(e)) {
    error_ = e;
    if (hooks_.read_failed) hooks_.read_failed();
    return false;
  }
  if (hooks_.record_read && !hooks_.record_read()) {
    stopped_ = true;
    return false;
  }
  ended_ = !InRun();
  return !ended_;
}

Err ReportTarget::Open(Report& report, bool append) const {
  if (sink) return report.OpenSink(sink);
  return report.Open(append ? Appending(destination) : destination);
}

Err StartAfresh(const ReportTarget& target) {
  Err e = Err::kOk;
  std::string text;
  {
    Report start;
    Section cr;
    cr.Raw("\r");
    e = target.Open(start, false);
    if (Ok(e)) e = start.Print(cr);
    if (Ok(e)) e = start.Close();
    text = LastErrorText();
  }
  // Closing the report on the way out must not take the reason away.
  return SetLastError(e, Ok(e) ? std::string() : text);
}

}  // namespace kestrand::printing
