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

Section::Piece& Section::Current() {
  if (pieces_.empty() || pieces_.back().raw) pieces_.emplace_back();
  return pieces_.back();
}

Section& Section::Line() {
  pieces_.emplace_back();
  return *this;
}

Section& Section::EmptyLines(int n) {
  for (int i = 0; i < n; ++i) Line();
  return *this;
}

Section& Section::Text(int col, std::string_view cp437) {
  Current().items.push_back(Item{.col = col, .width = 0, .text = std::string(cp437)});
  return *this;
}

Section& Section::Field(int col, int width, std::function<std::string()> value) {
  Current().items.push_back(Item{.col = col, .width = width, .value = std::move(value)});
  return *this;
}

Section& Section::Number(int col, const Picture& pic, std::function<double()> value) {
  Picture p = pic;
  return Field(col, pic.width, [p, value = std::move(value)] { return p.Format(value()); });
}

Section& Section::Ending(std::string_view ending) {
  Piece& p = Current();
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

Section& Section::Value(int col, int width, std::string_view (*value)()) {
  Current().items.push_back(
      Item{.col = col, .width = width, .view = value, .pic = Picture::Text(width)});
  return *this;
}

Section& Section::Figure(int col, const Picture& pic, double (*value)()) {
  Current().items.push_back(Item{.col = col, .width = pic.width, .figure = value, .pic = pic});
  return *this;
}

std::string Section::Render() const {
  std::string out;
  Render(out);
  return out;
}

const std::string& Section::Render(std::string& out) const {
  out.clear();
  for (const Piece& p : pieces_) {
    if (p.raw) {
      out += p.bytes;
      continue;
    }
    out += rule_.before;
    // The line's canvas is built where it goes: each item widens it to its end, gaps blank,
    // later items written over earlier ones.
    const size_t base = out.size();
    for (const Item& it : p.items) {
      const size_t col = static_cast<size_t>(std::max(it.col, 0));
      const size_t width = it.width > 0 ? static_cast<size_t>(it.width) : it.text.size();
      if (out.size() < base + col + width) out.resize(base + col + width, ' ');
      char* at = out.data() + base + col;
      if (it.figure != nullptr)
        it.pic.FormatInto(at, it.figure());
      else if (it.view != nullptr)
        it.pic.FormatInto(at, it.view());
      else if (it.width > 0)
        Picture::Text(it.width).FormatInto(at, it.value ? it.value() : std::string());
      else
        std::copy(it.text.begin(), it.text.end(), at);
    }
    out += p.own_ending ? p.ending : rule_.after;
  }
  return out;
}

int CountLines(std::string_view bytes) {
  // find() skips the text between line feeds many bytes at a time; a report counts every one.
  int n = 0;
  for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
    ++n;
  return n;
}
}  // namespace kestrand
