// The two mech lists over one file holding both kinds, the editor and the view behind their
// keys, the empty list, and the mech view on its own.
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "design/design.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// The mech list's window, centred: 13 rows by name from row 6.
inline constexpr ListPlace kMechPlace{22, 50, 6, 13, 4, 5, 25};

// Checks queued between the keys run as the list or editor reaches them; where a test ends on
// pending() at 0, none was left unrun. Cases that change the file store their mechs afresh, so one
// does not see another's changes.
class MechListTest : public EditorTest {
 protected:
  // A mech file of both kinds, stored out of key order, each with a laser.
  void StoreBoth() {
    // The file is closed before it is removed, so that opening starts an empty one instead of
    // going on with the old.
    data::MechFile().Close();
    std::remove("MECH.DAT");
    OpenFiles(true);
    // The laser fills slot 1. With that slot empty, a Ctrl-Enter pass stops at the location menu
    // instead of running through to the save, as in NewMechKeys.
    StoreMech(data::kStandard, "ZEUS", 80, 320, {{"MedLaser", "CT"}});
    StoreMech(data::kQuad, "GOLIATH", 80, 320, {{"MedLaser", "CT"}});
    StoreMech(data::kStandard, "WASP", 20, 120, {{"MedLaser", "CT"}});
    StoreMech(data::kStandard, "ATLAS", 100, 300, {{"MedLaser", "CT"}});
    StoreMech(data::kQuad, "SCORPION", 55, 275, {{"MedLaser", "CT"}});
    // StoreMech starts a mech with technology base I; this one is changed before it is added, so
    // it is filed under C and heads the standard list.
    StoreMech(data::kStandard, "CLANNER", 75, 300, {{"MedLaser", "CT"}},
              [] { MEC.TECH_BASE = "C"; });
  }
  // A new 50-ton mech with a 200 engine and no weapons, typed into an editor of either kind.
  static Script NewMechKeys(const char* name) {
    Script s;
    s.Enter(name).Item(1).Enter("50").Item(1).Enter("200").Key(kCtrlEnter);
    s.Key(kEsc);  // the pass reaches the empty slot 1 and its pick: the location menu is left
    // F10 is heeded only on a weapon slot; the last Enter answers the save prompt.
    s.Key(kEnter).Key(kF10).Key(kEnter);
    return s;
  }
  // Blank rows below the last mech are dropped, so four mechs in the 13-row window give four
  // strings to compare.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows = Page(kMechPlace);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
};

TEST_F(MechListTest, EachListShowsItsKindInKeyOrder) {
  struct Case {
    const char* name;
    void (*list)();
    std::vector<std::string> rows;
    const char* title;
  };
  const Case cases[] = {
      {"standard", M_EDIT_TBL, {"CLANNER", "ZEUS", "ATLAS", "WASP"}, "Create Battle Mech"},
      {"quad", E_QUAD_TBL, {"GOLIATH", "SCORPION"}, "Create Quad Battle Mech"},
  };
  StoreBoth();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    screen().Then([&] {
      EXPECT_EQ(Rows(), c.rows);
      EXPECT_TRUE(screen().Contains(c.title));
      EXPECT_EQ(Highlight(kMechPlace), 1);
    });
    screen().Keys({kCtrlPgDn});
    screen().Then([&] { EXPECT_EQ(Highlight(kMechPlace), static_cast<int>(c.rows.size())); });
    screen().Keys({kDown});
    screen().Then([&] {
      EXPECT_EQ(Highlight(kMechPlace), static_cast<int>(c.rows.size())) << "no row after it";
      EXPECT_EQ(Rows(), c.rows) << "the other kind never shows";
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    ACTION = 0;
    c.list();
    EXPECT_EQ(screen().pending(), 0u);
  }
}

TEST_F(MechListTest, InsAddsAMechOfTheListsKindAndHighlightsIt) {
  struct Case {
    const char* name;
    void (*list)();
    bool quad;
    std::vector<std::string> rows;
  };
  // At 50 tons the new mech sorts after WASP in the standard list and before the 55-ton SCORPION
  // in the quad one. The rebuilt page keeps three rows above it, which pushes CLANNER off the top;
  // the quad list has only GOLIATH to put there.
  const Case cases[] = {
      {"standard: three rows above it", M_EDIT_TBL, false, {"ZEUS", "ATLAS", "WASP", "BANSHEE"}},
      {"quad", E_QUAD_TBL, true, {"GOLIATH", "BANSHEE", "SCORPION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    StoreBoth();
    screen().Keys({kIns});
    NewMechKeys("BANSHEE").Play(screen());
    screen().Then([&] {
      EXPECT_EQ(Rows(), c.rows);
      EXPECT_EQ(Highlighted(kMechPlace), "BANSHEE");
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    c.list();
    EXPECT_EQ(screen().pending(), 0u);
    // Walks the whole file in record order, not through a list, to check the kind written into the
    // record itself.
    ASSERT_EQ(data::MechFile().SetStart(kRecordOrder), Err::kOk);
    while (data::MechFile().Next() == Err::kOk)
      if (MEC.MECH_NAME == "BANSHEE") {
        EXPECT_EQ(MEC.MEC_TYPE.trimmed(), c.quad ? "Q" : "N");
      }
  }
}

TEST_F(MechListTest, AnEmptyListGoesStraightIntoTheEditorAndClosesWhenItStaysEmpty) {
  StoreMech(data::kQuad, "GOLIATH", 80, 320);  // a quad does not make the standard list full
  screen().Then([this] { EXPECT_TRUE(screen().Contains("Record will be Added")); });
  // No Esc for the list follows, and a further wait would fail the test, so the list has to close
  // by itself.
  screen().Keys({kCtrlEsc});
  ExpectNoMoreWaits();
  ACTION = 0;
  M_EDIT_TBL();
  EXPECT_FALSE(screen().Contains("Create Battle Mech")) << "the list closed";
  EXPECT_EQ(data::MechFile().Records(), 1);
}

TEST_F(MechListTest, KeysOnARowRunTheEditorOrTheView) {
  struct Case {
    const char* name;
    std::vector<int> keys;          // from the highlighted second row
    const char* inside;             // shown once the first key was handled ("": nothing to check)
    std::vector<std::string> rows;  // afterwards
    std::string highlighted;
  };
  // Each case starts on ZEUS. After a delete the highlight falls on the mech that moved up into
  // its row. Renamed AA, the mech still stands second, because base, class and tonnage come before
  // the name in the key and did not change.
  const Case cases[] = {
      {"Ctrl-V shows the mech; Enter back on the same row",
       {kCtrlV, kEnter},
       "View Mech",
       {"CLANNER", "ZEUS", "ATLAS", "WASP"},
       "ZEUS"},
      {"Del confirms and the page is rebuilt around the row",
       {kDel, kEnter},
       "Press Enter to Delete",
       {"CLANNER", "ATLAS", "WASP"},
       "ATLAS"},
      {"Ctrl-Esc in the delete leaves the list as it was",
       {kDel, kCtrlEsc},
       "",
       {"CLANNER", "ZEUS", "ATLAS", "WASP"},
       "ZEUS"},
      {"Ctrl-C and a save add a copy",
       {kCtrlC, kCtrlEnter},
       "Record will be Added",
       {"CLANNER", "ZEUS", "ZEUS", "ATLAS", "WASP"},
       "ZEUS"},
      {"Enter changes it; the list follows it to its new place",
       {kEnter, 'A', 'A', kCtrlEnter},
       "Record will be Changed",
       {"CLANNER", "AA", "ATLAS", "WASP"},
       "AA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    StoreBoth();
    screen().Keys({kDown, c.keys.front()});
    // Placed between the first key and the rest, while the view, the delete question or the editor
    // is still open.
    screen().Then([&] { EXPECT_TRUE(screen().Contains(c.inside)); });
    for (size_t i = 1; i < c.keys.size(); ++i) screen().Keys({c.keys[i]});
    screen().Then([&] {
      EXPECT_EQ(Rows(), c.rows);
      EXPECT_EQ(Highlighted(kMechPlace), c.highlighted);
    });
    screen().Keys({kEsc});
    ExpectNoMoreWaits();
    ACTION = 0;
    M_EDIT_TBL();
    EXPECT_EQ(screen().pending(), 0u);
  }
}

// Typing on either mech list locates a mech by its name (within the technology base, class and
// tonnage of the highlighted mech, as on the print selection's lists), beyond the first page;
// Enter then edits the mech found.
TEST_F(MechListTest, TypingLocatesAMechByItsName) {
  struct Case {
    const data::MechKind* kind;
    void (*list)();
    void (*editor)();
  };
  const Case cases[] = {{&data::kStandard, M_EDIT_TBL, MECH_UPD},
                        {&data::kQuad, E_QUAD_TBL, MECH_UPDQ}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind->name);
    NewScreen();
    // Twenty mechs overrun the 13-row page, so M17 has to be fetched from beyond it.
    StoreNumberedMechs(*c.kind, 20);
    screen().Keys({'M', '1', '7'});
    screen().Then([&] {
      EXPECT_EQ(Highlighted(kMechPlace), "M17");
      EXPECT_TRUE(screen().Row(kMechPlace.Top() + 2).find("M17") != std::string::npos)
          << "the text typed stands on row 3";
    });
    // Two Backspaces cut the typed text to M, and 03 makes it M03, so the search has to go back up
    // as well.
    screen().Keys({kBackspace, kBackspace, '0', '3'});
    screen().Then([&] { EXPECT_EQ(Highlighted(kMechPlace), "M03"); });
    screen().Keys({kEnter});
    screen().Then([&] { EXPECT_EQ(Trim(TextAt(4, 18, 25)), "M03") << "the editor has it"; });
    screen().Keys({kCtrlEsc, kEsc});
    ExpectNoMoreWaits();
    ACTION = 0;
    c.list();
    EXPECT_EQ(screen().pending(), 0u);
  }
}

TEST_F(MechListTest, ViewShowsTheMech) {
  struct Case {
    const char* name;
    const data::MechKind* kind;
    std::function<void()> prepare;
    std::vector<std::tuple<int, int, std::string>> shown;  // row, column, text
  };
  // Texts are compared with their blanks: the four blanks at column 73 prove that "Quad" is not
  // shown for a standard mech.
  const Case cases[] = {
      {"a quad says so",
       &data::kQuad,
       [] {},
       {{5, 64, "Medium"}, {5, 73, "Quad"}, {7, 17, "Fusion"}, {11, 20, "None"}}},
      {"a standard mech does not",
       &data::kStandard,
       [] {},
       {{5, 64, "Medium  "}, {5, 73, "    "}, {7, 42, "Normal"}, {7, 67, "Normal"}}},
      {"MASC sprint, double heat sinks, jumps",
       &data::kStandard,
       [] {
         // The figures in brackets are worked out by the view: MASC doubles the walk, 5 x 2 = 10,
         // and double heat sinks count twice, 12 x 2 = 24.
         MEC.MASC = "Y";
         MEC.WALK = 5;
         MEC.HEAT_SINK = 12;
         MEC.HEAT_TYPE = "Y";
         MEC.JUMP = 4;
       },
       {{9, 20, " 5"}, {9, 23, "[10]"}, {12, 20, "12"}, {12, 23, "(24)"}, {11, 20, "   4"}}},
      {"X/L, Ferro-Fibrous and Endo Steel",
       &data::kStandard,
       [] {
         MEC.ENG_TYPE = "Y";
         MEC.A_TYPE = "Y";
         MEC.INTERNAL_TYP = "Y";
       },
       {{7, 31, "XL"}, {7, 42, "Ferro-Fibrous"}, {7, 67, "Endo Steel"}}},
      {"the right side and the true armour total",
       &data::kStandard,
       [] {
         // Nine locations at 30 make 270, and 11 + 17 bring it to 298. The stored total of 255
         // disagrees, so the case passes only if the view adds up the locations.
         for (data::Dec30* a : {&MEC.A_HEAD, &MEC.A_CTF, &MEC.A_CTR, &MEC.A_LTF, &MEC.A_LTR,
                                &MEC.A_RTF, &MEC.A_RTR, &MEC.A_LL, &MEC.A_RL})
           *a = 30;
         MEC.A_LA = 11;
         MEC.A_RA = 17;
         MEC.A_POINTS = 255;
       },
       {{9, 62, "298"}, {14, 54, "17"}, {15, 54, "30"}}},
      {"an engine without a row shows no name",
       &data::kStandard,
       [] { MEC.ENGINE = 333; },
       {{7, 17, "          "}, {7, 27, "333"}}},
      {"the weapon list",
       &data::kStandard,
       [] {
         // Written straight into slots 5 and 18 with the others left empty, so each item must
         // appear beside its own number, not in the next free place.
         MEC.WEAPON5 = "MedLaser";
         MEC.WEPLOC5 = "RT";
         MEC.WEAPON18 = "SmLaser";
         MEC.WEPLOC18 = "HD";
       },
       {{20, 7, "5."}, {20, 10, "MedLaser"}, {20, 20, "RT"}, {23, 24, "18."}, {23, 28, "SmLaser"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    StoreMech(*c.kind, "VIEWED", 50, 200, {}, c.prepare);
    // StoreMech left the mech in the buffer, which is what the view shows. The copy is compared
    // byte for byte afterwards, since viewing must not alter the record.
    const data::MecRecord before = MEC;
    screen().Then([&] {
      for (const auto& [row, col, text] : c.shown)
        EXPECT_EQ(TextAt(row, col, static_cast<int>(text.size())), text) << row << "," << col;
      EXPECT_TRUE(screen().Contains("VIEWED"));
    });
    screen().Keys({'x'});
    screen().Then([&] { EXPECT_EQ(screen().beeps(), 1) << "a letter beeps"; });
    screen().Keys({kEnter});
    ExpectNoMoreWaits();
    // Put there first so the check afterwards can tell that the view clears an old message.
    MESSAGE = "left over";
    MEC_VIEW();
    EXPECT_EQ(ACTION, 0);
    EXPECT_TRUE(MESSAGE.blank());
    EXPECT_EQ(std::memcmp(&MEC, &before, sizeof MEC), 0) << "the buffer is unchanged";
  }
}

TEST_F(MechListTest, ViewClosesOnTheKeysThatGoBack) {
  StoreMech(data::kStandard, "VIEWED", 50, 200);
  // The editors keep ACTION on Ctrl-Esc, but the view sets it to 0 on each of these keys; starting
  // from 2 makes that visible. The view leaves the buffer alone, so one stored mech serves every
  // key.
  for (int key : {kEsc, kUp, kShiftTab, kCtrlEsc, kCtrlEnter}) {
    SCOPED_TRACE(key);
    NewScreen();
    screen().Keys({key});
    ExpectNoMoreWaits();
    ACTION = 2;
    MEC_VIEW();
    EXPECT_EQ(ACTION, 0);
    EXPECT_EQ(screen().beeps(), 0);
    EXPECT_FALSE(screen().Contains("View Mech"));
  }
}

}  // namespace
}  // namespace kestrand::testing
