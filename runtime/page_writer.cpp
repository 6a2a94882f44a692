// Pages of a report: the cutting of its bytes into pages of cells, the grid's place on the
// paper, and a text report converted into a PDF or HTML file.
//
// Invariants: (1) a page holds at most kPageRows rows and no row longer than kMaxColumns;
// (2) a page goes to the writer only when it shows a visible character.
#include "runtime/page_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/replacing_file.h"
#include "runtime/safe_files.h"

namespace kestrand {

PageFormat FormatOfName(std::string_view name) {
  std::string lower;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return PageFormat::kText;
  for (char c : name.substr(dot))
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == ".pdf") return PageFormat::kPdf;
  if (lower == ".htm" || lower == ".html") return PageFormat::kHtml;
  return PageFormat::kText;
}

Paper DefaultPaper() {
  std::string name;
  if (const char* env = std::getenv("PAPERSIZE"); env != nullptr && *env != '\0') {
    name = env;
  } else if (std::FILE* f = std::fopen("/etc/papersize", "re")) {
    // The first word of the first line that is not a comment.
    char line[64];
    while (name.empty() && std::fgets(line, sizeof line, f) != nullptr) {
      std::string text = line;
      if (text.empty() || text[0] == '#') continue;
      const size_t start = text.find_first_not_of(" \t\r\n");
      if (start == std::string::npos) continue;
      name = text.substr(start, text.find_first_of(" \t\r\n", start) - start);
    }
    std::fclose(f);
  }
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "letter" ? Paper::kLetter : Paper::kA4;
}

PageGeometry GeometryOf(Paper paper, int columns, const CellMetrics& metrics) {
  // A4 is 210 by 297 mm, Letter 8.5 by 11 inches; half an inch of margin all round keeps the
  // grid clear of what any printer cannot reach.
  constexpr double kMargin = 36;
  PageGeometry g;
  g.paper_width = paper == Paper::kA4 ? 210 / 25.4 * 72 : 612;
  g.paper_height = paper == Paper::kA4 ? 297 / 25.4 * 72 : 792;
  const double cols = std::max(columns, 1);
  const double line = metrics.ascent + metrics.descent;
  g.font_size = std::min((g.paper_width - 2 * kMargin) / (cols * metrics.advance),
                         (g.paper_height - 2 * kMargin) / (kPageRows * line));
  g.cell_width = metrics.advance * g.font_size;
  g.cell_height = line * g.font_size;
  g.baseline = metrics.ascent * g.font_size;
  g.left = (g.paper_width - cols * g.cell_width) / 2;
  g.top = (g.paper_height - kPageRows * g.cell_height) / 2;
  return g;
}

std::unique_ptr<PageWriter> OpenPages(PageFormat format, ReportSink out, Paper paper) {
  switch (format) {
    case PageFormat::kPdf:
      return OpenPdfPages(std::move(out), paper);
    case PageFormat::kHtml:
      return OpenHtmlPages(std::move(out), paper);
    case PageFormat::kText:
      break;
  }
  SetLastError(Err::kNoDevice, "NOT A PAGE FORMAT");
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cutting

Err PageCutter::Write(std::string_view cp437) {
  for (char ch : cp437) {
    const auto code = static_cast<uint8_t>(ch);
    if (code == '\n') {
      ++row_;
      col_ = 0;
      continue;
    }
    if (code == '\r') {
      col_ = 0;
      continue;
    }
    if (code == '\f') {
      if (Err e = EndPage(); !Ok(e)) return e;
      continue;
    }
    if (code < 0x20 || code == 0x7F) continue;
    if (row_ >= static_cast<size_t>(kPageRows)) {
      // The form is full: the line goes on at the top of the next one.
      const size_t col = col_;
      if (Err e = EndPage(); !Ok(e)) return e;
      col_ = col;
    }
    if (col_ >= static_cast<size_t>(kMaxColumns)) continue;
    if (page_.rows.size() <= row_) page_.rows.resize(row_ + 1);
    std::string& row = page_.rows[row_];
    if (row.size() <= col_) row.resize(col_ + 1, ' ');
    row[col_++] = ch;
    if (code != ' ') visible_ = true;
  }
  return SetLastError(Err::kOk);
}

Err PageCutter::EndPage() {
  Err e = Err::kOk;
  if (visible_) {
    size_t widest = 0;
    for (std::string& row : page_.rows) {
      row.erase(row.find_last_not_of(' ') + 1);
      widest = std::max(widest, row.size());
    }
    assert(page_.rows.size() <= static_cast<size_t>(kPageRows));
    page_.columns = std::max(kPageColumns, static_cast<int>(widest));
    e = writer_.PutPage(page_);
  }
  page_.rows.clear();
  row_ = col_ = 0;
  visible_ = false;
  return Ok(e) ? SetLastError(Err::kOk) : e;
}

Err PageCutter::Finish() {
  if (Err e = EndPage(); !Ok(e)) return e;
  return writer_.Finish();
}

// ---------------------------------------------------------------------------------------------
// Files

Err WritePagesFile(int from, const std::string& path, PageFormat format, Paper paper) {
  ReplacingFile file;
  if (Err e = file.Open(path); !Ok(e)) return e;
  std::unique_ptr<PageWriter> writer = OpenPages(
      format, [&file](std::string_view bytes) { return file.Write(bytes); }, paper);
  if (!writer) return LastError();  // the file beside goes with `file`
  PageCutter cutter(*writer);
  char buffer[1 << 16];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SetLastErrorFromSystem(errno);
    if (n == 0) break;
    at += n;
    if (Err e = cutter.Write(std::string_view(buffer, static_cast<size_t>(n))); !Ok(e)) return e;
  }
  if (Err e = cutter.Finish(); !Ok(e)) return e;
  return file.Commit();
}

}  // namespace kestrand
