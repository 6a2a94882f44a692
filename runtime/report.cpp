// Paged reports: page header, footer and overflow around the sections printed to the output.
#include "runtime/program.h"
#include "runtime/report_pages.h"

namespace kestrand {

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
  // Place compares against this count to tell a page with only its header from one with content.
  header_lines_ = lines_on_page_;
  return e;
}

Err Report::OpenPage() {
  if (!out_.is_open()) return SetLastError(Err::kFileNotOpen);
  return page_open_ ? SetLastError(Err::kOk) : StartPage();
}

Err Report::Place(std::string_view bytes) {
  // A page with only its header takes the piece whatever its length, so an oversized piece causes
  // no empty page before it. A length of 0 or less turns page breaks off.
  if (page_length_ > 0 && lines_on_page_ > header_lines_) {
    if (footer_lines_ < 0) footer_lines_ = CountLines(footer_.Render());
    int footer_lines = footer_lines_;
    // With a length of 60, 50 lines used and a 2-line footer, 8 more lines fit exactly and 9 start
    // a new page.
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
  // The footer goes out before the number rises, so it still belongs to the page being ended.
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
    // Closing the output sets the last error anew, so the footer's error text is saved first.
    text = LastErrorText();
  }
  page_open_ = false;
  Err c = out_.Close();
  if (!Ok(e)) return SetLastError(e, text);
  return c;
}

}  // namespace kestrand
