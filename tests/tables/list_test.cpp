// The browse list on the weapons table: paging and scrolling, the page built around a new
// record near either end, Ctrl-M series, the empty file and the delete that keeps the row.
#include <functional>
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "runtime/program.h"
#include "tables/tables.h"
#include "tests/support/files.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

class ListTest : public TablesTest {};

// Keys on a list of 40 weapons W01..W40 and where they leave the page.
struct MoveCase {
  const char* name;
  std::vector<int> keys;
  std::string first;        // first row of the page
  std::string highlighted;  // the highlighted row
  int highlight_row;
};

TEST_F(ListTest, PagingAndScrollingMoveThePage) {
  const MoveCase cases[] = {
      {"opening", {}, "W01", "W01", 1},
      {"Down inside the page", {kDown, kDown}, "W01", "W03", 3},
      {"Up on row 1 at the start", {kUp}, "W01", "W01", 1},
      {"PgUp at the start", {kDown, kDown, kPgUp}, "W01", "W01", 1},
      {"Down on the last row scrolls one line", std::vector<int>(15, kDown), "W02", "W16", 15},
      {"Up on the first row scrolls back",
       {kPgDn, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp},
       "W15",
       "W15",
       1},
      {"PgDn", {kPgDn}, "W16", "W30", 15},
      {"PgDn near the end", {kPgDn, kPgDn}, "W26", "W40", 15},
      {"PgDn at the end", {kCtrlPgDn, kUp, kPgDn}, "W26", "W40", 15},
      {"PgUp keeps the row number", {kPgDn, kPgDn, kUp, kUp, kPgUp}, "W11", "W23", 13},
      {"PgUp reaching the start goes to row 1",
       {kPgDn, kDown, kUp, kUp, kPgUp, kPgUp},
       "W01",
       "W01",
       1},
      {"Ctrl-PgDn", {kCtrlPgDn}, "W26", "W40", 15},
      {"Ctrl-PgUp", {kCtrlPgDn, kCtrlPgUp}, "W01", "W01", 1},
  };
  AddWeapons(40);
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    for (int k : c.keys) screen().Keys({k});
    screen().Then([&] {
      std::vector<std::string> page = Page(kWeaponsPlace);
      EXPECT_EQ(page.front(), c.first);
      EXPECT_EQ(Highlighted(kWeaponsPlace), c.highlighted);
      EXPECT_EQ(Highlight(kWeaponsPlace), c.highlight_row);
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    ACTION = 0;
    WEAPONS_TBL();
    EXPECT_EQ(screen().pending(), 0u);
    EXPECT_EQ(ACTION, 0);
  }
}

// A new weapon typed into the add form: ITEM, Short, TECH, then Ctrl-Enter saves.
void TypeNewWeapon(screen::HeadlessBackend& s, const std::string& item, const std::string& tech) {
  s.Type(item);
  s.Keys({kEnter, kEnter});
  s.Type(tech);
  s.Keys({kCtrlEnter});
}

TEST_F(ListTest, NewRecordIsHighlightedWithUpToThreeRecordsAboveIt) {
  struct Case {
    const char* tech;
    std::vector<std::string> page_start;  // the page's first rows
    int highlight_row;
  };
  // Two "C" weapons come before the forty "I" ones; records of one tech base keep their order.
  const Case cases[] = {
      {"C", {"C1", "C2", "NEW", "W01"}, 3},
      {"A", {"NEW", "C1", "C2", "W01"}, 1},
      {"Z", {"W38", "W39", "W40", "NEW", ""}, 4},
  };
  AddWeapon("C1", "C");
  AddWeapon("C2", "C");
  AddWeapons(40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tech);
    NewScreen();
    screen().Keys({kIns});
    TypeNewWeapon(screen(), "NEW", c.tech);
    screen().Then([&] {
      std::vector<std::string> page = Page(kWeaponsPlace);
      page.resize(c.page_start.size());
      EXPECT_EQ(page, c.page_start);
      EXPECT_EQ(Highlight(kWeaponsPlace), c.highlight_row);
    });
    screen().Keys({kEsc});
    WEAPONS_TBL();
    // Remove it again for the next case.
    RecordFile& f = data::WeaponsFile();
    ASSERT_EQ(f.SetStart(data::WepRecord::TECH_KEY), Err::kOk);
    while (f.Next() == Err::kOk)
      if (WEP.ITEM == "NEW") {
        ASSERT_EQ(f.Delete(), Err::kOk);
      }
  }
}

TEST_F(ListTest, CtrlMAddsUntilAFormIsLeftWithoutSaving) {
  AddWeapons(3);
  screen().Keys({kCtrlM});
  TypeNewWeapon(screen(), "M1", "I");
  TypeNewWeapon(screen(), "M2", "I");
  int forms = 0;
  screen().Then([&] {
    ++forms;
    EXPECT_TRUE(screen().Contains("ITEM:")) << "a third add form";
  });
  screen().Keys({kEsc});  // nothing typed: the form closes at once and the series ends
  screen().Then([&] {
    EXPECT_FALSE(screen().Contains("ITEM:"));
    EXPECT_EQ(Highlighted(kWeaponsPlace), "M2");
  });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  WEAPONS_TBL();
  EXPECT_EQ(forms, 1);
  EXPECT_EQ(WeaponItems(), (std::vector<std::string>{"W01", "W02", "W03", "M1", "M2"}));
}

TEST_F(ListTest, EmptyFileGoesStraightToTheAddForm) {
  // Abandoned: the list closes with the form.
  screen().Then([this] { EXPECT_TRUE(screen().Contains("ITEM:")); });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  ACTION = 0;
  WEAPONS_TBL();
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(screen().pending(), 0u);
  EXPECT_TRUE(WeaponItems().empty());

  // Saved: the list shows the new record.
  NewScreen();
  TypeNewWeapon(screen(), "FIRST", "I");
  screen().Then([this] { EXPECT_EQ(Page(kWeaponsPlace).front(), "FIRST"); });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  WEAPONS_TBL();
  EXPECT_EQ(WeaponItems(), std::vector<std::string>{"FIRST"});
}

TEST_F(ListTest, DeleteConfirmsOnThePauseAndKeepsTheRowNumber) {
  AddWeapons(5);
  screen().Keys({kDown, kDel});
  int beeps = 0;
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("W02"));
    beeps = screen().beeps();
  });
  screen().Keys({'x'});
  screen().Then([&] { EXPECT_EQ(screen().beeps(), beeps + 1) << "other keys beep"; });
  screen().Keys({kEnter});
  screen().Then([this] {
    EXPECT_EQ(Page(kWeaponsPlace).front(), "W01");
    EXPECT_EQ(Highlighted(kWeaponsPlace), "W03");
    EXPECT_EQ(Highlight(kWeaponsPlace), 2);
  });
  // Esc on the confirmation beeps too; Ctrl-Esc leaves without deleting.
  screen().Keys({kDel});
  screen().Then([&] { beeps = screen().beeps(); });
  screen().Keys({kEsc});
  screen().Then([&] {
    EXPECT_EQ(screen().beeps(), beeps + 1);
    EXPECT_TRUE(screen().Contains("Press Enter to Delete"));
  });
  screen().Keys({kCtrlEsc, kEsc});
  ExpectNoMoreWaits();
  WEAPONS_TBL();
  EXPECT_EQ(WeaponItems(), (std::vector<std::string>{"W01", "W03", "W04", "W05"}));
}

TEST_F(ListTest, CtrlCStartsTheAddFormFromTheHighlightedRow) {
  AddWeapons(3);
  screen().Keys({kDown, kCtrlC});
  screen().Then([this] { EXPECT_TRUE(screen().Contains("W02")); });
  screen().Keys({kCtrlEnter});
  screen().Then([this] { EXPECT_EQ(Highlight(kWeaponsPlace), 4); });
  screen().Keys({kEsc});
  WEAPONS_TBL();
  EXPECT_EQ(WeaponItems(), (std::vector<std::string>{"W01", "W02", "W03", "W02"}));
}

TEST_F(ListTest, ChangedRecordIsFollowedToItsNewPlace) {
  AddWeapons(40);
  // W20 gets tech base "A" and moves to the start of the key.
  screen().Keys({kPgDn, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kEnter, kEnter, kEnter});
  screen().Type("A");
  screen().Keys({kCtrlEnter});
  screen().Then([this] {
    EXPECT_EQ(Page(kWeaponsPlace).front(), "W20");
    EXPECT_EQ(Highlight(kWeaponsPlace), 1);
    EXPECT_EQ(Page(kWeaponsPlace)[1], "W01");
  });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  WEAPONS_TBL();
}

TEST_F(ListTest, PageSizesOfTheTableLists) {
  struct Case {
    const char* name;
    const ListPlace& place;
    std::function<void()> fill;
    void (*list)();
    std::string last_on_page;
    std::string first_after_pgdn;
  };
  const Case cases[] = {
      {"internal", kInternalPlace,
       [] {
         for (int t = 10; t <= 100; t += 5) AddInternal(t, t / 10.0);
       },
       INTERNAL_TBL, "50", "55"},
      {"engines", kEnginesPlace,
       [] {
         for (int r = 100; r <= 200; r += 10) AddEngine(r, r / 20.0);
       },
       ENGINE_TBL, "140", "150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    c.fill();
    screen().Then([&] { EXPECT_EQ(Page(c.place).back(), c.last_on_page); });
    screen().Keys({kPgDn});
    screen().Then([&] {
      EXPECT_EQ(Highlight(c.place), c.place.page_rows);
      EXPECT_EQ(Page(c.place).front(), c.first_after_pgdn);
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    c.list();
  }
}

// A record of the wrong length (written by a script) ends the program when the list reaches it,
// and the window and the log say which file and which record, so that it can be mended.
TEST_F(ListTest, ARecordOfTheWrongLengthIsNamedWithItsFile) {
  AddWeapons(3);
  const std::string out = Sqlite("WEP1.DAT", "UPDATE records SET data=x'0102' WHERE recno=2");
  ASSERT_EQ(out, "");
  std::string window;
  screen().Then([&] { window = screen().Text(); });
  screen().Keys({kEnter});
  ExpectNoMoreWaits();
  ACTION = 0;
  EXPECT_EQ(ExitCodeOf(WEAPONS_TBL), 1);
  EXPECT_NE(window.find("RECORD 2 OF WRONG LENGTH"), std::string::npos) << window;
  EXPECT_NE(window.find("WEP1.DAT"), std::string::npos) << window;
  const std::string log = ReadAll("ERROR.LOG");
  ASSERT_EQ(log.size(), 65u) << ::testing::PrintToString(log);
  EXPECT_EQ(log.substr(15), Pad("RECORD 2 OF WRONG LENGTH", 40) + "WEP1.DAT\r\n");
}

}  // namespace
}  // namespace kestrand::testing
