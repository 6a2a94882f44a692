// Text files: append lines, read lines with their byte positions, reposition, remove. Used for
// the error log, report files and the viewer's line index.
//
// Every call sets the last error (runtime/errors.h) and returns it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace kestrand {

class TextFile {
 public:
  enum class Mode { kRead, kAppend, kReadWrite };

  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;

  // Opens an existing file (kFileNotFound, kAccessDenied). For writing (kAppend, kReadWrite) and
  // in every call below that writes, the file is opened as OpenForWriting does
  // (runtime/safe_files.h): never through a link, never a directory, device, FIFO or open data
  // file (kAccessDenied, with a text that says which). Files made new follow the umask.
  [[nodiscard]] Err Open(const std::string& path, Mode mode);
  // Creates the file, replacing an existing one, open for appending.
  [[nodiscard]] Err Create(const std::string& path);
  // Creates a new file that must not exist yet, open for reading and appending. kAccessDenied
  // when the name is taken.
  [[nodiscard]] Err CreateNew(const std::string& path);
  // Opens for appending, creating the file when it is missing.
  [[nodiscard]] Err OpenOrCreateForAppend(const std::string& path);
  // Works on a second descriptor of a file this process already has open (a temporary file kept
  // from its exclusive creation), so that its name is never looked up again.
  [[nodiscard]] Err OpenDescriptor(int fd);
  void Close();
  bool is_open() const { return fd_ >= 0; }

  // Appends the bytes of `line` followed by `ending`.
  [[nodiscard]] Err Append(std::string_view line, std::string_view ending = "\r\n");
  // Appends raw bytes.
  [[nodiscard]] Err Write(std::string_view bytes);
  // Reads the next line (without its CR LF or LF) and the byte position where it starts.
  // kNoRecord at the end of the file.
  [[nodiscard]] Err ReadNext(std::string& line, int64_t& pos);
  // The next read starts at byte `pos`.
  [[nodiscard]] Err SetPos(int64_t pos);
  bool Eof();
  int64_t Size();
  // Reads up to `n` bytes at byte `pos`, outside the line reading; the count read, -1 on error.
  int64_t ReadAt(int64_t pos, char* out, size_t n);

  [[nodiscard]] static Err Remove(const std::string& path);
  static bool Exists(const std::string& path);

 private:
  Err OpenWith(const std::string& path, int flags, unsigned mode);
  Err Adopt(int fd);
  bool Fill();
  int fd_ = -1;
  std::string buf_;        // read buffer
  size_t buf_pos_ = 0;     // next unread byte in buf_
  int64_t buf_start_ = 0;  // file position of buf_[0]
  bool at_end_ = false;
};

}  // namespace kestrand
