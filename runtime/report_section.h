// Report sections: lines of fixed text and fields, rendered by a line rule into bytes.
//
// Lines: every section is rendered by its LineRule: each line is `before`, the line's canvas
// (fixed text and fields at their columns, gaps blank, as wide as its rightmost item), then
// `after` (or the line's own ending). Raw pieces (a lone carriage return, a form feed) are bytes
// outside any line. A page's length counts line feeds.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/picture.h"

namespace kestrand {

// How a section turns its lines into bytes.
struct LineRule {
  std::string before;  // e.g. "\r": a carriage return before each line's text
  std::string after;   // e.g. "\n": the break after it
};

// A part of a report: lines of fixed text and fields. Fields read their values when the section
// is printed.
class Section {
 public:
  explicit Section(LineRule rule = {"", "\n"}) : rule_(std::move(rule)) {}

  // Starts a new (empty) line; the items that follow are placed on it.
  Section& Line();
  // Several empty lines.
  Section& EmptyLines(int n);
  // Fixed CP437 text at 0-based column `col` of the current line.
  Section& Text(int col, std::string_view cp437);
  // A text value, cut or padded to `width`.
  Section& Field(int col, int width, std::function<std::string()> value);
  // A number shown with `pic` (right-aligned in its width).
  Section& Number(int col, const Picture& pic, std::function<double()> value);
  // The current line ends with `ending` instead of the rule's `after`.
  Section& Ending(std::string_view ending);
  // Bytes outside any line, printed where they stand among the lines.
  Section& Raw(std::string_view bytes);

  // The bytes of the section with its fields' current values.
  std::string Render() const;
  bool empty() const { return pieces_.empty(); }

 private:
  struct Item {
    int col = 0;
    int width = 0;  // 0: fixed text
    std::string text;
    std::function<std::string()> value;
  };
  struct Piece {
    bool raw = false;
    std::string bytes;  // raw bytes
    std::vector<Item> items;
    bool own_ending = false;
    std::string ending;
  };
  Piece& Current();
  LineRule rule_;
  std::vector<Piece> pieces_;
};

// Counts line feeds.
int CountLines(std::string_view bytes);

}  // namespace kestrand
