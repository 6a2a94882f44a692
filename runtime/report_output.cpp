// Report outputs: destination names, the outputs to files, printer ports and sinks, and the
// check of a report's target.
//
// Invariants (those marked (assert) are checked in the debug and sanitizer builds):
// 1. An output is open on at most one of: a file, device or FIFO the user named, this process's
//    temporary file, a printer device, a held printer job, a sink. (assert)
// 2. A write error is kept: every later Write and the Close give it, and nothing more is written.
#include "runtime/report_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "runtime/program.h"
#include "runtime/report_internal.h"
#include "runtime/report_spooler.h"
#include "runtime/safe_files.h"
#include "runtime/temp_file.h"
#include "runtime/text_file.h"

namespace kestrand {

using report_internal::DevicePath;
using report_internal::HeldJobs;

namespace {
// The size from which a piece is handed to a sink without being gathered first.
constexpr size_t kWholePiece = 2048;
}  // namespace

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
  // Writes `bytes` to the place the output is open on; a failure is kept (invariant 2).
  Err Send(std::string_view bytes);
  // How many of the places a report can go to are open (invariant 1: at most one).
  int Targets() const {
    return int{named.is_open()} + int{file.is_open()} + int{device >= 0} + int{spool.is_open()} +
           int{sink != nullptr};
  }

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
  return impl_->named.Open(name, {.append = append, .sync = false});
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
  const Err e = Send(pending);
  pending.clear();
  return e;
}

Err ReportOutput::Impl::Send(std::string_view bytes) {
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
  if (e != Err::kOk) {
    failed = e;
    failed_text = LastErrorText();
  }
  return e == Err::kOk ? SetLastError(Err::kOk) : e;
}

Err ReportOutput::Write(std::string_view bytes) {
  if (!is_open()) return SetLastError(Err::kFileNotOpen);
  assert(impl_->Targets() == 1);  // invariant 1
  if (impl_->failed != Err::kOk) return SetLastError(impl_->failed, impl_->failed_text);
  // A caller's sink gathers what it needs: a piece as large as a sheet goes to it as it is,
  // after what waits before it, rather than through one more copy.
  if (impl_->sink && bytes.size() >= kWholePiece) {
    if (Err e = impl_->Flush(); e != Err::kOk) return e;
    return impl_->Send(bytes);
  }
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
    } else if (Err e = impl_->named.Commit(false); e != Err::kOk) {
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

}  // namespace kestrand
