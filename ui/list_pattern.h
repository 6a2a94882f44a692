// The browse list every list of the program follows: one page of rows in memory, read by key
// position, with the highlight bar, scrolling, the calls of the list's form and the look-up pick.
// A list is a constant ListSpec; RunList does the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/record_file.h"
#include "runtime/screen.h"
#include "ui/palette.h"

namespace kestrand::ui {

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
// Draws the decoration, or only what stands on window row `only_row` (after a message there).
void Decorate(screen::Window& win, const Decoration& d, int only_row = 0);

// One shown column of a row: where it stands and its text from the record buffer.
struct ListColumn {
  int col;
  std::function<std::string()> text;
};

// A key the list hands to a procedure of its own. By default the highlighted record is re-read
// first (a deleted one gives "Record Was Deleted!" and the first page, and `run` is not called),
// `run` is called with it in the buffer, and the page is then rebuilt around the same row number.
// A key that changes nothing on the list (the pick list's Ins and Del) turns either step off.
struct ListKey {
  int key;
  std::function<void()> run = nullptr;  // nullptr: only the re-read
  bool reread = true;
  bool refill = true;
};

// A key the list refuses: a beep, and a non-empty message shown on the list's message row until
// the next key.
struct RefusedKey {
  int key;
  std::string_view message = {};
};

// Typing moves the list: printable keys (space to 254) append to the locator while it holds
// fewer than max_chars characters, Backspace removes the last one, and any other key clears it.
// After each change (keys already typed ahead are taken in first) the hook puts the value into
// the key components of the record buffer, the list's fixed key values are put back, and the
// list stands at the first record at or after that key, or on the last record when there is
// none. The hook sees in the buffer the record that was highlighted when the typing began, so a
// key of several components keeps the others of that record. Exactly one hook is given: a number
// locator takes the number the typed characters begin with, a text locator the text as typed.
struct Locator {
  int row = 0;  // 0: the list has no locator
  int col = 0;
  int max_chars = 3;
  uint8_t attr = 0;  // 0: the window's colour
  std::function<void(double value)> set_number = nullptr;
  std::function<void(std::string_view text)> set_text = nullptr;
};

// What the list does while it has no row to show.
enum class WhenEmpty : uint8_t {
  // With a form, the form adds a first record at once and the list closes if it stays empty;
  // without one (a pick list), the list closes at once.
  kAddOrClose,
  // The list stays open: Enter and Ctrl-Enter give NORECS, and Esc or Ctrl-Esc close it.
  kNoRecords,
};

struct ListSpec {
  RecordFile& (*file)() = nullptr;
  KeyId key = 0;
  // Lists over part of a key (the mechs of one type): `set_prefix` puts the list's fixed key
  // values back into the record buffer before every positioning and every form call, and
  // `in_list` tells whether the record in the buffer belongs to the list (reading stops at the
  // first one that does not).
  std::function<void()> set_prefix = nullptr;
  std::function<bool()> in_list = nullptr;
  // Records of the list that are not shown: reading passes over them and goes on.
  std::function<bool()> filter = nullptr;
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
  // Window row of the message of a refused key, centred inside the frame (0: the last row
  // inside the frame).
  int message_row = 0;

  // Runs once after the window opened, before the first page; false closes the list at once
  // (ACTION as on entry).
  std::function<bool()> on_open = nullptr;
  // The form for add, change and delete (ACTION 1, 2, 3); nullptr: a pick list, where Ins,
  // Del, Ctrl-C, Ctrl-M and Ctrl-Enter do nothing unless the list gives them a key of its own.
  std::function<void()> form = nullptr;
  WhenEmpty when_empty = WhenEmpty::kAddOrClose;
  Locator locator = {};
  std::vector<RefusedKey> refused_keys = {};
  std::vector<ListKey> extra_keys = {};
};

// Runs the list. On entry ACTION 4 asks for a pick (the list starts at the file's current
// record); on return ACTION is 0 after a pick, else its entry value.
void RunList(const ListSpec& desc);

}  // namespace kestrand::ui
