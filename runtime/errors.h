// Error codes and texts of the runtime services, and the last error that the error queries report.
// Every service call that can fail sets the last error (0 on success) and returns the same code.
#pragma once

#include <string>

namespace kestrand {

enum class Err : int {
  kOk = 0,
  kFileNotFound = 2,
  kAccessDenied = 5,
  kSharingViolation = 32,
  kNoRecord = 33,  // no next or previous record from the current position
  kRecordNotFound = 35,
  kFileNotOpen = 37,
  kDuplicateKey = 40,
  kRecordHeld = 43,
  kRebuildKeys = 46,
  kInvalidFile = 47,    // not a data file of the expected layout
  kIoError = 90,        // the operating system or the database refused the operation
  kBusy = 91,           // another station kept the file locked for too long
  kNoDevice = 92,       // a report destination (printer) is not there
  kWaitAbandoned = 93,  // the user gave up waiting for another station; nothing was done
};

// Upper-case text of a code, at most 32 characters.
const char* ErrorText(Err code);

// The last error of any runtime service, each thread's own: a thread that prints a batch of
// sheets while the program reads on sets and reads its own.
Err LastError();
const std::string& LastErrorText();
// Sets the last error; `text` empty means the code's standard text. Returns `code`. The file
// the error concerns is forgotten.
Err SetLastError(Err code, std::string text = {});
// The file the last error concerns (a data file's path, set by the record-file services with
// each error they give), "" when none.
const std::string& LastErrorFile();
void SetLastErrorFile(std::string path);

inline bool Ok(Err e) {
  return e == Err::kOk;
}

}  // namespace kestrand
