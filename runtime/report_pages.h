// Paged reports: page header and footer, page overflow and page numbers around the sections a
// report prints to its output.
//
// Every call sets the last error (runtime/errors.h) and returns it.
#pragma once

#include <string_view>

#include "runtime/errors.h"
#include "runtime/report_output.h"
#include "runtime/report_section.h"

namespace kestrand {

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

}  // namespace kestrand
