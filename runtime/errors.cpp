// The table of error texts and the last error kept for the error queries.
#include "runtime/errors.h"

#include <unistd.h>

namespace kestrand {
namespace {

struct ErrorState {
  Err code = Err::kOk;
  std::string text;
  std::string file;
};

// The main thread's last error lives as long as the program, since the destructors of other
// static objects still set it at the end; every other thread has its own.
ErrorState process_state;

ErrorState& State() {
  thread_local const bool main_thread = ::gettid() == ::getpid();
  if (main_thread) return process_state;
  thread_local ErrorState own;
  return own;
}

}  // namespace

const char* ErrorText(Err code) {
  switch (code) {
    case Err::kOk:
      return "";
    case Err::kFileNotFound:
      return "FILE NOT FOUND";
    case Err::kAccessDenied:
      return "ACCESS DENIED";
    case Err::kSharingViolation:
      return "SHARING VIOLATION";
    case Err::kNoRecord:
      return "RECORD NOT AVAILABLE";
    case Err::kRecordNotFound:
      return "RECORD NOT FOUND";
    case Err::kFileNotOpen:
      return "FILE NOT OPEN";
    case Err::kDuplicateKey:
      return "CREATES DUPLICATE KEY";
    case Err::kRecordHeld:
      return "RECORD ALREADY HELD";
    case Err::kRebuildKeys:
      return "KEY FILE MUST BE REBUILT";
    case Err::kInvalidFile:
      return "NOT A VALID DATA FILE";
    case Err::kIoError:
      return "FILE INPUT/OUTPUT ERROR";
    case Err::kBusy:
      return "FILE LOCKED BY ANOTHER STATION";
    case Err::kNoDevice:
      return "DEVICE NOT AVAILABLE";
    case Err::kWaitAbandoned:
      return "WAIT FOR OTHER STATION ABANDONED";
  }
  return "UNKNOWN ERROR";
}

Err LastError() {
  return State().code;
}
const std::string& LastErrorText() {
  return State().text;
}

Err SetLastError(Err code, std::string text) {
  ErrorState& s = State();
  s.code = code;
  s.file.clear();
  s.text = text.empty() ? std::string(ErrorText(code)) : std::move(text);
  if (s.text.size() > 32) s.text.resize(32);
  return code;
}

const std::string& LastErrorFile() {
  return State().file;
}
void SetLastErrorFile(std::string path) {
  State().file = std::move(path);
}

}  // namespace kestrand
