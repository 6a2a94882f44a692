// Reports, their destinations and the program's temporary files.
//
// Printer jobs: a port without a writable device gets its bytes in a spool file (a TempFile).
// The job stays held across Close so that "+LPTn" can continue it; DeliverPrinterJobs pipes it
// into the spooler, or keeps it under a name that takes no existing file.
#include "runtime/report.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "runtime/program.h"
#include "runtime/safe_files.h"
#include "runtime/text_file.h"

extern char** environ;

namespace kestrand {

// ---------------------------------------------------------------------------------------------
// Sections

Section::Piece& Section::Current() {
  if (pieces_.empty() || pieces_.back().raw) pieces_.emplace_back();
  return pieces_.back();
}

Section& Section::Line() {
  pieces_.emplace_back();
  return *this;
}

Section& Section::EmptyLines(int n) {
  for (int i = 0; i < n; ++i) Line();
  return *this;
}

Section& Section::Text(int col, std::string_view cp437) {
  Current().items.push_back(Item{col, 0, std::string(cp437), {}});
  return *this;
}

Section& Section::Field(int col, int width, std::function<std::string()> value) {
  Current().items.push_back(Item{col, width, {}, std::move(value)});
  return *this;
}

Section& Section::Number(int col, const Picture& pic, std::function<double()> value) {
  Picture p = pic;
  return Field(col, pic.width, [p, value = std::move(value)] { return p.Format(value()); });
}

Section& Section::Ending(std::string_view ending) {
  Piece& p = Current();
  p.own_ending = true;
  p.ending = std::string(ending);
  return *this;
}

Section& Section::Raw(std::string_view bytes) {
  Piece p;
  p.raw = true;
  p.bytes = std::string(bytes);
  pieces_.push_back(std::move(p));
  return *this;
}

std::string Section::Render() const {
  std::string out;
  for (const Piece& p : pieces_) {
    if (p.raw) {
      out += p.bytes;
      continue;
    }
    std::string canvas;
    for (const Item& it : p.items) {
      std::string text =
          it.width > 0 ? Pad(it.value ? it.value() : std::string(), static_cast<size_t>(it.width))
                       : it.text;
      size_t col = static_cast<size_t>(std::max(it.col, 0));
      if (canvas.size() < col + text.size()) canvas.resize(col + text.size(), ' ');
      canvas.replace(col, text.size(), text);
    }
    out += rule_.before;
    out += canvas;
    out += p.own_ending ? p.ending : rule_.after;
  }
  return out;
}

int CountLines(std::string_view bytes) {
  // find() skips the text between line feeds many bytes at a time; a report counts every one.
  int n = 0;
  for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
    ++n;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Temporary files

namespace {

// The names of the live temporary files, in storage a signal handler may read: a slot's name is
// written before it is marked used, and unmarked before it is reused.
struct SignalSlot {
  std::atomic<bool> used{false};
  char name[16] = {};
};
constexpr size_t kSignalSlots = 16;
SignalSlot signal_slots[kSignalSlots];

void RemoveInSignal() {
  for (SignalSlot& slot : signal_slots)
    if (slot.used.load()) ::unlink(slot.name);
}

// The live temporary files by name: their descriptors, and the signal slot each has (or none).
struct Live {
  int fd;
  SignalSlot* slot;
};
std::map<std::string, Live, std::less<>>& LiveTempFiles() {
  static std::map<std::string, Live, std::less<>> files;
  static bool registered = [] {
    AddCleanup([] {
      for (const auto& [name, live] : LiveTempFiles()) ::unlink(name.c_str());
    });
    AddSignalCleanup(RemoveInSignal);
    return true;
  }();
  (void)registered;
  return files;
}

void AddLive(const std::string& name, int fd) {
  SignalSlot* slot = nullptr;
  for (SignalSlot& s : signal_slots) {
    if (!s.used.load() && name.size() < sizeof s.name) {
      std::memcpy(s.name, name.c_str(), name.size() + 1);
      s.used.store(true);
      slot = &s;
      break;
    }
  }
  LiveTempFiles()[name] = Live{fd, slot};
}

void DropLive(const std::string& name) {
  auto& files = LiveTempFiles();
  auto it = files.find(name);
  if (it == files.end()) return;
  if (it->second.slot != nullptr) it->second.slot->used.store(false);
  files.erase(it);
}

}  // namespace

TempFile::~TempFile() {
  (void)Remove();
}

TempFile::TempFile(TempFile&& other) noexcept
    : name_(std::exchange(other.name_, {})), fd_(std::exchange(other.fd_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    (void)Remove();
    name_ = std::exchange(other.name_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Err TempFile::Create() {
  (void)Remove();
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::string name = "$T" + std::to_string(RandomBetween(100000, 999999)) + ".TMP";
    int fd =
        ::open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      name_ = name;
      fd_ = fd;
      AddLive(name_, fd_);
      return SetLastError(Err::kOk);
    }
    if (errno != EEXIST) return SetLastError(Err::kAccessDenied, "CANNOT CREATE " + name);
  }
  return SetLastError(Err::kIoError, "NO FREE TEMPORARY FILE NAME");
}

std::string TempFile::Release() {
  std::string name = std::exchange(name_, {});
  DropLive(name);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return name;
}

Err TempFile::Remove() {
  if (name_.empty()) return SetLastError(Err::kOk);
  std::string name = std::exchange(name_, {});
  DropLive(name);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
    return SetLastError(Err::kAccessDenied, "CANNOT REMOVE " + name);
  }
  return SetLastError(Err::kOk);
}

int TempFile::DescriptorOf(std::string_view name) {
  const auto& files = LiveTempFiles();
  auto it = files.find(name);
  return it == files.end() ? -1 : it->second.fd;
}

// ---------------------------------------------------------------------------------------------
// Destinations

namespace {

PrinterSetup& Setup() {
  static PrinterSetup setup;
  return setup;
}

// A printer job not yet handed to the spooler, one per port.
struct HeldJob {
  TempFile spool;
};
std::array<HeldJob, 4>& HeldJobs() {
  // The table of live files is made first so that it outlives the jobs, which leave it as the
  // program ends.
  (void)LiveTempFiles();
  static std::array<HeldJob, 4> jobs;
  return jobs;
}

std::string DevicePath(int port) {
  const std::string& pat = Setup().device_pattern;
  size_t at = pat.find("%d");
  if (at == std::string::npos) return pat;
  return pat.substr(0, at) + std::to_string(port - 1) + pat.substr(at + 2);
}

// Runs `argv` without a shell, its standard input the file open on `input` (read from its
// start), output discarded. True when it ran and exited with 0.
bool RunWithInput(const std::vector<std::string>& argv, int input) {
  // A second descriptor of the same open file, moved back to its start (the job is complete, and
  // writes to it append wherever the offset stands).
  int in = ::fcntl(input, F_DUPFD_CLOEXEC, 0);
  if (in < 0 || ::lseek(in, 0, SEEK_SET) != 0) {
    if (in >= 0) ::close(in);
    return false;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    ::close(in);
    return false;
  }
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives the job's file a lasting name that takes no existing file; "" when none could be found.
std::string KeepJob(int port, TempFile& spool) {
  std::string base = "LPT" + std::to_string(port);
  for (int n = 1; n < 1000; ++n) {
    std::string name = n == 1 ? base + ".PRN" : base + "-" + std::to_string(n) + ".PRN";
    // The file we hold gets the name, not whatever the spool's name may lead to by now.
    std::string held = "/proc/self/fd/" + std::to_string(spool.fd());
    int rc = ::linkat(AT_FDCWD, held.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc only the name is left to link. With it, a spool file whose name someone took
    // away is not replaced by whatever that name leads to now.
    if (rc != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
      rc = ::link(spool.name().c_str(), name.c_str());
    if (rc == 0) {
      (void)spool.Remove();
      return name;
    }
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

void SetPrinterSetup(PrinterSetup setup) {
  Setup() = std::move(setup);
}
const PrinterSetup& GetPrinterSetup() {
  return Setup();
}

std::string_view NotAppending(std::string_view destination) {
  if (!destination.empty() && destination.front() == '+') destination.remove_prefix(1);
  return destination;
}

std::string Appending(std::string_view destination) {
  return "+" + std::string(NotAppending(destination));
}

int PrinterPort(std::string_view destination) {
  std::string d = Upper(Clip(NotAppending(destination)));
  if (d.size() == 4 && d.compare(0, 3, "LPT") == 0 && d[3] >= '1' && d[3] <= '4') return d[3] - '0';
  return 0;
}

bool IsConsole(std::string_view destination) {
  return Upper(Clip(NotAppending(destination))) == "CON";
}

Err DeliverPrinterJobs(std::string* why) {
  std::string failed;
  for (int port = 1; port <= 4; ++port) {
    TempFile& spool = HeldJobs()[static_cast<size_t>(port - 1)].spool;
    if (spool.name().empty()) continue;
    bool sent = false;
    for (const Spooler& s : Setup().spoolers) {
      if (s.argv.empty()) continue;
      std::vector<std::string> argv = s.argv;
      if (port > 1 && !s.queue_option.empty()) {
        argv.push_back(s.queue_option);
        argv.push_back("LPT" + std::to_string(port));
      }
      if (RunWithInput(argv, spool.fd())) {
        sent = true;
        break;
      }
    }
    if (sent) {
      (void)spool.Remove();
      continue;
    }
    std::string kept = KeepJob(port, spool);
    if (!failed.empty()) failed += "; ";
    failed += "No printer on LPT" + std::to_string(port) + ": report kept in " +
              (kept.empty() ? spool.name() : kept);
    // No lasting name could be made: keep the spool file itself rather than lose the job.
    if (kept.empty()) spool.Release();
  }
  if (why != nullptr) *why = failed;
  if (!failed.empty()) return SetLastError(Err::kNoDevice, "NO PRINTER");
  return SetLastError(Err::kOk);
}

struct ReportOutput::Impl {
  OutputFile named;     // a disk file, device or FIFO named by the user
  TextFile file;        // this process's temporary file
  int device = -1;      // a printer device written directly
  int port = 0;         // the port of a held job
  TextFile spool;       // the held job's file, open for appending
  ReportSink sink;      // the caller's sink
  std::string pending;  // bytes not yet written: a report writes many small sections
  Err failed = Err::kOk;
  std::string failed_text;

  Err Flush();

  ~Impl() {
    if (device >= 0) ::close(device);
  }
};

ReportOutput::ReportOutput() : impl_(std::make_unique<Impl>()) {}
ReportOutput::~ReportOutput() {
  (void)Close();
}

bool ReportOutput::is_open() const {
  return impl_->named.is_open() || impl_->file.is_open() || impl_->device >= 0 ||
         impl_->spool.is_open() || impl_->sink != nullptr;
}

Err ReportOutput::OpenSink(ReportSink sink) {
  (void)Close();
  if (!sink) return SetLastError(Err::kNoDevice, "NO DESTINATION NAME");
  impl_->sink = std::move(sink);
  return SetLastError(Err::kOk);
}

Err ReportOutput::Open(std::string_view destination) {
  (void)Close();
  bool append = !destination.empty() && destination.front() == '+';
  std::string name = Clip(NotAppending(destination));
  if (name.empty()) return SetLastError(Err::kNoDevice, "NO DESTINATION NAME");
  if (IsConsole(name)) return SetLastError(Err::kNoDevice, "CON IS SHOWN ON THE SCREEN");
  if (int port = PrinterPort(name)) {
    std::string dev = DevicePath(port);
    int fd = ::open(dev.c_str(), O_WRONLY | O_NOCTTY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
        impl_->device = fd;
        return SetLastError(Err::kOk);
      }
      ::close(fd);
    }
    TempFile& spool = HeldJobs()[static_cast<size_t>(port - 1)].spool;
    if (!append && !spool.name().empty()) {
      // A new job on the port: the one held before goes first.
      std::string why;
      Err e = DeliverPrinterJobs(&why);
      if (!Ok(e)) return SetLastError(e, why);
    }
    if (spool.name().empty()) {
      Err e = spool.Create();
      if (!Ok(e)) return e;
    }
    impl_->port = port;
    return impl_->spool.OpenDescriptor(spool.fd());
  }
  if (int fd = TempFile::DescriptorOf(name); fd >= 0) {
    Err e = impl_->file.OpenDescriptor(fd);
    if (Ok(e) && !append && ::ftruncate(fd, 0) != 0) return SetLastError(Err::kIoError);
    return e;
  }
  return impl_->named.Open(name, {.append = append});
}

Err CheckReportTarget(std::string_view destination) {
  std::string name = Clip(NotAppending(destination));
  if (name.empty() || PrinterPort(name) != 0 || IsConsole(name) ||
      TempFile::DescriptorOf(name) >= 0)
    return SetLastError(Err::kOk);
  return CheckOutputTarget(name);
}

Err ReportOutput::Impl::Flush() {
  if (pending.empty() || failed != Err::kOk) {
    pending.clear();
    return failed == Err::kOk ? SetLastError(Err::kOk) : SetLastError(failed, failed_text);
  }
  std::string_view bytes = pending;
  Err e = Err::kOk;
  if (named.is_open()) {
    e = named.Write(bytes);
  } else if (file.is_open()) {
    e = file.Write(bytes);
  } else if (sink) {
    e = sink(bytes);
  } else if (spool.is_open()) {
    e = spool.Write(bytes);
  } else {
    while (!bytes.empty()) {
      ssize_t n = ::write(device, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        e = SetLastError(Err::kNoDevice, "PRINTER WRITE FAILED");
        break;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  pending.clear();
  if (e != Err::kOk) {
    failed = e;
    failed_text = LastErrorText();
  }
  return e == Err::kOk ? SetLastError(Err::kOk) : e;
}

Err ReportOutput::Write(std::string_view bytes) {
  if (!is_open()) return SetLastError(Err::kFileNotOpen);
  if (impl_->failed != Err::kOk) return SetLastError(impl_->failed, impl_->failed_text);
  impl_->pending.append(bytes);
  if (impl_->pending.size() >= (1 << 16)) return impl_->Flush();
  return SetLastError(Err::kOk);
}

Err ReportOutput::Close() {
  Err flushed = is_open() ? impl_->Flush() : Err::kOk;
  std::string flushed_text = LastErrorText();
  impl_->failed = Err::kOk;
  impl_->failed_text.clear();
  // A file the report was to replace keeps what it held when the report could not be written.
  if (impl_->named.is_open()) {
    if (flushed != Err::kOk) {
      impl_->named.Abandon();
    } else if (Err e = impl_->named.Commit(); e != Err::kOk) {
      flushed = e;
      flushed_text = LastErrorText();
    }
  }
  impl_->file.Close();
  impl_->spool.Close();
  impl_->sink = nullptr;
  impl_->port = 0;
  if (impl_->device >= 0) {
    int rc = ::close(impl_->device);
    impl_->device = -1;
    if (rc != 0 && flushed == Err::kOk) return SetLastError(Err::kNoDevice, "PRINTER WRITE FAILED");
  }
  if (flushed != Err::kOk) return SetLastError(flushed, flushed_text);
  return SetLastError(Err::kOk);
}

// ---------------------------------------------------------------------------------------------
// Reports

void Report::Restart() {
  page_open_ = false;
  lines_on_page_ = 0;
  if (page_no_ != nullptr) *page_no_ = 1;
}

Err Report::Open(std::string_view destination) {
  Restart();
  return out_.Open(destination);
}

Err Report::OpenSink(ReportSink sink) {
  Restart();
  return out_.OpenSink(std::move(sink));
}

Err Report::Emit(std::string_view bytes) {
  lines_on_page_ += CountLines(bytes);
  return out_.Write(bytes);
}

Err Report::StartPage() {
  page_open_ = true;
  lines_on_page_ = 0;
  Err e = Emit(header_.Render());
  header_lines_ = lines_on_page_;
  return e;
}

Err Report::OpenPage() {
  if (!out_.is_open()) return SetLastError(Err::kFileNotOpen);
  return page_open_ ? SetLastError(Err::kOk) : StartPage();
}

Err Report::Place(std::string_view bytes) {
  if (page_length_ > 0 && lines_on_page_ > header_lines_) {
    if (footer_lines_ < 0) footer_lines_ = CountLines(footer_.Render());
    int footer_lines = footer_lines_;
    if (lines_on_page_ + CountLines(bytes) + footer_lines > page_length_) {
      Err e = NewPage();
      if (!Ok(e)) return e;
    }
  }
  return Emit(bytes);
}

Err Report::Print(const Section& s) {
  if (Err e = OpenPage(); !Ok(e)) return e;
  // Rendered once its page is open: a field may show the page number.
  return Place(s.Render());
}

Err Report::PrintRaw(std::string_view bytes) {
  if (Err e = OpenPage(); !Ok(e)) return e;
  return Place(bytes);
}

Err Report::NewPage() {
  if (Err e = OpenPage(); !Ok(e)) return e;
  Err e = Emit(footer_.Render());
  if (!Ok(e)) return e;
  if (page_no_ != nullptr) ++*page_no_;
  return StartPage();
}

Err Report::Close() {
  Err e = Err::kOk;
  std::string text;
  if (out_.is_open() && page_open_) {
    e = Emit(footer_.Render());
    text = LastErrorText();
  }
  page_open_ = false;
  Err c = out_.Close();
  if (!Ok(e)) return SetLastError(e, text);
  return c;
}

}  // namespace kestrand
