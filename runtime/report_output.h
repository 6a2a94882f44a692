// Report outputs: the bytes of a report going to one destination, and what a destination name
// means (disk files, the printer ports, the screen's temporary files).
//
// Destination names:
//   "name"      a disk file, replaced whole (a device or FIFO: written into); "+name" appends.
//   "LPT1".."LPT4" (any case, "+" allowed): a printer port. The port's device /dev/lp0../dev/lp3
//               is written directly when it exists and this user may write it; otherwise the
//               output is held in a spool file and handed to the system spooler by
//               DeliverPrinterJobs(): `lp -s` (LPT1: the default printer, LPTn: the queue named
//               "LPTn"), or `lpr` when there is no `lp`; both run without a shell with a fixed
//               argument list and read the job from their standard input. A job no spooler took
//               is kept in the current directory as LPTn.PRN (LPTn-2.PRN, ... when taken), and
//               DeliverPrinterJobs says where. "+LPTn" continues the job not yet delivered, so
//               that a report and the banner that follows it stay one job.
//   "CON"       the console: a full-screen program cannot let a report run over its screen, so
//               the service refuses it (kNoDevice); callers show such reports in their viewer.
// A report can also go to a sink of the caller's (OpenSink): the command-line tool prints to its
// standard output or converts the bytes on their way to a file.
//
// Every call sets the last error (runtime/errors.h) and returns it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace kestrand {

// Receives a report's bytes in pieces, in order; an error code other than kOk stops the report.
using ReportSink = std::function<Err(std::string_view bytes)>;

// The bytes of a report going to one destination (see the names above).
class ReportOutput {
 public:
  ReportOutput();
  ~ReportOutput();
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  // A disk name is written as OutputFile writes (runtime/safe_files.h): a device or FIFO is
  // written into, a regular file is replaced whole at Close (or added to, with "+"), and kept as
  // it was when the report could not be written. Errors: kAccessDenied / kFileNotFound /
  // kIoError for files (a data file or its companion, a link, a directory or an open data file
  // is refused, see CheckReportTarget), kNoDevice for "CON" and names that are not a
  // destination (blank).
  [[nodiscard]] Err Open(std::string_view destination);
  // Sends the bytes to `sink` instead of a destination: small pieces gathered, a piece as large
  // as a sheet as it comes.
  [[nodiscard]] Err OpenSink(ReportSink sink);
  [[nodiscard]] Err Write(std::string_view bytes);
  // Bytes are buffered: a write error may show at a later Write or at Close.
  // A printer job stays held until DeliverPrinterJobs().
  [[nodiscard]] Err Close();
  bool is_open() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether `destination` (with or without "+") names a printer port; its number 1-4, else 0.
int PrinterPort(std::string_view destination);
// Whether it names the console.
bool IsConsole(std::string_view destination);
// The destination with a leading "+" (so that a report appends to it), unless it has one.
std::string Appending(std::string_view destination);
// The destination without its leading "+".
std::string_view NotAppending(std::string_view destination);

// Whether a report may go to `destination` (with or without "+"), judged before it runs: the
// printer ports, the console and this process's temporary files always may; a disk file may when
// CheckOutputTarget (runtime/safe_files.h) lets it. Otherwise kAccessDenied with the reason.
[[nodiscard]] Err CheckReportTarget(std::string_view destination);

}  // namespace kestrand
