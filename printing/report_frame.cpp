// The report frame: destination, progress line, Ctrl-Esc, banner, viewer and cleanup.
#include "printing/report_frame.h"

#include <chrono>
#include <utility>

#include "common/common.h"
#include "data/globals.h"
#include "printing/printing.h"
#include "runtime/keys.h"
#include "runtime/picture.h"
#include "runtime/program.h"
#include "ui/palette.h"

namespace kestrand::printing {
namespace {
constexpr int kProgressRow = 13;
}  // namespace

// The fixed width of 80 matches the progress window. With total 120, read 35 and printed 30 the
// text is "120 Records, 35 Processed, 30 Printed,  [Ctrl-Esc] to Abort", centred.
std::string ProgressText(long total, long read, long printed) {
  std::string text = GroupedNumber(total) + " Records, " + GroupedNumber(read) + " Processed, " +
                     GroupedNumber(printed) + " Printed,  " + "[Ctrl-Esc] to Abort";
  return Centre(text, 80);
}

ReportFrame::ReportFrame() = default;

ReportFrame::~ReportFrame() {
  (void)temp_.Remove();
  progress_.reset();
}

bool ReportFrame::Begin(std::function<long()> count) {
  ACTION = 2;
  GETDEVICE_(to_screen_);
  if (ACTION != 0) return false;
  // A file name of "CON" means the console: for a full-screen program that is the viewer.
  if (IsConsole(RPT_DEVICE.view())) to_screen_ = 1;
  if (to_screen_ == 1) {
    if (!Ok(temp_.Create())) {
      PAUSEMSG_("Cannot create a temporary file", 1);
      return false;
    }
    RPT_DEVICE = temp_.name();
  } else if (PrinterPort(RPT_DEVICE.view()) == 0 && RPT_DEVICE.trimmed().rfind('+', 0) != 0 &&
             FormatOfName(RPT_DEVICE.trimmed()) != PageFormat::kText) {
    if (!Ok(temp_.Create())) {
      PAUSEMSG_("Cannot create a temporary file", 1);
      return false;
    }
    pages_target_ = RPT_DEVICE.trimmed();
    pages_format_ = FormatOfName(pages_target_);
    RPT_DEVICE = temp_.name();
  }
  screen::WindowSpec shape;
  shape.rows = 1;
  shape.cols = 80;
  shape.row = kProgressRow;
  shape.col = 1;
  shape.attr = ui::kProgressAttr;
  progress_ = std::make_unique<screen::Window>(shape);
  PROGRESS_LINE.clear();
  count_ = std::move(count);
  total_ = -1;
  read_ = printed_ = 0;
  cancelled_ = false;
  ShowProgress();
  return true;
}

void ReportFrame::ShowProgress() {
  if (progress_) progress_->Text(1, 1, PROGRESS_LINE.view());
  screen::Refresh();
}

void ReportFrame::ShowBuildingIndex() {
  PROGRESS_LINE = Centre("Building Index", 80);
  ShowProgress();
  PROGRESS_LINE.clear();
  ShowProgress();
}

long ReportFrame::Total() {
  if (total_ < 0) total_ = count_ ? count_() : 0;
  return total_;
}

void ReportFrame::ShowCounts(bool first) {
  PROGRESS_LINE = ProgressText(Total(), read_, printed_);
  // The counts go to the screen a few times a second: a terminal update per record would cost
  // more than the report.
  auto now = std::chrono::steady_clock::now();
  if (first || read_ == total_ || now - shown_ >= std::chrono::milliseconds(100)) {
    shown_ = now;
    ShowProgress();
  }
}

void ReportFrame::RecordPrinted() {
  ++printed_;
  // The line shown after the read counted the record as not yet printed.
  ShowCounts(printed_ == 1);
}

bool ReportFrame::RecordRead() {
  ++read_;
  // The first record's read shows no counts yet: the file is counted for them once that record
  // is printed, or the next one read, not before the first sheet.
  if (read_ > 1) ShowCounts(read_ == 2 && printed_ == 0);
  if (!screen::KeyWaiting()) return true;
  if (screen::ReadKey() == keys::kCtrlEsc) {
    cancelled_ = true;
    return false;
  }
  // The question goes on the progress line: it is wider than the message variable.
  PROGRESS_LINE = Centre("[Ctrl-Esc] to abort.  Any other key to continue.", 80);
  ShowProgress();
  int key = screen::ReadKey();
  PROGRESS_LINE = ProgressText(Total(), read_, printed_);
  ShowProgress();
  if (key == keys::kCtrlEsc) {
    cancelled_ = true;
    return false;
  }
  return true;
}

RunHooks ReportFrame::Hooks() {
  // The hooks hold a pointer to this frame, so it must outlive any record run that uses them.
  return {.positioning = [this] { ShowBuildingIndex(); },
          .record_read = [this] { return RecordRead(); },
          .record_printed = [this] { RecordPrinted(); },
          .read_failed = [] { CHKERR(); }};
}

bool ReportFrame::OpenReport(Report& report, std::string_view destination) {
  if (Ok(report.Open(destination))) return true;
  Failed(destination);
  return false;
}

void ReportFrame::Failed(std::string_view destination) {
  if (failed_) return;
  std::string why = LastErrorText();
  std::string name = Clip(destination);
  if (!name.empty() && name.front() == '+') name.erase(0, 1);
  // The pages' temporary file is no name the user knows: the failure is the document's.
  if (!pages_target_.empty() && name == temp_.name()) name = pages_target_;
  PAUSEMSG_(Pad(name.empty() ? std::string("No file name was given for the report")
                             : "Cannot write " + name + ": " + why,
                80),
            1);
  failed_ = true;
}

void ReportFrame::Finish() {
  if (cancelled_ && !failed_) SHOWCANCEL_();
  std::string why;
  if (PrinterPort(RPT_DEVICE.view()) != 0 && !Ok(DeliverPrinterJobs(&why))) PAUSEMSG_(why, 1);
  if (!pages_target_.empty()) {
    // The banner of a cancelled report is part of the document, as it is of a text file.
    if (!failed_ && !Ok(WritePagesFile(temp_.fd(), pages_target_, pages_format_, DefaultPaper())))
      Failed(pages_target_);
    (void)temp_.Remove();
    RPT_DEVICE = pages_target_;
    pages_target_.clear();
  }
  if (to_screen_ == 1) {
    if (!failed_) VIEW_(RPT_DEVICE.trimmed());
    (void)temp_.Remove();
    CHKERR();
  }
  ACTION = 0;
  progress_.reset();
}

}  // namespace kestrand::printing
