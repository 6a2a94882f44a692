// The table of error texts and the last error kept for the error queries.
#include "runtime/errors.h"

namespace kestrand {
namespace {
Err last_code = Err::kOk;
std::string last_text;
std::string last_file;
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
  return last_code;
}
const std::string& LastErrorText() {
  return last_text;
}

Err SetLastError(Err code, std::string text) {
  last_code = code;
  last_file.clear();
  last_text = text.empty() ? std::string(ErrorText(code)) : std::move(text);
  if (last_text.size() > 32) last_text.resize(32);
  return code;
}

const std::string& LastErrorFile() {
  return last_file;
}
void SetLastErrorFile(std::string path) {
  last_file = std::move(path);
}

}  // namespace kestrand
