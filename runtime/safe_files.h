// Writing files that cannot be turned against the user: every file the runtime writes by name (a
// report, the error log, a lock file) is opened without following a link, must be a plain file,
// and must not be one of the files this process keeps open as data (whatever name reaches it).
// A report's or an export's file follows one rule of its own (OutputFile): it may also be a
// device or FIFO, which is written into, and it never is a data file or one of its companions.
//
// Every call that can fail sets the last error (runtime/errors.h).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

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
// The same for a failure met while writing an output file, a full disk and a file too large told
// plainly ("DISK FULL", "FILE TOO LARGE"); `reason` gets the system's own words.
Err SetLastErrorFromWriting(int e, std::string* reason);

// Whether the last part of `path` names a data file or a file that belongs to one, whatever the
// case of its letters: NAME.DAT itself, its -lock, -journal, -wal and -shm files, and the files
// built beside it (NAME.DAT-new-..., NAME.DAT-rebuild, NAME.DAT.new-..., NAME.DAT.import-...,
// with their own companions). A name that only contains ".DAT" elsewhere ("LIST.DAT.TXT") is none
// of them.
bool IsDataFileName(std::string_view path);

// Whether a report or an export may go to `path`, judged by its name and by what it is now:
// kOk for a missing name, a regular file, a character device or a FIFO (or a link to one of
// those two); otherwise kAccessDenied
// with "NAME IS A DATA FILE" (IsDataFileName), "NAME IS A LINK", "NAME IS A DIRECTORY", "NAME IS
// AN OPEN DATA FILE" (a protected file under any name) or "NAME IS A DEVICE OR FIFO" (a block
// device or a socket).
[[nodiscard]] Err CheckOutputTarget(const std::string& path);
// The words a command line tool says for one of those refusals (given its error text); other
// texts are given back as they are.
std::string RefusalWords(const std::string& error_text);

// The file a report or an export writes by name, by the one rule for all of them (the program's
// Disk destination and every writing command of the tool):
// - a name CheckOutputTarget refuses is refused, judged again on the descriptor that is opened;
// - an existing character device or FIFO is opened and written into, never replaced (/dev/null,
//   a printer's device), and so is one a link leads to (/dev/stdout); any other link is
//   refused; a FIFO nobody reads is waited for or refused (`wait`);
// - a regular file is replaced whole or not at all: the bytes go to NAME.part-PID beside it,
//   which takes the name (and the old file's permissions) only at Commit; appending adds to the
//   file in place;
// - standard output and error (/dev/stdout, /dev/stderr, /dev/fd/1, ...; and a command's "-")
//   are the streams the process was given, written as they stand.
// A replacing file's bytes are gathered into large blocks, which a thread of the file's own
// writes while the caller goes on, and whose writeback to the disk starts as each is written
// (with the sync option, also synced now and then, so that the sync at Commit finds little left
// to do). A failed write shows at a later Write or
// at Commit (or CommitNew), with the system's reason; nothing more is written after it. A
// device, FIFO, standard stream or appended file is written at once, as each Write comes.
// Every call that can fail sets the last error and keeps reason(): the system's own words for a
// failure of the system (disk full, permission, not a directory), or what the refused name is.
class OutputFile {
 public:
  struct Options {
    bool append = false;  // add to a regular file instead of replacing it
    bool wait = false;    // wait for a FIFO's reader instead of refusing a FIFO nobody reads
    // Whether Commit will sync the file (a report, which can be printed again, need not wait for
    // the disk): the writer's thread then also syncs now and then as the file grows.
    bool sync = true;
  };

  OutputFile();
  ~OutputFile();  // a file not committed is left as it was
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  [[nodiscard]] Err Open(const std::string& path, Options options);
  [[nodiscard]] Err Open(const std::string& path) { return Open(path, Options{}); }
  [[nodiscard]] Err OpenStandardOutput();
  [[nodiscard]] Err Write(std::string_view bytes);
  // Ends the writing: with `sync`, the bytes are on the disk first; a replacing file then takes
  // its name. On failure the file named is as it was before Open.
  [[nodiscard]] Err Commit(bool sync = true);
  // As Commit, but the file takes its name only where no file has it: one there before, or one
  // that came meanwhile, is left as it is (*existed true, what was written dropped). A name
  // written into directly (a device, a FIFO, standard output, an added-to file) counts as taken.
  [[nodiscard]] Err CommitNew(bool sync, bool* existed);
  // Drops what was written to a replacing file; the file named stays as it was.
  void Abandon();
  bool is_open() const { return fd_ >= 0; }
  // Whether Write gathers the bytes into large blocks itself (a replacing file).
  bool gathers() const { return !beside_.empty(); }
  const std::string& reason() const { return reason_; }

 private:
  Err Refuse(Err e);  // keeps LastErrorText() as the reason
  Err SystemFailure(int e);
  // Takes a device, FIFO or appended file once its descriptor passes the checks.
  Err Adopt(int fd, bool through_link = false);
  // Writes what is gathered and waits for the writer; the errno of the first failed write or 0.
  int Drain();
  // Hands the gathered block to the writer (starting it the first time).
  [[nodiscard]] Err Hand();
  struct Writer;  // the thread writing a replacing file's blocks
  std::string path_;
  std::string beside_;  // the replacing file's own name while it is written, else empty
  int fd_ = -1;
  bool borrowed_ = false;  // standard output or error: not ours to close
  std::string reason_;
  std::string block_;  // a replacing file's bytes not yet handed to the writer
  std::unique_ptr<Writer> writer_;
  int replaced_ = -1;  // a large file the name holds now, open until the writer takes it
  bool sync_ = true;   // Options::sync
};

}  // namespace kestrand
