// The PDF page writer: cairo's PDF surface drawing every cell as text in DejaVu Sans Mono,
// loaded from its file through FreeType and embedded by cairo as a subset. The one file of the
// program that knows cairo and FreeType.
//
// Invariants: (1) the loaded font is the file PageFontFile() named when it was loaded, its glyph
// table covering all 256 codes; (2) a page is shown (cairo_show_page) before PutPage returns, and
// its bytes go to the sink in blocks, so memory does not grow with the pages; (3) nothing in the
// document depends on the time or the machine but SOURCE_DATE_EPOCH.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cassert>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "runtime/cp437.h"
#include "runtime/page_writer.h"

namespace kestrand {
namespace {

std::string& FontFileName() {
  static std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  return path;
}

// The font as cairo draws it, and the glyph and text of every CP437 code. Loaded once and kept
// for the program's life: cairo holds on to font faces in its caches, so the FreeType library
// under them is never taken away.
struct LoadedFont {
  std::string path;
  cairo_font_face_t* face = nullptr;
  CellMetrics metrics;
  std::array<unsigned long, 256> glyphs{};
  std::array<std::string, 256> utf8;
};

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return library;
}

const cairo_user_data_key_t kFaceKey = {};

// The font of PageFontFile(), loaded when it was not yet; null with the last error set.
const LoadedFont* Font() {
  static LoadedFont font;
  const std::string& path = FontFileName();
  if (font.face != nullptr && font.path == path) return &font;
  FT_Library library = Library();
  FT_Face ft = nullptr;
  const FT_Error opened =
      library == nullptr ? FT_Err_Cannot_Open_Resource : FT_New_Face(library, path.c_str(), 0, &ft);
  if (opened == FT_Err_Cannot_Open_Resource) {
    SetLastError(Err::kFileNotFound, "FONT FILE MISSING");
    return nullptr;
  }
  if (opened != 0) {
    SetLastError(Err::kInvalidFile, "FONT FILE IS NOT A FONT");
    return nullptr;
  }
  if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
    FT_Done_Face(ft);
    SetLastError(Err::kInvalidFile, "FONT FILE IS NOT SCALABLE");
    return nullptr;
  }
  LoadedFont loaded;
  loaded.path = path;
  const double em = ft->units_per_EM;
  loaded.metrics = {.advance = ft->max_advance_width / em,
                    .ascent = ft->ascender / em,
                    .descent = -ft->descender / em};
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(code));
    loaded.glyphs[static_cast<size_t>(code)] = FT_Get_Char_Index(ft, ch);
    AppendUtf8(loaded.utf8[static_cast<size_t>(code)], ch);
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFaceKey, ft, [](void* f) {
        FT_Done_Face(static_cast<FT_Face>(f));
      }) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    FT_Done_Face(ft);
    SetLastError(Err::kInvalidFile, "FONT FILE CANNOT BE USED");
    return nullptr;
  }
  loaded.face = face;
  if (font.face != nullptr) cairo_font_face_destroy(font.face);
  font = std::move(loaded);
  return &font;
}

// The creation date the document tells: SOURCE_DATE_EPOCH when it is a number of seconds,
// otherwise a fixed one; never the clock, so that the same report is the same file.
std::string CreationDate() {
  std::time_t when = 946684800;  // 2000-01-01
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    long long seconds = std::strtoll(epoch, &end, 10);
    if (end != epoch && *end == '\0' && seconds >= 0) when = static_cast<std::time_t>(seconds);
  }
  std::tm tm{};
  char text[32];
  if (gmtime_r(&when, &tm) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
    return "2000-01-01T00:00:00Z";
  return text;
}

class PdfPages : public PageWriter {
 public:
  PdfPages(ReportSink out, Paper paper, const LoadedFont& font)
      : out_(std::move(out)), paper_(paper), font_(font) {
    const PageGeometry g = GeometryOf(paper_, kPageColumns, font_.metrics);
    surface_ =
        cairo_pdf_surface_create_for_stream(&PdfPages::Take, this, g.paper_width, g.paper_height);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "KESTRAND");
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                   CreationDate().c_str());
    cr_ = cairo_create(surface_);
    cairo_set_font_face(cr_, font_.face);
    // Text drawn by cairo's rules alone, not the desktop's: no hinting that would move glyphs
    // off the grid.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
  }
  // A document not finished is abandoned: what cairo still writes goes nowhere, and the last
  // error stays the one that made the caller give up.
  ~PdfPages() override {
    if (finished_) return;
    const Err error = LastError();
    const std::string text = LastErrorText();
    abandoned_ = true;
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    SetLastError(error, text);
  }

  Err PutPage(const Page& page) override {
    if (finished_) return SetLastError(Err::kFileNotOpen);
    if (Err e = Failure(); !Ok(e)) return e;
    assert(page.rows.size() <= static_cast<size_t>(kPageRows));
    assert(page.columns >= kPageColumns && page.columns <= kMaxColumns);
    const PageGeometry g = GeometryOf(paper_, page.columns, font_.metrics);
    cairo_set_font_size(cr_, g.font_size);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (size_t r = 0; r < page.rows.size(); ++r) {
      const std::string& row = page.rows[r];
      if (row.empty()) continue;
      glyphs_.clear();
      clusters_.clear();
      text_.clear();
      const double y = g.top + static_cast<double>(r) * g.cell_height + g.baseline;
      for (size_t c = 0; c < row.size(); ++c) {
        const auto code = static_cast<uint8_t>(row[c]);
        const std::string& utf8 = font_.utf8[code];
        glyphs_.push_back({font_.glyphs[code], g.left + static_cast<double>(c) * g.cell_width, y});
        clusters_.push_back({static_cast<int>(utf8.size()), 1});
        text_ += utf8;
      }
      // Every cell at its own place in the grid, and with the characters it shows, so that a
      // reader finds and copies the sheet's text.
      cairo_show_text_glyphs(cr_, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                             static_cast<int>(glyphs_.size()), clusters_.data(),
                             static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
    }
    cairo_show_page(cr_);
    if (Err e = Failure(); !Ok(e)) return e;
    return Pass(false);
  }

  Err Finish() override {
    if (finished_) return SetLastError(Err::kFileNotOpen);
    finished_ = true;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    Err e = Failure();
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (!Ok(e)) return e;
    return Pass(true);
  }

 private:
  static constexpr size_t kBlock = 1 << 16;

  // cairo's output: gathered, and sent on in blocks (cairo writes many small pieces).
  static cairo_status_t Take(void* self, const unsigned char* data, unsigned int length) {
    auto* pages = static_cast<PdfPages*>(self);
    if (pages->abandoned_ || !Ok(pages->sink_error_)) return CAIRO_STATUS_WRITE_ERROR;
    pages->pending_.append(reinterpret_cast<const char*>(data), length);
    if (pages->pending_.size() >= kBlock && !Ok(pages->Pass(true))) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
  }

  // Sends what is gathered on: all of it when `all`, else only whole blocks.
  Err Pass(bool all) {
    if (!Ok(sink_error_)) return SetLastError(sink_error_, sink_text_);
    if (pending_.empty() || (!all && pending_.size() < kBlock)) return SetLastError(Err::kOk);
    Err e = out_(pending_);
    pending_.clear();
    if (!Ok(e)) {
      sink_error_ = e;
      sink_text_ = LastErrorText();
    }
    return e;
  }

  // The error of the drawing so far: the sink's own when it refused the bytes.
  Err Failure() {
    if (!Ok(sink_error_)) return SetLastError(sink_error_, sink_text_);
    cairo_status_t status = cr_ != nullptr ? cairo_status(cr_) : CAIRO_STATUS_SUCCESS;
    if (status == CAIRO_STATUS_SUCCESS && surface_ != nullptr)
      status = cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS) return SetLastError(Err::kOk);
    return SetLastError(Err::kIoError, "PDF NOT WRITTEN");
  }

  ReportSink out_;
  Paper paper_;
  const LoadedFont& font_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool finished_ = false;
  bool abandoned_ = false;
  std::string pending_;
  Err sink_error_ = Err::kOk;
  std::string sink_text_;
  // One line's glyphs, clusters and text, kept between lines and pages.
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string text_;
};

}  // namespace

void SetPageFontFile(std::string path) {
  FontFileName() = std::move(path);
}

const std::string& PageFontFile() {
  return FontFileName();
}

std::unique_ptr<PageWriter> OpenPdfPages(ReportSink out, Paper paper) {
  const LoadedFont* font = Font();
  if (font == nullptr) return nullptr;
  if (!out) {
    SetLastError(Err::kNoDevice, "NO DESTINATION NAME");
    return nullptr;
  }
  auto pages = std::make_unique<PdfPages>(std::move(out), paper, *font);
  SetLastError(Err::kOk);
  return pages;
}

}  // namespace kestrand
