// A small program of the terminal back-end alone, for checking a terminal by hand or from the
// end-to-end tests: it draws a framed box of CP437 line, arrow and block characters, then lists
// every key code it receives. F10 ends it by returning from main; Ctrl-Esc (or its stand-in
// Ctrl-Q) twice in a row ends it through the program's normal end.
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/terminal.h"

namespace {

using kestrand::screen::Attr;
using kestrand::screen::Cell;
using kestrand::screen::kCols;
using kestrand::screen::kRows;
namespace sc = kestrand::screen;

// Holds one full screen of cells in row-major order, addressed from 1 as (row, column). Drawing
// only changes this buffer; nothing reaches the terminal until main passes data() to Present.
class Canvas {
 public:
  Canvas() : cells_(kRows * kCols) {}
  void Put(int row, int col, uint8_t ch, uint8_t attr) {
    // Cells outside the screen are dropped, so a string that runs past the last column is cut
    // there and does not continue on the next row. Row 8, column 1 maps to index 7 * kCols.
    if (row >= 1 && row <= kRows && col >= 1 && col <= kCols) {
      cells_[(row - 1) * kCols + (col - 1)] = {ch, attr};
    }
  }
  void Text(int row, int col, std::string_view text, uint8_t attr) {
    for (unsigned char c : text) Put(row, col++, c, attr);
  }
  void Bytes(int row, int col, const std::vector<uint8_t>& codes, uint8_t attr) {
    for (uint8_t c : codes) Put(row, col++, c, attr);
  }
  void ClearRow(int row) {
    for (int col = 1; col <= kCols; ++col) Put(row, col, ' ', sc::kDefaultAttr);
  }
  const Cell* data() const { return cells_.data(); }

 private:
  std::vector<Cell> cells_;
};

constexpr int kBoxRight = 60;
// The log takes rows 8 to 23. The box ends at row 6 and the heading sits on row 7, so moving
// either means moving this too.
constexpr int kLogTop = 8;
constexpr int kLogRows = 16;

void DrawBox(Canvas& c) {
  const uint8_t frame = Attr(sc::kYellow, sc::kBlue);
  const uint8_t inside = Attr(sc::kWhite, sc::kBlue);
  c.Put(1, 1, 0xC9, frame);
  c.Put(1, kBoxRight, 0xBB, frame);
  c.Put(6, 1, 0xC8, frame);
  c.Put(6, kBoxRight, 0xBC, frame);
  for (int col = 2; col < kBoxRight; ++col) {
    c.Put(1, col, 0xCD, frame);
    c.Put(6, col, 0xCD, frame);
  }
  for (int row = 2; row <= 5; ++row) {
    c.Put(row, 1, 0xBA, frame);
    c.Put(row, kBoxRight, 0xBA, frame);
    for (int col = 2; col < kBoxRight; ++col) c.Put(row, col, ' ', inside);
  }
  c.Text(1, 4, " Key probe ", frame);
  c.Text(2, 3, "Lines:", inside);
  c.Bytes(2, 10, {0xDA, 0xC4, 0xC2, 0xBF, 0xB3, 0xC3, 0xC5, 0xB4, 0xC0, 0xC1, 0xD9}, inside);
  c.Text(3, 3, "Arrows:", inside);
  c.Bytes(3, 11, {0x18, 0x19, 0x1A, 0x1B, 0x1E, 0x1F, 0x10, 0x11}, inside);
  c.Text(3, 21, "Blocks:", inside);
  c.Bytes(3, 29, {0xDB, 0xB2, 0xB1, 0xB0, 0xDF, 0xDC}, inside);
  c.Text(3, 37, "Blink", Attr(sc::kLightRed, sc::kBlue, true));
  c.Text(4, 3, "F10, or Ctrl-Esc / Ctrl-Q twice, ends.", inside);
  c.Text(5, 3, "PID " + std::to_string(getpid()), inside);
  c.Put(kRows, kCols, '*', sc::kDefaultAttr);  // the bottom-right cell must not scroll
}

// Builds one log line from the running number and the key code: n = 3 and key = 65 give "   3 KEY
// 65", followed by 'A' in quotes if the code counts as printable.
std::string KeyLine(int n, int key) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%4d KEY %d", n, key);
  std::string line = buf;
  if (kestrand::keys::IsPrintable(key)) line += std::string(" '") + static_cast<char>(key) + "'";
  return line;
}

}  // namespace

int main() {
  std::unique_ptr<sc::Backend> term = kestrand::terminal::Open();
  if (!term) {
    std::fprintf(stderr, "kestrand-key-probe: standard input and output must be a terminal\n");
    return 2;
  }
  Canvas canvas;
  DrawBox(canvas);
  canvas.Text(kLogTop - 1, 1, "Keys received:", sc::kDefaultAttr);
  std::deque<std::string> log;
  int count = 0;
  int previous = 0;
  for (;;) {
    // The cursor goes on the row below the newest entry: row 8 while the log is empty, row 24 once
    // it holds 16.
    term->Present(canvas.data(), kLogTop + static_cast<int>(log.size()), 1, true);
    int key = term->ReadKey(-1);
    // Tested before logging, so F10 never shows in the list. Leaving the loop lets main return and
    // destroy term.
    if (key == kestrand::keys::kF10) break;
    // A first Ctrl-Esc is logged like other keys; any different key in between overwrites previous
    // and the pair must start again.
    if (key == kestrand::keys::kCtrlEsc && previous == kestrand::keys::kCtrlEsc) {
      kestrand::EndNormally(0);
    }
    previous = key;
    log.push_back(KeyLine(++count, key));
    // The 17th key pushes out the oldest line, while count keeps rising, so numbers still show the
    // total received.
    if (static_cast<int>(log.size()) > kLogRows) log.pop_front();
    for (int i = 0; i < kLogRows; ++i) {
      // Dropping a line shifts all the others up, so each row is blanked first; otherwise the tail
      // of a longer line would remain behind a shorter one.
      canvas.ClearRow(kLogTop + i);
      if (i < static_cast<int>(log.size())) canvas.Text(kLogTop + i, 1, log[i], sc::kDefaultAttr);
    }
  }
  return 0;
}
