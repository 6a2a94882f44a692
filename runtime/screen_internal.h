// What the screen sources share: the one screen state (cells, cursor, last key, back-end) and the
// small cell and text helpers. Only runtime/screen*.cpp include it.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/program.h"
#include "runtime/screen.h"

namespace kestrand::screen {
namespace screen_internal {

struct ScreenState {
  std::array<Cell, kRows * kCols> cells{};
  int cursor_row = 1;
  int cursor_col = 1;
  bool cursor_visible = false;
  int last_key = 0;
  std::deque<int> kept;  // keys taken off the back-end by TakeWaitingEsc, read before its own
  int open_windows = 0;  // windows open now; the newest is number open_windows
  std::unique_ptr<Backend> backend;
};

inline ScreenState& S() {
  static ScreenState state;
  return state;
}

inline bool Inside(int row, int col) {
  return row >= 1 && row <= kRows && col >= 1 && col <= kCols;
}

inline Cell& At(int row, int col) {
  assert(Inside(row, col));  // invariant 1 of screen.cpp
  return S().cells[static_cast<size_t>((row - 1) * kCols + (col - 1))];
}

inline uint8_t Reverse(uint8_t attr) {
  return static_cast<uint8_t>(((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
}

inline constexpr uint8_t kShadowAttr = Attr(kDarkGray, kBlack);

// Capitals of the CP437 letters that have them (the accented ones included).
inline char Upper(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
  static constexpr std::pair<uint8_t, uint8_t> kAccented[] = {
      {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (auto [lower, upper] : kAccented)
    if (u == lower) return static_cast<char>(upper);
  return c;
}

inline std::string Trim(std::string_view s) {
  return Clip(LeftJustify(s, s.size()));
}

// `text` placed in `width` columns as `align` says (cut when longer).
inline std::string Aligned(std::string_view text, int width, Align align) {
  size_t w = static_cast<size_t>(std::max(width, 0));
  switch (align) {
    case Align::kLeft:
      return Pad(text, w);
    case Align::kCentre:
      return Centre(text, w);
    case Align::kRight:
      break;
  }
  std::string t = Trim(text);
  return t.size() >= w ? t.substr(0, w) : std::string(w - t.size(), ' ') + t;
}

}  // namespace screen_internal

using namespace screen_internal;

}  // namespace kestrand::screen
