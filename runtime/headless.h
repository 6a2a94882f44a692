// The headless back-end: keys from a script and the screen readable as text and attributes, so
// that procedures run in-process in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen.h"

namespace kestrand::screen {

// The script is one queue of keys and checks, taken in the order it was written.
//
// Ordinary keys are given one per blocking read only: they are not visible to KeyWaiting() or
// PeekKey() and a timed read does not take them, so a report that polls for a waiting key or a
// notice shown briefly does not eat the keys meant for the next form. Type-ahead keys are keys
// already waiting: KeyWaiting(), PeekKey() and timed reads see them.
//
// Reading the screen (Row, Text, CharAt, ...) shows the screen as it stands now, drawn or not.
class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();

  void Keys(std::initializer_list<int> keys);       // delivered one per blocking ReadKey
  void Type(std::string_view text);                 // each byte one key code
  void TypeAhead(std::initializer_list<int> keys);  // keys already waiting
  // Runs when the program next waits for a key (the screen is up to date then), before the next
  // scripted key is given. A timed read that finds no type-ahead key runs no checks.
  void Then(std::function<void()> check);

  std::string Row(int row) const;  // row 1..25 as UTF-8 text, 80 characters
  std::string Text() const;        // all 25 rows joined by '\n'
  bool Contains(std::string_view utf8) const;
  uint8_t CharAt(int row, int col) const;
  uint8_t AttrAt(int row, int col) const;
  int beeps() const { return beeps_; }
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const;
  size_t pending() const;                     // scripted keys not yet read
  size_t checks_pending() const;              // checks not yet run
  int presents() const { return presents_; }  // how often the screen was sent
  // The screen as it was last sent, which can hold a notice sent over the cells (SendNotice).
  std::string PresentedRow(int row) const;
  std::string PresentedText() const;
  // Runs after every send of the screen (PresentedText() is what was sent).
  std::function<void()> on_present;

  // Script run out: every read returns Ctrl-Esc (which leaves every loop); after 200 such reads
  // on_exhausted runs (default: print the screen to standard error and abort), so a test never
  // hangs. The count starts again after it returns.
  std::function<void()> on_exhausted;

  // Backend
  void Present(const Cell* cells, int cursor_row, int cursor_col, bool cursor_visible) override;
  int ReadKey(int timeout_ms) override;
  bool KeyWaiting() override;
  int PeekKey() override;
  void Beep() override { ++beeps_; }

 private:
  struct Step {
    int key = 0;  // 0: a check
    bool ahead = false;
    std::function<void()> check;
  };
  // The first key of the script (checks before it passed over), or nullptr.
  const Step* FirstKey() const;

  std::deque<Step> script_;
  std::vector<Cell> presented_ = std::vector<Cell>(kRows * kCols);
  int beeps_ = 0;
  int presents_ = 0;
  int exhausted_reads_ = 0;
};

// Installs a fresh headless back-end as the screen's, on a blank screen with no last key and the
// cursor hidden, and returns it. REQUIRES: no window is open.
HeadlessBackend& UseHeadless();

}  // namespace kestrand::screen
