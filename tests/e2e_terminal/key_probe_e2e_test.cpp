// The terminal back-end end to end: the key probe runs in tmux at 80x25; each special key must
// arrive as its code, the CP437 box must show as the right Unicode characters, and every way
// out must leave the terminal as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "runtime/keys.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

namespace k = keys;
const std::string kProbe = KESTRAND_BUILD_DIR "/kestrand-key-probe";

// The probe, followed in the same pane by a report of the terminal's state after it ended and a
// `cat -v` that shows any escape sequence the terminal still sends for keys.
class ProbeSession : public ::testing::Test {
 protected:
  void SetUp() override {
    tmux_ = std::make_unique<e2e::TmuxSession>(
        std::vector<std::string>{"sh", "-c", kProbe + "; echo \"EXIT $?\"; stty -a; exec cat -v"},
        dir_.path());
    ASSERT_TRUE(tmux_->started()) << tmux_->error();
    ASSERT_TRUE(tmux_->WaitFor("Keys received:")) << tmux_->Capture();
  }

  // The probe numbers the keys it lists; this is the line the next key gives.
  std::string NextLine(int key) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d KEY %d", ++count_, key);
    return buf;
  }
  // Waits for the probe's line of the next key; false (with the screen) when it does not come.
  ::testing::AssertionResult Arrives(int key) {
    std::string line = NextLine(key);
    if (tmux_->WaitFor(line)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << line << "\" on\n" << tmux_->Capture();
  }

  void ExpectRestored(int exit_code) {
    std::string exit_line = "EXIT " + std::to_string(exit_code);
    ASSERT_TRUE(tmux_->WaitFor(exit_line)) << tmux_->Capture();
    ASSERT_TRUE(tmux_->WaitFor("echoke")) << tmux_->Capture();
    std::string screen = " " + tmux_->Capture();
    for (char& c : screen) c = c == '\n' ? ' ' : c;  // stty starts some lines with a mode
    for (const char* mode :
         {" icanon ", " echo ", " isig ", " ixon ", " icrnl ", " iexten ", " opost "}) {
      EXPECT_NE(screen.find(mode), std::string::npos) << "terminal mode not back:" << mode;
    }
    EXPECT_EQ(tmux_->Query("#{alternate_on} #{cursor_flag} #{wrap_flag}"), "0 1 1")
        << "alternate screen left, cursor shown, autowrap on";
    // With modifyOtherKeys still on, tmux would send Ctrl-Enter as an escape sequence.
    tmux_->SendKeys({"C-Enter"});
    tmux_->SendText("after");
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(tmux_->WaitFor("after\nafter")) << tmux_->Capture();
    EXPECT_EQ(tmux_->Capture().find("^["), std::string::npos) << tmux_->Capture();
  }

  testing::TempDir dir_;
  std::unique_ptr<e2e::TmuxSession> tmux_;
  int count_ = 0;
};

TEST_F(ProbeSession, EverySpecialKeyArrivesAsItsCode) {
  struct Named {
    const char* tmux_name;
    int key;
  };
  const Named named[] = {
      {"Enter", k::kEnter},
      {"Escape", k::kEsc},
      {"Tab", k::kTab},
      {"BTab", k::kShiftTab},
      {"BSpace", k::kBackspace},
      {"Home", k::kHome},
      {"End", k::kEnd},
      {"Up", k::kUp},
      {"Down", k::kDown},
      {"Left", k::kLeft},
      {"Right", k::kRight},
      {"PageUp", k::kPgUp},
      {"PageDown", k::kPgDn},
      {"IC", k::kIns},
      {"DC", k::kDel},
      {"C-PageUp", k::kCtrlPgUp},
      {"C-PageDown", k::kCtrlPgDn},
      {"C-Enter", k::kCtrlEnter},
      {"C-Escape", k::kCtrlEsc},
      {"F1", k::kF1},
      {"F2", k::F(2)},
      {"F5", k::kF5},
      {"C-j", k::kCtrlEnter},
      {"C-r", k::kCtrlM},
      {"C-c", k::kCtrlC},
      {"C-s", k::kCtrlS},
      {"C-v", k::kCtrlV},
      {"C-z", k::Ctrl('Z')},
      {"C-n", k::kCtrlN},
      {"C-a", k::kCtrlA},
      {"S-Tab", k::kShiftTab},
  };
  for (const Named& n : named) {
    ASSERT_TRUE(tmux_->SendKeys({n.tmux_name}));
    EXPECT_TRUE(Arrives(n.key)) << "tmux key " << n.tmux_name;
  }
  // Ctrl-Q stands in for Ctrl-Esc; a key in between keeps the probe from ending on the pair.
  tmux_->SendKeys({"C-q"});
  EXPECT_TRUE(Arrives(k::kCtrlEsc));
  tmux_->SendText("x");
  EXPECT_TRUE(Arrives('x'));
}

TEST_F(ProbeSession, OtherTerminalsFormsAndRepliesAsBytes) {
  struct Raw {
    const char* what;
    std::string bytes;
    int key;  // 0: gives no key
  };
  const Raw raw[] = {
      {"Ctrl-M kitty", "\x1b[109;5u", k::kCtrlM},
      {"Ctrl-M xterm", "\x1b[27;5;109~", k::kCtrlM},
      {"Ctrl-Enter xterm", "\x1b[27;5;13~", k::kCtrlEnter},
      {"Ctrl-Esc xterm", "\x1b[27;5;27~", k::kCtrlEsc},
      {"Linux console F1", "\x1b[[A", k::kF1},
      {"PuTTY F1", "\x1b[11~", k::kF1},
      {"rxvt Home", "\x1b[7~", k::kHome},
      {"kitty flags reply", "\x1b[?1u", 0},
      {"cursor report", "\x1b[25;80R", 0},
      {"unknown sequence", "\x1b[99~", 0},
      {"UTF-8 e acute", "\xc3\xa9", 130},
      {"UTF-8 double corner", "\xe2\x95\x94", 0xC9},
  };
  for (const Raw& r : raw) {
    ASSERT_TRUE(tmux_->SendBytes(r.bytes));
    if (r.key != 0) {
      EXPECT_TRUE(Arrives(r.key)) << r.what;
    } else {
      tmux_->SendText("z");
      EXPECT_TRUE(Arrives('z')) << r.what << " must give no key";
    }
  }
}

// A slow link delivers one key in two pieces some way apart: Ctrl-Enter is still Ctrl-Enter, and
// none of its bytes turns into typed text. The gap between the pieces is the link's, made here.
TEST_F(ProbeSession, AKeyInTwoPiecesFarApartIsOneKey) {
  for (int gap_ms : {25, 100, 250}) {
    SCOPED_TRACE(std::to_string(gap_ms) + " ms apart");
    ASSERT_TRUE(tmux_->SendBytes("\x1b[27"));
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    ASSERT_TRUE(tmux_->SendBytes(";5;13~"));
    EXPECT_TRUE(Arrives(k::kCtrlEnter));
    tmux_->SendText("z");
    EXPECT_TRUE(Arrives('z')) << "a piece of the sequence came as keys";
  }
}

TEST_F(ProbeSession, BoxShowsAsUnicodeWithColours) {
  std::vector<std::string> lines = tmux_->Lines();
  ASSERT_GE(lines.size(), 25u) << tmux_->Capture();
  EXPECT_EQ(lines[0].rfind("╔══ Key probe ══", 0), 0u) << lines[0];
  EXPECT_NE(lines[1].find("║ Lines: ┌─┬┐│├┼┤└┴┘"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("Arrows: ↑↓→←▲▼►◄  Blocks: █▓▒░▀▄"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[5].rfind("╚═", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find("═╝"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[24].size() > 0 ? lines[24].back() : ' ', '*')
      << "the bottom-right cell is drawn without scrolling the screen";
  std::string coloured = tmux_->Capture(true);
  EXPECT_NE(coloured.find("\x1b[44m"), std::string::npos) << "blue background";
  EXPECT_NE(coloured.find("\x1b[93m"), std::string::npos) << "yellow frame";
  size_t blink = coloured.find("Blink");
  ASSERT_NE(blink, std::string::npos);
  EXPECT_NE(coloured.rfind("\x1b[5m", blink), std::string::npos) << "blink as SGR 5";
}

TEST_F(ProbeSession, SmallTerminalShowsTheNoticeUntilEnlarged) {
  ASSERT_TRUE(tmux_->Resize(60, 20));
  EXPECT_TRUE(tmux_->WaitFor("this terminal is")) << tmux_->Capture();
  EXPECT_TRUE(tmux_->WaitFor("60 x 20.")) << tmux_->Capture();
  ASSERT_TRUE(tmux_->Resize(80, 25));
  EXPECT_TRUE(tmux_->WaitFor("╔══ Key probe")) << tmux_->Capture();
  EXPECT_TRUE(tmux_->WaitGone("this terminal is")) << tmux_->Capture();
  tmux_->SendText("k");
  EXPECT_TRUE(Arrives('k'));
}

TEST_F(ProbeSession, RestoredAfterF10) {
  tmux_->SendKeys({"F10"});
  ExpectRestored(0);
}

TEST_F(ProbeSession, RestoredAfterTheProgramsNormalEnd) {
  tmux_->SendKeys({"C-q"});
  tmux_->SendKeys({"C-Escape"});
  ExpectRestored(0);
}

TEST_F(ProbeSession, RestoredAfterFatalSignals) {
  // One session per signal: the pane's shell reports the status of a probe killed by it.
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    if (sig != SIGTERM) SetUp();
    std::string screen = tmux_->Capture();
    size_t at = screen.find("PID ");
    ASSERT_NE(at, std::string::npos) << screen;
    pid_t pid = static_cast<pid_t>(std::stol(screen.substr(at + 4)));
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(pid, sig), 0);
    ExpectRestored(128 + sig);
  }
}

}  // namespace
}  // namespace kestrand
