// The report frame: destination, progress line, Ctrl-Esc, banner, viewer and cleanup.
#include "printing/report_frame.h"

#include "data/globals.h"
#include "printing/printing.h"
#include "runtime/keys.h"
#include "runtime/picture.h"
#include "runtime/program.h"
#include "shell/shell.h"

namespace kestrand::printing {
namespace {
constexpr uint8_t kProgressAttr = 0x70;
constexpr int kProgressRow = 13;
}  // namespace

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

bool ReportFrame::Begin(long total) {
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
  }
  screen::WindowSpec spec;
  spec.rows = 1;
  spec.cols = 80;
  spec.row = kProgressRow;
  spec.col = 1;
  spec.attr = kProgressAttr;
  progress_ = std::make_unique<screen::Window>(spec);
  PROGRESS_LINE.clear();
  total_ = total;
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

bool ReportFrame::RecordRead() {
  ++read_;
  PROGRESS_LINE = ProgressText(total_, read_, printed_);
  ShowProgress();
  if (!screen::KeyWaiting()) return true;
  if (screen::ReadKey() == keys::kCtrlEsc) {
    cancelled_ = true;
    return false;
  }
  // The question goes on the progress line: it is wider than the message variable.
  PROGRESS_LINE = Centre("[Ctrl-Esc] to abort.  Any other key to continue.", 80);
  ShowProgress();
  int key = screen::ReadKey();
  PROGRESS_LINE = ProgressText(total_, read_, printed_);
  ShowProgress();
  if (key == keys::kCtrlEsc) {
    cancelled_ = true;
    return false;
  }
  return true;
}

bool ReportFrame::OpenReport(Report& report, std::string_view destination) {
  if (Ok(report.Open(destination))) return true;
  std::string why = LastErrorText();
  std::string name = Clip(destination);
  if (!name.empty() && name.front() == '+') name.erase(0, 1);
  PAUSEMSG_("Cannot write " + name + ": " + why, 1);
  failed_ = true;
  return false;
}

void ReportFrame::Finish() {
  if (cancelled_ && !failed_) SHOWCANCEL_();
  if (PrinterPort(RPT_DEVICE.view()) != 0 && !Ok(DeliverPrinterJobs())) {
    PAUSEMSG_(LastErrorText(), 1);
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
