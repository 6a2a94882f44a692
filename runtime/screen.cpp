// The text screen, its cells and output: the virtual 25x80 cells, the cursor, the refresh
// through the back-end, notices and the beep.
//
// Invariants (those marked (assert) are checked in the debug and sanitizer builds):
// 1. There is one screen of kRows x kCols cells; every drawing call clips to it, so no cell
//    outside it is ever touched. (assert)
// 2. The back-end is shown the cells at Refresh, which every key read does first: a key always
//    answers what is on the screen.
#include "runtime/screen.h"

#include <algorithm>
#include <string>

#include "runtime/screen_internal.h"

namespace kestrand::screen {

// ---- The whole screen ----

void SetBackend(std::unique_ptr<Backend> backend) {
  S().backend = std::move(backend);
  S().kept.clear();
}
Backend* GetBackend() {
  return S().backend.get();
}

const Cell* Cells() {
  return S().cells.data();
}

// Unchecked like At: row and col must be on the screen.
Cell& CellAt(int row, int col) {
  return At(row, col);
}

void Clear(uint8_t attr) {
  for (Cell& c : S().cells) c = Cell{' ', attr};
}

// Clips instead of wrapping: characters left of column 1 are skipped and those past the last
// column dropped. "ABCD" at column -1 leaves 'C' in column 1 and 'D' in column 2.
void Show(int row, int col, std::string_view text, uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c > kCols) break;
    if (c < 1) continue;
    At(row, c) = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

void ShowCentred(int row, std::string_view text, uint8_t attr) {
  Show(row, 1, Aligned(text, kCols, Align::kCentre), attr);
}

// Sizes of zero or less blank nothing, because the end then lies before the start. Row 24 with 5
// rows asks for an end at 28, is cut to 25, and blanks rows 24 and 25.
void BlankRect(int row, int col, int rows, int cols, uint8_t attr) {
  // Clipped first, so that no size asked for can run past the screen (or overflow an int).
  long long r1 = std::min<long long>(static_cast<long long>(row) + rows - 1, kRows);
  long long c1 = std::min<long long>(static_cast<long long>(col) + cols - 1, kCols);
  for (long long r = std::max(row, 1); r <= r1; ++r)
    for (long long c = std::max(col, 1); c <= c1; ++c)
      At(static_cast<int>(r), static_cast<int>(c)) = Cell{' ', attr};
}

// Positive `lines` moves the text up, negative moves it down, and 0 changes nothing. The rows that
// come free are blanked with `attr`; a distance of the whole height or more leaves nothing to
// copy, so the rectangle is just blanked.
void ScrollRect(int row, int col, int rows, int cols, int lines, uint8_t attr) {
  if (rows <= 0 || cols <= 0) return;
  if (lines >= rows || lines <= -rows) {
    BlankRect(row, col, rows, cols, attr);
    return;
  }
  auto copy_row = [&](int to, int from) {
    for (int c = col; c < col + cols; ++c)
      if (Inside(to, c) && Inside(from, c)) At(to, c) = At(from, c);
  };
  if (lines > 0) {
    // Copies from the top down, so that each source row is read before it is overwritten. Rows 5
    // to 9 scrolled by 2: rows 5, 6, 7 take 7, 8, 9, then 8 and 9 are blanked.
    for (int r = row; r < row + rows - lines; ++r) copy_row(r, r + lines);
    BlankRect(row + rows - lines, col, lines, cols, attr);
  } else if (lines < 0) {
    int n = -lines;
    // Moving down needs the opposite order, bottom row first; from the top, the first row copied
    // would be repeated all the way down.
    for (int r = row + rows - 1; r >= row + n; --r) copy_row(r, r - n);
    BlankRect(row, col, n, cols, attr);
  }
}

void SetCursor(int row, int col) {
  S().cursor_row = std::clamp(row, 1, kRows);
  S().cursor_col = std::clamp(col, 1, kCols);
}
void ShowCursor(bool visible) {
  S().cursor_visible = visible;
}
int CursorRow() {
  return S().cursor_row;
}
int CursorCol() {
  return S().cursor_col;
}
bool CursorVisible() {
  return S().cursor_visible;
}

// Sends the full cell array, not just what changed. Without a backend it does nothing, so drawing
// code can run with no terminal.
void Refresh() {
  ScreenState& s = S();
  if (s.backend) s.backend->Present(s.cells.data(), s.cursor_row, s.cursor_col, s.cursor_visible);
}

// Paints the row on a copy of the cells, so the notice never enters the virtual screen and the
// next Refresh sends the row as it was. The text is padded with blanks to the full row, and the
// cursor is hidden for this one picture.
void SendNotice(int row, std::string_view text, uint8_t attr) {
  ScreenState& s = S();
  if (!s.backend || row < 1 || row > kRows) return;
  std::array<Cell, kRows* kCols> shown = s.cells;
  for (int c = 0; c < kCols; ++c) {
    uint8_t ch = static_cast<size_t>(c) < text.size() ? static_cast<uint8_t>(text[c]) : ' ';
    shown[static_cast<size_t>((row - 1) * kCols + c)] = Cell{ch, attr};
  }
  s.backend->Present(shown.data(), s.cursor_row, s.cursor_col, false);
}

void Beep() {
  if (S().backend) S().backend->Beep();
}

// ---- Keys ----
}  // namespace kestrand::screen
