// The quad editor: a complete quad designed key by key (what it writes, slot by slot, and what it
// never touches), and its differences from the standard editor: front legs of two free slots
// that take jump jets, the front-leg labels of a new quad, F5 after the fifteenth slot, and the
// X/L menu of a stored quad starting on its stored engine.
#include <cstring>
#include <string>
#include <vector>

#include "design/design.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// Colour of the highlighted menu item, here used for the opposite check: neither X/L item may have
// it when a stored quad is opened.
constexpr uint8_t kLit = screen::Attr(screen::kBlue, screen::kLightGray);
// Enter from the name of a stored quad (change mode) to weapon slot 1.
constexpr int kQuadEntersToSlot1 = 18;
// The standard form needs 11 more Enters than the quad's to get from the name to the first weapon
// slot. The jump jet test runs both editors and needs both counts.
constexpr int kStandardEntersToSlot1 = 29;
// The location menu's free count of the right front leg (absolute row and column).
constexpr int kRightFrontCountRow = 3 + 11 - 1, kRightFrontCountCol = 2 + 67 - 1;

// NewQuadBuffer prepares a blank quad with marks in the fields the editor must leave alone, Design
// supplies the keys of a complete mech, and ExpectUntouched looks for the marks afterwards.
// MarkUntouched and ExpectUntouched have to change together: a value set in one and not compared
// in the other proves nothing.
class QuadEditorTest : public EditorTest {
 protected:
  // What the quad editor must leave as it found it: weapon entries 16 to 18, the MASC, L.A.M.
  // and myomer fields, and the slot elements beyond the capacity of legs and front legs.
  static void MarkUntouched() {
    for (int k = 16; k <= 18; ++k) {
      // The entry gives access to the fields inside MEC, so assigning to e changes the record
      // itself.
      data::WeaponEntry e = data::MechWeapon(MEC, k);
      e.weapon = "KEEP" + std::to_string(k);
      e.loc = "CT";
      // Slots and tons depend on the entry number, 16 and 1.6 for entry 16, so entries written
      // over one another would be noticed as well.
      e.crt = k;
      e.tons = k / 10.0;
      e.rear = "r";
    }
    // "Z" is neither "Y" nor "N", so a default or an answer written by the editor cannot look like
    // the mark.
    MEC.MASC = "Z";
    MEC.MASC_USED = 2;
    MEC.MASC_TONS = 2.5;
    MEC.LAM = "Z";
    MEC.LAM_TONS = 3.5;
    MEC.TRIMYO = "Z";
    MEC.TRIPMYO_USED = 6;
    MEC.TRIPMYO_TON = 1.5;
    // Legs and front legs of a quad use slots 1 to 6, but their arrays have 12 elements. The upper
    // six get "OLD7" to "OLD12", so clearing or filling a whole array would show.
    for (const char* code : {"LA", "RA", "LL", "RL"})
      for (int k = 7; k <= 12; ++k) (*data::MechSlots(MEC, code))[k] = "OLD" + std::to_string(k);
  }
  static void ExpectUntouched() {
    for (int k = 16; k <= 18; ++k) {
      SCOPED_TRACE("entry " + std::to_string(k));
      data::WeaponEntry e = data::MechWeapon(MEC, k);
      EXPECT_EQ(e.weapon.trimmed(), "KEEP" + std::to_string(k));
      EXPECT_EQ(e.loc.trimmed(), "CT");
      EXPECT_EQ(static_cast<int>(e.crt), k);
      EXPECT_DOUBLE_EQ(e.tons.value(), k / 10.0);
      EXPECT_EQ(e.rear.trimmed(), "r");
    }
    EXPECT_EQ(MEC.MASC.trimmed(), "Z");
    EXPECT_DOUBLE_EQ(MEC.MASC_USED.value(), 2);
    EXPECT_DOUBLE_EQ(MEC.MASC_TONS.value(), 2.5);
    EXPECT_EQ(MEC.LAM.trimmed(), "Z");
    EXPECT_DOUBLE_EQ(MEC.LAM_TONS.value(), 3.5);
    EXPECT_EQ(MEC.TRIMYO.trimmed(), "Z");
    EXPECT_DOUBLE_EQ(MEC.TRIPMYO_USED.value(), 6);
    EXPECT_DOUBLE_EQ(MEC.TRIPMYO_TON.value(), 1.5);
    for (const char* code : {"LA", "RA", "LL", "RL"})
      for (int k = 7; k <= 12; ++k) EXPECT_EQ(Label(code, k), "OLD" + std::to_string(k)) << code;
  }

  // A 50-ton Clan quad: Endo Steel, X/L engine, double heat sinks, Ferro-Fibrous armour, a jump
  // jet in the left front leg, two lasers filling the right front leg (a third refused there),
  // and five more items.
  Script Design() {
    Script s;
    // In order: name, Clan technology base, tonnage, Endo Steel, engine, X/L, ten heat sinks,
    // double heat sinks. The menus are answered by item number, so a change in the order of their
    // items changes this design.
    s.Enter("QUADRO").Item(2).Enter("50").Item(1).Enter("200").Item(1).Enter("10").Item(1);
    s.Item(1);
    // Head, centre torso front and rear, then front and rear of each side torso, and one value
    // each for the pair of front legs and the pair of rear legs: 9 + 24 + 8 + 2 x (18 + 6) + 2 x
    // 16 + 2 x 24 = 169 points.
    for (const char* armour : {"9", "24", "8", "18", "6", "18", "6", "16", "24"}) s.Enter(armour);
    s.Key(kEnter);  // "Enter if Ok": the front legs take their actuators
    s.AddWeapon(kMenuLA, "Jump Jet").AddWeapon(kMenuRA, "ERMedLas").AddWeapon(kMenuRA, "ERMedLas");
    // F2 opens the location menu for the next item. Four actuators and two lasers fill the six
    // slots of the right front leg, so its count must read 0.
    s.Key(kF2).Then([this] {
      EXPECT_EQ(At(kRightFrontCountRow, kRightFrontCountCol, 2), "0") << screen().Text();
    });
    s.Item(kMenuRA).Then([this] { EXPECT_TRUE(screen().Contains("F Right Leg")) << "stays open"; });
    // Leaves the menu that refused the full leg, so the third laser adds no entry and LRM-10
    // becomes entry 4.
    s.Key(kEsc);
    // The last argument mounts SRM-6 to the rear, the only item of the design that is.
    s.AddWeapon(kMenuLT, "LRM-10").AddWeapon(kMenuRL, "Jump Jet").AddWeapon(kMenuRT, "SRM-6", true);
    s.AddWeapon(kMenuHD, "ERSmLas").AddWeapon(kMenuCT, "Jump Jet");
    s.Key(kF10).Key(kEnter);
    return s;
  }
  static void NewQuadBuffer() {
    // Clearing has to come first, since it would wipe out the type and the marks set after it.
    data::MechFile().ClearBuffer();
    MEC.MEC_TYPE = "Q";
    MarkUntouched();
  }
};

TEST_F(QuadEditorTest, KeyByKeyToTheWrittenRecord) {
  Design().Play(screen());
  ExpectNoMoreWaits();
  NewQuadBuffer();
  ACTION = 1;
  MECH_UPDQ();
  ASSERT_EQ(ACTION, 0);
  ASSERT_EQ(data::MechFile().Records(), 1);
  // Reads the record back from the file, so the comparisons below test what was written and not
  // what the editor left in the buffer.
  ASSERT_EQ(data::MechFile().SetStart(kRecordOrder), Err::kOk);
  ASSERT_EQ(data::MechFile().Next(), Err::kOk);

  // Two fixed decimals let numbers be compared as text in the same table as the letters.
  auto n = [](double v) { return NumberText(v, 2); };
  struct Field {
    const char* name;
    std::string stored;
    std::string expected;
  };
  const Field fields[] = {
      {"MECH_NAME", MEC.MECH_NAME.trimmed(), "QUADRO"},
      {"MEC_TYPE", MEC.MEC_TYPE.trimmed(), "Q"},
      {"TECH_BASE", MEC.TECH_BASE.trimmed(), "C"},
      {"TONNAGE", n(MEC.TONNAGE), "50.00"},
      {"CLASS", MEC.CLASS.trimmed(), "Medium"},
      {"ENGINE / ENG_TYPE", n(MEC.ENGINE) + MEC.ENG_TYPE.str(), "200.00Y"},
      {"INTERNAL_TYP / TON", MEC.INTERNAL_TYP.str() + n(MEC.INTERNAL_TON), "Y2.50"},
      {"ENDO_CRIT / FERRO_CRIT", n(MEC.ENDO_CRIT) + "/" + n(MEC.FERRO_CRIT), "7.00/7.00"},
      {"WALK RUN JUMP", n(MEC.WALK) + n(MEC.RUN) + n(MEC.JUMP), "4.006.003.00"},
      {"HEAT_SINK TYPE POINT CRIT",
       n(MEC.HEAT_SINK) + MEC.HEAT_TYPE.str() + n(MEC.HEAT_POINT) + n(MEC.HEAT_CRIT),
       "10.00Y20.004.00"},
      {"A_TYPE", MEC.A_TYPE.trimmed(), "Y"},
      {"head, centre torso", n(MEC.A_HEAD) + "/" + n(MEC.A_CTF) + "/" + n(MEC.A_CTR),
       "9.00/24.00/8.00"},
      {"side torsos", n(MEC.A_LTF) + n(MEC.A_LTR) + n(MEC.A_RTF) + n(MEC.A_RTR),
       "18.006.0018.006.00"},
      {"front legs", n(MEC.A_LA) + "/" + n(MEC.A_RA), "16.00/16.00"},
      {"rear legs", n(MEC.A_LL) + "/" + n(MEC.A_RL), "24.00/24.00"},
      {"A_POINTS / A_TON", n(MEC.A_POINTS) + "/" + n(MEC.A_TON), "169.00/9.00"},
      {"GYRO_TON / JJ_TON", n(MEC.GYRO_TON) + "/" + n(MEC.JJ_TON), "5.00/1.50"},
      {"ACT_TON", n(MEC.ACT_TON), "28.80"},
      {"actuator flags",
       MEC.LAS.str() + MEC.LAU.str() + MEC.LAL.str() + MEC.LAH.str() + MEC.RAS.str() +
           MEC.RAU.str() + MEC.RAL.str() + MEC.RAH.str(),
       "YYYYYYYY"},
      {"USED2 LA RA LT RT",
       n(MEC.C_LA_USED2) + n(MEC.C_RA_USED2) + n(MEC.C_LT_USED2) + n(MEC.C_RT_USED2),
       "4.004.002.002.00"},
  };
  for (const Field& f : fields) EXPECT_EQ(f.stored, f.expected) << f.name;
  // MEC now holds the record read from the file, so this shows that the marks were written along
  // with the new values.
  ExpectUntouched();

  const std::vector<std::pair<std::string, std::string>> entries = {
      {"Jump Jet", "LA"}, {"ERMedLas", "RA"}, {"ERMedLas", "RA"}, {"LRM-10", "LT"},
      {"Jump Jet", "RL"}, {"SRM-6", "RT"},    {"ERSmLas", "HD"},  {"Jump Jet", "CT"}};
  // Eight items were added, so entries 9 to 15 must hold the asterisks of an empty entry and a
  // blank location. The loop stops at 15 because the entries after that carry the marks.
  for (int k = 1; k <= 15; ++k) {
    data::WeaponEntry e = data::MechWeapon(MEC, k);
    std::pair<std::string, std::string> want =
        k <= 8 ? entries[static_cast<size_t>(k - 1)]
               : std::pair<std::string, std::string>{"********", ""};
    EXPECT_EQ(std::pair(e.weapon.trimmed(), e.loc.trimmed()), want) << "entry " << k;
    EXPECT_EQ(e.rear.trimmed(), k == 6 ? "r" : "") << "entry " << k;
  }

  // The slots agree with the counts checked above: four heat sink slots, one in LA and three in
  // LT; seven of Endo Steel, six in LT and one in RT; seven of Ferro-Fibrous, all in RT. The added
  // items stand before the engine and sinks in the side torsos and before the actuators in the
  // front legs.
  ExpectSlots({
      {"HD", {"Life Support", "Sensors", "Cockpit", "Sensors", "Life Support", "ERSmLas"}},
      {"LA", {"Jump Jet", "Hip", "Upper Ac", "Lower Ac", "Foot", "HeatSink"}},
      {"RA", {"ERMedLas", "ERMedLas", "Hip", "Upper Ac", "Lower Ac", "Foot"}},
      {"LT", Cat({{"LRM-10"}, Times(2, "Engine"), Times(3, "HeatSink"), Times(6, "Endo")})},
      {"RT", Cat({{"SRM-6"}, Times(2, "Engine"), {"Endo"}, Times(7, "Ferro"), {"________"}})},
      {"CT", Cat({Times(6, "Engine"), Times(4, "Gyro"), {"Jump Jet", "________"}})},
      {"LL", {"Hip", "Upper", "Lower", "Foot", "________", "________"}},
      {"RL", {"Hip", "Upper", "Lower", "Foot", "Jump Jet", "________"}},
  });
}

TEST_F(QuadEditorTest, CtrlEscAnywhereWritesNothing) {
  // Uses the same keys as the test above, which shows that they lead to a stored quad when nothing
  // interrupts them. A record found here can therefore be blamed on Ctrl-Esc being ignored.
  ExpectCtrlEscWritesNothing(Design(), 13, NewQuadBuffer, MECH_UPDQ);
}

TEST_F(QuadEditorTest, JumpJetsGoToFrontLegsButNotToArms) {
  struct Case {
    const char* name;
    const data::MechKind* kind;
    int location;
    bool allowed;
  };
  const Case cases[] = {
      {"quad, left front leg", &data::kQuad, kMenuLA, true},
      {"quad, right front leg", &data::kQuad, kMenuRA, true},
      {"quad, head", &data::kQuad, kMenuHD, false},
      {"standard, left arm", &data::kStandard, kMenuLA, false},
      {"standard, right arm", &data::kStandard, kMenuRA, false},
      {"standard, left leg", &data::kStandard, kMenuLL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    const bool quad = c.kind == &data::kQuad;
    long recno = StoreMech(*c.kind, "JUMPER", 50, 200, {{"MedLaser", "CT"}});
    Script s;
    // Slot 1 holds the stored laser, so one more Enter is needed to reach the empty slot 2: 19 in
    // the quad editor, 30 in the standard one.
    s.Key(kEnter, quad ? kQuadEntersToSlot1 + 1 : kStandardEntersToSlot1 + 1);
    s.Key(kF2).Item(c.location).Enter("Jump Jet");
    // The rear-mounting dialog opens only for an item that was accepted. Home and Enter answer
    // "N", and the second Enter passes the pause. A refused jump jet shows the message instead,
    // and these keys would go elsewhere.
    if (c.allowed) s.Keys({kHome, kEnter, kEnter});
    s.Then([&] { EXPECT_EQ(screen().Contains("Jump Jets can not go there!"), !c.allowed); });
    s.Key(kCtrlEsc).Play(screen());
    Edit(recno, 2, quad ? MECH_UPDQ : MECH_UPD);
    // Ctrl-Esc wrote nothing, but the buffer still holds the form as it was left, so the entry and
    // the jump value can be read from it. One jet gives jump 1.
    EXPECT_EQ(MEC.WEAPON2.trimmed(), c.allowed ? "Jump Jet" : "********");
    EXPECT_DOUBLE_EQ(MEC.JUMP.value(), c.allowed ? 1 : 0);
  }
}

TEST_F(QuadEditorTest, ANewQuadsEmptyFrontLegsTakeTheirActuators) {
  Script s;
  // The engine is left blank on purpose. Ctrl-Enter cannot pass an empty engine and opens its
  // lookup, where "200" is then entered.
  s.Enter("STUBBY").Item(1).Enter("50").Key(kCtrlEnter);
  s.Then([this] { EXPECT_TRUE(screen().Contains("Locate Engine")) << "the pass looks it up"; });
  s.Enter("200");
  s.Then([this] { EXPECT_TRUE(screen().Contains("F Left Leg")) << "slot 1 starts a pick"; });
  // Esc leaves the location menu, Enter brings the form back to a weapon slot, F10 jumps to the
  // save prompt and Enter saves.
  s.Key(kEsc).Key(kEnter).Key(kF10).Key(kEnter);
  s.Play(screen());
  ExpectNoMoreWaits();
  NewQuadBuffer();
  ACTION = 1;
  MECH_UPDQ();
  ASSERT_EQ(ACTION, 0);
  for (const char* code : {"LA", "RA"}) {
    std::vector<std::string> stored;
    // Only slots 1 to 4 are compared here, where the four actuators of an otherwise empty front
    // leg go; the marks in slots 7 to 12 are checked at the end.
    for (int k = 1; k <= 4; ++k) stored.push_back(Label(code, k));
    EXPECT_EQ(stored, (std::vector<std::string>{"Hip", "Upper Ac", "Lower Ac", "Foot"})) << code;
    // Actuators are counted in used2 and placed items in used. The leg has no items, so the first
    // stays 0 while the second is 4.
    EXPECT_EQ(static_cast<int>(data::MechSlots(MEC, code)->used), 0);
    EXPECT_EQ(static_cast<int>(*data::MechSlots(MEC, code)->used2), 4);
  }
  ExpectUntouched();
}

TEST_F(QuadEditorTest, F5AfterTheLastSlotRemovesSlot15) {
  // Fifteen items: seven in LT, seven in RT and one in CT. The last is the only MedLaser, so
  // removing any other entry would leave it behind, and it lies in RT, whose count must drop from
  // 7 to 6.
  std::initializer_list<Item> items = {{"SmLaser", "LT"}, {"SmLaser", "LT"}, {"SmLaser", "LT"},
                                       {"SmLaser", "LT"}, {"SmLaser", "LT"}, {"SmLaser", "LT"},
                                       {"SmLaser", "LT"}, {"SmLaser", "RT"}, {"SmLaser", "RT"},
                                       {"SmLaser", "RT"}, {"SmLaser", "RT"}, {"SmLaser", "RT"},
                                       {"SmLaser", "RT"}, {"SmLaser", "CT"}, {"MedLaser", "RT"}};
  long recno = StoreMech(data::kQuad, "FULL", 50, 200, items, MarkUntouched);
  Script s;
  // F10 goes from slot 1 to the save prompt, past all fifteen slots. F5 pressed there has to take
  // back the last item, slot 15, and not the one the form came from.
  s.Key(kEnter, kQuadEntersToSlot1).Key(kF10).Key(kF5).Then([this] {
    EXPECT_TRUE(screen().Contains("Deleting Last added Weapon"));
    EXPECT_EQ(At(24, 58, 8), "********") << "slot 15 shows empty";
  });
  s.Key(kF10).Key(kEnter).Play(screen());
  Edit(recno, 2, MECH_UPDQ);
  ASSERT_EQ(ACTION, 0);
  // Loads the saved record again, so the entries and the slot count come from the file.
  ReadMech(recno);
  EXPECT_EQ(MEC.WEAPON15.trimmed(), "********");
  EXPECT_EQ(MEC.WEAPON14.trimmed(), "SmLaser");
  EXPECT_EQ(static_cast<int>(MEC.C_RT_USED), 6) << "the removed laser's slot is free";
  ExpectUntouched();
}

// The quad's X/L menu starts on the stored engine, as the standard editor's does: passing it
// with Enter keeps the engine (it once started blank and took "Y", its first item).
TEST_F(QuadEditorTest, XlMenuOfAStoredQuadStartsOnTheStoredEngine) {
  struct Case {
    const char* stored;
    int item;  // 0: Enter on the menu as it starts
    const char* eng_type;
    int side_torso_slots;
  };
  const Case cases[] = {
      {"Y", 0, "Y", 3},
      {"N", 0, "N", 0},
      {"Y", 2, "N", 0},  // "N" is the second item of the quad's menu
      {"N", 1, "Y", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stored ") + c.stored + ", item " + std::to_string(c.item));
    NewScreen();
    long recno = StoreMech(data::kQuad, "QUADXL", 50, 200, {}, [&] {
      MEC.ENG_TYPE = c.stored;
      MEC.C_LT_USED2 = MEC.C_RT_USED2 = *c.stored == 'Y' ? 3 : 0;
    });
    const int stored_col = *c.stored == 'Y' ? 40 : 42;
    screen().Then([&] {
      EXPECT_EQ(screen().AttrAt(7, stored_col), kLit) << "the stored value is shown";
      EXPECT_NE(screen().AttrAt(7, 82 - stored_col), kLit);
    });
    Script s;
    s.Key(kEnter, 4);
    if (c.item == 0)
      s.Key(kEnter);
    else
      s.Item(c.item);
    s.Key(kCtrlEsc).Play(screen());
    Edit(recno, 2, MECH_UPDQ);
    EXPECT_EQ(MEC.ENG_TYPE.trimmed(), c.eng_type);
    EXPECT_EQ(static_cast<int>(MEC.C_LT_USED2), c.side_torso_slots);
  }
}

// Enter through every field of a stored quad with a standard engine and a weapon saves a record
// equal to the stored one.
TEST_F(QuadEditorTest, EnterThroughAStoredQuadSavesItUnchanged) {
  long recno = StoreMech(data::kQuad, "QUADSTD", 50, 200, {{"MedLaser", "CT"}}, [] {
    MEC.C_RA[1] = "Hip";
    MEC.C_LA_USED2 = MEC.C_RA_USED2 = 4;
    for (String<1>* flag :
         {&MEC.LAH, &MEC.LAL, &MEC.LAU, &MEC.LAS, &MEC.RAH, &MEC.RAL, &MEC.RAU, &MEC.RAS})
      *flag = "Y";
  });
  // Settle the derived fields once, as any save does.
  Script first;
  first.Key(kCtrlEnter).Play(screen());
  Edit(recno, 2, MECH_UPDQ);
  ASSERT_EQ(ACTION, 0);
  const data::MecRecord before = Stored(recno);
  ASSERT_EQ(before.ENG_TYPE.trimmed(), "N");
  NewScreen();
  Script s;
  s.Key(kEnter, kQuadEntersToSlot1 + 1);  // to weapon slot 2, the first empty one
  s.Key(kF10).Key(kEnter).Key(kEnter);    // the save prompt, the save notice
  s.Play(screen());
  Edit(recno, 2, MECH_UPDQ);
  EXPECT_EQ(ACTION, 0);
  const data::MecRecord after = Stored(recno);
  EXPECT_EQ(after.ENG_TYPE.trimmed(), "N");
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the record is unchanged";
}

}  // namespace
}  // namespace kestrand::testing
