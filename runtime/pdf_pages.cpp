// The PDF page writer: cairo's PDF surface drawing every cell as text in DejaVu Sans Mono,
// loaded from its file through FreeType and embedded by cairo as a subset. The one file of the
// program that knows cairo and FreeType.
//
// The programs are not linked with cairo: its library and the twenty it brings (FreeType,
// pixman, fontconfig, X11...) would be loaded and relocated at every start, which costs more than
// a short list takes to print. It is loaded when the first PDF is opened, and its calls taken
// into a table typed from the headers' own declarations, so a changed signature fails the build.
//
// Invariants: (1) the loaded font is the file PageFontFile() named when it was loaded, its glyph
// table covering all 256 codes, drawn by the library it was loaded through; (2) a page is shown
// (cairo_show_page) before PutPage returns, and its bytes go to the sink in blocks, so memory
// does not grow with the pages; (3) nothing in the document depends on the time or the machine
// but SOURCE_DATE_EPOCH; (4) a library once loaded stays loaded (cairo keeps font faces in
// caches of its own).
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <dlfcn.h>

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

std::string& LibraryName() {
  static std::string name = "libcairo.so.2";  // FreeType comes in with it
  return name;
}

// What the last failed open could not use: the font file or the library.
std::string& FailedOn() {
  static std::string name;
  return name;
}

// Every call of cairo and FreeType the pages make.
#define KESTRAND_PDF_CALLS(X)              \
  X(cairo_create)                          \
  X(cairo_destroy)                         \
  X(cairo_font_face_destroy)               \
  X(cairo_font_face_set_user_data)         \
  X(cairo_font_face_status)                \
  X(cairo_font_options_create)             \
  X(cairo_font_options_destroy)            \
  X(cairo_font_options_set_hint_metrics)   \
  X(cairo_font_options_set_hint_style)     \
  X(cairo_ft_font_face_create_for_ft_face) \
  X(cairo_pdf_surface_create_for_stream)   \
  X(cairo_pdf_surface_set_metadata)        \
  X(cairo_set_font_face)                   \
  X(cairo_set_font_options)                \
  X(cairo_set_font_size)                   \
  X(cairo_set_source_rgb)                  \
  X(cairo_show_page)                       \
  X(cairo_show_text_glyphs)                \
  X(cairo_status)                          \
  X(cairo_surface_destroy)                 \
  X(cairo_surface_finish)                  \
  X(cairo_surface_status)                  \
  X(FT_Done_Face)                          \
  X(FT_Get_Char_Index)                     \
  X(FT_Init_FreeType)                      \
  X(FT_New_Face)

// The calls of the loaded library, each of the type of its declaration. Nothing in it is let go
// at the program's end: cairo's font faces use the FreeType library to the last.
struct Calls {
#define KESTRAND_PDF_CALL_MEMBER(name) decltype(&::name) name = nullptr;
  KESTRAND_PDF_CALLS(KESTRAND_PDF_CALL_MEMBER)
#undef KESTRAND_PDF_CALL_MEMBER
  void* handle = nullptr;        // dlopen's
  FT_Library library = nullptr;  // FreeType's, for the font faces
};

Calls& Loaded() {
  static Calls calls;
  return calls;
}

// Takes every call from the library `handle`; false when one is missing.
bool TakeCalls(void* handle, Calls* calls) {
  bool complete = true;
#define KESTRAND_PDF_CALL_TAKE(name)                                           \
  calls->name = reinterpret_cast<decltype(calls->name)>(dlsym(handle, #name)); \
  complete = complete && calls->name != nullptr;
  KESTRAND_PDF_CALLS(KESTRAND_PDF_CALL_TAKE)
#undef KESTRAND_PDF_CALL_TAKE
  calls->handle = handle;
  return complete;
}

// The calls of the library LibraryName() names, loaded when it was not yet; null with the last
// error set when it is not on the machine or lacks a call. One library serves the program's
// life: another named once one is loaded cannot be used.
const Calls* Library() {
  Calls& loaded = Loaded();
  const std::string& name = LibraryName();
  FailedOn() = name;
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    SetLastError(Err::kFileNotFound, "PDF LIBRARY MISSING");
    return nullptr;
  }
  if (handle == loaded.handle) {
    dlclose(handle);  // the loader counts the opens; the first one keeps it
    return &loaded;
  }
  Calls calls;
  if (!TakeCalls(handle, &calls) || loaded.handle != nullptr ||
      calls.FT_Init_FreeType(&calls.library) != 0) {
    dlclose(handle);
    SetLastError(Err::kInvalidFile, "PDF LIBRARY CANNOT BE USED");
    return nullptr;
  }
  loaded = calls;
  return &loaded;
}

// The font as cairo draws it, and the glyph and text of every CP437 code. Loaded once and kept
// for the program's life: cairo holds on to font faces in its caches, so the FreeType library
// under them is never taken away.
struct LoadedFont {
  std::string path;
  const Calls* calls = nullptr;
  cairo_font_face_t* face = nullptr;
  CellMetrics metrics;
  std::array<unsigned long, 256> glyphs{};
  std::array<std::string, 256> utf8;
};

const cairo_user_data_key_t kFaceKey = {};

// The font of PageFontFile() as `calls` draw it, loaded when it was not yet; null with the last
// error set.
const LoadedFont* Font(const Calls& calls) {
  static LoadedFont font;
  const std::string& path = FontFileName();
  if (font.face != nullptr && font.path == path && font.calls == &calls) return &font;
  FailedOn() = path;
  FT_Face ft = nullptr;
  const FT_Error opened = calls.FT_New_Face(calls.library, path.c_str(), 0, &ft);
  if (opened == FT_Err_Cannot_Open_Resource) {
    SetLastError(Err::kFileNotFound, "FONT FILE MISSING");
    return nullptr;
  }
  if (opened != 0) {
    SetLastError(Err::kInvalidFile, "FONT FILE IS NOT A FONT");
    return nullptr;
  }
  if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
    calls.FT_Done_Face(ft);
    SetLastError(Err::kInvalidFile, "FONT FILE IS NOT SCALABLE");
    return nullptr;
  }
  LoadedFont loaded;
  loaded.path = path;
  loaded.calls = &calls;
  const double em = ft->units_per_EM;
  loaded.metrics = {.advance = ft->max_advance_width / em,
                    .ascent = ft->ascender / em,
                    .descent = -ft->descender / em};
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(code));
    loaded.glyphs[static_cast<size_t>(code)] = calls.FT_Get_Char_Index(ft, ch);
    AppendUtf8(loaded.utf8[static_cast<size_t>(code)], ch);
  }
  // The face is let go by cairo when its caches drop it.
  cairo_font_face_t* face = calls.cairo_ft_font_face_create_for_ft_face(ft, 0);
  if (calls.cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      calls.cairo_font_face_set_user_data(face, &kFaceKey, ft, [](void* f) {
        Loaded().FT_Done_Face(static_cast<FT_Face>(f));
      }) != CAIRO_STATUS_SUCCESS) {
    calls.cairo_font_face_destroy(face);
    calls.FT_Done_Face(ft);
    SetLastError(Err::kInvalidFile, "FONT FILE CANNOT BE USED");
    return nullptr;
  }
  loaded.face = face;
  if (font.face != nullptr) font.calls->cairo_font_face_destroy(font.face);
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
      : out_(std::move(out)), paper_(paper), font_(font), c_(*font.calls) {
    const PageGeometry g = GeometryOf(paper_, kPageColumns, font_.metrics);
    surface_ = c_.cairo_pdf_surface_create_for_stream(&PdfPages::Take, this, g.paper_width,
                                                      g.paper_height);
    c_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "KESTRAND");
    c_.cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE,
                                      CreationDate().c_str());
    cr_ = c_.cairo_create(surface_);
    c_.cairo_set_font_face(cr_, font_.face);
    // Text drawn by cairo's rules alone, not the desktop's: no hinting that would move glyphs
    // off the grid.
    cairo_font_options_t* options = c_.cairo_font_options_create();
    c_.cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    c_.cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    c_.cairo_set_font_options(cr_, options);
    c_.cairo_font_options_destroy(options);
  }
  // A document not finished is abandoned: what cairo still writes goes nowhere, and the last
  // error stays the one that made the caller give up.
  ~PdfPages() override {
    if (finished_) return;
    const Err error = LastError();
    const std::string text = LastErrorText();
    abandoned_ = true;
    c_.cairo_destroy(cr_);
    c_.cairo_surface_destroy(surface_);
    SetLastError(error, text);
  }

  Err PutPage(const Page& page) override {
    if (finished_) return SetLastError(Err::kFileNotOpen);
    if (Err e = Failure(); !Ok(e)) return e;
    assert(page.rows.size() <= static_cast<size_t>(kPageRows));
    assert(page.columns >= kPageColumns && page.columns <= kMaxColumns);
    const PageGeometry g = GeometryOf(paper_, page.columns, font_.metrics);
    c_.cairo_set_font_size(cr_, g.font_size);
    c_.cairo_set_source_rgb(cr_, 0, 0, 0);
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
      c_.cairo_show_text_glyphs(cr_, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                                static_cast<int>(glyphs_.size()), clusters_.data(),
                                static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
    }
    c_.cairo_show_page(cr_);
    if (Err e = Failure(); !Ok(e)) return e;
    return Pass(false);
  }

  Err Finish() override {
    if (finished_) return SetLastError(Err::kFileNotOpen);
    finished_ = true;
    c_.cairo_destroy(cr_);
    cr_ = nullptr;
    c_.cairo_surface_finish(surface_);
    Err e = Failure();
    c_.cairo_surface_destroy(surface_);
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
    cairo_status_t status = cr_ != nullptr ? c_.cairo_status(cr_) : CAIRO_STATUS_SUCCESS;
    if (status == CAIRO_STATUS_SUCCESS && surface_ != nullptr)
      status = c_.cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS) return SetLastError(Err::kOk);
    return SetLastError(Err::kIoError, "PDF NOT WRITTEN");
  }

  ReportSink out_;
  Paper paper_;
  const LoadedFont& font_;
  const Calls& c_;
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

void SetPdfLibrary(std::string name) {
  LibraryName() = std::move(name);
}

const std::string& PdfLibrary() {
  return LibraryName();
}

const std::string& PdfPagesFailedOn() {
  return FailedOn();
}

std::unique_ptr<PageWriter> OpenPdfPages(ReportSink out, Paper paper) {
  const Calls* calls = Library();
  if (calls == nullptr) return nullptr;
  const LoadedFont* font = Font(*calls);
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
