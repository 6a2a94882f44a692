// The engine and tonnage lists with their type-ahead locator, the editors' look-up use of them,
// and the field checks of the engine and internal-structure forms.
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "tables/tables.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// Drives the engine and tonnage lists and their forms with scripted keys, then checks the screen,
// ACTION and the files. A test stores records, queues keys and Then checks, sets ACTION and calls
// the procedure last, because the script runs while that procedure waits for keys. The checks can
// therefore hold references to the test's locals. A look-up entered with ACTION 4 leaves 0 after a
// pick and still 4 when Esc ends it. ExpectNoMoreWaits, queued last, fails the test if the
// procedure asks for another key.
class LookupTest : public TablesTest {
 protected:
  static void AddEngines() {
    // Nine ratings overfill the five-row page, and 250 is not among them: it falls between 240 and
    // 255, so a search for it has to go up to the next rating.
    for (int r : {100, 150, 200, 225, 240, 255, 260, 300, 400}) AddEngine(r, r / 20.0);
  }
  // `col` is a 1-based column in the second row of the window. The three characters come back
  // untrimmed, so the checks also cover the right alignment of a short number.
  std::string Locator(const ListPlace& p, int col) {
    return TextAt(p.Top() + 1, p.Left() + col - 1, 3);
  }
};

struct LocatorCase {
  const char* name;
  std::vector<int> typed;  // keys given one by one
  std::vector<int> ahead;  // keys already waiting behind the first typed one
  std::string locator;     // as shown
  std::string first;       // first row of the page
  std::string highlighted;
};

// Ratings compare as numbers, not by leading digits: 2 and 25 both stop at 100. The page has up to
// three records above the hit, so 250 finds 255 and the page starts at 200 (200, 225, 240, 255).
// 999 has nothing at or above it and falls back to the last record, 400, with 255 on top.
TEST_F(LookupTest, EngineLocatorPositionsOnTheFirstRatingAtOrAbove) {
  const LocatorCase cases[] = {
      {"one digit", {'2'}, {}, "  2", "100", "100"},
      {"250", {'2', '5', '0'}, {}, "250", "200", "255"},
      {"a fourth digit is ignored", {'2', '5', '0', '7'}, {}, "250", "200", "255"},
      {"Backspace repositions", {'2', '5', '0', kBackspace}, {}, " 25", "100", "100"},
      {"Backspace to empty", {'3', kBackspace}, {}, "   ", "100", "100"},
      {"beyond every rating", {'9', '9', '9'}, {}, "999", "255", "400"},
      {"typed ahead", {'2'}, {'5', '0'}, "250", "200", "255"},
      {"a key leaving the list clears it", {'2', '5', '0', kPgUp}, {}, "   ", "100", "100"},
  };
  AddEngines();
  for (const LocatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    // Separate Keys calls let the list act on one digit before the next arrives; the TypeAhead
    // keys are already waiting and must lead to the same place.
    for (int k : c.typed) screen().Keys({k});
    for (int k : c.ahead) screen().TypeAhead({k});
    screen().Then([&] {
      EXPECT_EQ(Locator(kEnginesPlace, 7), c.locator);
      EXPECT_EQ(Page(kEnginesPlace).front(), c.first);
      EXPECT_EQ(Highlighted(kEnginesPlace), c.highlighted);
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    ACTION = 0;
    ENGINE_TBL();
    EXPECT_EQ(screen().pending(), 0u);
  }
}

// 25 jumps to 100, then Down moves one row to 150. The locator still reads 25: this move within
// the page does not clear it, whereas PgUp in the cases above does.
TEST_F(LookupTest, TypeAheadStopsAtTheFirstKeyThatIsNotTyping) {
  AddEngines();
  screen().Keys({'2'});
  screen().TypeAhead({'5', kDown});
  screen().Then([this] {
    EXPECT_EQ(Locator(kEnginesPlace, 7), " 25");
    EXPECT_EQ(Highlighted(kEnginesPlace), "150") << "Down moved the bar after the jump";
  });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  ENGINE_TBL();
}

TEST_F(LookupTest, EnterAfterTheLocatorOpensTheHighlightedEngineAndClearsIt) {
  AddEngines();
  screen().Type("250");
  screen().Keys({kEnter});
  screen().Then([this] {
    EXPECT_TRUE(screen().Contains("RATEING:255"));
    EXPECT_EQ(ACTION, 2);
  });
  screen().Keys({kEsc});
  // Clearing the locator leaves the bar on the row the search found.
  screen().Then([this] {
    EXPECT_EQ(Locator(kEnginesPlace, 7), "   ");
    EXPECT_EQ(Highlighted(kEnginesPlace), "255");
  });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  ENGINE_TBL();
}

TEST_F(LookupTest, LookUpStartsAtTheFilesCurrentRecord) {
  AddEngines();
  ASSERT_EQ(data::EnginesFile().SetStart(data::EngRecord::POWER), Err::kOk);
  // Seven steps pass 100, 150, 200, 225, 240 and 255 and end on 260. With three records above it,
  // 260 is row 4 of a page starting at 225.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(data::EnginesFile().Next(), Err::kOk);  // 260
  screen().Then([this] {
    EXPECT_EQ(Page(kEnginesPlace).front(), "225");
    EXPECT_EQ(Highlighted(kEnginesPlace), "260");
  });
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  ACTION = 4;
  ENG_TBL();
  EXPECT_EQ(ACTION, 4);
}

TEST_F(LookupTest, EngineLookUpPicksRefusesDelAndReturnsWithoutAPick) {
  AddEngines();
  int beeps = 0;
  screen().Then([&] { beeps = screen().beeps(); });
  screen().Keys({kDel});
  screen().Then([&] {
    EXPECT_EQ(screen().beeps(), beeps + 1);
    EXPECT_FALSE(screen().Contains("Press Enter to Delete"));
  });
  screen().Type("250");
  screen().Keys({kEnter});
  ExpectNoMoreWaits();
  // Adding the engines leaves the file on the last one, and a look-up opens at the current record,
  // so the position is cleared first.
  data::EnginesFile().ClearPosition();
  ACTION = 4;
  ENG_TBL();
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(static_cast<int>(ENG.RATEING), 255);
  EXPECT_EQ(data::EnginesFile().Records(), 9);

  NewScreen();
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  ACTION = 4;
  ENG_TBL();
  EXPECT_EQ(ACTION, 4);
}

// A value typed into the first field of a form, completed with `key`.
struct CheckCase {
  const char* name;
  const char* typed;
  int key;
  // A refused value keeps the cursor in its field. The rating test also counts one beep for it;
  // the tonnage test reads `message`.
  bool refused;
  std::string message;  // on the message line afterwards ("" for none)
};

TEST_F(LookupTest, RatingMustLieBetween10And400) {
  const CheckCase cases[] = {
      {"5", "5", kEnter, true, ""},
      {"405", "405", kEnter, true, ""},
      {"10", "10", kEnter, false, ""},
      {"400", "400", kTab, false, ""},
      {"5 by Ctrl-Enter", "5", kCtrlEnter, true, ""},
  };
  // A centred window of 6 rows by 36 columns gives top 10 and left 23. The cursor stays at column
  // 34 after a refusal and moves on to column 48 after an accepted rating, both in row 13.
  const int top = (25 - 6) / 2 + 1, left = (80 - 36) / 2 + 1;
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    int beeps = 0;
    screen().Then([&] { beeps = screen().beeps(); });
    screen().Type(c.typed);
    screen().Keys({c.key});
    screen().Then([&] {
      EXPECT_EQ(screen().beeps(), beeps + (c.refused ? 1 : 0));
      EXPECT_EQ(screen().cursor_row(), top + 3);
      EXPECT_EQ(screen().cursor_col(), left + (c.refused ? 11 : 25));
    });
    // Leaves the form unsaved even when the rating was accepted, so the next case starts with an
    // empty file.
    screen().Keys({kCtrlEsc, kCtrlEsc});
    ExpectNoMoreWaits();
    data::EnginesFile().ClearBuffer();
    data::EnginesFile().ClearPosition();
    ACTION = 1;
    ENG_UPD();
    EXPECT_EQ(data::EnginesFile().Records(), 0);
  }
}

// The duplicate check comes before the limit: 120 breaks both rules and gets the duplicate
// message, which is why a row of 120 is stored. 101 matches no row and reaches the limit check.
TEST_F(LookupTest, TonnageChecksRunInOrderWhenTheFieldIsCompletedForwards) {
  const CheckCase cases[] = {
      {"101", "101", kEnter, true, "Cannot be greater than 100"},
      {"100", "100", kEnter, false, "Record will be Added"},
      {"another row's tonnage", "30", kEnter, true, "Creates Duplicate Entry!"},
      {"duplicate before the limit", "120", kDown, true, "Creates Duplicate Entry!"},
      {"Ctrl-Enter from the field", "101", kCtrlEnter, true, "Cannot be greater than 100"},
      {"Up goes back without a check", "101", kUp, false, ""},
  };
  AddInternal(30, 3.0);
  AddInternal(35, 3.5);
  AddInternal(120, 12.0);  // stored by another program: above the limit
  const int top = (25 - 11) / 2 + 1, left = (80 - 36) / 2 + 1;
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    screen().Type(c.typed);
    screen().Keys({c.key});
    screen().Then([&] {
      if (c.key == kUp) {
        EXPECT_FALSE(screen().Contains("Lose Changes?")) << "Up is no Esc";
        EXPECT_FALSE(screen().Contains("Cannot be"));
        EXPECT_EQ(screen().cursor_row(), top + 3) << "back on the tonnage";
        return;
      }
      EXPECT_EQ(Trim(TextAt(top + 2, left + 3, 30)), c.message);
      EXPECT_EQ(screen().cursor_row(), top + (c.refused ? 3 : 4));
    });
    screen().Keys({kCtrlEsc, kCtrlEsc});
    ExpectNoMoreWaits();
    data::InternalFile().ClearBuffer();
    data::InternalFile().ClearPosition();
    ACTION = 1;
    UPD_INTERNAL();
    EXPECT_EQ(data::InternalFile().Records(), 3);
  }
}

// The two Enters pass through the tonnage field, so its duplicate check runs on 35 and must not
// count the row being changed.
TEST_F(LookupTest, ChangingARowsPointsKeepsItsOwnTonnage) {
  long recno = AddInternal(35, 3.5, 11);
  AddInternal(40, 4.0);
  screen().Keys({kEnter, kEnter});
  screen().Type("12");
  screen().Keys({kCtrlEnter});
  ExpectNoMoreWaits();
  // Adding the 40 row left the buffer on that record; the form changes the record loaded here.
  ASSERT_EQ(data::InternalFile().GetByPos(recno), Err::kOk);
  ACTION = 2;
  UPD_INTERNAL();
  EXPECT_EQ(ACTION, 0);
  ASSERT_EQ(data::InternalFile().GetByPos(recno), Err::kOk);
  EXPECT_EQ(static_cast<int>(INT.TOT_TONS), 35);
  EXPECT_EQ(static_cast<int>(INT.C_TORSO), 12);
}

// The rows are added out of order, yet the list shows them by tonnage.
TEST_F(LookupTest, TonnagePickList) {
  AddInternal(30, 3.0);
  AddInternal(35, 3.5);
  AddInternal(20, 2.0);
  // Typing 3, 3 finds 35 with the rows before it above; Enter returns it.
  screen().Type("33");
  screen().Then([this] {
    EXPECT_EQ(Page(kTonnagePlace), (std::vector<std::string>{"20", "30", "35", "", ""}));
    EXPECT_EQ(Highlighted(kTonnagePlace), "35");
    EXPECT_EQ(Locator(kTonnagePlace, 3), " 33");
  });
  // Nothing here adds, changes or deletes.
  screen().Keys({kIns, kDel, kCtrlC, kCtrlM, kCtrlEnter});
  screen().Then([this] {
    EXPECT_FALSE(screen().Contains("TOT TONS"));
    EXPECT_EQ(Highlighted(kTonnagePlace), "35");
  });
  screen().Keys({kEnter});
  ExpectNoMoreWaits();
  ACTION = 4;
  TONNAGE_SEL();
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(static_cast<int>(INT.TOT_TONS), 35);
  EXPECT_EQ(data::InternalFile().Records(), 3);

  NewScreen();
  screen().Keys({kEsc});
  ExpectNoMoreWaits();
  ACTION = 4;
  TONNAGE_SEL();
  EXPECT_EQ(ACTION, 4);
}

// With no keys queued, the first wait would already fail the test. Unlike the weapons list, this
// one offers no add form when the file is empty, and ACTION stays 4 as after Esc.
TEST_F(LookupTest, EmptyTonnageTableClosesThePickListAtOnce) {
  ExpectNoMoreWaits();
  ACTION = 4;
  TONNAGE_SEL();
  EXPECT_EQ(ACTION, 4);
}

}  // namespace
}  // namespace kestrand::testing
