// The pages writer's file, written by the rule of every report's file.
#include "runtime/replacing_file.h"

namespace kestrand {

Err ReplacingFile::Open(const std::string& path) {
  path_ = path;
  sync_ = false;
  return file_.Open(path, {.sync = false});
}

Err ReplacingFile::Write(std::string_view bytes) {
  return file_.Write(bytes);
}

Err ReplacingFile::Close(bool sync) {
  sync_ = sync;
  return SetLastError(file_.is_open() ? Err::kOk : Err::kFileNotOpen);
}

Err ReplacingFile::Commit() {
  return file_.Commit(sync_);
}

void ReplacingFile::Drop() {
  file_.Abandon();
}

Err ReplacingFile::CommitNew(bool* existed) {
  return file_.CommitNew(sync_, existed);
}

}  // namespace kestrand
