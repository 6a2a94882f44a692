// A complete standard mech designed key by key in the editor, from an empty mech file to the
// record written: every field and every slot label checked, and Ctrl-Esc anywhere on the way
// writing nothing.
#include <string>
#include <vector>

#include "design/design.h"
#include "tests/editor/editor_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// A highlighted menu item on the editor's white on blue.
constexpr uint8_t kLit = screen::Attr(screen::kBlue, screen::kLightGray);

// Both tests below start from the script Design() returns: one plays it and checks the record, the
// other hands it to the Ctrl-Esc check. Its lambdas capture the fixture, so a script must not
// outlive its test. A changed key here means working through the expected fields, entries, slots
// and counters again.
class StandardDesignTest : public EditorTest {
 protected:
  // A 60-ton Inner Sphere mech: look-ups of tonnage and engine through their pick lists, Endo
  // Steel, X/L engine, twelve double heat sinks, Ferro-Fibrous armour at every limit, MASC, a
  // left hand, and ten items (a hatchet, three jump jets, rear-mounted lasers) with a refused
  // hatchet on the way and an eleventh item removed with F5 before F10 and the save.
  Script Design() {
    Script s;
    s.Enter("TESTER").Item(1);
    // 62 is not taken and brings up the pick list; the 60 entered next is the tonnage stored.
    s.Enter("62").Then([this] { EXPECT_TRUE(screen().Contains("Locate")); }).Enter("60");
    s.Item(2);  // Endo Steel
    // The rating settles the speeds checked later: 300 / 60 tons gives walk 5, and one and a half
    // times that, 7.5, rounds up to run 8.
    s.Enter("303").Then([this] { EXPECT_TRUE(screen().Contains("Locate Engine")); }).Enter("300");
    s.Item(2).Enter("12").Item(2).Item(2);  // X/L, heat sinks, double, Ferro
    s.Item(2);  // MASC: above 55 tons the L.A.M. and myomer menus are passed over
    s.Then([this] { EXPECT_EQ(screen().cursor_row(), 12) << "on the head armour"; });
    // The head takes at most 9 points, so 10 beeps and the 9 on the next line replaces it.
    s.Enter("10").Then([this] { EXPECT_EQ(screen().beeps(), 1) << "above the head maximum"; });
    // After the head come the centre torso and the two side torsos, each front then rear, then one
    // value for both arms and one for both legs. The sum is 9 + 40 + 28 + 28 + 2 * 20 + 2 * 28 =
    // 201, the A_POINTS expected below.
    s.Enter("9").Enter("30").Enter("10").Enter("20").Enter("8").Enter("20").Enter("8");
    s.Enter("20").Enter("28");
    s.Item(1);  // the left hand: the lower arm, upper arm and shoulder follow
    s.Then([this] {
      for (int row : {15, 16, 17})
        EXPECT_EQ(screen().AttrAt(row, 58), kLit) << "\"Y\" on row " << row;
    });
    s.Item(2).Item(2).Item(2).Item(2).Key(kEnter);  // no right-arm actuators; "Enter if Ok"
    // A 60-ton mech is refused HATCHET5, and the first weapon line must keep its asterisks;
    // HATCHET4 then becomes entry 1.
    s.Key(kF2).Item(kMenuLA).Enter("HATCHET5");
    s.Then([this] {
      EXPECT_TRUE(screen().Contains("Wrong Size Hatchet"));
      EXPECT_EQ(Trim(TextAt(19, 8, 8)), "********") << "nothing added";
    });
    // The order of these calls is the order of the entries in the record, so it must match the
    // entries table of the test. A third argument of true mounts the weapon to the rear.
    s.AddWeapon(kMenuLA, "HATCHET4").AddWeapon(kMenuLL, "Jump Jet").AddWeapon(kMenuRL, "Jump Jet");
    s.AddWeapon(kMenuCT, "Jump Jet").AddWeapon(kMenuRT, "MedLaser", true);
    s.AddWeapon(kMenuLT, "MedLaser").AddWeapon(kMenuHD, "SmLaser").AddWeapon(kMenuRA, "MedLaser");
    s.AddWeapon(kMenuCT, "MedLaser", true).AddWeapon(kMenuLT, "SmLaser", true);
    s.AddWeapon(kMenuRT, "MedLaser");
    s.Then([this] { EXPECT_TRUE(screen().Row(22).find("MedLaser") != std::string::npos); });
    s.Key(kF5).Then([this] {
      EXPECT_TRUE(screen().Contains("Deleting Last added Weapon"));
      EXPECT_EQ(Trim(TextAt(22, 33, 8)), "********");
    });
    s.Key(kF10).Then([this] { EXPECT_TRUE(screen().Contains("Press ENTER to Add mech to File")); });
    s.Key(kEnter);
    return s;
  }
};

TEST_F(StandardDesignTest, KeyByKeyToTheWrittenRecord) {
  const Script s = Design();
  // The script is set up before MECH_UPD is called, because the procedure takes its keys while it
  // runs.
  s.Play(screen());
  ExpectNoMoreWaits();
  data::MechFile().ClearBuffer();
  MEC.MEC_TYPE = "N";
  // Starting from 1 makes the 0 asserted afterwards the work of MECH_UPD and not a leftover.
  ACTION = 1;
  MECH_UPD();
  ASSERT_EQ(ACTION, 0);
  ASSERT_EQ(data::MechFile().Records(), 1);
  // Reads the record back from the file, so the checks below see what was stored and not what the
  // editor left in MEC. A failure has to stop the test here, as the comparisons would otherwise
  // run on a stale buffer.
  ASSERT_EQ(data::MechFile().SetStart(kRecordOrder), Err::kOk);
  ASSERT_EQ(data::MechFile().Next(), Err::kOk);

  struct Field {
    const char* name;
    std::string stored;
    std::string expected;
  };
  auto n = [](double v) { return NumberText(v, 1); };
  // Twelve double sinks give 12 * 2 = 24 heat points. The crit counts agree with the slot lists
  // further down: Endo 4 + 10 = 14, Ferro 1 + 7 + 6 = 14, MASC 2 + 1 = 3.
  const Field fields[] = {
      {"MECH_NAME", MEC.MECH_NAME.trimmed(), "TESTER"},
      {"MEC_TYPE", MEC.MEC_TYPE.trimmed(), "N"},
      {"TECH_BASE", MEC.TECH_BASE.trimmed(), "I"},
      {"TONNAGE", n(MEC.TONNAGE), "60.0"},
      {"CLASS", MEC.CLASS.trimmed(), "Heavy"},
      {"ENGINE", n(MEC.ENGINE), "300.0"},
      {"ENG_TYPE", MEC.ENG_TYPE.trimmed(), "Y"},
      {"INTERNAL_TYP", MEC.INTERNAL_TYP.trimmed(), "Y"},
      {"INTERNAL_TON", n(MEC.INTERNAL_TON), "3.0"},
      {"ENDO_CRIT", n(MEC.ENDO_CRIT), "14.0"},
      {"WALK", n(MEC.WALK), "5.0"},
      {"RUN", n(MEC.RUN), "8.0"},
      {"JUMP", n(MEC.JUMP), "3.0"},
      {"HEAT_SINK", n(MEC.HEAT_SINK), "12.0"},
      {"HEAT_TYPE", MEC.HEAT_TYPE.trimmed(), "Y"},
      {"HEAT_POINT", n(MEC.HEAT_POINT), "24.0"},
      {"HEAT_CRIT", n(MEC.HEAT_CRIT), "0.0"},
      {"MASC", MEC.MASC.trimmed(), "Y"},
      {"MASC_USED", n(MEC.MASC_USED), "3.0"},
      {"MASC_TONS", n(MEC.MASC_TONS), "3.0"},
      {"LAM", MEC.LAM.trimmed(), "N"},
      {"LAM_TONS", n(MEC.LAM_TONS), "0.0"},
      {"TRIMYO", MEC.TRIMYO.trimmed(), "N"},
      {"TRIPMYO_USED", n(MEC.TRIPMYO_USED), "0.0"},
      {"A_TYPE", MEC.A_TYPE.trimmed(), "Y"},
      {"FERRO_CRIT", n(MEC.FERRO_CRIT), "14.0"},
      {"A_HEAD", n(MEC.A_HEAD), "9.0"},
      {"A_CTF / A_CTR", n(MEC.A_CTF) + "/" + n(MEC.A_CTR), "30.0/10.0"},
      {"A_LTF / A_LTR", n(MEC.A_LTF) + "/" + n(MEC.A_LTR), "20.0/8.0"},
      {"A_RTF / A_RTR", n(MEC.A_RTF) + "/" + n(MEC.A_RTR), "20.0/8.0"},
      {"A_LA / A_RA", n(MEC.A_LA) + "/" + n(MEC.A_RA), "20.0/20.0"},
      {"A_LL / A_RL", n(MEC.A_LL) + "/" + n(MEC.A_RL), "28.0/28.0"},
      {"A_POINTS", n(MEC.A_POINTS), "201.0"},
      {"A_TON", n(MEC.A_TON), "11.0"},
      {"GYRO_TON", n(MEC.GYRO_TON), "6.0"},
      {"JJ_TON", n(MEC.JJ_TON), "3.0"},
      {"ACT_TON", n(MEC.ACT_TON), "47.0"},
      {"left actuators", MEC.LAS.str() + MEC.LAU.str() + MEC.LAL.str() + MEC.LAH.str(), "YYYY"},
      {"right actuators", MEC.RAS.str() + MEC.RAU.str() + MEC.RAL.str() + MEC.RAH.str(), "NNNN"},
      {"USED2 LA RA LT RT",
       n(MEC.C_LA_USED2) + n(MEC.C_RA_USED2) + n(MEC.C_LT_USED2) + n(MEC.C_RT_USED2),
       "4.00.03.03.0"},
      {"COCKPIT / TRIPMYO_TON", n(MEC.COCKPIT) + "/" + n(MEC.TRIPMYO_TON), "0.0/0.0"},
  };
  for (const Field& f : fields) EXPECT_EQ(f.stored, f.expected) << f.name;

  struct Entry {
    const char* weapon;
    const char* loc;
    int crt;
    double tons;
    const char* rear;
  };
  const Entry entries[] = {
      {"HATCHET4", "LA", 4, 4.0, ""}, {"Jump Jet", "LL", 1, 0, ""},  {"Jump Jet", "RL", 1, 0, ""},
      {"Jump Jet", "CT", 1, 0, ""},   {"MedLaser", "RT", 1, 1, "r"}, {"MedLaser", "LT", 1, 1, ""},
      {"SmLaser", "HD", 1, 0.5, ""},  {"MedLaser", "RA", 1, 1, ""},  {"MedLaser", "CT", 1, 1, "r"},
      {"SmLaser", "LT", 1, 0.5, "r"},
  };
  // Entries count from 1. Those after the tenth must read as unused, which for entry 11 also shows
  // that the F5 deletion reached the record. The 10 below must equal the size of the entries
  // table, or entries[k - 1] would run past its end.
  for (int k = 1; k <= 18; ++k) {
    SCOPED_TRACE("weapon entry " + std::to_string(k));
    data::WeaponEntry e = data::MechWeapon(MEC, k);
    if (k > 10) {
      EXPECT_EQ(e.weapon.trimmed(), "********");
      EXPECT_TRUE(e.loc.blank());
      EXPECT_EQ(static_cast<int>(e.crt), 0);
      continue;
    }
    const Entry& want = entries[k - 1];
    EXPECT_EQ(e.weapon.trimmed(), want.weapon);
    EXPECT_EQ(e.loc.trimmed(), want.loc);
    EXPECT_EQ(static_cast<int>(e.crt), want.crt);
    EXPECT_DOUBLE_EQ(e.tons.value(), want.tons);
    EXPECT_EQ(e.rear.trimmed(), want.rear);
  }

  ExpectSlots({
      {"HD", {"Life Support", "Sensors", "Cockpit", "Sensors", "Life Support", "SmLaser"}},
      {"LA",
       Cat({Times(4, "HATCHET4"), {"Shoulder", "Upper Ac", "Lower Ac", "Hand"}, Times(4, "Endo")})},
      {"RA", Cat({{"MedLaser"}, Times(10, "Endo"), {"Ferro"}})},
      {"LT", Cat({{"MedLaser", "SmLaser"}, Times(3, "Engine"), Times(7, "Ferro")})},
      {"RT", Cat({{"MedLaser"}, Times(3, "Engine"), Times(6, "Ferro"), Times(2, "MASC")})},
      {"CT", Cat({Times(6, "Engine"), Times(4, "Gyro"), {"Jump Jet", "MedLaser"}})},
      {"LL", {"Hip", "Upper Ac", "Lower Ac", "Foot Act", "Jump Jet", "MASC"}},
      {"RL", {"Hip", "Upper Ac", "Lower Ac", "Foot Act", "Jump Jet", "________"}},
  });
  struct Counter {
    const char* code;
    int used;
  };
  // These counts leave out Endo, Ferro and MASC, and also the arm actuators and side-torso engine
  // slots, which the USED2 fields hold. LA is 4 for the hatchet with 4 more in C_LA_USED2; CT is 6
  // + 4 + 2 = 12; LL is 4 + 1 = 5 without its MASC slot.
  for (Counter c : {Counter{"HD", 6},
                    {"LA", 4},
                    {"RA", 1},
                    {"LT", 2},
                    {"CT", 12},
                    {"RT", 1},
                    {"LL", 5},
                    {"RL", 5}})
    EXPECT_EQ(static_cast<int>(data::MechSlots(MEC, c.code)->used), c.used) << c.code;
}

TEST_F(StandardDesignTest, CtrlEscAnywhereWritesNothing) {
  // Takes the same script as the test above, so a key added to Design() is covered here too. The
  // lambda repeats that test's buffer set-up, with the type set after the clearing that would wipe
  // it.
  ExpectCtrlEscWritesNothing(
      Design(), 11,
      [] {
        data::MechFile().ClearBuffer();
        MEC.MEC_TYPE = "N";
      },
      MECH_UPD);
}

}  // namespace
}  // namespace kestrand::testing
