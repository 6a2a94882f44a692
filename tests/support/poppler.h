// Reading back the PDF pages the program writes, through poppler's command-line tools
// (pdftotext, pdfinfo, pdffonts, pdftoppm): the text of each page's grid, the page count and
// size, the fonts, and a grey rendering to look at pixels. Header-only, so that the tests of the
// runtime alone use it too.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/page_writer.h"

extern char** environ;

namespace kestrand::testing {

// Runs `args` without a shell; its standard output, or "" when it did not exit with 0.
inline std::string ToolOutput(const std::vector<std::string>& args) {
  char name[] = "/tmp/kestrand-tool-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) break;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fd);
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(name);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text.str() : std::string();
}

// The lines of a page as compared: trailing blanks cut, and the blank lines before the first
// and after the last line with text left off (pdftotext cannot see where blank lines stand).
inline std::vector<std::string> Trimmed(std::vector<std::string> lines) {
  for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(first));
  return lines;
}

// A text report's pages as UTF-8 lines: cut at form feeds, carriage returns dropped (the reports
// put them only at the start of a line), pages without text left out.
inline std::vector<std::vector<std::string>> TextPages(const std::string& cp437) {
  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> lines(1);
  auto end_page = [&] {
    std::vector<std::string> t = Trimmed(lines);
    if (!t.empty()) pages.push_back(t);
    lines.assign(1, {});
  };
  for (char c : cp437) {
    if (c == '\f') {
      end_page();
    } else if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += Cp437ToUtf8(std::string(1, c));
    }
  }
  end_page();
  return pages;
}

// The text of page `page` (1-based) of a PDF: only the grid's area, read with the grid's own
// character width, so that every cell comes back in its column.
inline std::vector<std::string> PdfPageText(const std::string& pdf, int page, Paper paper) {
  const PageGeometry g = GeometryOf(paper, kPageColumns, kDejaVuSansMono);
  auto num = [](double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", v);
    return std::string(t);
  };
  const std::string text = ToolOutput(
      {"pdftotext", "-layout", "-fixed", num(g.cell_width), "-x", std::to_string(int(g.left)), "-y",
       "0", "-W", std::to_string(int(g.cell_width * kPageColumns + 2)), "-H",
       std::to_string(int(g.paper_height)), "-f", std::to_string(page), "-l", std::to_string(page),
       "-nopgbrk", pdf, "-"});
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return Trimmed(lines);
}

// The top of the first word on page `page` (1-based), in points from the paper's top edge; -1
// when there is none. Blank lines leave no text, so this is where the first line with text
// stands.
inline double FirstWordTop(const std::string& pdf, int page) {
  const std::string boxes = ToolOutput(
      {"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
  const size_t word = boxes.find("<word ");
  const size_t at = boxes.find("yMin=\"", word);
  if (word == std::string::npos || at == std::string::npos) return -1;
  return std::atof(boxes.c_str() + at + 6);
}

// A field of pdfinfo's output ("Pages", "Page size", "CreationDate"), blanks before it cut.
inline std::string PdfInfo(const std::string& pdf, const std::string& field) {
  std::stringstream in(ToolOutput({"pdfinfo", pdf}));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0)
      return line.substr(line.find_first_not_of(' ', field.size() + 1));
  return {};
}

// A page rendered in grey, one byte a pixel (0 black, 255 white).
struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  unsigned char at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};
inline Gray Render(const std::string& pdf, int page, int dpi) {
  Gray g;
  const std::string pgm = ToolOutput({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f",
                                      std::to_string(page), "-l", std::to_string(page), pdf});
  std::stringstream in(pgm);
  std::string magic;
  int max = 0;
  in >> magic >> g.width >> g.height >> max;
  in.get();
  if (magic != "P5" || max != 255 || g.width <= 0 || g.height <= 0) return {};
  g.pixels.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
  in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<long>(g.pixels.size()));
  if (in.gcount() != static_cast<long>(g.pixels.size())) return {};
  return g;
}

// A straight run through the cells of a grid: along row `at` from the middle of column `from` to
// the middle of column `to`, or, `down`, along column `at` from the middle of row `from` to that
// of row `to`.
struct CellRun {
  bool down = false;
  int at = 0;
  int from = 0;
  int to = 0;
};

// Whether a line darker than light grey goes the whole of `run` without a gap, in the grid drawn
// with `g` and rendered at `dpi`. Any pixel row (column) of the band of cells may carry it; a
// pixel at either end is spared, since a corner's stroke ends at its middle, which rounding may
// put a pixel short.
inline bool UnbrokenLine(const Gray& image, const PageGeometry& g, int dpi, const CellRun& run) {
  const double px = dpi / 72.0;
  // Along the run and across it, in cells: origin and size in points.
  const double along_origin = run.down ? g.top : g.left;
  const double along_cell = run.down ? g.cell_height : g.cell_width;
  const double across_origin = run.down ? g.left : g.top;
  const double across_cell = run.down ? g.cell_width : g.cell_height;
  const int a0 = int((along_origin + (run.from + 0.5) * along_cell) * px);
  const int a1 = int((along_origin + (run.to + 0.5) * along_cell) * px);
  const int c0 = int((across_origin + run.at * across_cell) * px);
  const int c1 = int((across_origin + (run.at + 1) * across_cell) * px);
  auto pixel = [&](int along, int across) {
    return run.down ? image.at(across, along) : image.at(along, across);
  };
  const int along_size = run.down ? image.height : image.width;
  const int across_size = run.down ? image.width : image.height;
  for (int c = c0; c <= c1 && c < across_size; ++c) {
    bool whole = a1 < along_size;
    for (int a = a0 + 1; whole && a < a1; ++a) whole = pixel(a, c) < 192;
    if (whole) return true;
  }
  return false;
}

}  // namespace kestrand::testing
