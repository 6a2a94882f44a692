// The pages of a report: how its bytes are cut into pages, where the grid stands on the paper,
// the PDF read back through poppler's tools (text, fonts, pages, pixels) and the HTML, and the
// files that are put in place only when whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/page_writer.h"
#include "tests/support/poppler.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

// A page writer that keeps what it is given.
class Recorder : public PageWriter {
 public:
  // The page is copied, so the rows stay readable after the cutter that made them is gone.
  Err PutPage(const Page& page) override {
    pages.push_back(page);
    return SetLastError(Err::kOk);
  }
  Err Finish() override {
    // Counted rather than flagged, so that Cut can tell a writer finished twice from one finished
    // once.
    ++finished;
    return SetLastError(Err::kOk);
  }
  std::vector<Page> pages;
  int finished = 0;
};

// Runs `bytes` through a PageCutter into a Recorder and returns the rows of each page, in order.
// The widths are appended to `columns` when it is given; the vector is not cleared first.
std::vector<std::vector<std::string>> Cut(const std::string& bytes, bool byte_by_byte,
                                          std::vector<int>* columns = nullptr) {
  Recorder recorder;
  PageCutter cutter(recorder);
  if (byte_by_byte) {
    // The explicit length of one makes a NUL byte a string of one byte too, so no byte of the
    // input is lost here.
    for (char c : bytes) EXPECT_EQ(cutter.Write(std::string(1, c)), Err::kOk);
  } else {
    EXPECT_EQ(cutter.Write(bytes), Err::kOk);
  }
  EXPECT_EQ(cutter.Finish(), Err::kOk);
  EXPECT_EQ(recorder.finished, 1);
  std::vector<std::vector<std::string>> out;
  for (const Page& p : recorder.pages) {
    out.push_back(p.rows);
    if (columns) columns->push_back(p.columns);
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each case is cut twice, in one write and byte by byte. The pages must be equal, so the cutter
// has to carry a half-finished line or page from one Write to the next.
TEST(PageCutter, CutsPagesAsAPrinterFeedsThem) {
  using Pages = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    std::string bytes;
    Pages pages;
  };
  // A page without a form feed still comes out at Finish: "A\f\r\n\f\rB" gives A and B, and the
  // empty page between them is dropped. 67 lines without any form feed give a page of 66 and a
  // page of one. The case with control codes passes its length, 5, because a NUL inside the
  // literal would otherwise end the string early.
  const Case cases[] = {
      {"lines with their carriage returns", "\rAB\r\n\rCD\n\f", {{"AB", "CD"}}},
      {"a report started afresh is no page", "\r", {}},
      {"the line end after the last form feed", "A\f\r\n", {{"A"}}},
      {"an empty page between two", "A\f\r\n\f\rB", {{"A"}, {"B"}}},
      {"blank lines kept, trailing blanks cut", "A  \n\n B \n\n", {{"A", "", " B"}}},
      {"a carriage return writes over the line", "ABC\rX", {{"XBC"}}},
      {"other control codes take no cell", std::string("A\x1b\x07\0B", 5), {{"AB"}}},
      {"blanks alone are no page", "   \n  \f", {}},
      {"a form holds 66 lines", Repeat("L\n", 67), {std::vector<std::string>(66, "L"), {"L"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Cut(c.bytes, false), c.pages);
    EXPECT_EQ(Cut(c.bytes, true), c.pages);
  }
}

TEST(PageCutter, WideLinesWidenThePageUpToItsLimit) {
  struct Case {
    int width;
    int columns;
  };
  // A page has at least 80 columns, so 10 letters still give 80, while 100 give 100. Past
  // kMaxColumns the row itself is cut, not wrapped: 40 letters too many are lost and there is
  // still one page of one width.
  for (const Case& c : {Case{10, 80}, Case{80, 80}, Case{100, 100}, Case{kMaxColumns, kMaxColumns},
                        Case{kMaxColumns + 40, kMaxColumns}}) {
    SCOPED_TRACE(c.width);
    std::vector<int> columns;
    auto pages = Cut(std::string(static_cast<size_t>(c.width), 'x') + "\n", false, &columns);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0][0].size(), static_cast<size_t>(std::min(c.width, kMaxColumns)));
    EXPECT_EQ(columns, std::vector<int>{c.columns});
  }
}

TEST(PageFormat, FollowsTheExtensionInAnyCase) {
  struct Case {
    const char* name;
    PageFormat format;
  };
  // Only what follows the last dot counts, and it must match whole: "sheet.pdf.txt" and
  // "sheet.pdfx" are text. A bare "PDF" has no dot and is text as well.
  for (const Case& c : {Case{"SHEET.PDF", PageFormat::kPdf}, Case{"sheet.pdf", PageFormat::kPdf},
                        Case{"a.b.Pdf", PageFormat::kPdf}, Case{"LIST.HTM", PageFormat::kHtml},
                        Case{"list.html", PageFormat::kHtml}, Case{"LIST.TXT", PageFormat::kText},
                        Case{"PDF", PageFormat::kText}, Case{"sheet.pdf.txt", PageFormat::kText},
                        Case{"sheet.pdfx", PageFormat::kText}}) {
    EXPECT_EQ(FormatOfName(c.name), c.format) << c.name;
  }
}

TEST(PageGeometry, TheGridFitsInsideTheMarginsCentred) {
  struct Case {
    Paper paper;
    double width, height;
    int columns;
  };
  // The two widths on each paper let a different direction decide the size. On A4 with 66 rows, 80
  // columns are held by the height: (841.89 - 72) / 66 is a cell of 11.67 points, a font of about
  // 10.02. With 132 columns the width decides: (595.28 - 72) / 132 is a cell of 3.96 points, a
  // font of about 6.58.
  for (const Case& c : {Case{Paper::kA4, 595.28, 841.89, 80}, Case{Paper::kA4, 595.28, 841.89, 132},
                        Case{Paper::kLetter, 612, 792, 80}, Case{Paper::kLetter, 612, 792, 160}}) {
    SCOPED_TRACE(c.columns);
    const PageGeometry g = GeometryOf(c.paper, c.columns, kDejaVuSansMono);
    EXPECT_NEAR(g.paper_width, c.width, 0.01);
    EXPECT_NEAR(g.paper_height, c.height, 0.01);
    // What the grid leaves over on the right and at the bottom. Equal to the left and the top, it
    // shows the grid centred.
    const double right = g.paper_width - g.left - c.columns * g.cell_width;
    const double bottom = g.paper_height - g.top - kPageRows * g.cell_height;
    EXPECT_NEAR(g.left, right, 1e-6);
    EXPECT_NEAR(g.top, bottom, 1e-6);
    EXPECT_GE(g.left, 36 - 1e-6);
    EXPECT_GE(g.top, 36 - 1e-6);
    // As large as fits: one of the two directions reaches the margins.
    EXPECT_NEAR(std::min(g.left, g.top), 36, 1e-6);
    // The cell keeps its shape whatever the paper and the columns: about 1.164 of the font size
    // high and 0.602 wide.
    EXPECT_NEAR(g.cell_height / g.font_size, (1901.0 + 483.0) / 2048, 1e-9);
    EXPECT_NEAR(g.cell_width / g.font_size, 1233.0 / 2048, 1e-9);
  }
}

// ---- PDF ----

class PdfPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so it needs a writable array and not a
    // literal.
    char t[] = "/tmp/kestrand-pages-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir_ = t;
  }
  // The font and the library are set through free functions and outlive the test object. Unless
  // they are put back, a test that names a broken one would spoil those that run after it in the
  // same process.
  void TearDown() override {
    SetPageFontFile(font_);
    SetPdfLibrary(library_);
    fs::remove_all(dir_);
  }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // The document of `report` (CP437) in `format`; "" when it could not be made.
  static std::string Document(const std::string& report, PageFormat format,
                              Paper paper = Paper::kA4) {
    std::string bytes;
    // The sink holds a reference to `bytes`, which is declared before the writer and so outlives
    // it.
    auto writer = OpenPages(
        format,
        [&bytes](std::string_view b) {
          bytes += b;
          return SetLastError(Err::kOk);
        },
        paper);
    if (!writer) return {};
    PageCutter cutter(*writer);
    // Finish runs only after a good Write. A failure of either gives "", never the part of a
    // document collected so far.
    if (!Ok(cutter.Write(report)) || !Ok(cutter.Finish())) return {};
    return bytes;
  }
  std::string Save(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before its path goes to another program.
    std::ofstream(File(name), std::ios::binary) << bytes;
    return File(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // The directory is listed in no fixed order, hence the sort. Every entry counts, so a
    // temporary file left behind shows up in the comparisons.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  // Both are read when the test object is made, before its body can change them, and TearDown puts
  // these values back.
  const std::string font_ = PageFontFile();
  const std::string library_ = PdfLibrary();
};

// Two pages: a frame of box-drawing characters with text and blocks in it, then a page of the
// characters an HTML page must escape and letters outside ASCII.
std::string Report() {
  // The tests rely on this layout. Row 0 is the title, row 1 the top of the frame, rows 2 to 7 the
  // six text lines and row 8 the bottom; the frame fills columns 0 to 79.
  std::string r = "\r" + std::string(30, ' ') + "Battle Sheet\r\n";
  r += "\r\xDA" + std::string(78, '\xC4') + "\xBF\r\n";
  // A text line is 80 cells: the edge, 13 cells of text and blanks, four blocks in columns 14 to
  // 17, 61 blanks and the other edge. A hex escape takes in every hex digit after it, so a letter
  // from a to f put right behind \x84 would change the character.
  for (int i = 0; i < 6; ++i)
    r += "\r\xB3 Name: Kr\x84he \xFE\xFE\xDB\xDB" + std::string(61, ' ') + "\xB3\r\n";
  r += "\r\xC0" + std::string(78, '\xC4') + "\xD9\r\n\f";
  // The empty line at the start puts the text on the second row of its page. Nothing follows the
  // last form feed, so there is no third page.
  r += "\r\n\r A < B & C > D \"q\" \x81\x94\x9A\r\n\f";
  return r;
}

TEST_F(PdfPagesTest, TheTextComesBackCellForCell) {
  for (Paper paper : {Paper::kLetter, Paper::kA4}) {
    SCOPED_TRACE(paper == Paper::kA4 ? "A4" : "Letter");
    const std::string pdf = Save("r.pdf", Document(Report(), PageFormat::kPdf, paper));
    const auto pages = TextPages(Report());
    // An assertion that stops the test, because the loop below indexes both pages. The tools count
    // pages from 1, the vector from 0.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "2");
    EXPECT_NE(PdfInfo(pdf, "Page size").find(paper == Paper::kA4 ? "(A4)" : "(letter)"),
              std::string::npos);
    for (int p = 1; p <= 2; ++p) EXPECT_EQ(PdfPageText(pdf, p, paper), pages[size_t(p - 1)]);
    // Each line in its row of the grid: the second page's text starts on its second line.
    const PageGeometry g = GeometryOf(paper, kPageColumns, kDejaVuSansMono);
    EXPECT_NEAR(FirstWordTop(pdf, 1), g.top, 0.05);
    EXPECT_NEAR(FirstWordTop(pdf, 2), g.top + g.cell_height, 0.05);
    // A line written out by hand, so the characters are also checked without TextPages: byte 0x84
    // must come back as ä, 0xFE as ■ and 0xDB as █.
    EXPECT_EQ(PdfPageText(pdf, 1, paper)[2], "│ Name: Krähe ■■██" + std::string(61, ' ') + "│");
  }
}

TEST_F(PdfPagesTest, EveryCharacterIsInTheEmbeddedFont) {
  const std::string pdf = Save("r.pdf", Document(Report(), PageFormat::kPdf));
  std::stringstream fonts(ToolOutput({"pdffonts", pdf}));
  std::string line;
  int listed = 0;
  std::getline(fonts, line);
  std::getline(fonts, line);  // the heading and its rule
  while (std::getline(fonts, line)) {
    ++listed;
    // The plus sign ends the tag of a subset font, and the blank ends the name, so a variant such
    // as a bold one would not match.
    EXPECT_NE(line.find("+DejaVuSansMono "), std::string::npos) << line;
    // The columns are counted from the end of the line, since the type of a font may itself
    // contain blanks. The last two words are the object's number and generation, and the three
    // before them are the flags.
    std::stringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    ASSERT_GE(w.size(), 5u);
    // emb, sub, uni: embedded, as a subset, with its Unicode map (search and copy).
    EXPECT_EQ(std::vector<std::string>(w.end() - 5, w.end() - 2),
              (std::vector<std::string>{"yes", "yes", "yes"}))
        << line;
  }
  // Without this, an empty listing would pass, as the loop would check nothing.
  EXPECT_GE(listed, 1);
}

TEST_F(PdfPagesTest, BoxLinesJoinIntoUnbrokenLines) {
  // At 72 dots per inch a pixel is one point, so the measures of the grid are pixels too.
  const int dpi = 72;
  const std::string pdf = Save("r.pdf", Document(Report(), PageFormat::kPdf));
  const Gray image = Render(pdf, 1, dpi);
  ASSERT_GT(image.width, 0);
  const PageGeometry g = GeometryOf(Paper::kA4, kPageColumns, kDejaVuSansMono);
  EXPECT_TRUE(UnbrokenLine(image, g, dpi, {.at = 1, .from = 0, .to = 79}));  // the top of the frame
  EXPECT_TRUE(UnbrokenLine(image, g, dpi, {.at = 8, .from = 0, .to = 79}));  // its bottom
  EXPECT_TRUE(UnbrokenLine(
      image, g, dpi, {.down = true, .at = 0, .from = 1, .to = 8}));  // its sides, through six lines
  EXPECT_TRUE(UnbrokenLine(image, g, dpi, {.down = true, .at = 79, .from = 1, .to = 8}));
  EXPECT_TRUE(UnbrokenLine(image, g, dpi,
                           {.at = 2, .from = 14, .to = 17}));  // blocks meet their neighbours
  // Letters do not: the check finds no line where there is none.
  EXPECT_FALSE(UnbrokenLine(image, g, dpi, {.at = 2, .from = 2, .to = 6}));
  // Column 40 crosses the frame at rows 1 and 8 but is blank between them, so ink at both ends
  // alone must not count as a line.
  EXPECT_FALSE(UnbrokenLine(image, g, dpi, {.down = true, .at = 40, .from = 1, .to = 8}));
}

TEST_F(PdfPagesTest, TheSameReportGivesTheSameBytes) {
  // A value inherited from the environment would change the date in the document.
  unsetenv("SOURCE_DATE_EPOCH");
  const std::string first = Document(Report(), PageFormat::kPdf);
  // Two documents that both failed would be empty and equal, so the size is checked before the
  // comparison.
  ASSERT_GT(first.size(), 1000u);
  EXPECT_EQ(first.substr(0, 5), "%PDF-");
  EXPECT_TRUE(Document(Report(), PageFormat::kPdf) == first);
  EXPECT_EQ(PdfInfo(Save("a.pdf", first), "CreationDate"), "Sat Jan  1 00:00:00 2000 UTC");
  // 86400 seconds are one day after the start of 1970, hence the 2nd of January below.
  setenv("SOURCE_DATE_EPOCH", "86400", 1);
  const std::string dated = Document(Report(), PageFormat::kPdf);
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(PdfInfo(Save("b.pdf", dated), "CreationDate"), "Fri Jan  2 00:00:00 1970 UTC");
  // With the variable gone the fixed date is back, so the value must be read for each document and
  // not kept from an earlier one.
  EXPECT_TRUE(Document(Report(), PageFormat::kPdf) == first);
  // A value that is no count of seconds is not taken.
  for (const char* bad : {"", "soon", "-5", "12x"}) {
    setenv("SOURCE_DATE_EPOCH", bad, 1);
    EXPECT_TRUE(Document(Report(), PageFormat::kPdf) == first) << bad;
  }
  unsetenv("SOURCE_DATE_EPOCH");
}

// A font or a drawing library that cannot be used: the document is refused before anything is
// written, says which, and the file it was to replace stays as it was.
TEST_F(PdfPagesTest, AMissingFontOrLibraryIsToldAndNothingIsLeft) {
  struct Case {
    const char* what;
    std::string font;
    std::string library;
    Err error;
    const char* text;
  };
  const std::string not_a_font = Save("font.ttf", "not a font");
  // The library is loaded first, so that what follows names others beside a loaded one.
  ASSERT_EQ(Document(Report(), PageFormat::kPdf).substr(0, 5), "%PDF-");
  // Each case spoils one of the two settings and leaves the other good, so the error can come from
  // that one only.
  const Case cases[] = {
      {"missing", File("none.ttf"), library_, Err::kFileNotFound, "FONT FILE MISSING"},
      {"not a font", not_a_font, library_, Err::kInvalidFile, "FONT FILE IS NOT A FONT"},
      {"no library", font_, "libkestrand-none.so.2", Err::kFileNotFound, "PDF LIBRARY MISSING"},
      {"a library without the calls", font_, "libm.so.6", Err::kInvalidFile,
       "PDF LIBRARY CANNOT BE USED"},
  };
  Save("keep.pdf", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPageFontFile(c.font);
    SetPdfLibrary(c.library);
    // The sink accepts everything, so a refusal can only come from the font or the library. The
    // error is read straight afterwards, before another call can replace it.
    EXPECT_EQ(OpenPdfPages([](std::string_view) { return SetLastError(Err::kOk); }, Paper::kA4),
              nullptr);
    EXPECT_EQ(LastError(), c.error);
    EXPECT_EQ(LastErrorText(), c.text);
    // A case whose library differs from the good one expects the library's name, the others the
    // font's.
    EXPECT_EQ(PdfPagesFailedOn(), c.library != library_ ? c.library : c.font);
    std::ofstream(File("report.txt"), std::ios::binary) << Report();
    const int fd = ::open(File("report.txt").c_str(), O_RDONLY);
    EXPECT_EQ(WritePagesFile(fd, File("keep.pdf"), PageFormat::kPdf, Paper::kA4), c.error);
    // Searched for rather than compared, so the message for a file may carry more words around the
    // reason.
    EXPECT_NE(LastErrorText().find(c.text), std::string::npos) << LastErrorText();
    ::close(fd);
    EXPECT_EQ(Read(File("keep.pdf")), "old");
    EXPECT_EQ(Files(), (std::vector<std::string>{"font.ttf", "keep.pdf", "report.txt"}));
  }
  // Put back, the font and the library serve again, with the same bytes as before.
  const std::string first = [&] {
    // Both settings go back before the document is made, as a failure of either would give "".
    SetPageFontFile(font_);
    SetPdfLibrary(library_);
    return Document(Report(), PageFormat::kPdf);
  }();
  EXPECT_EQ(first.substr(0, 5), "%PDF-");
  EXPECT_EQ(Document(Report(), PageFormat::kPdf), first);
}

TEST_F(PdfPagesTest, ASinkThatFailsStopsTheDocumentWithItsReason) {
  for (PageFormat format : {PageFormat::kPdf, PageFormat::kHtml}) {
    int calls = 0;
    auto writer = OpenPages(
        format,
        [&calls](std::string_view) {
          // The first call succeeds and each later one fails, so the writer can be opened and the
          // failure falls in the middle of the document.
          return ++calls > 1 ? SetLastError(Err::kIoError, "DISK FULL") : SetLastError(Err::kOk);
        },
        Paper::kA4);
    ASSERT_NE(writer, nullptr);
    PageCutter cutter(*writer);
    // 40 reports are 80 pages. The failure may show in Write or, if output is still held back, in
    // Finish, so the first error of the two is taken.
    Err e = cutter.Write(Repeat(Report(), 40));
    if (Ok(e)) e = cutter.Finish();
    EXPECT_EQ(e, Err::kIoError);
    EXPECT_EQ(LastErrorText(), "DISK FULL");
  }
}

// ---- HTML ----

TEST_F(PdfPagesTest, HtmlIsOnePreAPageEscapedWithPrintRules) {
  const std::string html = Document(Report(), PageFormat::kHtml);
  EXPECT_EQ(html.substr(0, 15), "<!DOCTYPE html>");
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("@page { size: 210mm 297mm; margin: 0; }"), std::string::npos);
  EXPECT_NE(Document(Report(), PageFormat::kHtml, Paper::kLetter).find("size: 8.5in 11in"),
            std::string::npos);
  EXPECT_NE(html.find("break-after: page"), std::string::npos);
  EXPECT_NE(html.find("\"DejaVu Sans Mono\""), std::string::npos);
  // The pages, as the text report has them, with <, & and > escaped.
  std::vector<std::string> pres;
  // Takes what stands between each "<pre>" and the next "</pre>"; 5 is the length of the opening
  // tag. A tag with attributes is not matched here.
  for (size_t at = html.find("<pre>"); at != std::string::npos; at = html.find("<pre>", at + 1))
    pres.push_back(html.substr(at + 5, html.find("</pre>", at) - at - 5));
  ASSERT_EQ(pres.size(), 2u);
  // Looks for a third "<pre" without the closing bracket, so a page with a style of its own, which
  // the loop above passes over, would be found too.
  EXPECT_EQ(html.find("<pre", html.find("<pre", html.find("<pre") + 1) + 1), std::string::npos);
  EXPECT_EQ(pres[1], "\n A &lt; B &amp; C &gt; D \"q\" üöÜ");
  const auto pages = TextPages(Report());
  std::string first;
  // Line ends go between the rows only, with none after the last.
  for (size_t i = 0; i < pages[0].size(); ++i) first += (i > 0 ? "\n" : "") + pages[0][i];
  EXPECT_EQ(pres[0], first);
  EXPECT_EQ(html.substr(html.size() - 16), "</body>\n</html>\n");
}

TEST_F(PdfPagesTest, AWidePageGetsItsOwnSize) {
  const std::string html = Document(std::string(120, 'x') + "\f" + "x\f", PageFormat::kHtml);
  const PageGeometry wide = GeometryOf(Paper::kA4, 120, kDejaVuSansMono);
  char size[32];
  // 120 columns on A4 are held by the width: (595.28 - 72) / 120 is a cell of 4.36 points, so the
  // text is "font-size:7.24pt".
  std::snprintf(size, sizeof size, "font-size:%.2fpt", wide.font_size);
  EXPECT_NE(html.find(std::string("<pre style=\"") + size), std::string::npos);
  // The size belongs to one page: the ordinary page after the wide one has a plain tag.
  EXPECT_NE(html.find("<pre>x</pre>"), std::string::npos);
}

// ---- files ----

TEST_F(PdfPagesTest, TheFileIsPutInPlaceOnlyWhenWhole) {
  // 50 reports of two pages each, hence the 100 pages expected below.
  std::ofstream(File("report.txt"), std::ios::binary) << Repeat(Report(), 50);
  const int fd = ::open(File("report.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  Save("SHEET.PDF", "old");
  ASSERT_EQ(WritePagesFile(fd, File("SHEET.PDF"), PageFormat::kPdf, Paper::kA4), Err::kOk)
      << LastErrorText();
  EXPECT_EQ(PdfInfo(File("SHEET.PDF"), "Pages"), "100");
  EXPECT_EQ(Files(), (std::vector<std::string>{"SHEET.PDF", "report.txt"}));

  // A disk that takes only a few bytes: the old document stays, nothing is left beside it.
  const std::string whole = Read(File("SHEET.PDF"));
  struct sigaction ignore = {}, old = {};
  // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
  // it lets the write fail with an error that can be reported.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  struct rlimit limit, small = {4096, RLIM_INFINITY};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is lowered. The hard one keeps its present value, since an ordinary
  // process could not raise it again afterwards.
  small.rlim_max = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Err e = WritePagesFile(fd, File("SHEET.PDF"), PageFormat::kHtml, Paper::kA4);
  // The text is copied before other calls can replace it. The limit and the signal are then
  // restored ahead of the checks, because both hold for the whole process, the test's own output
  // included.
  const std::string why = LastErrorText();
  setrlimit(RLIMIT_FSIZE, &limit);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(e, Err::kIoError);
  EXPECT_EQ(why, "FILE TOO LARGE");
  // Compared as a plain truth value, so a difference does not print two whole documents.
  EXPECT_TRUE(Read(File("SHEET.PDF")) == whole);
  EXPECT_EQ(Files(), (std::vector<std::string>{"SHEET.PDF", "report.txt"}));

  // Names a document never replaces.
  fs::create_directory(File("dir.pdf"));
  // The link points to the report itself, so writing through it would overwrite the input.
  fs::create_symlink(File("report.txt"), File("link.pdf"));
  struct Case {
    const char* name;
    const char* why;
  };
  for (const Case& c :
       {Case{"dir.pdf", "NAME IS A DIRECTORY"}, Case{"link.pdf", "NAME IS A LINK"}}) {
    EXPECT_EQ(WritePagesFile(fd, File(c.name), PageFormat::kPdf, Paper::kA4), Err::kAccessDenied)
        << c.name;
    EXPECT_EQ(LastErrorText(), c.why);
  }
  // The link must still be a link: a rename onto its name would have put an ordinary file there.
  EXPECT_TRUE(fs::is_symlink(File("link.pdf")));
  // The names sort by byte value, capitals before small letters.
  EXPECT_EQ(Files(), (std::vector<std::string>{"SHEET.PDF", "dir.pdf", "link.pdf", "report.txt"}));
  ::close(fd);
}

}  // namespace
}  // namespace kestrand::testing
