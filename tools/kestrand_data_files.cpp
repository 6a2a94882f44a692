// The tool's files: output beside and renamed, bounded input, the data files.
#include "tools/kestrand_data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "data/records.h"
#include "runtime/errors.h"
#include "runtime/record_file.h"

namespace kestrand::tool {

bool OutputFile::Failed(std::string* why) const {
  *why = shown_ + ": " + file_.reason();
  return false;
}

bool OutputFile::Open(const std::string& path, std::string* why, bool sync) {
  shown_ = path == "-" ? "standard output" : path;
  sync_ = sync;
  Err e = path == "-" ? file_.OpenStandardOutput() : file_.Open(path, {.wait = true, .sync = sync});
  return Ok(e) || Failed(why);
}

bool OutputFile::Write(std::string_view bytes, std::string* why) {
  return Ok(file_.Write(bytes)) || Failed(why);
}

bool OutputFile::Close(bool sync, std::string* why) {
  (void)why;  // failures to close show at Commit, which then leaves the old file in place
  sync_ = sync;
  return true;
}

bool OutputFile::Commit(std::string* why) {
  return Ok(file_.Commit(sync_)) || Failed(why);
}

bool OutputTargetAllowed(const std::string& path, std::string* why) {
  if (path == "-" || Ok(CheckOutputTarget(path))) return true;
  *why = path + ": " + RefusalWords(LastErrorText());
  return false;
}

bool OutputFile::CommitNew(std::string* why, bool* existed) {
  return Ok(file_.CommitNew(sync_, existed)) || Failed(why);
}

bool ReadInput(const std::string& path, size_t limit, std::string* text, std::string* why) {
  // Non-blocking, so that a FIFO cannot hold the open; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st;
  // Other types are refused before the first read, since a device could deliver data without end.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    *why = directory ? "a directory, not a design file" : "not a regular file";
    return false;
  }
  text->clear();
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // Checked before appending, so text never grows past limit; a file of exactly limit bytes is
    // accepted.
    if (text->size() + static_cast<size_t>(n) > limit) {
      ::close(fd);
      *why = "larger than " + std::to_string(limit >> 20) + " MiB: not a design file";
      return false;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string ServiceError(const std::string& path) {
  return path + ": " + LastErrorText() + " (" + std::to_string(static_cast<int>(LastError())) + ")";
}

bool OpenDataFile(std::string_view name, const std::string& path, std::string* why,
                  const OpenOptions& options) {
  const data::DataFileInfo* info = data::FindDataFile(name);
  if (!info) {
    *why = std::string(name) + ": no such data file";
    return false;
  }
  RecordFile& file = info->file();
  file.Close();
  file.SetPath(path);
  Err e = file.Open(options);
  if (e == Err::kRebuildKeys) {
    e = file.BuildKeys();
    if (Ok(e)) {
      file.Close();
      e = file.Open(options);
    }
  }
  if (!Ok(e)) {
    *why = ServiceError(path);
    if (e == Err::kFileNotFound) *why += "; run the command in the directory of the data files";
    return false;
  }
  return true;
}

bool OpenDataFiles(std::span<const DataFileToOpen> files, std::string* why,
                   const OpenOptions& options) {
  std::vector<std::string> whys(files.size());
  std::vector<char> opened(files.size(), 0);
  auto open = [&](size_t i) {
    opened[i] = OpenDataFile(files[i].name, files[i].path, &whys[i], options) ? 1 : 0;
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < files.size(); ++i) {
    try {
      threads.emplace_back(open, i);
    } catch (const std::system_error&) {
      open(i);  // no thread to be had: opened here
    }
  }
  if (!files.empty()) open(0);
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < files.size(); ++i) {
    if (!opened[i]) {
      *why = whys[i];
      return false;
    }
  }
  return true;
}

bool OpenOrCreateMechFile(const std::string& path, std::string* why) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    // Built beside its name and renamed into place, so that a station starting meanwhile never
    // opens a file that is still being made.
    const std::string temp = path + ".new-" + std::to_string(::getpid());
    RecordFile& file = data::MechFile();
    file.Close();
    file.SetPath(temp);
    Err e = file.Create();
    file.Close();
    // Linked, not renamed: another run that made the file at the same moment keeps its file
    // (and what it has written there already); this one then opens that one.
    const bool linked = Ok(e) && ::link(temp.c_str(), path.c_str()) == 0;
    const int link_error = errno;
    for (const char* suffix : {"", "-journal", "-lock"}) ::unlink((temp + suffix).c_str());
    if (!Ok(e) || (!linked && link_error != EEXIST)) {
      *why = Ok(e) ? path + ": " + std::strerror(link_error) : ServiceError(path);
      return false;
    }
  }
  return OpenDataFile("MECH", path, why);
}

void CloseDataFiles() {
  for (const data::DataFileInfo& info : data::DataFiles()) info.file().Close();
}

}  // namespace kestrand::tool
