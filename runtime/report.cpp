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

Err Report::Emit(std::string_view bytes, int lines) {
  lines_on_page_ += lines;
  return out_.Write(bytes);
}

int Report::LinesOf(std::string_view bytes) const {
  // Lines are counted for the page length alone: without one, a report does not read its bytes.
  return page_length_ > 0 ? CountLines(bytes) : 0;
}

Err Report::StartPage() {
  page_open_ = true;
  lines_on_page_ = 0;
  const std::string& header = header_.Render(rendered_);
  Err e = Emit(header, LinesOf(header));
  header_lines_ = lines_on_page_;
  return e;
}

Err Report::OpenPage() {
  if (!out_.is_open()) return SetLastError(Err::kFileNotOpen);
  return page_open_ ? SetLastError(Err::kOk) : StartPage();
}

Err Report::Place(std::string_view bytes) {
  const int lines = LinesOf(bytes);
  if (page_length_ > 0 && lines_on_page_ > header_lines_) {
    if (footer_lines_ < 0) {
      std::string footer;
      footer_lines_ = CountLines(footer_.Render(footer));
    }
    // The footer and header render into a buffer of their own: `bytes` may be the section's.
    if (lines_on_page_ + lines + footer_lines_ > page_length_) {
      Err e = NewPage();
      if (!Ok(e)) return e;
    }
  }
  return Emit(bytes, lines);
}

Err Report::Print(const Section& s) {
  if (Err e = OpenPage(); !Ok(e)) return e;
  // Rendered once its page is open: a field may show the page number.
  return Place(s.Render(printed_));
}

Err Report::PrintRaw(std::string_view bytes) {
  if (Err e = OpenPage(); !Ok(e)) return e;
  return Place(bytes);
}

Err Report::NewPage() {
  if (Err e = OpenPage(); !Ok(e)) return e;
  const std::string& footer = footer_.Render(rendered_);
  Err e = Emit(footer, LinesOf(footer));
  if (!Ok(e)) return e;
  if (page_no_ != nullptr) ++*page_no_;
  return StartPage();
}

Err Report::Close() {
  Err e = Err::kOk;
  std::string text;
  if (out_.is_open() && page_open_) {
    const std::string& footer = footer_.Render(rendered_);
    e = Emit(footer, LinesOf(footer));
    text = LastErrorText();
  }
  page_open_ = false;
  Err c = out_.Close();
  if (!Ok(e)) return SetLastError(e, text);
  return c;
}

}  // namespace kestrand
