// The frame every report runs in: the destination window, the temporary file of a report for
// the screen, the progress window with its counts and Ctrl-Esc, the cancelled banner, the viewer
// and the cleanup. A report procedure reads like this:
//
//   ReportFrame frame;
//   if (!frame.Begin(file.Records())) return;       // not confirmed: nothing written
//   frame.ShowBuildingIndex();
//   ... for each record: if (!frame.RecordRead()) break; print it, frame.RecordPrinted();
//   ... end section, close the report ...
//   frame.Finish();
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "printing/record_run.h"
#include "runtime/page_writer.h"
#include "runtime/report.h"
#include "runtime/screen.h"

namespace kestrand::printing {

class ReportFrame {
 public:
  ReportFrame();
  ~ReportFrame();  // removes the temporary file and closes the progress window if still there
  ReportFrame(const ReportFrame&) = delete;
  ReportFrame& operator=(const ReportFrame&) = delete;

  // Sets ACTION to 2 and asks for the destination. False, with ACTION left as the window left
  // it, when the user did not confirm, or when no temporary file could be made (told to the
  // user). Otherwise RPT_DEVICE is the destination and the progress window is open. A disk file
  // named *.PDF or *.HTM(L) is written as pages: the report goes to a temporary file, and Finish
  // draws it into the file named, which is replaced only when the document is whole.
  bool Begin(long total);
  // "Building Index" centred on the progress line, then the line blanked.
  void ShowBuildingIndex();
  // A record was read: counts it and shows the progress line; takes a waiting key. False when
  // the user ended the report with Ctrl-Esc.
  bool RecordRead();
  // A record was printed: counts it, and the progress line shows the count.
  void RecordPrinted();
  // The hooks of a record run inside this frame: "Building Index" before positioning, the
  // progress line and Ctrl-Esc after each read, the printed count, CHKERR on a failed read.
  RunHooks Hooks();
  // Opens `report` on `destination`; on failure tells the user why and returns false (the frame
  // then ends without output).
  bool OpenReport(Report& report, std::string_view destination);
  // Tells the user that writing to `destination` failed (the last error says why); the frame
  // then shows no viewer and no banner.
  void Failed(std::string_view destination);
  bool failed() const { return failed_; }
  // Report closed: cancelled banner, printer delivery, viewer, cleanup; ACTION 0.
  void Finish();

  bool to_screen() const { return to_screen_ == 1; }
  // The report is drawn as PDF or HTML pages (whole documents, never added to).
  bool pages() const { return !pages_target_.empty(); }
  bool cancelled() const { return cancelled_; }
  long read() const { return read_; }
  long printed() const { return printed_; }

 private:
  void ShowProgress();
  // The counts on the progress line, sent to the screen when `first` or when due.
  void ShowCounts(bool first);
  uint8_t to_screen_ = 0;
  TempFile temp_;             // the report shown on the screen or drawn as pages
  std::string pages_target_;  // the file the pages go to, "" when none
  PageFormat pages_format_ = PageFormat::kText;
  std::unique_ptr<screen::Window> progress_;
  long total_ = 0;
  long read_ = 0;
  long printed_ = 0;
  bool cancelled_ = false;
  bool failed_ = false;
  std::chrono::steady_clock::time_point shown_;
};

// The line shown while a report runs.
std::string ProgressText(long total, long read, long printed);

}  // namespace kestrand::printing
