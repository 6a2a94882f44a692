// The terminal back-end: termios raw mode, ANSI/VT output of changed cells, keyboard input through
// the key decoder, and the restore that runs on every way out. The only file that includes the
// terminal headers.
//
// Restoring must work from a signal handler, so what it needs (descriptors, the saved termios,
// the bytes that undo our modes) is kept in plain static storage prepared when the terminal is
// opened, and the restore itself only calls write() and tcsetattr().
#include "runtime/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/key_decoder.h"
#include "runtime/keys.h"
#include "runtime/program.h"

namespace kestrand::terminal {
namespace {

using screen::Cell;
using screen::kCols;
using screen::kRows;

// Alternate screen, kitty disambiguate pushed (its stack is per screen, so pushed after the
// switch and popped before it), modifyOtherKeys 2, autowrap off so the bottom-right cell never
// scrolls, cursor hidden until the screen places it.
constexpr std::string_view kEnterModes = "\x1b[?1049h\x1b[>1u\x1b[>4;2m\x1b[?7l\x1b[?25l";
// Colours reset, cursor shown, autowrap on, modifyOtherKeys back to the terminal's own setting,
// kitty flags popped, main screen back (with the cursor where it was).
constexpr std::string_view kLeaveModes = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[>4m\x1b[<u\x1b[?1049l";

// After a terminal is lost (end of input, hang-up), reads give Ctrl-Esc so every loop unwinds;
// a program still reading after this many ends.
constexpr int kLostReadsBeforeExit = 1000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// ---- What a signal handler may touch ----
struct RestoreState {
  int in_fd = -1;
  int out_fd = -1;
  bool have_termios = false;
  termios saved{};
};
RestoreState g_state;
std::atomic<bool> g_armed{false};
int g_wake[2] = {-1, -1};  // SIGWINCH writes a byte here to wake the key wait
std::atomic<bool> g_resized{false};

constexpr std::array<int, 9> kFatalSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                              SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_old_actions[kFatalSignals.size()];
bool g_installed[kFatalSignals.size()];
struct sigaction g_old_winch;

void RestoreArmed() {
  if (!g_armed.exchange(false)) return;
  WriteAll(g_state.out_fd, kLeaveModes.data(), kLeaveModes.size());
  if (g_state.have_termios) tcsetattr(g_state.in_fd, TCSANOW, &g_state.saved);
}
// The restore outside a handler: a fatal signal arriving meanwhile waits until it is done, as
// it would inside a handler (see InstallHandlers).
void RestoreFromProgram() {
  sigset_t fatal, old;
  sigemptyset(&fatal);
  for (int sig : kFatalSignals) sigaddset(&fatal, sig);
  sigprocmask(SIG_BLOCK, &fatal, &old);
  RestoreArmed();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}
extern "C" void RestoreAtExit() {
  RestoreFromProgram();
}

extern "C" void OnFatalSignal(int sig) {
  int saved_errno = errno;
  RestoreArmed();
  RunSignalCleanups();  // the temporary files go too, as on every other way out
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == sig && g_installed[i]) {
      sigaction(sig, &g_old_actions[i], nullptr);
      g_installed[i] = false;
    }
  }
  errno = saved_errno;
  raise(sig);  // delivered once this handler returns, to the disposition the program had
}

extern "C" void OnWinch(int) {
  int saved_errno = errno;
  g_resized.store(true);
  if (g_wake[1] >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(g_wake[1], &b, 1);
  }
  errno = saved_errno;
}

void InstallHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  // A second fatal signal during the restore waits for it: run at once, its handler would find
  // the restore begun, and its re-raise would end the process before the terminal is back.
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) sigaddset(&sa.sa_mask, sig);
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction old {};
    sigaction(kFatalSignals[i], nullptr, &old);
    // A signal the program was told to ignore (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    g_installed[i] = sigaction(kFatalSignals[i], &sa, &g_old_actions[i]) == 0;
  }
  struct sigaction winch {};
  winch.sa_handler = OnWinch;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &g_old_winch);
}

void RemoveHandlers() {
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (g_installed[i]) sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
    g_installed[i] = false;
  }
  sigaction(SIGWINCH, &g_old_winch, nullptr);
}

// ---- Output ----
// The UTF-8 bytes of each CP437 code.
struct Glyph {
  char bytes[4];
  uint8_t size;
};
const std::array<Glyph, 256>& Glyphs() {
  static const std::array<Glyph, 256> table = [] {
    std::array<Glyph, 256> t{};
    for (int c = 0; c < 256; ++c) {
      std::string s;
      AppendUtf8(s, Cp437ToUnicode(static_cast<uint8_t>(c)));
      t[c].size = static_cast<uint8_t>(s.size());
      std::memcpy(t[c].bytes, s.data(), s.size());
    }
    return t;
  }();
  return table;
}

// DOS colour order (black blue green cyan red magenta brown grey) to ANSI (black red green
// yellow blue magenta cyan white).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
int FgCode(uint8_t attr) {
  int fg = attr & 15;
  return fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8];
}
int BgCode(uint8_t attr) {
  return 40 + kAnsiColour[(attr >> 4) & 7];
}

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

}  // namespace

struct TerminalBackend::Impl {
  Options options;
  bool raw = false;
  termios saved{};
  bool signals = false;
  bool restored = false;
  int rows = kRows;
  int cols = kCols;

  std::vector<Cell> wanted = std::vector<Cell>(kRows * kCols);
  std::vector<Cell> shown = std::vector<Cell>(kRows * kCols);
  bool shown_valid = false;  // false: the next paint redraws everything
  int cursor_row = 1;
  int cursor_col = 1;
  bool cursor_visible = false;

  // What the terminal is known to have: cursor position (0: unknown), colours (-1: unknown),
  // cursor visibility.
  int at_row = 0;
  int at_col = 0;
  int sgr = -1;
  bool term_cursor_visible = false;

  KeyDecoder decoder;
  bool input_closed = false;
  int lost_reads = 0;
  uint64_t bytes = 0;
  std::string out;

  bool TooSmall() const { return rows < kRows || cols < kCols; }

  void Send(std::string_view s) {
    // Once the exit path has restored the terminal, nothing more may reach it.
    if (s.empty() || restored || (signals && !g_armed.load())) return;
    WriteAll(options.out_fd, s.data(), s.size());
    bytes += s.size();
  }

  void MoveTo(int row, int col) {
    out += "\x1b[";
    AppendNumber(out, row);
    if (col != 1) {
      out += ';';
      AppendNumber(out, col);
    }
    out += 'H';
    at_row = row;
    at_col = col;
  }

  void SetAttr(uint8_t attr) {
    if (sgr == attr) return;
    out += "\x1b[";
    if (sgr < 0) {
      out += "0;";
      AppendNumber(out, FgCode(attr));
      out += ';';
      AppendNumber(out, BgCode(attr));
      if (attr & 0x80) out += ";5";
    } else {
      uint8_t old = static_cast<uint8_t>(sgr);
      bool first = true;
      auto part = [&](int code) {
        if (!first) out += ';';
        AppendNumber(out, code);
        first = false;
      };
      if ((old & 15) != (attr & 15)) part(FgCode(attr));
      if ((old & 0x70) != (attr & 0x70)) part(BgCode(attr));
      if ((old & 0x80) != (attr & 0x80)) part(attr & 0x80 ? 5 : 25);
    }
    out += 'm';
    sgr = attr;
  }

  void PutCell(int row, int col, const Cell& c) {
    SetAttr(c.attr);
    const Glyph& g = Glyphs()[c.ch];
    out.append(g.bytes, g.size);
    at_row = row;
    at_col = col < kCols ? col + 1 : 0;  // autowrap is off: the cursor sticks at the edge
  }

  static size_t Digits(int n) { return n >= 10 ? 2 : 1; }
  // Bytes of an absolute move to (row, col).
  static size_t MoveCost(int row, int col) {
    return 3 + Digits(row) + (col == 1 ? 0 : 1 + Digits(col));
  }

  // Reaches (row, col) by the shortest of: an absolute move, a move forward on the same row, or
  // rewriting the unchanged cells in between.
  void Reach(int row, int col) {
    if (at_row == row && at_col == col) return;
    size_t absolute = MoveCost(row, col);
    if (at_row != row || at_col == 0 || at_col > col) {
      MoveTo(row, col);
      return;
    }
    int gap = col - at_col;
    size_t forward = 3 + (gap > 1 ? Digits(gap) : 0);
    size_t rewrite = 0;
    for (int c = at_col; c < col && rewrite < absolute; ++c) {
      const Cell& cell = wanted[(row - 1) * kCols + (c - 1)];
      rewrite += cell.attr == sgr ? Glyphs()[cell.ch].size : absolute;
    }
    if (rewrite < forward && rewrite < absolute) {
      for (int c = at_col; c < col; ++c) PutCell(row, c, wanted[(row - 1) * kCols + (c - 1)]);
    } else if (forward < absolute) {
      out += "\x1b[";
      if (gap > 1) AppendNumber(out, gap);
      out += 'C';
      at_col = col;
    } else {
      MoveTo(row, col);
    }
  }

  void Paint() {
    if (restored) return;
    out.clear();
    bool full = !shown_valid;
    if (full) {
      out += "\x1b[0m\x1b[2J";
      sgr = -1;
      at_row = at_col = 0;
    }
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        size_t i = static_cast<size_t>((row - 1) * kCols + (col - 1));
        if (!full && wanted[i] == shown[i]) continue;
        Reach(row, col);
        PutCell(row, col, wanted[i]);
        shown[i] = wanted[i];
      }
    }
    shown_valid = true;
    if (cursor_visible) {
      Reach(cursor_row, cursor_col);
      if (!term_cursor_visible) out += "\x1b[?25h";
    } else if (term_cursor_visible) {
      out += "\x1b[?25l";
    }
    term_cursor_visible = cursor_visible;
    Send(out);
  }

  void PaintNotice() {
    out.clear();
    out += "\x1b[0m\x1b[?25l\x1b[2J";
    term_cursor_visible = false;
    sgr = -1;
    std::string size = std::to_string(cols) + " x " + std::to_string(rows);
    const std::string lines[] = {"The screen needs", "80 x 25 characters;", "this terminal is",
                                 size + ".", "Please enlarge it."};
    int row = 1;
    for (const auto& line : lines) {
      if (row > rows) break;
      MoveTo(row++, 1);
      out += line.substr(0, static_cast<size_t>(cols > 0 ? cols : 0));
    }
    at_row = at_col = 0;
    shown_valid = false;
    Send(out);
  }

  void Redraw() {
    if (TooSmall()) {
      PaintNotice();
    } else {
      shown_valid = false;
      Paint();
    }
  }

  void AskSize() {
    winsize ws{};
    if (ioctl(options.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
    }
  }

  // Reads whatever input is there (waiting at most `wait_ms`, negative: no limit) and handles
  // a pending resize.
  void Pump(int wait_ms) {
    pollfd fds[2] = {{options.in_fd, POLLIN, 0}, {signals ? g_wake[0] : -1, POLLIN, 0}};
    int n = input_closed ? poll(fds + 1, 1, wait_ms) : poll(fds, 2, wait_ms);
    if (n > 0 && !input_closed && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      ssize_t got = read(options.in_fd, buf, sizeof buf);
      if (got > 0) {
        decoder.Feed(std::string_view(buf, static_cast<size_t>(got)), NowMs());
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        input_closed = true;
      }
    } else if (n > 0 && !input_closed && (fds[0].revents & POLLNVAL)) {
      input_closed = true;  // the descriptor is gone: poll would report it at once, for ever
    }
    if (signals && g_resized.exchange(false)) {
      char drain[64];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
      int old_rows = rows, old_cols = cols;
      AskSize();
      if (rows != old_rows || cols != old_cols) Redraw();
    }
    if (TooSmall()) {
      while (decoder.Next(NowMs()) != 0) {
      }
    }
  }

  int ReadKey(int timeout_ms) {
    if (restored) return keys::kCtrlEsc;
    int64_t start = NowMs();
    Pump(0);  // what is already there counts even when not waiting at all
    for (;;) {
      int64_t now = NowMs();
      if (!TooSmall()) {
        if (int key = decoder.Next(now)) {
          lost_reads = 0;
          return key;
        }
      }
      if (input_closed && decoder.WaitMs(now) < 0) {
        if (++lost_reads > kLostReadsBeforeExit) EndAtOnce(1);
        return keys::kCtrlEsc;
      }
      int wait = -1;
      if (timeout_ms >= 0) {
        int64_t left = start + timeout_ms - now;
        if (left <= 0) return 0;
        wait = static_cast<int>(left);
      }
      int decide = decoder.WaitMs(now);
      if (decide >= 0 && (wait < 0 || decide < wait)) wait = decide;
      Pump(wait);
    }
  }

  void Restore() {
    if (restored) return;
    if (signals) {
      RestoreFromProgram();
      RemoveHandlers();
      close(g_wake[0]);
      close(g_wake[1]);
      g_wake[0] = g_wake[1] = -1;
      signals = false;
    } else {
      Send(kLeaveModes);
      if (raw) tcsetattr(options.in_fd, TCSANOW, &saved);
    }
    restored = true;
  }
};

TerminalBackend::TerminalBackend(const Options& options) : impl_(std::make_unique<Impl>()) {
  Impl& t = *impl_;
  t.options = options;
  if (options.raw_mode && isatty(options.in_fd) && tcgetattr(options.in_fd, &t.saved) == 0) {
    termios raw = t.saved;
    // No signals, flow control, CR/LF translation or literal-next: every key arrives as bytes.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    t.raw = tcsetattr(options.in_fd, TCSAFLUSH, &raw) == 0;
  }
  if (options.rows > 0 && options.cols > 0) {
    t.rows = options.rows;
    t.cols = options.cols;
  } else {
    t.AskSize();
  }
  if (options.handle_signals && !g_armed.load() && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_state.in_fd = options.in_fd;
    g_state.out_fd = options.out_fd;
    g_state.have_termios = t.raw;
    g_state.saved = t.saved;
    t.signals = true;
    static bool registered = [] {
      AddCleanup(RestoreFromProgram);
      std::atexit(RestoreAtExit);
      return true;
    }();
    (void)registered;
    InstallHandlers();
    g_armed.store(true);
  }
  t.Send(kEnterModes);
  t.Redraw();
}

TerminalBackend::~TerminalBackend() {
  impl_->Restore();
}

void TerminalBackend::Present(const Cell* cells, int cursor_row, int cursor_col,
                              bool cursor_visible) {
  Impl& t = *impl_;
  std::copy(cells, cells + kRows * kCols, t.wanted.begin());
  t.cursor_row = std::clamp(cursor_row, 1, kRows);
  t.cursor_col = std::clamp(cursor_col, 1, kCols);
  t.cursor_visible = cursor_visible;
  if (!t.TooSmall()) t.Paint();
}

int TerminalBackend::ReadKey(int timeout_ms) {
  return impl_->ReadKey(timeout_ms);
}

bool TerminalBackend::KeyWaiting() {
  return PeekKey() != 0;
}

int TerminalBackend::PeekKey() {
  Impl& t = *impl_;
  if (t.restored) return 0;
  t.Pump(0);
  return t.TooSmall() ? 0 : t.decoder.Peek(NowMs());
}

void TerminalBackend::Beep() {
  impl_->Send("\a");
}

void TerminalBackend::Resized(int rows, int cols) {
  Impl& t = *impl_;
  t.rows = rows;
  t.cols = cols;
  t.Redraw();
}

void TerminalBackend::Restore() {
  impl_->Restore();
}

uint64_t TerminalBackend::bytes_written() const {
  return impl_->bytes;
}
bool TerminalBackend::too_small() const {
  return impl_->TooSmall();
}

std::unique_ptr<TerminalBackend> OpenOn(const Options& options) {
  return std::make_unique<TerminalBackend>(options);
}

std::unique_ptr<screen::Backend> Open() {
  if (!isatty(0) || !isatty(1)) return nullptr;
  return OpenOn(Options{});
}

}  // namespace kestrand::terminal
