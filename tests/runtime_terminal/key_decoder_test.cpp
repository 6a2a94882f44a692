// The keyboard decoder: every byte form the terminals send for the program's keys, the stand-in
// keys, replies and unknown sequences that must give no key, split reads, and the lone Esc.
#include "runtime/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keys.h"

namespace kestrand::terminal {
namespace {

namespace k = keys;

// Feeds `bytes` at once and lets enough time pass for anything unfinished to be decided.
std::vector<int> DecodeAll(std::string_view bytes) {
  // A fresh decoder for each call keeps unfinished bytes of one case from leaking into the next.
  KeyDecoder d;
  // The clock is just a number passed in, so the tests choose the times and never sleep. Reading
  // later at 1000 + kSequenceWaitMs puts every pending deadline in the past.
  d.Feed(bytes, 1000);
  // Next gives 0 when it has no key, which ends the loop; a 0 can therefore never appear in the
  // result.
  std::vector<int> out;
  while (int key = d.Next(1000 + kSequenceWaitMs)) out.push_back(key);
  return out;
}

// Turns the codes into decimal text so that a failed comparison prints both lists: {'a', 'Z'}
// becomes "97 90 ". An empty list gives an empty string, which is how "no key" is compared.
std::string Show(const std::vector<int>& keys) {
  std::string s;
  for (int k : keys) s += std::to_string(k) + " ";
  return s;
}

// One input and the keys it must give, in order. An empty `keys` means that the bytes must be
// swallowed. Where only a trailing 'x' is expected, it shows that the decoder dropped what came
// before and stopped dropping at the right byte.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<int> keys;
};

// Runs each case on its own decoder. EXPECT rather than ASSERT lets the remaining cases run after
// a failure, and `what` tells which one failed.
void CheckAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Show(DecodeAll(c.bytes)), Show(c.keys)) << c.what;
  }
}

// The NUL case passes its length explicitly, because a std::string built from a plain literal
// would stop at the zero byte and test nothing.
TEST(KeyDecoder, ControlBytesAndStandIns) {
  CheckAll({
      {"CR is Enter", "\r", {k::kEnter}},
      {"LF is Ctrl-Enter's stand-in Ctrl-J", "\n", {k::kCtrlEnter}},
      {"DEL is Backspace", "\x7f", {k::kBackspace}},
      {"BS is Backspace", "\x08", {k::kBackspace}},
      {"HT is Tab", "\t", {k::kTab}},
      {"Ctrl-Q stands in for Ctrl-Esc", "\x11", {k::kCtrlEsc}},
      {"Ctrl-R stands in for Ctrl-M", "\x12", {k::kCtrlM}},
      {"Ctrl-A", "\x01", {k::kCtrlA}},
      {"Ctrl-C, Ctrl-S, Ctrl-V, Ctrl-Z arrive as keys",
       "\x03\x13\x16\x1a",
       {k::kCtrlC, k::kCtrlS, k::kCtrlV, k::Ctrl('Z')}},
      {"Ctrl-N", "\x0e", {k::kCtrlN}},
      {"NUL and Ctrl-backslash give nothing", std::string("\0\x1c", 2), {}},
      {"printable ASCII", "aZ 9~", {'a', 'Z', ' ', '9', '~'}},
  });
}

// The number after the semicolon is 1 plus a bit mask of modifiers, with Shift 1, Alt 2 and Ctrl
// 4. So "5;5~" is key 5 with Ctrl (1 + 4) and has a key code of its own, while "1;5A" falls back
// to plain Up. rxvt puts the modifier in the last byte instead: '^' for Ctrl, '$' for Shift.
TEST(KeyDecoder, CursorAndEditingKeysOfEveryTerminal) {
  CheckAll({
      {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {k::kUp, k::kDown, k::kRight, k::kLeft}},
      {"application arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {k::kUp, k::kDown, k::kRight, k::kLeft}},
      {"xterm Home/End", "\x1b[H\x1b[F\x1bOH\x1bOF", {k::kHome, k::kEnd, k::kHome, k::kEnd}},
      {"vt220/tmux/screen/PuTTY Home/End", "\x1b[1~\x1b[4~", {k::kHome, k::kEnd}},
      {"rxvt Home/End", "\x1b[7~\x1b[8~", {k::kHome, k::kEnd}},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {k::kIns, k::kDel, k::kPgUp, k::kPgDn}},
      {"Ctrl-PgUp/PgDn", "\x1b[5;5~\x1b[6;5~", {k::kCtrlPgUp, k::kCtrlPgDn}},
      {"rxvt Ctrl-PgUp/PgDn", "\x1b[5^\x1b[6^", {k::kCtrlPgUp, k::kCtrlPgDn}},
      {"rxvt shifted keys", "\x1b[5$\x1b[a", {k::kPgUp, k::kUp}},
      {"modified arrows report the arrow",
       "\x1b[1;5A\x1b[1;2D\x1b[1;3B",
       {k::kUp, k::kLeft, k::kDown}},
      {"Shift-Tab", "\x1b[Z", {k::kShiftTab}},
      {"keypad Enter in application mode", "\x1bOM", {k::kEnter}},
      {"keypad digits in application mode", "\x1bOq\x1bOk", {'1', '+'}},
  });
}

// Two forms need care. The Linux console sends a second '[' that must not be taken as the end of
// the sequence, since one more letter follows. The final 'R' is shared with the cursor position
// report: "1;5R" is F3 here, while "24;80R" must give no key in the test of replies.
TEST(KeyDecoder, FunctionKeysOfEveryTerminal) {
  CheckAll({
      {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {k::kF1, k::F(2), k::F(3), k::F(4)}},
      {"PuTTY/rxvt F1-F5",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {k::kF1, k::F(2), k::F(3), k::F(4), k::kF5}},
      {"Linux console F1-F5",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {k::kF1, k::F(2), k::F(3), k::F(4), k::kF5}},
      {"F6-F12", "\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {k::F(6), k::kF10, k::F(11), k::F(12)}},
      {"modified F-keys", "\x1b[1;2P\x1b[15;5~\x1bO5Q", {k::kF1, k::kF5, k::F(2)}},
      {"Ctrl-F3 in xterm's form", "\x1b[1;5R", {k::F(3)}},
  });
}

// The same key comes as "code;modifiers u" or as "27;modifiers;code ~". A leading 27 is thus the
// Esc key in the first form but only a marker in the second. Modifiers are again 1 plus a mask,
// where Super adds 8, caps lock 64 and num lock 128: 69 is 1 + 4 + 64 and 133 is 1 + 4 + 128, both
// plain Ctrl once the locks are masked out. In "49:33" the part after the colon is the shifted
// code, '!'.
TEST(KeyDecoder, KittyAndModifyOtherKeysForms) {
  CheckAll({
      {"Ctrl-Enter kitty", "\x1b[13;5u", {k::kCtrlEnter}},
      {"Ctrl-Enter xterm", "\x1b[27;5;13~", {k::kCtrlEnter}},
      {"Ctrl-Esc kitty", "\x1b[27;5u", {k::kCtrlEsc}},
      {"Ctrl-Esc xterm", "\x1b[27;5;27~", {k::kCtrlEsc}},
      {"Ctrl-M kitty", "\x1b[109;5u", {k::kCtrlM}},
      {"Ctrl-M xterm", "\x1b[27;5;109~", {k::kCtrlM}},
      {"plain Esc kitty", "\x1b[27u", {k::kEsc}},
      {"Enter with only Shift", "\x1b[13;2u", {k::kEnter}},
      {"other Ctrl letters",
       "\x1b[99;5u\x1b[27;5;115~\x1b[118;5u",
       {k::kCtrlC, k::kCtrlS, k::kCtrlV}},
      {"Ctrl with Shift, upper-case code", "\x1b[65;6u\x1b[27;6;78~", {k::kCtrlA, k::kCtrlN}},
      {"stand-ins in protocol form",
       "\x1b[106;5u\x1b[27;5;113~\x1b[114;5u",
       {k::kCtrlEnter, k::kCtrlEsc, k::kCtrlM}},
      {"Shift-Tab both forms", "\x1b[9;2u\x1b[27;2;9~", {k::kShiftTab, k::kShiftTab}},
      {"Tab and Backspace", "\x1b[9;5u\x1b[127;5u", {k::kTab, k::kBackspace}},
      {"shifted letter", "\x1b[97;2u", {'A'}},
      {"shifted key with its shifted code", "\x1b[49:33;2u", {'!'}},
      {"caps and num lock bits ignored", "\x1b[13;69u\x1b[99;133u", {k::kCtrlEnter, k::kCtrlC}},
      {"kitty keypad Enter and digit", "\x1b[57414u\x1b[57400u", {k::kEnter, '1'}},
      {"no key: Alt-letter, Ctrl-digit, Super", "\x1b[97;3u\x1b[49;5u\x1b[97;9u", {}},
  });
}

// The 'x' after each reply must survive, so a reply has to be consumed exactly to its end. In the
// last two cases the interrupting byte is not part of the broken sequence: the CR still counts as
// Enter, and the new ESC starts a sequence that is decoded normally.
TEST(KeyDecoder, RepliesAndUnknownSequencesGiveNoKey) {
  CheckAll({
      {"kitty flags reply", "\x1b[?1ux", {'x'}},
      {"cursor position report", "\x1b[24;80Rx", {'x'}},
      {"primary device attributes", "\x1b[?62;22cx", {'x'}},
      {"secondary device attributes", "\x1b[>41;354;0cx", {'x'}},
      {"mode report", "\x1b[?2026;2$yx", {'x'}},
      {"OSC reply ending in BEL", "\x1b]11;rgb:0000/0000/0000\ax", {'x'}},
      {"DCS reply ending in ST", "\x1bP1+r544e\x1b\\x", {'x'}},
      {"focus in", "\x1b[Ix", {'x'}},
      {"unknown final", "\x1b[5zx", {'x'}},
      {"unknown tilde number", "\x1b[99~x", {'x'}},
      {"unknown Linux console key", "\x1b[[Zx", {'x'}},
      {"unknown SS3", "\x1bOzx", {'x'}},
      {"sequence broken by a control byte", "\x1b[1;\r", {k::kEnter}},
      {"sequence broken by a new sequence", "\x1b[1\x1b[A", {k::kUp}},
  });
}

// UTF-8 input comes out as the CP437 byte: C3 A9 is U+00E9 and gives 130. The up arrow does have a
// CP437 glyph, but at 0x18, within the control codes, so it gives no key. A lead byte without its
// continuation, as in "\xc3x", must not swallow the 'x'.
TEST(KeyDecoder, TextAsCp437) {
  CheckAll({
      {"accented letters", "\xc3\xa9\xc3\x84\xc3\xbf", {130, 142, 152}},
      {"box drawing and block typed", "\xe2\x95\x94\xe2\x96\x88", {0xC9, 0xDB}},
      {"pound and sharp s", "\xc2\xa3\xc3\x9f", {156, 225}},
      {"no CP437 form: euro, CJK, emoji", "\xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80x", {'x'}},
      {"graphic symbols of the control codes give no key", "\xe2\x86\x91x", {'x'}},
      {"invalid bytes skipped", "\xff\x80\xc3x", {'x'}},
      {"overlong and surrogate refused", "\xc0\xaf\xed\xa0\x80x", {'x'}},
  });
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  // `whole` and `expected` are matched by index, so a sequence added to one needs its key at the
  // same place in the other. The final 0 belongs to the OSC reply, which gives no key at any cut.
  const std::vector<std::string> whole = {"\x1b[27;5;13~", "\x1b[13;5u",   "\x1bOP",
                                          "\x1b[[B",       "\xe2\x95\x94", "\x1b]11;rgb:0/0/0\a"};
  const std::vector<int> expected = {k::kCtrlEnter, k::kCtrlEnter, k::kF1, k::F(2), 0xC9, 0};
  for (size_t i = 0; i < whole.size(); ++i) {
    // Starting at 1 includes the cut right after ESC, where the first piece alone looks like the
    // Esc key. The rest comes 2 ms later, before the Esc wait has run out.
    for (size_t cut = 1; cut < whole[i].size(); ++cut) {
      KeyDecoder d;
      // The piece is a temporary string that is gone before Next runs, so the decoder has to keep
      // its own copy of unfinished bytes.
      d.Feed(whole[i].substr(0, cut), 100);
      EXPECT_EQ(d.Next(101), 0) << "early key, case " << i << " cut " << cut;
      d.Feed(whole[i].substr(cut), 102);
      EXPECT_EQ(d.Next(102), expected[i]) << "case " << i << " cut " << cut;
      // Reading again after the full wait catches leftover bytes that would otherwise surface late
      // as an extra key.
      EXPECT_EQ(d.Next(102 + kSequenceWaitMs), 0) << "stray key, case " << i << " cut " << cut;
    }
  }
}

// Over-long sequences are dropped whole, up to where they end, whatever the size of the reads
// that bring them; what follows them is read as it stands.
TEST(KeyDecoder, OverlongSequencesGiveTheSameKeysWhateverTheSplit) {
  // With 300 digits a parameter is far too large for an int, and the sequence spans several of the
  // smaller reads used below.
  const std::string digits(300, '1');
  const std::vector<Case> cases = {
      {"CSI with 300 digits", "\x1b[" + digits + "~x", {'x'}},
      {"a key in an over-long form is still dropped",
       "\x1b[" + std::string(300, '0') + "1~x",
       {'x'}},
      {"broken off by a control byte", "\x1b[" + digits + "\rx", {k::kEnter, 'x'}},
      {"intermediates after the digits", "\x1b[" + digits + "  Ax", {'x'}},
      {"SS3 with 300 digits", "\x1bO" + digits + "Pz", {'z'}},
      {"OSC string of 5000 bytes", "\x1b]" + std::string(5000, 'a') + "\ay", {'y'}},
      {"DCS string ended by ESC backslash", "\x1bP" + std::string(5000, 'a') + "\x1b\\y", {'y'}},
      {"ESC inside a long DCS string", "\x1bP" + std::string(5000, 'a') + "\x1bx\x1b\\y", {'y'}},
  };
  for (const Case& c : cases) {
    // The first size delivers the whole input in one read, the last one byte by byte. The expected
    // keys are the same for all four.
    for (size_t piece : {c.bytes.size(), size_t{100}, size_t{7}, size_t{1}}) {
      KeyDecoder d;
      std::vector<int> got;
      for (size_t at = 0; at < c.bytes.size(); at += piece) {
        // Time stands still at 1000 while the pieces arrive, so no wait can expire between them;
        // dropping must come from the length, not from a timeout. Keys are drained after every
        // piece, which would expose digits let through as text before the end is seen.
        d.Feed(std::string_view(c.bytes).substr(at, piece), 1000);
        while (int key = d.Next(1000)) got.push_back(key);
      }
      while (int key = d.Next(1000 + kSequenceWaitMs)) got.push_back(key);
      EXPECT_EQ(Show(got), Show(c.keys)) << c.what << ", reads of " << piece << " bytes";
    }
  }
}

TEST(KeyDecoder, LoneEscIsDecidedAfterTheWait) {
  // Stops the build if kEscWaitMs reaches 40, since 10 ms of the 50 are kept in reserve.
  static_assert(kEscWaitMs + 10 < 50, "Esc behind tmux's escape-time must arrive within 50 ms");
  KeyDecoder d;
  d.Feed("\x1b", 1000);
  // WaitMs tells how long the caller may sleep before a pending decision falls due.
  EXPECT_EQ(d.WaitMs(1000), kEscWaitMs);
  // One millisecond before the deadline there is still no key; exactly at it there is, so the
  // bound is inclusive.
  EXPECT_EQ(d.Next(1000 + kEscWaitMs - 1), 0);
  EXPECT_EQ(d.Peek(1000 + kEscWaitMs), k::kEsc);
  EXPECT_EQ(d.Next(1000 + kEscWaitMs), k::kEsc);
  // With nothing pending there is no deadline, reported as -1, the value poll takes as "wait
  // without limit".
  EXPECT_EQ(d.WaitMs(2000), -1);

  // Esc followed at once by a key that starts no sequence is Esc and that key.
  EXPECT_EQ(Show(DecodeAll("\x1bx\x1b\x1b")), Show({k::kEsc, 'x', k::kEsc, k::kEsc}));

  // An unfinished sequence that stays unfinished is dropped, not typed as text.
  KeyDecoder stalled;
  // Esc followed by '[' has begun a sequence, so the longer kSequenceWaitMs applies instead of
  // kEscWaitMs.
  stalled.Feed("\x1b[1;5", 1000);
  EXPECT_EQ(stalled.WaitMs(1000), kSequenceWaitMs);
  EXPECT_EQ(stalled.Next(1000 + kSequenceWaitMs - 1), 0);
  EXPECT_EQ(stalled.Next(1000 + kSequenceWaitMs), 0);
  EXPECT_EQ(stalled.WaitMs(1000 + kSequenceWaitMs), -1);
  // Had the stale bytes stayed in the buffer, this 'a' would have become the final byte of
  // "\x1b[1;5a" and been lost.
  stalled.Feed("a", 1000 + kSequenceWaitMs + 1);
  EXPECT_EQ(stalled.Next(1000 + kSequenceWaitMs + 1), 'a');
}

// A slow link delivers one key in pieces far apart: a sequence that has begun waits for its end
// (the gaps a remote session shows, at every cut), while a lone Esc is still decided at once.
TEST(KeyDecoder, SequenceInPiecesFarApartIsOneKey) {
  // The longest gap tried below is 250 ms; the wait must exceed it by more than 100 ms.
  static_assert(kSequenceWaitMs > 250 + 100, "a sequence must outlast a slow link's gaps");
  struct Split {
    const char* what;
    std::string bytes;
    int key;
  };
  const std::vector<Split> splits = {
      {"Ctrl-Enter, modifyOtherKeys", "\x1b[27;5;13~", k::kCtrlEnter},
      {"Ctrl-Enter, kitty", "\x1b[13;5u", k::kCtrlEnter},
      {"F1, SS3", "\x1bOP", k::kF1},
      {"Up", "\x1b[A", k::kUp},
  };
  for (const Split& s : splits) {
    for (int gap : {25, 100, 250}) {
      // Starts at 2 because a first piece of only ESC follows the short wait instead, which the
      // end of this test covers.
      for (size_t cut = 2; cut < s.bytes.size(); ++cut) {
        KeyDecoder d;
        std::vector<int> got;
        d.Feed(s.bytes.substr(0, cut), 1000);
        // Asks every 5 ms throughout the gap, as a waiting program would; a sequence given up too
        // early shows as missing or extra keys in `got`.
        for (int t = 1000; t < 1000 + gap; t += 5)
          while (int key = d.Next(t)) got.push_back(key);
        d.Feed(s.bytes.substr(cut), 1000 + gap);
        while (int key = d.Next(1000 + gap + kSequenceWaitMs)) got.push_back(key);
        EXPECT_EQ(Show(got), Show({s.key})) << s.what << ", cut " << cut << ", gap " << gap;
      }
    }
  }
  // The first piece is only Esc: after its short wait it is the Esc key, and what follows is
  // read as it stands.
  KeyDecoder d;
  d.Feed("\x1b", 1000);
  EXPECT_EQ(d.Next(1000 + kEscWaitMs), k::kEsc);
  // By 1100 the Esc has already been handed out, so 'x' stands alone.
  d.Feed("x", 1100);
  EXPECT_EQ(d.Next(1100), 'x');
}

TEST(KeyDecoder, PeekLeavesTheKeyAndResetDropsEverything) {
  KeyDecoder d;
  // Two complete keys arrive in one read. Only Up is taken below, so the CR is still queued when
  // Reset is called.
  d.Feed("\x1b[A\r", 5);
  EXPECT_EQ(d.Peek(5), k::kUp);
  EXPECT_EQ(d.Peek(5), k::kUp);
  EXPECT_EQ(d.Next(5), k::kUp);
  d.Feed("\x1b[", 6);
  // Must discard both the queued CR and the unfinished "\x1b["; otherwise the Next that follows
  // would return Enter.
  d.Reset();
  EXPECT_EQ(d.Next(100), 0);
  EXPECT_EQ(d.WaitMs(100), -1);
}

}  // namespace
}  // namespace kestrand::terminal
