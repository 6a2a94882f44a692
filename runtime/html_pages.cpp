// The HTML page writer: one self-contained UTF-8 file, each page a <pre> block of the grid in a
// monospace font stack, with print rules that give every page a sheet of paper of its own at
// the size and place the PDF pages have.
#include <cstdio>
#include <utility>

#include "runtime/cp437.h"
#include "runtime/page_writer.h"

namespace kestrand {
namespace {

std::string Points(double pt) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fpt", pt);
  return text;
}

// The page's box: the grid's size, placed on the paper by its padding. Borders and the paper's
// own margin stay off, so that a browser prints no header or footer lines in them. The box is a
// point short of the paper each way: a box that rounding makes a hair too big would push a blank
// page after every sheet.
std::string PageStyle(const PageGeometry& g, int columns) {
  constexpr double kSlack = 1;
  const double width = g.cell_width * columns, height = g.cell_height * kPageRows;
  return "font-size:" + Points(g.font_size) + ";line-height:" + Points(g.cell_height) +
         ";width:" + Points(width) + ";height:" + Points(height) + ";padding:" + Points(g.top) +
         " " + Points(g.paper_width - g.left - width - kSlack) + " " +
         Points(g.paper_height - g.top - height - kSlack) + " " + Points(g.left);
}

class HtmlPages : public PageWriter {
 public:
  HtmlPages(ReportSink out, Paper paper) : out_(std::move(out)), paper_(paper) {}
  ~HtmlPages() override = default;

  Err PutPage(const Page& page) override {
    if (finished_) return SetLastError(Err::kFileNotOpen);
    std::string text;
    if (!started_) {
      text = Head();
      started_ = true;
    }
    text += "<pre";
    if (page.columns != kPageColumns)
      text += " style=\"" +
              PageStyle(GeometryOf(paper_, page.columns, kDejaVuSansMono), page.columns) + "\"";
    text += ">";
    for (size_t r = 0; r < page.rows.size(); ++r) {
      if (r > 0) text += '\n';
      for (char c : page.rows[r]) {
        const char32_t ch = Cp437ToUnicode(static_cast<uint8_t>(c));
        switch (ch) {
          case '&':
            text += "&amp;";
            break;
          case '<':
            text += "&lt;";
            break;
          case '>':
            text += "&gt;";
            break;
          default:
            AppendUtf8(text, ch);
        }
      }
    }
    text += "</pre>\n";
    return out_(text);
  }

  Err Finish() override {
    if (finished_) return SetLastError(Err::kFileNotOpen);
    finished_ = true;
    return out_((started_ ? std::string() : Head()) + "</body>\n</html>\n");
  }

 private:
  std::string Head() const {
    const bool a4 = paper_ == Paper::kA4;
    const PageGeometry g = GeometryOf(paper_, kPageColumns, kDejaVuSansMono);
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>KESTRAND report</title>\n<style>\n"
           "@page { size: " +
           std::string(a4 ? "210mm 297mm" : "8.5in 11in") +
           "; margin: 0; }\n"
           "html, body { margin: 0; padding: 0; }\n"
           "pre { font-family: \"DejaVu Sans Mono\", \"Bitstream Vera Sans Mono\", "
           "\"Liberation Mono\", Menlo, Consolas, monospace; font-kerning: none; "
           "font-variant-ligatures: none; color: #000; background: #fff; margin: 0 auto; "
           "box-sizing: content-box; overflow: hidden; white-space: pre; " +
           PageStyle(g, kPageColumns) +
           "; break-after: page; page-break-after: always; break-inside: avoid; }\n"
           "pre:last-of-type { break-after: auto; page-break-after: auto; }\n"
           "@media screen { body { background: #888; } pre { margin: 1em auto; } }\n"
           "</style>\n</head>\n<body>\n";
  }

  ReportSink out_;
  Paper paper_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<PageWriter> OpenHtmlPages(ReportSink out, Paper paper) {
  if (!out) {
    SetLastError(Err::kNoDevice, "NO DESTINATION NAME");
    return nullptr;
  }
  SetLastError(Err::kOk);
  return std::make_unique<HtmlPages>(std::move(out), paper);
}

}  // namespace kestrand
