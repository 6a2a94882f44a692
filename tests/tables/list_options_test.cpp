// The list pattern's options on a list of weapons made here: the row filter, the text locator,
// what an empty list does, refused keys with a message, keys of the list's own that change
// nothing, and the hook run when the list opens.
#include <string>
#include <vector>

#include "common/common.h"
#include "runtime/keys.h"
#include "tables/tables.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;
using screen::Frame;

// The test list: 12 rows by ITEM at column 3, the locator on row 2, the message row 16.
inline constexpr ListPlace kPlace{17, 34, 4, 6, 2, 3, 20};

// What a case changes in the list description.
struct Options {
  std::string tech = "I";  // the fixed key value; "" for a list over every tech base
  int max_crt = 99;        // the filter: WEP:CRT <= max_crt
  ui::WhenEmpty when_empty = ui::WhenEmpty::kAddOrClose;
  bool form = false;
};

class ListOptionsTest : public TablesTest {
 protected:
  ui::ListSpec Spec(const Options& o) {
    const std::string tech = o.tech;
    const int max_crt = o.max_crt;
    ui::ListSpec s{
        .file = data::WeaponsFile,
        .key = data::WepRecord::SHORT_KEY,
        .filter = [max_crt] { return WEP.CRT <= max_crt; },
        .page_rows = kPlace.page_rows,
        .window = {.rows = kPlace.rows, .cols = kPlace.cols, .frame = Frame::kDouble},
        .decoration = {.texts = {{2, 13, "Locate"}, {16, 10, "Press ENTER"}}},
        .first_row = kPlace.first_row,
        .bar_col = kPlace.bar_col,
        .bar_width = 30,
        .highlight_attr = ui::kBarAttr,
        .columns = {{3, [] { return WEP.ITEM.str(); }},
                    {31, [] { return Picture::Number(2).Format(WEP.CRT); }}},
        .message_row = 16,
        .on_open = [this] { return ++opened_, open_; },
        .when_empty = o.when_empty,
        .locator = {.row = 2,
                    .col = 3,
                    .max_chars = 8,
                    .set_text =
                        [](std::string_view text) {
                          WEP.SHORT = text;
                          WEP.SPARE = "";
                        }},
        .refused_keys = {{kIns, "You may not add records!"}, {kCtrlC}},
        .extra_keys = {{kDel, nullptr, true, false},
                       {kF2, [] { data::WeaponsFile().ClearBuffer(); }, false, false}},
    };
    if (!tech.empty()) {
      s.set_prefix = [tech] { WEP.TECH = tech; };
      s.in_list = [tech] { return WEP.TECH == tech; };
    }
    if (o.form) s.form = UPD_WEAPONS;
    return s;
  }
  void Run(const Options& o) {
    ui::ListSpec s = Spec(o);
    ui::RunList(s);
  }
  std::string LocatorText() { return TextAt(kPlace.Top() + 1, kPlace.Left() + 2, 8); }
  std::string MessageRow() { return Trim(TextAt(kPlace.Top() + 15, kPlace.Left() + 1, 32)); }

  int opened_ = 0;
  bool open_ = true;
};

TEST_F(ListOptionsTest, FilterPassesOverRecordsWhileInListStopsTheReading) {
  // In key order: a C record, the I records A01..A15, a J record. Every third I record has 5
  // criticals and fails the filter; C and J are outside the list.
  AddWeapon("C1", "C", 1);
  for (int i = 1; i <= 15; ++i) AddWeapon(Numbered("A", i), "I", i % 3 == 0 ? 5 : 1);
  AddWeapon("J1", "J", 1);
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<std::string> page;
    std::string highlighted;
  };
  const Case cases[] = {
      {"first page", {}, {"A01", "A02", "A04", "A05", "A07", "A08"}, "A01"},
      {"Down on the last row",
       {kDown, kDown, kDown, kDown, kDown, kDown},
       {"A02", "A04", "A05", "A07", "A08", "A10"},
       "A10"},
      {"PgDn", {kPgDn}, {"A07", "A08", "A10", "A11", "A13", "A14"}, "A14"},
      {"Down at the end", {kCtrlPgDn, kDown}, {"A07", "A08", "A10", "A11", "A13", "A14"}, "A14"},
      {"PgUp to the start", {kCtrlPgDn, kPgUp}, {"A01", "A02", "A04", "A05", "A07", "A08"}, "A01"},
      {"Up on the first row",
       {kCtrlPgDn, kUp, kUp, kUp, kUp, kUp, kUp},
       {"A05", "A07", "A08", "A10", "A11", "A13"},
       "A05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    for (int k : c.keys) screen().Keys({k});
    screen().Then([&] {
      EXPECT_EQ(Page(kPlace), c.page);
      EXPECT_EQ(Highlighted(kPlace), c.highlighted);
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    Run({.max_crt = 4});
  }
}

TEST_F(ListOptionsTest, TextLocatorPositionsWithinTheListsKeyPrefix) {
  for (const char* item : {"Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"})
    AddWeapon(item, "I");
  AddWeapon("Alpha", "C");
  AddWeapon("Zulu", "C");
  struct Case {
    const char* name;
    std::vector<int> typed;  // one wait each
    std::vector<int> ahead;  // waiting behind the last typed key
    std::string locator;
    std::string highlighted;
  };
  const Case cases[] = {
      {"one letter", {'D'}, {}, "D       ", "Delta"},
      {"between two names", {'E', 'z'}, {}, "Ez      ", "Foxtrot"},
      {"Backspace repositions", {'E', 'z', kBackspace}, {}, "E       ", "Echo"},
      {"Backspace to empty goes to the start", {'G', kBackspace}, {}, "        ", "Bravo"},
      {"beyond every name shows the last record", {'X'}, {}, "X       ", "Hotel"},
      {"an Inner Sphere list never shows a Clan record", {'Z', 'u'}, {}, "Zu      ", "Hotel"},
      {"before every name", {'A'}, {}, "A       ", "Bravo"},
      {"typed ahead", {'F'}, {'o', 'x'}, "Fox     ", "Foxtrot"},
      {"eight characters at most",
       {'G', 'o', 'l', 'f', ' ', ' ', ' ', ' ', 'Z'},
       {},
       "Golf    ",
       "Golf"},
      {"another key clears it", {'H', kPgUp}, {}, "        ", "Bravo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    for (int k : c.typed) screen().Keys({k});
    for (int k : c.ahead) screen().TypeAhead({k});
    screen().Then([&] {
      EXPECT_EQ(LocatorText(), c.locator);
      EXPECT_EQ(Highlighted(kPlace), c.highlighted);
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    Run({});
    EXPECT_EQ(screen().pending(), 0u);
  }
  // The Clan list does not show an Inner Sphere name the locator names.
  NewScreen();
  screen().Keys({'D'});
  screen().Then([this] {
    EXPECT_EQ(Page(kPlace)[0], "Alpha");
    EXPECT_EQ(Highlighted(kPlace), "Zulu");
    EXPECT_FALSE(screen().Contains("Delta"));
  });
  screen().Keys({kEsc});
  Run({.tech = "C"});
}

TEST_F(ListOptionsTest, LocatorKeepsTheOtherKeyValuesOfTheRecordHighlightedWhenTypingBegan) {
  // A list over every tech base: the hook sets only the short name, so the tech base of the
  // record highlighted when the typing began stays in the key, also after a jump has landed in
  // the next tech base.
  for (const char* item : {"Bravo C", "Mike C"}) AddWeapon(item, "C");
  for (const char* item : {"Bravo I", "Mike I"}) AddWeapon(item, "I");
  screen().Keys({'M'});
  screen().Then([this] { EXPECT_EQ(Highlighted(kPlace), "Mike C"); });
  screen().Keys({'z'});
  screen().Then([this] { EXPECT_EQ(Highlighted(kPlace), "Bravo I") << "after every C name"; });
  screen().Keys({'z'});
  screen().Then([this] { EXPECT_EQ(Highlighted(kPlace), "Bravo I") << "still after every C"; });
  screen().Keys({kPgUp, kDown, kDown, 'M'});
  screen().Then([this] { EXPECT_EQ(Highlighted(kPlace), "Mike I") << "typing begun anew in I"; });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  Run({.tech = ""});
}

TEST_F(ListOptionsTest, EmptyListPolicies) {
  // A pick list without a form closes at once, without waiting and without its hook failing.
  ExpectNoMoreWaits();
  ACTION = 4;
  Run({});
  EXPECT_EQ(ACTION, 4);
  EXPECT_EQ(opened_, 1);

  // With a form, an empty list goes straight into it to add; it closes when the add was
  // abandoned, and Esc there leaves without the form waiting for anything else.
  NewScreen();
  screen().Then([this] { EXPECT_TRUE(screen().Contains("ITEM:")) << "the form at once"; });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  ACTION = 0;
  Run({.form = true});
  EXPECT_EQ(ACTION, 0);
  EXPECT_TRUE(WeaponItems().empty());
  // A saved add leaves the list open on the new record.
  NewScreen();
  screen().Type("NEW");
  screen().Keys({kEnter, kEnter});
  screen().Type("I");
  screen().Keys({kCtrlEnter});
  screen().Then([this] { EXPECT_EQ(Highlighted(kPlace), "NEW"); });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  Run({.form = true});
  EXPECT_EQ(WeaponItems(), std::vector<std::string>{"NEW"});
}

TEST_F(ListOptionsTest, EmptyListWithoutRecordsAnswersEnterWithTheNotice) {
  AddWeapon("Clan only", "C");
  OtherStation<data::WepRecord> other(data::WepLayout(), "WEP1.DAT");
  int beeps = 0;
  screen().Keys({kDown, kEnter});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("No Records Available!"));
    beeps = screen().beeps();
  });
  screen().Keys({kEsc, kIns});
  screen().Then([&] {
    EXPECT_EQ(MessageRow(), "You may not add records!");
    EXPECT_EQ(screen().beeps(), beeps + 1);
    EXPECT_TRUE(WeaponItems() == std::vector<std::string>{"Clan only"});
    // Another station adds a record of the list meanwhile; the next key shows it.
    other.file().ClearBuffer();
    other.rec.ITEM = "Late";
    other.rec.SHORT = "Late";
    other.rec.TECH = "I";
    EXPECT_EQ(other.file().Add(), Err::kOk);
  });
  screen().Keys({'q'});
  screen().Then([this] {
    EXPECT_EQ(MessageRow(), "Press ENTER");
    EXPECT_EQ(Highlighted(kPlace), "Late");
  });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  Run({.when_empty = ui::WhenEmpty::kNoRecords});
}

TEST_F(ListOptionsTest, RefusedKeysBeepAndShowTheirMessageUntilTheNextKey) {
  AddWeapons(8);
  int beeps = 0;
  screen().Keys({kDown});
  screen().Then([&] { beeps = screen().beeps(); });
  screen().Keys({kIns});
  screen().Then([&] {
    EXPECT_EQ(MessageRow(), "You may not add records!");
    EXPECT_EQ(MESSAGE, "You may not add records!");
    EXPECT_EQ(screen().beeps(), beeps + 1);
    EXPECT_EQ(Highlighted(kPlace), "W02");
  });
  // Down inside the page is handled by the rows themselves and takes the message down too.
  screen().Keys({kDown});
  screen().Then([&] {
    EXPECT_EQ(MessageRow(), "Press ENTER");
    EXPECT_EQ(MESSAGE, "");
    EXPECT_EQ(Highlighted(kPlace), "W03");
  });
  // A refused key without a message only beeps.
  screen().Keys({kCtrlC});
  screen().Then([&] {
    EXPECT_EQ(MessageRow(), "Press ENTER");
    EXPECT_EQ(screen().beeps(), beeps + 2);
  });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  Run({.form = true});
  EXPECT_EQ(WeaponItems().size(), 8u) << "nothing added";
}

TEST_F(ListOptionsTest, KeysThatChangeNothingOnTheList) {
  AddWeapons(8);
  // Del re-reads the highlighted record and leaves the page; F2 clears the buffer.
  screen().Keys({kDown, kDown, kDel});
  screen().Then([this] {
    EXPECT_EQ(WEP.ITEM.trimmed(), "W03");
    EXPECT_EQ(Highlighted(kPlace), "W03");
    EXPECT_EQ(Page(kPlace).front(), "W01");
  });
  screen().Keys({kF2});
  screen().Then([this] {
    EXPECT_EQ(WEP.ITEM.trimmed(), "");
    EXPECT_EQ(Highlighted(kPlace), "W03");
  });
  // Del on a record another station deleted: the notice and the first page.
  screen().Then([] {
    OtherStation<data::WepRecord> other(data::WepLayout(), "WEP1.DAT");
    ASSERT_EQ(other.file().SetStart(data::WepRecord::TECH_KEY), Err::kOk);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(other.file().Next(), Err::kOk);
    ASSERT_EQ(other.file().Delete(), Err::kOk);
  });
  screen().Keys({kDel});
  screen().Then([this] { EXPECT_TRUE(screen().Contains("Record Was Deleted!")); });
  screen().Keys({kEsc});
  screen().Then([this] { EXPECT_EQ(Highlighted(kPlace), "W01"); });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  Run({});
}

TEST_F(ListOptionsTest, OpeningHookRunsOnceAndMayCloseTheList) {
  AddWeapons(3);
  open_ = false;
  ExpectNoMoreWaits();
  ACTION = 4;
  Run({});
  EXPECT_EQ(ACTION, 4);
  EXPECT_EQ(opened_, 1);

  open_ = true;
  NewScreen();
  screen().Keys({kDown, kPgDn, kDel, kEnter});
  ExpectNoMoreWaits();
  ACTION = 4;
  Run({});
  EXPECT_EQ(ACTION, 0) << "picked";
  EXPECT_EQ(WEP.ITEM.trimmed(), "W03");
  EXPECT_EQ(opened_, 2);
}

}  // namespace
}  // namespace kestrand::testing
