// Writing files that cannot be turned against the user: every file the runtime writes by name (a
// report, the error log, a lock file) is opened without following a link, must be a plain file,
// and must not be one of the files this process keeps open as data (whatever name reaches it).
//
// Every call that can fail sets the last error (runtime/errors.h).
#pragma once

#include <sys/types.h>

#include <string>

#include "runtime/errors.h"

namespace kestrand {

// A file by identity: the same file under any name (a hard link) has the same id.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

// Marks a file as one no report or log may write (the data files and their lock files). Marks
// count: a file marked twice stays protected until unmarked twice.
void ProtectFile(const FileId& id);
void UnprotectFile(const FileId& id);
bool IsProtectedFile(const FileId& id);
// The id of the file a path names now (without following a final link); false when it has none.
bool IdOf(const std::string& path, FileId* id);

// Why `path` may not be written, judged before anything is opened: kOk when it is missing or a
// plain file that is not protected; otherwise kAccessDenied with a text that says what it is
// ("NAME IS A LINK", "NAME IS A DIRECTORY", "NAME IS A DEVICE OR FIFO", "NAME IS AN OPEN DATA
// FILE"). The same checks run again on the descriptor when the file is opened.
[[nodiscard]] Err CheckWriteTarget(const std::string& path);

// Opens `path` for writing with `flags` (O_WRONLY or O_RDWR, and O_CREAT, O_EXCL, O_APPEND, O_TRUNC
// as wanted; O_NOFOLLOW and O_CLOEXEC are added), new files getting `mode` less the umask. A FIFO
// or device is never waited on. Returns the descriptor, or -1 with the last error set (as
// CheckWriteTarget, or kFileNotFound / kAccessDenied / kIoError from the system). O_TRUNC takes
// effect only once the file passed the checks.
int OpenForWriting(const std::string& path, int flags, mode_t mode);

// Sets the last error for a failed system call on a file (`e` is its errno) and returns it:
// kFileNotFound, kAccessDenied (with the texts above for a link, a directory, a device or FIFO)
// or kIoError.
Err SetLastErrorFromSystem(int e);

}  // namespace kestrand
