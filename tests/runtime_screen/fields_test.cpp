// The field engine: entry editing and pictures, menus, pauses, lists, the accept loop's
// movement between fields, Ctrl-Enter passes and the last-key rule.
#include "runtime/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/headless.h"
#include "runtime/keys.h"
#include "runtime/screen.h"

namespace kestrand::screen {
namespace {

using namespace keys;

class FieldsTest : public ::testing::Test {
 protected:
  void Script(const std::vector<int>& ks) {
    for (int k : ks) hb_.Keys({k});
  }
  HeadlessBackend& hb_ = UseHeadless();
};

// ---- Entry fields ----

struct EntryCase {
  const char* name;
  Picture pic;
  const char* initial;
  std::vector<int> keys;  // Enter is added
  const char* expected;   // the variable afterwards (text: trailing blanks removed)
  int beeps;
};

TEST_F(FieldsTest, EntryEditingAndPictures) {
  const EntryCase cases[] = {
      {"first key replaces", Picture::Text(8), "OLD", {'A', 'B'}, "AB", 0},
      {"edit key then overwrite", Picture::Text(8), "HELLO", {kRight, 'a'}, "HaLLO", 0},
      {"end and backspace", Picture::Text(8), "HELLO", {kEnd, kBackspace}, "HELL", 0},
      {"home and del", Picture::Text(8), "HELLO", {kHome, kDel}, "ELLO", 0},
      {"insert", Picture::Text(8), "HELLO", {kRight, kIns, 'X'}, "HXELLO", 0},
      {"insert into a full field", Picture::Text(3), "ABC", {kIns, 'X'}, "ABC", 1},
      {"left then type", Picture::Text(8), "", {'a', 'b', kLeft, 'c'}, "ac", 0},
      {"full width refuses more", Picture::Text(3), "", {'a', 'b', 'c', 'd'}, "abc", 1},
      {"enter alone keeps the value", Picture::Text(8), "KEEP", {}, "KEEP", 0},
      {"capitals", Picture::Text(6, true), "", {'a', 'b', '1', 0x84}, "AB1\x8E", 0},
      {"digits only", Picture::Number(2), "0", {'1', 'x', '2', '3'}, "12", 2},
      {"first digit replaces", Picture::Number(3), "42", {'7'}, "7", 0},
      {"decimals", Picture::Number(4, 1), "0.0", {'1', '2', '.', '5'}, "12.5", 0},
      {"too many decimals", Picture::Number(4, 1), "0.0", {'1', '.', '2', '5'}, "1.2", 1},
      {"no room for a third digit", Picture::Number(4, 1), "0.0", {'1', '2', '3'}, "12.0", 1},
      {"one point only", Picture::Number(5, 2), "0.00", {'1', '.', '.', '5'}, "1.50", 1},
      {"no point without decimals", Picture::Number(3), "0", {'1', '.'}, "1", 1},
      {"sign leads", Picture::Number(3, 0, true), "0", {'-', '5'}, "-5", 0},
      {"sign not after digits", Picture::Number(3, 0, true), "0", {'5', '-'}, "5", 1},
      {"unsigned refuses minus", Picture::Number(3), "0", {'-'}, "0", 1},
      {"number backspace",
       Picture::Number(4, 1),
       "12.5",
       {kEnd, kBackspace, kBackspace},
       "12.0",
       0},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string var = c.initial;
    int beeps_before = hb_.beeps();
    Window w({.rows = 5, .cols = 30});
    int f = w.AddEntry(2, 2, c.pic, Bind(var));
    Script(c.keys);
    hb_.Keys({kEnter});
    EXPECT_EQ(w.Accept(), f);
    EXPECT_EQ(LastKey(), kEnter);
    while (!var.empty() && var.back() == ' ') var.pop_back();
    EXPECT_EQ(var, c.expected);
    EXPECT_EQ(hb_.beeps() - beeps_before, c.beeps);
    EXPECT_EQ(hb_.pending(), 0u);
  }
}

TEST_F(FieldsTest, EntryShowsNumbersRightAlignedAndTextAsTyped) {
  double tons = 2.5;
  String<5> name = String<5>::Of("Ab");
  Window w({.rows = 5, .cols = 30, .row = 1, .col = 1});
  w.AddEntry(2, 2, Picture::Number(5, 1), Bind(tons));
  w.AddEntry(3, 2, Picture::Text(5), Bind(name));
  EXPECT_EQ(hb_.Row(2).substr(0, 8), "   2.5  ");
  EXPECT_EQ(hb_.Row(3).substr(0, 8), " Ab     ");
  // While it is edited a number is typed from the left, in the focus colour.
  hb_.Keys({'7'});
  hb_.Then([&] {
    EXPECT_EQ(hb_.Row(2).substr(0, 8), " 7      ");
    EXPECT_EQ(hb_.AttrAt(2, 2), kFocusAttr);
    EXPECT_EQ(hb_.AttrAt(3, 2), kDefaultAttr) << "the other entry is not in focus";
    EXPECT_TRUE(hb_.cursor_visible());
    EXPECT_EQ(hb_.cursor_col(), 3);
  });
  hb_.Keys({kEnter});
  EXPECT_EQ(w.Accept(), 1);
  EXPECT_EQ(tons, 7.0);
  EXPECT_EQ(hb_.Row(2).substr(0, 8), "   7.0  ");
  EXPECT_EQ(hb_.AttrAt(2, 2), kDefaultAttr);
  EXPECT_FALSE(hb_.cursor_visible());
}

// A text wider than its columns scrolls so that the cursor stays visible; editing reaches all of
// it.
TEST_F(FieldsTest, WideEntryScrollsInsideItsColumns) {
  std::string var;
  Window w({.rows = 5, .cols = 30, .row = 1, .col = 1});
  int f = w.AddEntry(2, 2, Picture::Text(40), Bind(var), {.shown_width = 10});
  auto expect_shown = [&](const char* text, int cursor_col) {
    hb_.Then([=, this] {
      EXPECT_EQ(hb_.Row(2).substr(0, 13), std::string(" ") + text + "  ");
      EXPECT_EQ(hb_.cursor_col(), cursor_col);
    });
  };
  hb_.Type("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
  expect_shown("456789abcd", 12);  // just after the last place, as in any full field
  hb_.Keys({kHome});
  expect_shown("ABCDEFGHIJ", 2);
  Script(std::vector<int>(12, kRight));
  expect_shown("DEFGHIJKLM", 11);
  hb_.Keys({kDel, kBackspace});  // the M, then the L
  expect_shown("DEFGHIJKNO", 10);
  hb_.Keys({kEnd});
  expect_shown("56789abcd ", 11);
  hb_.Type("xy");
  expect_shown("6789abcdxy", 12);
  hb_.Keys({kEnter});
  EXPECT_EQ(w.Accept(), f);
  EXPECT_EQ(var, "ABCDEFGHIJKNOPQRSTUVWXYZ0123456789abcdxy");
  EXPECT_EQ(hb_.beeps(), 0);
  EXPECT_EQ(hb_.Row(2).substr(0, 13), " ABCDEFGHIJ  ") << "a field not edited shows its start";
  EXPECT_EQ(w.ScreenValue(f), var);
}

// The key hook sees every key the engine reads, before the field uses it.
TEST_F(FieldsTest, KeyHookSeesEveryKeyBeforeItIsHandled) {
  std::string var = "OLD";
  Window w({.rows = 5, .cols = 30});
  int entry = w.AddEntry(2, 2, Picture::Text(4), Bind(var));
  int pause = w.AddPause(3, 2, "go");
  w.Alert(kF2);
  std::vector<std::pair<int, std::string>> seen;  // key, entry's screen value when it came
  w.OnKey([&](int key) {
    EXPECT_EQ(LastKey(), key);
    seen.emplace_back(key, w.ScreenValue(entry));
  });
  hb_.Keys({'a', kLeft, kF2, 'z'});
  EXPECT_EQ(w.Accept(), entry);
  EXPECT_EQ(w.Accept(), pause);
  const std::vector<std::pair<int, std::string>> expected = {
      {'a', "OLD "}, {kLeft, "a   "}, {kF2, "a   "}, {'z', "a   "}};
  EXPECT_EQ(seen, expected);
  w.OnKey({});
  hb_.Keys({'q'});
  EXPECT_EQ(w.Accept(), pause);
  EXPECT_EQ(seen.size(), expected.size()) << "an empty hook removes it";
}

TEST(PictureTest, NumbersWithCommasAndTheirLimits) {
  auto commas = [](int width, int decimals) {
    Picture p = Picture::Number(width, decimals, true);
    p.commas = true;
    return p;
  };
  struct Case {
    Picture pic;
    double value;
    const char* shown;
  } cases[] = {
      {commas(11, 1), 1234567.46, "1,234,567.5"},
      {commas(7, 0), -1234, " -1,234"},
      {commas(4, 0), 12345, "####"},
      {commas(10, 1), 1e19, "##########"},  // beyond any whole number the picture could hold
      {commas(10, 1), -1e300, "##########"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pic.Format(c.value), c.shown) << c.value;
}

// Plain numbers round the exact binary value to nearest (an exact half to even); a zero shows
// without its sign; values no field could hold still come out as printf writes them.
TEST(PictureTest, PlainNumbersAsPrintfWritesThem) {
  struct Case {
    double value;
    int decimals;
    const char* shown;
  } cases[] = {
      {0, 0, "0"},
      {-0.0, 1, "0.0"},
      {-0.04, 1, "0.0"},  // rounds to a zero, shown without the minus
      {-0.06, 1, "-0.1"},
      {0.35, 1, "0.3"},  // held slightly below 0.35
      {0.45, 1, "0.5"},  // held slightly above 0.45
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {57.5, 1, "57.5"},
      {-12.25, 1, "-12.2"},
      {100, 0, "100"},
      {1234567.891, 2, "1234567.89"},
      {1e21, 0, "1000000000000000000000"},
      // 2^220 has 67 digits: the 63 printf's buffer keeps.
      {std::ldexp(1.0, 220), 0, "168499666669691498716668844293872691710232152640878578006897564"},
      {HUGE_VAL, 1, "inf"},
      {-HUGE_VAL, 0, "-inf"},
      {std::nan(""), 2, "nan"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberText(c.value, c.decimals), c.shown) << c.value << " with " << c.decimals;
}

TEST_F(FieldsTest, ChangedFlagFollowsTheUser) {
  std::string a = "X", b = "Y";
  Window w({.rows = 5, .cols = 30});
  w.AddEntry(2, 2, Picture::Text(4), Bind(a));
  w.AddEntry(3, 2, Picture::Text(4), Bind(b));
  hb_.Keys({kEnter, kLeft, kRight, kEnter});
  w.Accept();
  w.Accept();
  EXPECT_FALSE(w.Changed()) << "moving through fields and the cursor changes nothing";
  w.Select(1);
  hb_.Keys({'X', kEnter});  // typed over with the same value
  w.Accept();
  EXPECT_FALSE(w.Changed());
  hb_.Keys({'Z', kUp});
  w.Accept();  // Up on the first field: returned without completing
  EXPECT_TRUE(w.Changed());
  EXPECT_EQ(b, "Y   ");
  w.SetChanged(false);
  EXPECT_FALSE(w.Changed());
}

TEST_F(FieldsTest, DisplayAndUpdateMoveValuesBothWays) {
  String<4> name = String<4>::Of("AB");
  Decimal<3, 1> tons;
  tons = 12.5;
  Short heat;
  heat = -3;
  Byte crits;
  crits = 7;
  std::string message = "Hello";
  Window w({.rows = 8, .cols = 40, .row = 1, .col = 1});
  int f_name = w.AddEntry(2, 2, Picture::Text(4), Bind(name));
  int f_tons = w.AddEntry(3, 2, Picture::Number(5, 1), Bind(tons));
  int f_heat = w.AddEntry(4, 2, Picture::Number(3, 0, true), Bind(heat));
  int f_crits = w.AddEntry(5, 2, Picture::Number(2), Bind(crits));
  w.AddDisplay(6, 2, Picture::Text(11), Bind(message), 0, Align::kCentre);
  EXPECT_EQ(hb_.Row(3).substr(1, 5), " 12.5");
  EXPECT_EQ(hb_.Row(4).substr(1, 3), " -3");
  EXPECT_EQ(hb_.Row(5).substr(1, 2), " 7");
  EXPECT_EQ(hb_.Row(6).substr(1, 11), "   Hello   ");
  name = "WXYZ";
  tons = 3.0;
  message = "Bye";
  w.Display();
  EXPECT_EQ(hb_.Row(2).substr(1, 4), "WXYZ");
  EXPECT_EQ(hb_.Row(3).substr(1, 5), "  3.0");
  EXPECT_EQ(hb_.Row(6).substr(1, 11), "    Bye    ");
  EXPECT_EQ(w.ScreenValue(f_tons), "3.0");
  // Values typed but not completed reach the variables only through Update.
  w.Select(f_tons);
  hb_.Keys({'9', '9', '.', '5', kUp, kEsc});
  EXPECT_EQ(w.Accept(), f_name);
  EXPECT_EQ(tons.value(), 3.0);
  w.Update(f_tons);
  EXPECT_EQ(tons.value(), 99.5);
  w.Select(f_heat);
  hb_.Keys({'-', '1', '2', kTab, '3', '0', '0', kEnter});
  EXPECT_EQ(w.Accept(), f_heat);
  EXPECT_EQ(w.Accept(), f_crits);
  EXPECT_EQ(static_cast<int>(heat), -12);
  EXPECT_EQ(static_cast<int>(crits), 30) << "the third digit does not fit two places";
  EXPECT_EQ(hb_.beeps(), 1);
}

TEST_F(FieldsTest, ANumberTooWideForItsPictureSurvivesItsField) {
  double tons = 1234.5;
  Window w({.rows = 5, .cols = 30, .row = 1, .col = 1});
  w.AddEntry(2, 2, Picture::Number(4, 1), Bind(tons));
  EXPECT_EQ(hb_.Row(2).substr(1, 4), "####");
  hb_.Keys({kEnter});
  w.Accept();
  EXPECT_EQ(tons, 1234.5);
}

TEST_F(FieldsTest, ShiftTabBackToAnInvisibleFirstFieldIsNotAnEsc) {
  std::string a, b;
  Window w({.rows = 8, .cols = 30});
  w.AddInvisible();
  w.AddEntry(2, 2, Picture::Text(4), Bind(a));
  w.AddEntry(3, 2, Picture::Text(4), Bind(b));
  w.Select(3);
  hb_.Keys({kShiftTab, kShiftTab});
  EXPECT_EQ(w.Accept(), 1);
  EXPECT_EQ(LastKey(), kShiftTab);
  EXPECT_EQ(w.Current(), 2) << "the field after the invisible one is entered next";
  ClearLastKey();
  hb_.Keys({kEsc});
  EXPECT_EQ(w.Accept(), 1);
  EXPECT_EQ(LastKey(), kEsc);
}

// ---- Movement between fields ----

TEST_F(FieldsTest, ForwardAndBackwardKeysMoveBetweenFields) {
  std::string a, b, c;
  Window w({.rows = 8, .cols = 30});
  w.AddEntry(2, 2, Picture::Text(4), Bind(a));
  int shown = w.AddDisplay(3, 2, Picture::Text(4), Bind(c));
  w.AddEntry(4, 2, Picture::Text(4), Bind(b));
  ASSERT_EQ(shown, 2);
  hb_.Keys({'a', kTab});
  EXPECT_EQ(w.Accept(), 1);
  // The display field is passed over both ways.
  hb_.Keys({'b', kUp, kDown});
  EXPECT_EQ(w.Accept(), 1);
  EXPECT_EQ(LastKey(), kDown);
  EXPECT_EQ(w.Current(), 2);
  EXPECT_EQ(b, "") << "leaving backwards does not complete the field";
  hb_.Keys({kEnter});
  EXPECT_EQ(w.Accept(), 3);
  EXPECT_EQ(b, "b   ") << "the screen value stayed while the user was elsewhere";
  EXPECT_EQ(w.Current(), 3) << "the last field stays current";
  hb_.Keys({kShiftTab, kEsc});
  EXPECT_EQ(w.Accept(), 1) << "Esc on the first field returns it";
  EXPECT_EQ(LastKey(), kEsc);
  EXPECT_EQ(a, "a   ");
}

TEST_F(FieldsTest, CtrlEscReturnsAtOnceAndAlertedKeysComplete) {
  std::string a, b;
  Window w({.rows = 8, .cols = 30});
  w.AddEntry(2, 2, Picture::Text(4), Bind(a));
  w.AddEntry(3, 2, Picture::Text(4), Bind(b));
  w.Alert(kF2);
  hb_.Keys({'q', kF2});
  EXPECT_EQ(w.Accept(), 1);
  EXPECT_EQ(LastKey(), kF2);
  EXPECT_EQ(a, "q   ");
  EXPECT_EQ(w.Current(), 2);
  hb_.Keys({'r', kCtrlEsc});
  EXPECT_EQ(w.Accept(), 2);
  EXPECT_EQ(LastKey(), kCtrlEsc);
  EXPECT_EQ(b, "r   ");
  EXPECT_EQ(w.Current(), 2);
  w.Unalert(kF2);
  w.Select(1);
  hb_.Keys({kF2, kEnter});  // no longer alerted: ignored by the entry
  EXPECT_EQ(w.Accept(), 1);
  EXPECT_EQ(LastKey(), kEnter);
}

// A form as the list and form procedures build it: invisible first field, entries, invisible
// save field, invisible-prompt pause field for a delete.
TEST_F(FieldsTest, CtrlEnterCompletesEveryFurtherFieldWithoutKeys) {
  std::string a, b, c;
  Window w({.rows = 8, .cols = 30});
  w.AddInvisible();
  w.AddEntry(2, 2, Picture::Text(4), Bind(a));
  w.AddEntry(3, 2, Picture::Text(4), Bind(b));
  w.AddDisplay(4, 2, Picture::Text(4), Bind(c));
  w.AddEntry(5, 2, Picture::Text(4), Bind(c));
  w.AddInvisible();
  w.AddPause(6, 2, "");
  w.Select(2);
  hb_.Keys({'x', kEnter, 'y', kCtrlEnter, 'z'});
  EXPECT_EQ(w.Accept(), 2);
  EXPECT_FALSE(w.CompletingAll());
  // Ctrl-Enter on field 3; the display field 4 is passed over; the pass ends on the last field.
  std::vector<int> completed;
  for (int i = 0; i < 4; ++i) {
    completed.push_back(w.Accept());
    EXPECT_EQ(LastKey(), kCtrlEnter) << "step " << i;
  }
  EXPECT_EQ(completed, (std::vector<int>{3, 5, 6, 7}));
  EXPECT_EQ(b, "y   ");
  EXPECT_EQ(hb_.pending(), 1u) << "the pass read no keys";
  EXPECT_FALSE(w.CompletingAll());
  EXPECT_EQ(w.Accept(), 7);
  EXPECT_EQ(LastKey(), 'z');
}

TEST_F(FieldsTest, SelectEndsACtrlEnterPass) {
  std::string a, b;
  Window w({.rows = 8, .cols = 30});
  w.AddEntry(2, 2, Picture::Text(4), Bind(a));
  w.AddEntry(3, 2, Picture::Text(4), Bind(b));
  w.AddInvisible();
  hb_.Keys({kCtrlEnter});
  EXPECT_EQ(w.Accept(), 1);
  EXPECT_TRUE(w.CompletingAll());
  w.Select(1);
  EXPECT_FALSE(w.CompletingAll());
  hb_.Keys({'k', kEnter});
  EXPECT_EQ(w.Accept(), 1);
  EXPECT_EQ(a, "k   ");
  // SelectAll starts the pass from the current field as if the key had been pressed.
  w.SelectAll();
  EXPECT_EQ(w.Accept(), 2);
  EXPECT_EQ(w.Accept(), 3);
  EXPECT_EQ(LastKey(), kCtrlEnter);
  EXPECT_FALSE(w.CompletingAll());
}

// ---- Pause, menu and list fields ----

TEST_F(FieldsTest, PauseShowsItsPromptAndAnyKeyCompletes) {
  Window w({.rows = 5, .cols = 30, .row = 1, .col = 1});
  int f = w.AddPause(3, 4, "Press any key");
  EXPECT_NE(hb_.Row(3).find("Press any key"), std::string::npos);
  for (int key : {static_cast<int>('x'), kEsc, kUp, kF10}) {
    hb_.Keys({key});
    EXPECT_EQ(w.Accept(), f);
    EXPECT_EQ(LastKey(), key);
  }
}

TEST_F(FieldsTest, PauseShownWhileWaitingPutsBackWhatItCovered) {
  Window w({.rows = 5, .cols = 30, .row = 1, .col = 1});
  w.Text(3, 2, "Arm Actuators");
  int f = w.AddPause(3, 2, "Enter if Ok", 0, true);
  EXPECT_NE(hb_.Row(3).find("Arm Actuators"), std::string::npos) << "not shown before it waits";
  hb_.Then([&] {
    EXPECT_NE(hb_.Row(3).find("Enter if Ok"), std::string::npos);
    EXPECT_EQ(hb_.Row(3).find("Arm Actuators"), std::string::npos);
  });
  hb_.Keys({kEsc});
  EXPECT_EQ(w.Accept(), f);
  EXPECT_NE(hb_.Row(3).find("Arm Actuators"), std::string::npos) << "shown again afterwards";
  EXPECT_EQ(hb_.checks_pending(), 0u);
}

TEST_F(FieldsTest, MenuMovesItsHighlightAndGivesTheItemText) {
  std::string chosen;
  const uint8_t kNormal = Attr(kWhite, kBlue), kLit = Attr(kBlack, kCyan);
  Window w({.rows = 10, .cols = 30, .row = 1, .col = 1, .attr = kNormal});
  int f = w.AddMenu({{3, 4, " One "}, {5, 4, " Two "}, {7, 4, " Three "}}, Bind(chosen), 0, kLit);
  EXPECT_EQ(hb_.AttrAt(3, 4), kLit);
  EXPECT_EQ(hb_.AttrAt(5, 4), kNormal);
  hb_.Then([&] {
    // Waiting for a key, the chosen item is in the focus colour with the cursor on it.
    EXPECT_EQ(hb_.AttrAt(3, 4), kFocusAttr);
    EXPECT_TRUE(hb_.cursor_visible());
    EXPECT_EQ(hb_.cursor_row(), 3);
    EXPECT_EQ(hb_.cursor_col(), 4);
  });
  hb_.Keys({kDown, kDown});
  hb_.Then([&] {
    EXPECT_EQ(hb_.AttrAt(7, 4), kFocusAttr);
    EXPECT_EQ(hb_.cursor_row(), 7);
    EXPECT_EQ(hb_.AttrAt(3, 4), kNormal);
  });
  hb_.Keys({kEnter});
  EXPECT_EQ(w.Accept(), f);
  EXPECT_EQ(chosen, " Three ");
  EXPECT_EQ(hb_.AttrAt(7, 4), kLit) << "left, the menu shows its choice in its own colour";
  EXPECT_FALSE(hb_.cursor_visible());
  EXPECT_EQ(w.Choice(f), 3);
  hb_.Keys({kDown, kTab});  // wraps round
  w.Accept();
  EXPECT_EQ(w.Choice(f), 1);
  hb_.Keys({kUp, 't', kTab});  // a letter moves to the next item starting with it
  w.Accept();
  EXPECT_EQ(w.Choice(f), 2);
  hb_.Keys({kF5, 'q', kEnd, kEnter});
  w.Accept();
  EXPECT_EQ(chosen, " Three ");
}

TEST_F(FieldsTest, HorizontalMenuAndItemsReplaced) {
  std::string device;
  Window w({.rows = 6, .cols = 48, .row = 1, .col = 1});
  int dest = w.AddMenu({{3, 26, "Printer"}, {3, 34, "Screen"}, {3, 41, "Disk"}}, Bind(device));
  int port = w.AddMenu({{4, 26, "    "}, {4, 31, "    "}});
  hb_.Keys({kRight, kRight, kLeft, kEnter});
  EXPECT_EQ(w.Accept(), dest);
  EXPECT_EQ(device, "Screen");
  w.SetItems(port, {{4, 26, "LPT1"}, {4, 31, "LPT2"}, {4, 36, "LPT3"}, {4, 41, "LPT4"}});
  EXPECT_NE(hb_.Row(4).find("LPT1 LPT2 LPT3 LPT4"), std::string::npos);
  hb_.Keys({kLeft, kEnter});
  EXPECT_EQ(w.Accept(), port);
  EXPECT_EQ(w.ScreenValue(port), "LPT4");
  w.Enable(port, false);
  w.Select(port);
  hb_.Keys({kShiftTab});
  EXPECT_EQ(w.Accept(), dest) << "a disabled field is passed over";
  EXPECT_EQ(LastKey(), kShiftTab);
}

TEST_F(FieldsTest, ListMovesInsideThePageAndCompletesOnEverythingElse) {
  std::vector<std::string> rows = {"alpha", "beta", "gamma"};
  const uint8_t kBar = Attr(kWhite, kRed);
  Window w({.rows = 10, .cols = 30, .row = 1, .col = 1});
  int f = w.AddList(
      3, 5, 5, 10,
      [&](int i) { return i <= static_cast<int>(rows.size()) ? rows[size_t(i - 1)] : ""; },
      {.highlight_attr = kBar, .highlight_col = 4, .highlight_width = 12});
  EXPECT_EQ(hb_.AttrAt(3, 4), kBar);
  EXPECT_EQ(hb_.AttrAt(3, 15), kBar);
  EXPECT_EQ(hb_.AttrAt(3, 16), kDefaultAttr);
  // Down onto the empty fourth row and Up on the first row leave the field for the browser.
  hb_.Keys({kDown, kDown, kDown, kUp, kUp, kUp, kPgDn, kEsc, 'x', kCtrlEnter});
  std::vector<std::pair<int, int>> seen;  // (last key, highlighted row) per completion
  while (hb_.pending() > 0) {
    EXPECT_EQ(w.Accept(), f);
    seen.emplace_back(LastKey(), w.Choice(f));
  }
  const std::vector<std::pair<int, int>> expected = {{kDown, 3}, {kUp, 1}, {kPgDn, 1},
                                                     {kEsc, 1},  {'x', 1}, {kCtrlEnter, 1}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(w.CompletingAll());
  EXPECT_EQ(w.ScreenValue(f), "alpha");
}

// ---- The last key across procedures ----

// A menu loop as the menus run it: two invisible fields ahead of the item list.
struct MenuLoop {
  std::vector<int> started;
  std::function<void(int)> item;
  std::function<void()> before_first_wait;
  void Run() {
    Window w({.rows = 13, .cols = 26, .frame = Frame::kDouble});
    w.AddInvisible();
    w.AddInvisible();
    int list = w.AddMenu({{5, 7, " First "}, {7, 7, " Second "}});
    if (before_first_wait) before_first_wait();
    for (;;) {
      int f = w.Accept();
      if (LastKey() == kCtrlEsc) return;
      if (f == 1) {
        if (LastKey() == kEsc) return;
        ClearLastKey();
      } else if (f == 2) {
        if (LastKey() == kEsc) w.Select(1);
      } else if (f == list) {
        started.push_back(w.Choice(list));
        if (item) item(w.Choice(list));
      }
    }
  }
};

// A procedure a menu starts: its own window, left with the given key.
void CalledProcedure() {
  Window w({.rows = 5, .cols = 20});
  w.AddPause(2, 2, "called");
  w.Accept();
}

TEST_F(FieldsTest, MenuLoopLeavesThroughItsInvisibleFieldsOnEsc) {
  MenuLoop menu;
  menu.item = [](int) { CalledProcedure(); };
  // The item's procedure is left with Esc: the menu waits on its items again; the next Esc goes
  // back through fields 2 and 1 and leaves.
  hb_.Keys({kDown, kEnter, kEsc});
  hb_.Then([&] { EXPECT_TRUE(hb_.Contains(" Second ")); });
  hb_.Keys({kEnter, kEsc, kEsc});
  menu.Run();
  EXPECT_EQ(menu.started, (std::vector<int>{2, 2}));
  EXPECT_EQ(hb_.pending(), 0u);
  EXPECT_EQ(LastKey(), kEsc);
}

TEST_F(FieldsTest, AnEscLeftByACalledProcedureSurvivesItsReturn) {
  // The splash screen runs after the menu opened its window. Left with Esc, the menu's first
  // wait finds Esc and the menu closes before the user sees it; left with Enter, the menu waits.
  struct Case {
    int splash_key;
    std::vector<int> started;
    size_t left_over;
  };
  const Case cases[] = {{kEsc, {}, 2}, {kCtrlEsc, {}, 2}, {kEnter, {1}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.splash_key);
    HeadlessBackend& hb = UseHeadless();  // a fresh script for each case
    MenuLoop menu;
    menu.before_first_wait = CalledProcedure;
    hb.Keys({c.splash_key, kEnter, kCtrlEsc});
    menu.Run();
    EXPECT_EQ(menu.started, c.started);
    EXPECT_EQ(hb.pending(), c.left_over);
  }
}

TEST_F(FieldsTest, MenuOpenedAfterAnEscCallStillWaitsBecauseItsWindowClearsTheKey) {
  MenuLoop menu;
  SetLastKey(kEsc);  // left by whatever ran before the menu was opened
  hb_.Keys({kEnter, kCtrlEsc});
  menu.Run();
  EXPECT_EQ(menu.started, (std::vector<int>{1}));
}

}  // namespace
}  // namespace kestrand::screen
