// Reports: sections of fixed text and fields laid out on lines, printed to a destination with
// page overflow, page header and footer; the destinations themselves (disk files, the printer
// ports, the screen's temporary files).
//
// Destination names:
//   "name"      a disk file, replaced;  "+name" appends to it.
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
// Lines: every section is rendered by its LineRule: each line is `before`, the line's canvas
// (fixed text and fields at their columns, gaps blank, as wide as its rightmost item), then
// `after` (or the line's own ending). Raw pieces (a lone carriage return, a form feed) are bytes
// outside any line. A page's length counts line feeds.
//
// Every call sets the last error (runtime/errors.h) and returns it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/picture.h"

namespace kestrand {

// How a section turns its lines into bytes.
struct LineRule {
  std::string before;  // e.g. "\r": a carriage return before each line's text
  std::string after;   // e.g. "\n": the break after it
};

// A part of a report: lines of fixed text and fields. Fields read their values when the section
// is printed.
class Section {
 public:
  explicit Section(LineRule rule = {"", "\n"}) : rule_(std::move(rule)) {}

  // Starts a new (empty) line; the items that follow are placed on it.
  Section& Line();
  // Several empty lines.
  Section& EmptyLines(int n);
  // Fixed CP437 text at 0-based column `col` of the current line.
  Section& Text(int col, std::string_view cp437);
  // A text value, cut or padded to `width`.
  Section& Field(int col, int width, std::function<std::string()> value);
  // A number shown with `pic` (right-aligned in its width).
  Section& Number(int col, const Picture& pic, std::function<double()> value);
  // The current line ends with `ending` instead of the rule's `after`.
  Section& Ending(std::string_view ending);
  // Bytes outside any line, printed where they stand among the lines.
  Section& Raw(std::string_view bytes);

  // The bytes of the section with its fields' current values.
  std::string Render() const;
  bool empty() const { return pieces_.empty(); }

 private:
  struct Item {
    int col = 0;
    int width = 0;  // 0: fixed text
    std::string text;
    std::function<std::string()> value;
  };
  struct Piece {
    bool raw = false;
    std::string bytes;  // raw bytes
    std::vector<Item> items;
    bool own_ending = false;
    std::string ending;
  };
  Piece& Current();
  LineRule rule_;
  std::vector<Piece> pieces_;
};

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
  // Sends the bytes to `sink` instead of a destination.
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

// Hands every held printer job to the spooler. kOk when all went (or none was held); otherwise
// kNoDevice, and `why` (when given) names the port and the file that keeps the job.
[[nodiscard]] Err DeliverPrinterJobs(std::string* why = nullptr);

// Where the printer ports lead; tests point them elsewhere.
struct Spooler {
  std::vector<std::string> argv;  // the command; the job comes on its standard input
  std::string queue_option;       // for LPT2-4: this option and "LPTn" are added
};
struct PrinterSetup {
  // The device of port n (1-4): the pattern with "%d" replaced by n - 1.
  std::string device_pattern = "/dev/lp%d";
  std::vector<Spooler> spoolers = {{{"lp", "-s"}, "-d"}, {{"lpr"}, "-P"}};
};
void SetPrinterSetup(PrinterSetup setup);
const PrinterSetup& GetPrinterSetup();

// Whether `destination` (with or without "+") names a printer port; its number 1-4, else 0.
int PrinterPort(std::string_view destination);
// Whether it names the console.
bool IsConsole(std::string_view destination);
// The destination with a leading "+" (so that a report appends to it), unless it has one.
std::string Appending(std::string_view destination);
// The destination without its leading "+".
std::string_view NotAppending(std::string_view destination);

// A report: page header and footer, a page length, an optional page-number variable, sections
// printed one after another to its destination.
class Report {
 public:
  Report() = default;
  // 0: no page length (pages end only where NewPage or Close put a footer).
  void SetPageLength(int lines) { page_length_ = lines; }
  // Set to 1 when the report opens and counted up at every new page.
  void SetPageNumber(short* page_no) { page_no_ = page_no; }
  void SetPageHeader(Section s) { header_ = std::move(s); }
  void SetPageFooter(Section s) {
    footer_ = std::move(s);
    footer_lines_ = -1;
  }

  // Opens the destination (a file is created or emptied at once, or appended to with "+").
  [[nodiscard]] Err Open(std::string_view destination);
  // Opens the report on a sink (see ReportOutput::OpenSink).
  [[nodiscard]] Err OpenSink(ReportSink sink);
  // Prints a section; the first one on a page comes after the page header. When a page length is
  // set and the section with the footer would not fit on a page holding more than its header,
  // the footer and the next page's header come first.
  [[nodiscard]] Err Print(const Section& s);
  // Prints bytes as a section of that one raw piece would.
  [[nodiscard]] Err PrintRaw(std::string_view bytes);
  // Ends the page: footer, then the next page's header.
  [[nodiscard]] Err NewPage();
  // Prints the footer of the open page, if any, and closes the destination.
  [[nodiscard]] Err Close();
  bool is_open() const { return out_.is_open(); }

 private:
  void Restart();  // a new report: no page open, page number 1
  Err Emit(std::string_view bytes);
  Err StartPage();
  Err OpenPage();                     // the page header first when no page is open
  Err Place(std::string_view bytes);  // after a new page when they would not fit on this one
  ReportOutput out_;
  Section header_;
  Section footer_;
  int page_length_ = 0;
  short* page_no_ = nullptr;
  bool page_open_ = false;
  int lines_on_page_ = 0;
  int header_lines_ = 0;
  int footer_lines_ = -1;  // lines of the footer, counted once
};

// A temporary file of this program: "$T" + six random digits + ".TMP" in the current directory,
// created exclusively (never an existing file or link), readable only by this user, open for
// reading and appending. The descriptor of that creation is the only way in: a name that
// another account swaps for a link afterwards reaches nothing. Reports and the viewer given the
// name of a live temporary file of this process use its descriptor (DescriptorOf), never the
// name. Removed when the object goes, at program end, and when a signal ends the program.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;

  // Creates a new one (kAccessDenied / kIoError when no name could be taken).
  [[nodiscard]] Err Create();
  // Removes it now (kOk when there is nothing to remove).
  [[nodiscard]] Err Remove();
  // Keeps the file: it is no longer removed; returns its name.
  std::string Release();
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }

  // The descriptor of this process's live temporary file called `name`, or -1.
  static int DescriptorOf(std::string_view name);

 private:
  std::string name_;
  int fd_ = -1;
};

// Whether a report may go to `destination` (with or without "+"), judged before it runs: the
// printer ports, the console and this process's temporary files always may; a disk file may when
// CheckOutputTarget (runtime/safe_files.h) lets it. Otherwise kAccessDenied with the reason.
[[nodiscard]] Err CheckReportTarget(std::string_view destination);

// Counts line feeds.
int CountLines(std::string_view bytes);

}  // namespace kestrand
