// The browse list every list of the program follows: one page of rows in memory, read by key
// position, with the highlight bar, scrolling, the calls of the list's form and the look-up pick.
// A list is a constant ListSpec; RunList does the rest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/record_file.h"
#include "runtime/screen.h"

namespace kestrand::tables {

// Colours of the table windows.
constexpr uint8_t kListAttr = screen::Attr(screen::kWhite, screen::kBlue);
constexpr uint8_t kTitleAttr = screen::Attr(screen::kYellow, screen::kBlue);
constexpr uint8_t kHeadingAttr = screen::Attr(screen::kBlack, screen::kCyan);
constexpr uint8_t kBarAttr = screen::Attr(screen::kBlack, screen::kLightGray);
constexpr uint8_t kFormAttr = screen::Attr(screen::kWhite, screen::kCyan);
constexpr uint8_t kMessageAttr = screen::Attr(screen::kYellow, screen::kCyan);

// Fixed text of a window (window coordinates; attr 0 is the window's colour).
struct TextItem {
  int row;
  int col;
  std::string_view text;
  uint8_t attr = 0;
};
// A divider across the window joining its frame.
struct DividerItem {
  int row;
  screen::Frame style;
};
// A coloured bar under column headings.
struct BarItem {
  int row;
  int col;
  int width;
  uint8_t attr;
};
// What a list or form window draws besides its fields.
struct Decoration {
  std::vector<TextItem> texts = {};
  std::vector<DividerItem> dividers = {};
  std::vector<BarItem> bars = {};
};
void Decorate(screen::Window& win, const Decoration& d);

// One shown column of a row: where it stands and its text from the record buffer.
struct ListColumn {
  int col;
  std::string (*text)();
};

// A key the list hands to a procedure of its own: the highlighted record is re-read (a deleted
// one gives "Record Was Deleted!"), `run` is called with it in the buffer, and the page is then
// rebuilt around the same row number.
struct ListKey {
  int key;
  void (*run)();
};

// Typing digits moves the list to the first record at or above their value.
struct NumberLocator {
  int row = 0;  // 0: the list has no locator
  int col = 0;
  int max_chars = 3;
  // Puts the typed value into the key components of the record buffer.
  void (*set_key)(double value) = nullptr;
};

struct ListSpec {
  RecordFile& (*file)() = nullptr;
  KeyId key = 0;
  // Lists over part of a key (the mechs of one type): `set_prefix` puts the list's fixed key
  // values back into the record buffer before every positioning and every form call, and
  // `in_list` tells whether the record in the buffer belongs to the list (reading stops at the
  // first one that does not).
  void (*set_prefix)() = nullptr;
  bool (*in_list)() = nullptr;
  int page_rows = 0;
  int context_rows = 3;  // records shown above the one a page is built around

  screen::WindowSpec window = {};
  Decoration decoration = {};
  int first_row = 0;  // window row of page row 1
  int bar_col = 0;    // the highlight bar, and the part of the row the columns are drawn in
  int bar_width = 0;
  uint8_t row_attr = 0;
  uint8_t highlight_attr = 0;
  std::vector<ListColumn> columns = {};

  // The form for add, change and delete (ACTION 1, 2, 3); nullptr: a pick list, where Ins,
  // Del, Ctrl-C, Ctrl-M and Ctrl-Enter do nothing and an empty file closes the list.
  void (*form)() = nullptr;
  NumberLocator locator = {};
  std::vector<int> refused_keys = {};  // beep and nothing else
  std::vector<ListKey> extra_keys = {};
};

// Runs the list. On entry ACTION 4 asks for a pick (the list starts at the file's current
// record); on return ACTION is 0 after a pick, else its entry value.
void RunList(const ListSpec& desc);

}  // namespace kestrand::tables
