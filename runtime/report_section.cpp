// Report sections: their lines, fields and raw pieces, rendered into bytes.
#include "runtime/report_section.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "runtime/program.h"
#include "runtime/safe_files.h"
#include "runtime/text_file.h"

namespace kestrand {

// Items added after a raw piece, or before any Line() call, start a new line of their own, so a
// raw piece never receives items.
Section::Piece& Section::Current() {
  if (pieces_.empty() || pieces_.back().raw) pieces_.emplace_back();
  return pieces_.back();
}

Section& Section::Line() {
  pieces_.emplace_back();
  return *this;
}

// Zero or a negative count adds nothing. Items added next land on the last of these lines, not on
// a fresh one.
Section& Section::EmptyLines(int n) {
  for (int i = 0; i < n; ++i) Line();
  return *this;
}

Section& Section::Text(int col, std::string_view cp437) {
  Current().items.push_back(Item{col, 0, std::string(cp437), {}});
  return *this;
}

Section& Section::Field(int col, int width, std::function<std::string()> value) {
  Current().items.push_back(Item{col, width, {}, std::move(value)});
  return *this;
}

Section& Section::Number(int col, const Picture& pic, std::function<double()> value) {
  // The value is formatted only at Render, so the closure keeps its own copy of the picture rather
  // than a reference to the caller's.
  Picture p = pic;
  return Field(col, pic.width, [p, value = std::move(value)] { return p.Format(value()); });
}

Section& Section::Ending(std::string_view ending) {
  Piece& p = Current();
  // The flag lets an empty ending still replace the rule's `after`.
  p.own_ending = true;
  p.ending = std::string(ending);
  return *this;
}

Section& Section::Raw(std::string_view bytes) {
  Piece p;
  p.raw = true;
  p.bytes = std::string(bytes);
  pieces_.push_back(std::move(p));
  return *this;
}

std::string Section::Render() const {
  std::string out;
  for (const Piece& p : pieces_) {
    if (p.raw) {
      out += p.bytes;
      continue;
    }
    std::string canvas;
    for (const Item& it : p.items) {
      std::string text =
          it.width > 0 ? Pad(it.value ? it.value() : std::string(), static_cast<size_t>(it.width))
                       : it.text;
      size_t col = static_cast<size_t>(std::max(it.col, 0));
      // The canvas only grows: "X" at column 0, then "AB" at column 5, widens it from 1 to 7 with
      // blanks in columns 1 to 4. Where items overlap, the one added later overwrites.
      if (canvas.size() < col + text.size()) canvas.resize(col + text.size(), ' ');
      canvas.replace(col, text.size(), text);
    }
    out += rule_.before;
    out += canvas;
    out += p.own_ending ? p.ending : rule_.after;
  }
  return out;
}

// Text after the last line feed is not counted: "a\nb" gives 1.
int CountLines(std::string_view bytes) {
  // find() skips the text between line feeds many bytes at a time; a report counts every one.
  int n = 0;
  for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
    ++n;
  return n;
}
}  // namespace kestrand
