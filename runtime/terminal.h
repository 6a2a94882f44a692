// The screen's back-end on a real terminal: raw keyboard input decoded into key codes, the 80x25
// cells drawn at the top-left in UTF-8 with the 16 colours, only what changed being sent.
//
// While open the terminal is in raw mode (CR and LF apart; Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-V and
// Ctrl-Z arrive as bytes), on the alternate screen, with autowrap off and the kitty keyboard
// protocol's disambiguate flag and xterm's modifyOtherKeys level 2 asked for. All of it is undone
// when the back-end is destroyed, when the program ends by any path, and on SIGTERM, SIGHUP,
// SIGINT, SIGQUIT and the crash signals (the program's signal cleanups then run, and the signal is
// raised again).
//
// A terminal smaller than 80x25 shows a notice instead of the screen until it is enlarged; keys
// typed meanwhile are dropped, since the user cannot see what they would do.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/screen.h"

namespace kestrand::terminal {

struct Options {
  int in_fd = 0;
  int out_fd = 1;
  // Put a terminal into raw mode and restore it afterwards (ignored when in_fd is no terminal).
  bool raw_mode = true;
  // Restore on fatal signals and SIGWINCH redraws (only one back-end at a time may have them).
  bool handle_signals = true;
  // The terminal's size; 0 asks the terminal (out_fd), which must then be one.
  int rows = 0;
  int cols = 0;
};

class TerminalBackend : public screen::Backend {
 public:
  explicit TerminalBackend(const Options& options);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const screen::Cell* cells, int cursor_row, int cursor_col,
               bool cursor_visible) override;
  int ReadKey(int timeout_ms) override;
  bool KeyWaiting() override;
  int PeekKey() override;
  void Beep() override;

  // The terminal changed size (as SIGWINCH reports it); redraws the screen or the notice.
  void Resized(int rows, int cols);
  // Puts the terminal back as it was; the back-end draws nothing afterwards.
  void Restore();

  uint64_t bytes_written() const;
  bool too_small() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The back-end on standard input and output; nullptr when they are not a terminal.
std::unique_ptr<screen::Backend> Open();
// The back-end on the given descriptors.
std::unique_ptr<TerminalBackend> OpenOn(const Options& options);

}  // namespace kestrand::terminal
