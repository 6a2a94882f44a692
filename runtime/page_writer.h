// Reports as printed pages: a report's CP437 bytes cut into pages of cells, and the page writers
// that draw those pages as PDF (runtime/pdf_pages.cpp) or HTML (runtime/html_pages.cpp). Nothing
// here knows how a PDF is made; the writers send their bytes to a sink as each page is done, so a
// report of any length takes the memory of one page.
//
// Pages: a form feed ends a page, and so does the end of the report. Line feed moves to the
// start of the next line, carriage return to the start of the line; the other control codes
// (1-31, 127) move nothing and take no cell. Every other byte fills one cell with its character
// (runtime/cp437.h, the table the UTF-8 text uses). A page keeps at most kPageRows lines: the
// next line starts another page, as on a printer's form. A page without a visible character (the
// carriage return that starts a report afresh, the line end after the last form feed) is no page.
//
// The drawn grid: kPageColumns columns (more when a line is wider, up to kMaxColumns; cells
// beyond are dropped) by kPageRows lines, scaled to fit the paper inside its margins and centred
// on it; the same scale for every page of that width.
//
// Every call that can fail sets the last error (runtime/errors.h) and returns it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"
#include "runtime/report_output.h"

namespace kestrand {

enum class PageFormat { kText, kPdf, kHtml };
enum class Paper { kA4, kLetter };

// The paper of this machine: PAPERSIZE, else the first word of /etc/papersize (the system's
// paper setting), "letter" for Letter; A4 otherwise.
Paper DefaultPaper();

inline constexpr int kPageColumns = 80;
inline constexpr int kPageRows = 66;  // a form of 11 inches at six lines to the inch
inline constexpr int kMaxColumns = 160;

// The format a file name asks for by its extension, in any case: ".pdf" PDF, ".htm" and ".html"
// HTML, any other text.
PageFormat FormatOfName(std::string_view name);

// A monospaced font's cell, in ems: the advance of every glyph, and the height from the lowest
// descent to the highest ascent of its extents, so that box-drawing and block glyphs, drawn to
// those extents, meet the cells above and below.
struct CellMetrics {
  double advance = 0;
  double ascent = 0;
  double descent = 0;
};
// DejaVu Sans Mono's own figures (1233, 1901 and 483 of its 2048 units), for the HTML pages that
// name the font without reading it.
inline constexpr CellMetrics kDejaVuSansMono{
    .advance = 1233.0 / 2048, .ascent = 1901.0 / 2048, .descent = 483.0 / 2048};

// Where a page of `columns` by kPageRows cells of a font with `metrics` stands on the paper, in
// points (1/72 inch): the largest size that fits inside the margins, centred.
struct PageGeometry {
  double paper_width = 0;
  double paper_height = 0;
  double left = 0;  // of the grid's first cell
  double top = 0;
  double cell_width = 0;
  double cell_height = 0;
  double font_size = 0;
  double baseline = 0;  // below a cell's top
};
PageGeometry GeometryOf(Paper paper, int columns, const CellMetrics& metrics);

// One page of cells: `rows` lines of CP437 bytes, blanks as spaces, trailing blanks cut.
struct Page {
  std::vector<std::string> rows;
  int columns = kPageColumns;  // the width it is drawn at
};

// Draws pages and sends the document's bytes to a sink.
class PageWriter {
 public:
  virtual ~PageWriter() = default;
  // Draws a page and sends it on.
  [[nodiscard]] virtual Err PutPage(const Page& page) = 0;
  // Ends the document. Nothing may follow.
  [[nodiscard]] virtual Err Finish() = 0;
};

// A PDF document on `out`. Null, with the last error set, when the drawing library is not on the
// machine (kFileNotFound "PDF LIBRARY MISSING", kInvalidFile "PDF LIBRARY CANNOT BE USED") or the
// font cannot be loaded (kFileNotFound "FONT FILE MISSING", kInvalidFile "FONT FILE IS NOT A
// FONT"); PdfPagesFailedOn() then names the one. The library is loaded at the first document, not
// at the program's start. The creation date is SOURCE_DATE_EPOCH when it is set, else a fixed
// date, so the same report gives the same bytes.
std::unique_ptr<PageWriter> OpenPdfPages(ReportSink out, Paper paper);
// An HTML document on `out`, one <pre> a page, laid out for `paper` when printed.
std::unique_ptr<PageWriter> OpenHtmlPages(ReportSink out, Paper paper);
// One of the two above by format (kText is not a page format: null, kNoDevice).
std::unique_ptr<PageWriter> OpenPages(PageFormat format, ReportSink out, Paper paper);

// The font file of the PDF pages; tests point it elsewhere, between documents.
void SetPageFontFile(std::string path);
const std::string& PageFontFile();
// The drawing library (cairo's shared library, by the name the loader finds it); tests name one
// that is not there. The first one loaded serves the program's life: named again, it serves
// again; another cannot be used once it is loaded.
void SetPdfLibrary(std::string name);
const std::string& PdfLibrary();
// The font file or library the last OpenPdfPages that failed could not use.
const std::string& PdfPagesFailedOn();

// Cuts a report's bytes into pages as they come and hands each to a writer.
class PageCutter {
 public:
  explicit PageCutter(PageWriter& writer) : writer_(writer) {}
  // Takes the next bytes of the report; usable as a ReportSink.
  [[nodiscard]] Err Write(std::string_view cp437);
  // Hands on the last page, then finishes the writer.
  [[nodiscard]] Err Finish();

 private:
  Err EndPage();
  PageWriter& writer_;
  Page page_;
  size_t row_ = 0;
  size_t col_ = 0;
  bool visible_ = false;  // the page holds a visible character
};

// Converts the text report held in the open file `from` (read from its start) to `format` under
// the name `path`. The document is built beside the name and put in its place only when whole;
// on failure nothing is left under the name. The name is judged as OutputFile judges it.
[[nodiscard]] Err WritePagesFile(int from, const std::string& path, PageFormat format, Paper paper);

}  // namespace kestrand
