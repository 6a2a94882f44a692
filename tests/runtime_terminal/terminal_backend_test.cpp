// The terminal back-end in-process: what it sends for changed cells (and only for them), the
// modes it sets and undoes, the small-terminal notice, keys read from the input, and raw mode on
// a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "runtime/terminal.h"

namespace kestrand::terminal {
namespace {

using screen::Attr;
using screen::Cell;

// A descriptor closed when the object goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Everything readable on `fd` within `wait_ms` of the last byte.
std::string Drain(int fd, int wait_ms = 0) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, wait_ms) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// A back-end writing into a pipe and reading keys from another, at a given size.
class PipeTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    key_read_ = std::make_unique<Fd>(in[0]);
    key_write_ = std::make_unique<Fd>(in[1]);
    screen_read_ = std::make_unique<Fd>(out[0]);
    screen_write_ = std::make_unique<Fd>(out[1]);
    cells_.assign(screen::kRows * screen::kCols, Cell{});
  }
  void Open(int rows = 25, int cols = 80) {
    Options o;
    o.in_fd = key_read_->get();
    o.out_fd = screen_write_->get();
    o.raw_mode = false;
    o.handle_signals = false;
    o.rows = rows;
    o.cols = cols;
    term_ = OpenOn(o);
    opening_ = Drain(screen_read_->get());
  }
  // Presents the cells and returns what was sent for them.
  std::string Present(int cursor_row = 1, int cursor_col = 1, bool visible = false) {
    term_->Present(cells_.data(), cursor_row, cursor_col, visible);
    return Drain(screen_read_->get());
  }
  Cell& At(int row, int col) { return cells_[(row - 1) * screen::kCols + (col - 1)]; }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(key_write_->get(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  std::unique_ptr<Fd> key_read_, key_write_, screen_read_, screen_write_;
  std::vector<Cell> cells_;
  std::unique_ptr<TerminalBackend> term_;
  std::string opening_;
};

TEST_F(PipeTerminal, EntersAndLeavesItsModes) {
  Open();
  for (const char* mode : {"\x1b[?1049h", "\x1b[>1u", "\x1b[>4;2m", "\x1b[?7l", "\x1b[2J"}) {
    EXPECT_NE(opening_.find(mode), std::string::npos) << "missing at start: " << mode;
  }
  // The keyboard flags are pushed on the alternate screen, so they are popped before leaving it.
  EXPECT_LT(opening_.find("\x1b[?1049h"), opening_.find("\x1b[>1u"));
  term_.reset();
  std::string closing = Drain(screen_read_->get());
  for (const char* mode : {"\x1b[0m", "\x1b[<u", "\x1b[>4m", "\x1b[?7h", "\x1b[?25h"}) {
    EXPECT_NE(closing.find(mode), std::string::npos) << "missing at end: " << mode;
  }
  ASSERT_NE(closing.find("\x1b[?1049l"), std::string::npos);
  EXPECT_LT(closing.find("\x1b[<u"), closing.find("\x1b[?1049l"));
}

TEST_F(PipeTerminal, SendsOnlyTheCellsThatChanged) {
  Open();
  Present();
  EXPECT_EQ(Present(), "") << "nothing changed, nothing sent";

  At(3, 5).ch = 'X';
  EXPECT_EQ(Present(), "\x1b[3;5HX");

  // Neighbouring changes are one run; a short gap is bridged by rewriting it, a long one by a
  // cursor move.
  At(10, 1).ch = 'a';
  At(10, 2).ch = 'b';
  At(10, 4).ch = 'c';
  At(10, 40).ch = 'd';
  EXPECT_EQ(Present(), "\x1b[10Hab c\x1b[35Cd");

  // A colour change sends only the part that changed.
  At(1, 1) = {'Q', Attr(screen::kYellow, screen::kBlack)};
  EXPECT_EQ(Present(), "\x1b[1H\x1b[93mQ");
  At(1, 2) = {'R', Attr(screen::kYellow, screen::kBlue, true)};
  EXPECT_EQ(Present(), "\x1b[44;5mR");
}

TEST_F(PipeTerminal, ShowsCp437AsUnicodeAndDosColoursAsAnsi) {
  Open();
  Present();
  struct ColourCase {
    uint8_t attr;
    const char* sgr;
  } colours[] = {
      {Attr(screen::kBlue, screen::kBlack), "34"},
      {Attr(screen::kRed, screen::kBlack), "31"},
      {Attr(screen::kBrown, screen::kBlack), "33"},
      {Attr(screen::kCyan, screen::kBlack), "36"},
      {Attr(screen::kLightGray, screen::kBlue), "44"},
      {Attr(screen::kLightGray, screen::kBrown), "43"},
      {Attr(screen::kLightBlue, screen::kBlack), "94"},
      {Attr(screen::kWhite, screen::kBlack), "97"},
      {Attr(screen::kDarkGray, screen::kBlack), "90"},
  };
  for (const auto& c : colours) {
    At(5, 5) = {'#', c.attr};
    std::string sent = Present();
    EXPECT_NE(sent.find(std::string("[") + c.sgr + "m#"), std::string::npos)
        << "attr " << int(c.attr) << " sent " << sent;
    At(5, 5) = Cell{};
    Present();
  }
  At(2, 1).ch = 0xC9;  // double top-left corner
  At(2, 2).ch = 0xCD;  // double horizontal
  At(2, 3).ch = 0x18;  // up arrow
  At(2, 4).ch = 0xDB;  // full block
  EXPECT_EQ(Present(), "\x1b[2H\xe2\x95\x94\xe2\x95\x90\xe2\x86\x91\xe2\x96\x88");
}

TEST_F(PipeTerminal, CursorIsPlacedAndShownOnlyWhenAsked) {
  Open();
  Present();
  EXPECT_EQ(Present(7, 12, true), "\x1b[7;12H\x1b[?25h");
  EXPECT_EQ(Present(7, 12, true), "");
  EXPECT_EQ(Present(7, 12, false), "\x1b[?25l");
}

TEST_F(PipeTerminal, SmallTerminalShowsANoticeUntilEnlarged) {
  Open(20, 60);
  EXPECT_NE(opening_.find("80 x 25"), std::string::npos) << opening_;
  EXPECT_NE(opening_.find("60 x 20"), std::string::npos) << opening_;
  EXPECT_TRUE(term_->too_small());
  At(1, 1).ch = 'Z';
  EXPECT_EQ(Present(), "") << "nothing drawn on a terminal too small for it";

  // Keys typed while the notice shows are dropped.
  Type("q");
  EXPECT_EQ(term_->ReadKey(50), 0);

  term_->Resized(30, 100);
  std::string repaint = Drain(screen_read_->get());
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(repaint.find("Z"), std::string::npos) << "the latest screen is drawn in full";
  Type("w");
  EXPECT_EQ(term_->ReadKey(1000), 'w');

  // A full repaint after a resize, even to the same size.
  term_->Resized(30, 100);
  EXPECT_GT(Drain(screen_read_->get()).size(), 2000u);
}

TEST_F(PipeTerminal, ReadsKeysPeeksAndTimesOut) {
  Open();
  EXPECT_EQ(term_->ReadKey(0), 0);
  EXPECT_FALSE(term_->KeyWaiting());
  Type("\x1b[13;5ua");
  EXPECT_EQ(term_->PeekKey(), keys::kCtrlEnter);
  EXPECT_TRUE(term_->KeyWaiting());
  EXPECT_EQ(term_->ReadKey(-1), keys::kCtrlEnter);
  EXPECT_EQ(term_->ReadKey(-1), 'a');
  // A lone Esc is reported once nothing follows it.
  Type("\x1b");
  EXPECT_EQ(term_->ReadKey(-1), keys::kEsc);
  // The terminal gone: every read gives Ctrl-Esc, so each loop unwinds.
  key_write_->Close();
  EXPECT_EQ(term_->ReadKey(-1), keys::kCtrlEsc);
  EXPECT_EQ(term_->ReadKey(-1), keys::kCtrlEsc);
}

TEST_F(PipeTerminal, ClosedInputDescriptorEndsReadsInsteadOfSpinning) {
  Open();
  key_read_->Close();
  ASSERT_EQ(term_->ReadKey(200), keys::kCtrlEsc);
  EXPECT_EQ(term_->ReadKey(-1), keys::kCtrlEsc);
}

TEST_F(PipeTerminal, BeepAndNothingAfterRestore) {
  Open();
  term_->Beep();
  EXPECT_EQ(Drain(screen_read_->get()), "\a");
  term_->Restore();
  Drain(screen_read_->get());
  At(1, 1).ch = 'X';
  EXPECT_EQ(Present(), "");
  term_.reset();
  EXPECT_EQ(Drain(screen_read_->get()), "") << "restored once only";
}

// Raw mode on a pseudo-terminal: control bytes and CR/LF arrive untouched, nothing echoes, and
// the line discipline is back (echoing again) once the back-end is gone.
TEST(PtyTerminal, RawModeKeepsEveryByteAndIsUndone) {
  Fd master(posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_GE(master.get(), 0);
  ASSERT_EQ(grantpt(master.get()), 0);
  ASSERT_EQ(unlockpt(master.get()), 0);
  Fd slave(open(ptsname(master.get()), O_RDWR | O_NOCTTY));
  ASSERT_GE(slave.get(), 0);

  Options o;
  o.in_fd = slave.get();
  o.out_fd = slave.get();
  o.handle_signals = false;
  auto term = OpenOn(o);
  Drain(master.get(), 50);

  const std::string typed = "\x03\x13\x11\x16\x1a\r\n\x12";
  ASSERT_EQ(write(master.get(), typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  const int expected[] = {keys::kCtrlC,    keys::kCtrlS, keys::kCtrlEsc,   keys::kCtrlV,
                          keys::Ctrl('Z'), keys::kEnter, keys::kCtrlEnter, keys::kCtrlM};
  for (int want : expected) EXPECT_EQ(term->ReadKey(2000), want);
  EXPECT_EQ(Drain(master.get(), 20), "") << "raw mode must not echo";

  term.reset();
  EXPECT_NE(Drain(master.get(), 50).find("\x1b[?1049l"), std::string::npos);
  ASSERT_EQ(write(master.get(), "e", 1), 1);
  EXPECT_EQ(Drain(master.get(), 200), "e") << "echo is back after the restore";
}

}  // namespace
}  // namespace kestrand::terminal
