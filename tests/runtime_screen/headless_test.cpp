// The headless back-end: script order, type-ahead, checks, and a script that runs out.
#include "runtime/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "runtime/screen.h"

namespace kestrand::screen {
namespace {

using namespace keys;

// Drives the scripted keyboard and the cell buffer through the same free functions a program uses,
// then reads the outcome from the back-end. Each test starts with UseHeadless(), queues keys and
// checks, and only then calls ReadKey() and its relatives, which consume the script in order. Keys
// queued as type-ahead are visible to polling; ordinary ones wait for a blocking read.
TEST(Headless, OrdinaryKeysAreGivenOnlyToBlockingReads) {
  HeadlessBackend& hb = UseHeadless();
  hb.Keys({kEnter});
  hb.Type("ab");
  EXPECT_FALSE(KeyWaiting()) << "a report polling for keys must not eat the script";
  EXPECT_EQ(PeekKey(), 0);
  EXPECT_EQ(ReadKeyFor(100), 0);
  EXPECT_EQ(hb.pending(), 3u);
  EXPECT_EQ(ReadKey(), kEnter);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(LastKey(), 'a');
  EXPECT_EQ(ReadKey(), 'b');
}

TEST(Headless, TypeAheadKeysAreWaiting) {
  HeadlessBackend& hb = UseHeadless();
  hb.TypeAhead({kCtrlEsc});
  hb.Keys({'x'});
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(PeekKey(), kCtrlEsc);
  EXPECT_EQ(LastKey(), 0) << "peeking takes nothing";
  EXPECT_EQ(ReadKeyFor(0), kCtrlEsc);
  EXPECT_EQ(LastKey(), kCtrlEsc);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadKeyFor(0), 0);
  EXPECT_EQ(LastKey(), kCtrlEsc) << "a timed read without a key keeps the last key";
  EXPECT_EQ(ReadKey(), 'x');
}

TEST(Headless, ChecksRunAtTheNextWaitWithTheScreenDrawn) {
  HeadlessBackend& hb = UseHeadless();
  std::vector<std::string> order;
  hb.Keys({'1'});
  // Queued between two keys, the check does not run when '1' is taken but on entry to the next
  // ReadKey(), after Show() has drawn.
  hb.Then([&] {
    order.push_back("check");
    EXPECT_EQ(hb.Row(3).substr(0, 6), "  Hi  ");
    EXPECT_EQ(hb.AttrAt(3, 3), 0x1F);
  });
  hb.Keys({'2'});
  EXPECT_EQ(ReadKey(), '1');
  order.push_back("drawn");
  Show(3, 3, "Hi", 0x1F);
  EXPECT_EQ(hb.checks_pending(), 1u);
  EXPECT_EQ(ReadKey(), '2');
  EXPECT_EQ(order, (std::vector<std::string>{"drawn", "check"}));
  EXPECT_EQ(hb.checks_pending(), 0u);
  Beep();
  Beep();
  EXPECT_EQ(hb.beeps(), 2);
  EXPECT_GE(hb.presents(), 2);
}

TEST(Headless, AnExhaustedScriptGivesCtrlEscAndThenCallsForHelp) {
  HeadlessBackend& hb = UseHeadless();
  int calls = 0;
  hb.on_exhausted = [&] { ++calls; };
  // The script is empty from the start: 200 reads are tolerated, and the 201st calls the handler
  // yet still returns Ctrl-Esc.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(ReadKey(), kCtrlEsc);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ReadKey(), kCtrlEsc);
  EXPECT_EQ(calls, 1);
}

TEST(Headless, WithoutABackEndKeyReadsLeaveEveryLoop) {
  UseHeadless();
  SetBackend(nullptr);
  EXPECT_EQ(ReadKey(), kCtrlEsc);
  EXPECT_EQ(LastKey(), kCtrlEsc);
  EXPECT_EQ(ReadKeyFor(10), 0);
  EXPECT_FALSE(KeyWaiting());
  Beep();  // nowhere to go, and no harm
  // Installs a back-end again so that later tests do not inherit the null one.
  UseHeadless();
}

TEST(Headless, ShowsTheScreenAsUtf8) {
  HeadlessBackend& hb = UseHeadless();
  ShowCentred(1, "\xC9\xCD\xBB", Attr(kYellow, kBlue, true));
  // Three characters centred in 80 columns leave 38 blanks before and 39 after, so the text starts
  // at column 39.
  EXPECT_EQ(hb.Row(1), std::string(38, ' ') + "╔═╗" + std::string(39, ' '));
  // Blink 0x80, blue background 0x10 and yellow 0x0E add up to 0x9E.
  EXPECT_EQ(hb.AttrAt(1, 39), 0x9E);
  EXPECT_EQ(hb.CharAt(1, 40), 0xCD);
  EXPECT_TRUE(hb.Contains("╔═╗"));
  std::string text = hb.Text();
  // 25 rows joined by 24 newlines, with none after the last row.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
}

}  // namespace
}  // namespace kestrand::screen
