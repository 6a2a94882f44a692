// Design files built into mech records: four hand-written designs checked field by field and
// slot by slot, the spellings and layouts found in the wild read to the same record, and a
// table of damaged and impossible files with the refusal and line each gets.
#include "exchange/mtf_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "equipment/weapon_list.h"
#include "exchange/mtf.h"
#include "tests/mtf/mtf_fixture.h"

namespace kestrand::testing {
namespace {

using data::MecRecord;

// One weapon-list entry as the record holds it.
struct Entry {
  // Held without the padding of the record's fixed-width field, so an expectation can write "PPC"
  // as it is.
  std::string weapon;
  std::string loc;
  bool rear = false;
  // Lets EXPECT_EQ compare whole vectors of entries, where order, location and the rear flag count
  // as much as the name.
  bool operator==(const Entry&) const = default;
};
// Collects the used weapon-list entries in the order of their numbers. Empty entries are dropped
// without a trace, so a gap between two used ones does not show in the result; a test that cares
// about a particular entry number has to read it with MechWeapon.
std::vector<Entry> Entries(MecRecord& mec) {
  std::vector<Entry> out;
  // Entries are numbered from 1 up to and including kWeaponEntries.
  for (int n = 1; n <= data::kWeaponEntries; ++n) {
    data::WeaponEntry e = data::MechWeapon(mec, n);
    if (equipment::EntryEmpty(mec, n)) continue;
    // A value of the rear field other than "r", blank included, counts as facing forward.
    out.push_back({e.weapon.trimmed(), e.loc.trimmed(), e.rear == "r"});
  }
  return out;
}
// GoogleTest finds this through the argument's namespace and uses it when a comparison fails, so a
// rear laser prints as MedLaser@CT(r) and not as raw bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << e.weapon << "@" << e.loc << (e.rear ? "(r)" : "");
}

// Changes the first occurrence and leaves later ones alone, so `from` must be long enough to pick
// the right place. The match is case-sensitive. A missing `from` fails the test but does not stop
// it, which shows that a design file was edited and a case no longer tests what it names.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "the design has no " << from;
  // Without this guard std::string::replace would throw out_of_range at npos and end the test
  // before the remaining cases ran.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The line `text` stands on in the design (1 = first), for the expected refusals.
int LineOf(const std::string& design, const std::string& text) {
  // Counts the line ends before the first match, so a match at the very start gives 1. `text` must
  // occur in the design. It may span lines, and then the line where it begins counts: "Small
  // Laser\nHeat" finds the slot line and passes over "Small Laser, Left Arm" in the weapon list.
  size_t at = design.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  return 1 +
         static_cast<int>(std::count(design.begin(), design.begin() + static_cast<long>(at), '\n'));
}

const std::vector<std::string> kEmpty3 = {"________", "________", "________"};

TEST_F(MtfTest, LightBipedWithJumpJets) {
  exchange::Built b = Import(DesignFile("light_biped.mtf"));
  MecRecord& m = b.mech;
  EXPECT_EQ(m.MECH_NAME.trimmed(), "Sparrow SP-1");
  // The biped is stored as "N"; the quad design further down gives "Q".
  EXPECT_EQ(m.MEC_TYPE.str(), "N");
  EXPECT_EQ(m.TECH_BASE.str(), "I");
  EXPECT_EQ(m.CLASS.trimmed(), "Light");
  EXPECT_EQ(m.TONNAGE, 20);
  EXPECT_EQ(m.ENGINE, 120);
  EXPECT_EQ(m.ENG_TYPE.str(), " ");  // the editor sets it only for an X/L engine
  // Rating 120 over 20 tons walks 6, and running is one and a half times that, 9.
  EXPECT_EQ(m.WALK, 6);
  EXPECT_EQ(m.RUN, 9);
  EXPECT_EQ(m.JUMP, 6);
  EXPECT_EQ(m.JJ_TON, 3.0);  // six jets of half a ton
  EXPECT_EQ(m.HEAT_SINK, 10);
  EXPECT_EQ(m.HEAT_CRIT, 5);  // 10 - 120 / 25 = 5.2, kept as 5
  EXPECT_EQ(m.A_POINTS, 52);
  EXPECT_EQ(m.A_TON, 3);       // 52 / 16 = 3.25, kept as 3.2, raised to 3.5; whole tons
  EXPECT_EQ(m.ACT_TON, 20.0);  // 2 + 4 + 5 + 3.5 + 3 jets + 2.5 weapons
  EXPECT_EQ(m.A_RA, 4);
  EXPECT_EQ(m.A_RL, 6);
  // Pointers let one check cover all eight actuator flags of both arms; this design has complete
  // arms, so each must be set.
  for (const String<1>* flag : {&m.LAS, &m.LAU, &m.LAL, &m.LAH, &m.RAS, &m.RAU, &m.RAL, &m.RAH})
    EXPECT_EQ(flag->str(), "Y");
  // The three listed weapons come first, then the jets by location. Each jet has an entry of its
  // own: two in CT, two in LL and two in RL make the six of JUMP. Heat sinks get no entry,
  // although they fill slots.
  const std::vector<Entry> entries = {{"MedLaser", "RA"}, {"SmLaser", "LA"},  {"SRM-2", "LT"},
                                      {"Jump Jet", "CT"}, {"Jump Jet", "CT"}, {"Jump Jet", "LL"},
                                      {"Jump Jet", "LL"}, {"Jump Jet", "RL"}, {"Jump Jet", "RL"}};
  EXPECT_EQ(Entries(m), entries);
  // The file leaves the slot after the cockpit empty and the record does not: its second Sensors
  // stands there, and the sixth slot takes a heat sink. Slot positions in the record therefore
  // need not match the lines of the file.
  EXPECT_EQ(Labels(m, data::kHead, 6),
            (std::vector<std::string>{"Life Support", "Sensors", "Cockpit", "Sensors",
                                      "Life Support", "HeatSink"}));
  // The file lists the laser after the hand actuator, but the record puts it ahead of the
  // shoulder. The four heat sinks here and the one in the head make up the 5 of HEAT_CRIT. Unused
  // slots hold the underscore label, so they are compared too.
  EXPECT_EQ(Labels(m, data::kLeftArm, 12),
            (std::vector<std::string>{"SmLaser", "Shoulder", "Upper Ac", "Lower Ac", "Hand",
                                      "HeatSink", "HeatSink", "HeatSink", "HeatSink", "________",
                                      "________", "________"}));
  EXPECT_EQ(Labels(m, data::kLeftLeg, 6),
            (std::vector<std::string>{"Hip", "Upper Ac", "Lower Ac", "Foot Act", "Jump Jet",
                                      "Jump Jet"}));
  // The sixth heat sink in the file's slots is dropped, because 5.2 is kept as 5. The import still
  // succeeds and reports the difference as a note.
  EXPECT_EQ(b.notes, (std::vector<std::string>{"heat-sink slots 5 (the file has 6)"}));
}

TEST_F(MtfTest, AssaultBipedWithRearWeapons) {
  exchange::Built b = Import(DesignFile("assault_biped.mtf"));
  MecRecord& m = b.mech;
  EXPECT_EQ(m.MECH_NAME.trimmed(), "Bulwark BLW-3R");
  EXPECT_EQ(m.CLASS.trimmed(), "Assault");
  EXPECT_EQ(m.WALK, 3);
  EXPECT_EQ(m.RUN, 5);  // 4.5 kept upward
  EXPECT_EQ(m.GYRO_TON, 6);
  EXPECT_EQ(m.HEAT_POINT, 20);
  // 100 tons walking 3 take an engine of rating 300, and 20 - 300 / 25 = 8.
  EXPECT_EQ(m.HEAT_CRIT, 8);
  EXPECT_EQ(m.A_POINTS, 255);  // 304 points: the byte holds 255
  // 304 / 16 = 19, so the weight comes from the full armour points. Taking it from the stored 255
  // would give less than 16 tons.
  EXPECT_EQ(m.A_TON, 19);
  EXPECT_EQ(m.ACT_TON, 99.9);  // 100 tons: the field holds 99.9
  // The weapon list's order, each location's slots in theirs, the ammunition it leaves out
  // where its slots stand.
  const std::vector<Entry> entries = {
      {"AC/20", "RT"},          {"LRM-20", "LT"},         {"LR20 Amm", "LT"}, {"SRM-6", "LT"},
      {"MedLaser", "LA"},       {"MedLaser", "LA"},       {"MedLaser", "RA"}, {"MedLaser", "RA"},
      {"MedLaser", "CT", true}, {"MedLaser", "CT", true}, {"AC20 Amm", "RT"}, {"AC20 Amm", "RT"}};
  // The left torso shows the rule for ammunition: LR20 Amm stands between LRM-20 and SRM-6 because
  // its slot does. In the right torso nothing follows the AC20 Amm slots, so those two entries
  // come last.
  EXPECT_EQ(Entries(m), entries);
  // Six engine slots, four gyro slots and two lasers fill all twelve. Here the fixed parts come
  // before the weapons, unlike in the light design's arm.
  EXPECT_EQ(Labels(m, data::kCentreTorso, 12),
            (std::vector<std::string>{"Engine", "Engine", "Engine", "Engine", "Engine", "Engine",
                                      "Gyro", "Gyro", "Gyro", "Gyro", "MedLaser", "MedLaser"}));
  // The list has twelve labels, so this is the last slot of the torso: the location is filled to
  // its end.
  EXPECT_EQ(Labels(m, data::kRightTorso, 12).back(), "AC20 Amm");
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(b.notes.empty()) << b.notes.front();
}

TEST_F(MtfTest, ClanBipedWithXlEngineAndDoubleHeatSinks) {
  exchange::Built b = Import(DesignFile("clan_xl_double.mtf"));
  MecRecord& m = b.mech;
  EXPECT_EQ(m.TECH_BASE.str(), "C");
  EXPECT_EQ(m.ENG_TYPE.str(), "Y");
  EXPECT_EQ(m.C_LT_USED2, 2);  // a Clan X/L engine takes two slots of each side torso
  EXPECT_EQ(m.C_RT_USED2, 2);
  EXPECT_EQ(m.INTERNAL_TYP.str(), "Y");
  EXPECT_EQ(m.ENDO_CRIT, 7);
  EXPECT_EQ(m.HEAT_TYPE.str(), "Y");
  // Twelve double heat sinks at two points each.
  EXPECT_EQ(m.HEAT_POINT, 24);
  EXPECT_EQ(m.HEAT_CRIT, 4);  // (12 - 10) x 2
  // A twentieth of the 50 tons, where the light design's standard structure weighs a tenth, 2 of
  // 20 tons.
  EXPECT_EQ(m.INTERNAL_TON, 2.5);
  EXPECT_EQ(m.WALK, 5);
  // One and a half times 5 is 7.5, kept upward as on the assault design.
  EXPECT_EQ(m.RUN, 8);
  EXPECT_EQ(m.A_POINTS, 159);
  EXPECT_EQ(m.ACT_TON, 49.8);  // 49.75 stored with one decimal
  const std::vector<Entry> entries = {{"ERLrgLas", "RA"}, {"ERMedLas", "LA"}, {"ERMedLas", "LA"},
                                      {"LRM-15", "LT"},   {"UAC/10", "RT"},   {"SRM-6", "RT"},
                                      {"LR15 Amm", "LT"}, {"SR6 Amm", "RT"}};
  EXPECT_EQ(Entries(m), entries);
  // The engine's two slots follow the weapons and ammunition, and the free slots come after them.
  std::vector<std::string> lt = {"LRM-15", "LRM-15", "LR15 Amm", "Engine", "Engine"};
  // Pads the five labels with seven empty ones, since Labels is asked for all twelve slots.
  lt.resize(12, "________");
  EXPECT_EQ(Labels(m, data::kLeftTorso, 12), lt);
  // The note gives the exact weight, while ACT_TON holds the rounded 49.8. A design below its
  // tonnage is accepted with a note; one above it is refused, as the table of bad files shows.
  EXPECT_EQ(b.notes, (std::vector<std::string>{"weight 49.75 of 50 tons"}));
}

TEST_F(MtfTest, Quad) {
  exchange::Built b = Import(DesignFile("quad.mtf"));
  MecRecord& m = b.mech;
  EXPECT_EQ(m.MEC_TYPE.str(), "Q");
  EXPECT_EQ(m.WALK, 4);
  EXPECT_EQ(m.RUN, 6);
  EXPECT_EQ(m.HEAT_CRIT, 2);
  EXPECT_EQ(m.ACT_TON, 60.0);
  EXPECT_EQ(m.A_POINTS, 192);
  // A quad's front legs use the arm fields and its rear legs the leg fields, for armour as well as
  // for slots.
  EXPECT_EQ(m.A_LA, 20);
  EXPECT_EQ(m.A_LL, 24);
  // Four slots for the hip, the two leg actuators and the foot. The two heat sinks in the same
  // location are not counted in it.
  EXPECT_EQ(m.C_LA_USED2, 4);
  EXPECT_EQ(m.C_RA_USED2, 4);
  for (const String<1>* flag : {&m.LAS, &m.LAU, &m.LAL, &m.LAH, &m.RAS, &m.RAU, &m.RAL, &m.RAH})
    EXPECT_EQ(flag->str(), "Y");
  // The quad editor never touches MASC, L.A.M., myomer or entries 16 to 18.
  EXPECT_TRUE(m.MASC.blank());
  EXPECT_TRUE(m.LAM.blank());
  EXPECT_TRUE(m.TRIMYO.blank());
  EXPECT_TRUE(data::MechWeapon(m, 16).weapon.blank());
  const std::vector<Entry> entries = {{"PPC", "LT"},      {"PPC", "RT"},      {"LRM-10", "RT"},
                                      {"MedLaser", "CT"}, {"MedLaser", "CT"}, {"SmLaser", "HD"},
                                      {"LR10 Amm", "LT"}};
  // LR10 Amm comes last because the weapon list leaves it out and no left-torso weapon stands
  // behind its slot.
  EXPECT_EQ(Entries(m), entries);
  // Front and rear legs are labelled differently, "Upper Ac" and "Lower Ac" here against "Upper"
  // and "Lower" on the rear leg, and the biped's "Foot Act" is plain "Foot". The difference is
  // expected, so do not even it out.
  EXPECT_EQ(
      Labels(m, data::kLeftArm, 6),
      (std::vector<std::string>{"Hip", "Upper Ac", "Lower Ac", "Foot", "HeatSink", "HeatSink"}));
  EXPECT_EQ(Labels(m, data::kRightLeg, 6),
            (std::vector<std::string>{"Hip", "Upper", "Lower", "Foot", "________", "________"}));
  EXPECT_TRUE(b.notes.empty()) << b.notes.front();
}

// Files in the wild write the same design many ways; every one gives the same record.
TEST_F(MtfTest, SpellingsAndLayoutsGiveTheSameRecord) {
  const std::string base = DesignFile("light_biped.mtf");
  // The unchanged design is imported once, and every variant below is held against this record.
  const MecRecord want = Import(base).mech;
  // Replaces every occurrence, unlike Replace, and does not complain when there is none. The
  // search goes on behind the inserted text; otherwise turning "\n" into "\r\n" would find the
  // same line end again and never finish.
  auto all = [](std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  std::string lower_keys = base;
  for (const char* key : {"Config:", "TechBase:", "Mass:", "Engine:", "Structure:", "Myomer:",
                          "Heat Sinks:", "Walk MP:", "Jump MP:", "Armor:", "LA Armor:"})
    lower_keys = Replace(lower_keys, key, [&] {
      std::string k = key;
      // std::tolower is undefined for negative values, which a plain char can have, hence the cast
      // to unsigned char.
      for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return k;
    }());
  const Case cases[] = {
      {"CR LF line ends", all(base, "\n", "\r\n")},
      {"CR line ends", all(base, "\n", "\r")},
      {"keys in lower and upper case", all(lower_keys, "Weapons:", "WEAPONS:")},
      {"internal names",
       all(all(all(all(base, "Medium Laser", "ISMediumLaser"), "Small Laser", "ISSmallLaser"),
               "SRM 2", "ISSRM2"),
           "Jump Jet", "ISJumpJet")},
      {"other spellings",
       all(all(base, "Medium Laser", "medium-laser"), "Center Torso:", "Centre Torso:")},
      {"a count before a name, and listed jump jets",
       Replace(Replace(base, "Weapons:3\nMedium Laser", "Weapons:5\n1 Medium Laser"),
               "SRM 2, Left Torso\n", "SRM 2, Left Torso\n2 Jump Jet, Center Torso\n")},
      {"text after the slot lists",
       base + "overview:Fast.\ncapabilities:Jumps.\nhistory:Line one\nand a line without a key\n"},
      {"a byte-order mark and blanks around values",
       "\xEF\xBB\xBF" + all(all(base, "Mass:20", "Mass:  20  "), "Hip\n", "  Hip \n")},
      {"blocks in another order",
       [&] {
         // Cuts everything from "Head:" up to "Left Leg:" and puts it back at the end of the file,
         // so the head is read after the other slot lists.
         size_t head = base.find("Head:");
         size_t legs = base.find("Left Leg:");
         std::string head_block = base.substr(head, legs - head);
         std::string t = base;
         t.erase(head, legs - head);
         // The extra line end keeps "Head:" on a line of its own even if the file does not end
         // with one.
         return t + "\n" + head_block;
       }()},
      {"twelve lines for a leg", Replace(base,
                                         "Right Leg:\nHip\nUpper Leg Actuator\nLower Leg "
                                         "Actuator\nFoot Actuator\nJump Jet\nJump Jet\n",
                                         "Right Leg:\nHip\nUpper Leg Actuator\nLower Leg "
                                         "Actuator\nFoot Actuator\nJump Jet\nJump Jet\n-Empty-\n"
                                         "-Empty-\n-Empty-\n-Empty-\n-Empty-\n-Empty-\n")},
      {"Walk MP and Jump MP left out", Replace(base, "Walk MP:6\nJump MP:6\n", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exchange::Built got = Import(c.text);
    // Compares every byte of the record, so a field that no other test looks at still counts. It
    // does not say which field differs; the trace above names the variant. Notes are left out of
    // the comparison.
    EXPECT_EQ(std::memcmp(&got.mech, &want, sizeof want), 0);
  }
}

// Damaged, hostile and impossible files: each refused with its reason and line, never a crash.
TEST_F(MtfTest, BadFilesAreRefusedWithTheirReasonAndLine) {
  const std::string light = DesignFile("light_biped.mtf");
  const std::string quad = DesignFile("quad.mtf");
  struct Case {
    const char* what;
    // A std::string can hold a zero byte. The "binary" case passes the length 17 for that reason:
    // built from the bare literal, the text would stop before the zero, its sixteenth byte.
    std::string text;
    std::string reason;  // a part of the refusal
    // 0 is a real expectation, used where no single line is to blame, such as a missing key or a
    // file that is too large.
    int line;            // -1: not checked
  };
  auto in_light = [&](const std::string& from, const std::string& to) {
    return Replace(light, from, to);
  };
  // The light design with its left-arm item (the small laser) replaced in the slots and the list.
  auto left_arm = [&](const std::string& slots, const std::string& listed) {
    // Both places have to change together, or the refusal would be about a listed weapon that its
    // location lacks. `slots` may hold several lines for an item of several slots, while `listed`
    // is the single name in the weapon list. The heat sink in the search text picks the slot line.
    return Replace(in_light("Small Laser\nHeat Sink", slots + "\nHeat Sink"),
                   "Small Laser, Left Arm", listed + ", Left Arm");
  };
  const std::string more_items = [&] {
    // Nineteen items: ten more medium lasers spread over the empty torso slots.
    std::string t = light;
    // Ten small lasers replace the two heat sinks at the top of the right torso. With the nine
    // entries the design already has, three weapons and six jets, that makes nineteen, one more
    // than the 18 allowed.
    t = Replace(
        t, "Right Torso:\nHeat Sink\nHeat Sink\n", "Right Torso:\n" + [] {
          std::string s;
          for (int i = 0; i < 10; ++i) s += "Small Laser\n";
          return s;
        }());
    return t;
  }();
  // Expected lines are taken from the unchanged design, hence the + 1 where an added second line
  // is to blame. Weight is checked item by item. In "over weight", 2 + 4 + 5 + 3.5 tons and the
  // medium laser make 15.5, and the large laser's 5 would bring 20.5. In the L.A.M. case 14.5
  // tons, 2 for the conversion, 2.5 of weapons and two centre-torso jets make exactly 20, so the
  // first leg jet is refused.
  const Case cases[] = {
      {"empty", "", "neither a \"Version:\" line nor a \"chassis:\" key", 0},
      {"binary", std::string("Version:1.0\nAtl\0as\n", 17), "not a text file: byte 0x00", 2},
      {"huge", std::string(exchange::mtf::kMaxFileBytes + 1, 'x'), "larger than 1 MiB", 0},
      {"name lines without a Version line", in_light("Version:1.0\n", ""),
       "neither a \"Version:\" line nor a \"chassis:\" key", 0},
      {"no Mass", in_light("Mass:20\n", ""), "missing \"Mass:\"", 0},
      {"no head armour", in_light("HD Armor:6\n", ""), "missing \"HD Armor:\"", 0},
      {"no slot list", in_light("Right Leg:", "Right Log:"), "missing the slot list \"Right Leg:\"",
       0},
      {"mass not a number", in_light("Mass:20", "Mass:twenty"), "\"Mass:\" is not a whole number",
       LineOf(light, "Mass:")},
      {"absurd mass", in_light("Mass:20", "Mass:99999999999999999999"),
       "\"Mass:\" is not a whole number", LineOf(light, "Mass:")},
      {"tonnage without a row", in_light("Mass:20", "Mass:105"), "no row for 105 tons",
       LineOf(light, "Mass:")},
      {"engine without a row", in_light("Engine:120", "Engine:123"), "no engine of rating 123",
       LineOf(light, "Engine:")},
      {"engine we do not model", in_light("120 Fusion Engine", "120 Light Fusion Engine"),
       "an engine we do not model: \"120 Light Fusion Engine\"", LineOf(light, "Engine:")},
      {"tripod", in_light("Config:Biped", "Config:Tripod"),
       "a configuration we do not model: \"Tripod\"", LineOf(light, "Config:")},
      {"mixed technology base", in_light("TechBase:Inner Sphere", "TechBase:Mixed (IS Chassis)"),
       "a technology base we do not model", LineOf(light, "TechBase:")},
      {"armour we do not model",
       in_light("Armor:Standard(Inner Sphere)", "Armor:Reactive(Inner Sphere)"),
       "an armour we do not model", LineOf(light, "Armor:Standard")},
      {"unknown item", left_arm("Plasma Rifle", "Plasma Rifle"),
       "unknown item \"Plasma Rifle\" in Left Arm", LineOf(light, "Small Laser\nHeat")},
      {"Clan item on an Inner Sphere mech", left_arm("CLERSmallLaser", "CLERSmallLaser"),
       "\"CLERSmallLaser\" in Left Arm is a Clan item: mixed technology",
       LineOf(light, "Small Laser\nHeat")},
      {"control bytes", left_arm("Laser\x1b[2J", "Laser"), "not a text file: byte 0x1B",
       LineOf(light, "Small Laser\nHeat")},
      {"bytes that are not UTF-8 are shown, not sent", left_arm("Laser\xff\x9b", "Laser\xff\x9b"),
       "unknown item \"Laser\\xFF\\x9B\" in Left Arm", -1},
      {"no room in a location",
       in_light("Cockpit\n-Empty-\n", "Cockpit\nSmall Laser\nSmall Laser\n"),
       "no room for \"Small Laser\" in Head: 0 slots free there", -1},
      {"over weight", left_arm("Large Laser\nLarge Laser", "Large Laser"),
       "over weight: \"Large Laser\" in Left Arm (5 tons) on 15.5 tons passes 20",
       LineOf(light, "Small Laser\nHeat")},
      {"head armour above its limit", in_light("HD Armor:6", "HD Armor:12"),
       "HD Armor:12 is above the limit of 9", LineOf(light, "HD Armor:")},
      {"rear armour above what the front leaves", in_light("RTC Armor:2", "RTC Armor:5"),
       "RTC Armor:5 is above the limit of 12 less the front armour", LineOf(light, "RTC Armor:")},
      {"slots that do not make whole items", in_light("SRM 2\nHeat Sink", "LRM 10\nLRM 10\nLRM 10"),
       "\"LRM 10\" takes 2 slots; Left Torso lists it in 3", LineOf(light, "SRM 2\nHeat")},
      {"a listed weapon its location lacks", in_light("SRM 2, Left Torso", "SRM 2, Right Torso"),
       "the weapon list names \"SRM 2\" in Right Torso, but its slot list does not hold it",
       LineOf(light, "SRM 2, Left")},
      {"a location twice", in_light("Head:", "Left Leg:"), "\"Left Leg:\" is listed twice", -1},
      {"a value twice", in_light("Mass:20\n", "Mass:20\nMass:25\n"),
       "\"Mass\" is stated twice with different values", LineOf(light, "Mass:20") + 1},
      {"a weapon count beyond any weapon list", in_light("Weapons:3", "Weapons:5000"),
       "\"Weapons:5000\" is more than the 200 lines a weapon list may have",
       LineOf(light, "Weapons:")},
      {"a weapon count beyond four digits", in_light("Weapons:3", "Weapons:123456"),
       "\"Weapons:123456\" is more than the 200 lines a weapon list may have",
       LineOf(light, "Weapons:")},
      {"a weapon count that is no number", in_light("Weapons:3", "Weapons:three"),
       "\"Weapons:\" is not a number: \"three\"", LineOf(light, "Weapons:")},
      {"a value we model stated twice in the current layout",
       in_light("Mass:20\n", "mass:20\nMASS:25\n"),
       "\"MASS\" is stated twice with different values", LineOf(light, "Mass:20") + 1},
      {"weapon count that does not match", in_light("Weapons:3", "Weapons:5"),
       "\"Weapons:5\" but the list has 3 lines", LineOf(light, "Weapons:")},
      {"quad location in a biped", in_light("Left Arm:", "Front Left Leg:"),
       "\"Front Left Leg\" is a quad's location", LineOf(light, "Left Arm:")},
      {"biped location in a quad", Replace(quad, "Rear Left Leg:", "Left Leg:"),
       "\"Left Leg\" is a biped's location", LineOf(quad, "Rear Left Leg:")},
      {"MASC on a quad", Replace(quad, "Right Torso:\nPPC", "Right Torso:\nISMASC\nPPC"),
       "MASC on a quad", -1},
      {"the L.A.M. weight over the tonnage", in_light("Config:Biped\n", "Config:LAM\n"),
       "over weight: \"Jump Jet\" in Left Leg (0.5 tons) on 20 tons passes 20", -1},
      {"more than 18 items", more_items, "more than 18 weapons, ammunition and equipment items",
       -1},
      {"too many heat sinks", in_light("Heat Sinks:10 Single", "Heat Sinks:90 Single"),
       "no room for 90 single heat sinks", LineOf(light, "Heat Sinks:")},
      {"jump jet in an arm", left_arm("Jump Jet", "Jump Jet"),
       "\"Jump Jet\" in Left Arm: Jump Jets can not go there!", LineOf(light, "Small Laser\nHeat")},
      // 20 tons take a hatchet of two slots.
      {"hatchet of the wrong size", left_arm("Hatchet\nHatchet\nHatchet", "Hatchet"),
       "\"Hatchet\" in Left Arm: Wrong Size Hatchet", -1},
      {"hatchet without a hand",
       Replace(left_arm("Hatchet\nHatchet", "Hatchet"), "Hand Actuator\nHatchet", "Hatchet"),
       "\"Hatchet\" in Left Arm: Mech Must have a Hand to use Hatchet", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exchange::mtf::Refusal why = Refuse(c.text);
    // Searches for a part of the reason, so wording around it may change; the full text is printed
    // on failure.
    EXPECT_NE(why.reason.find(c.reason), std::string::npos) << why.reason;
    // Lets -1 skip the check, while an expected line of 0 is still compared.
    if (c.line >= 0) {
      EXPECT_EQ(why.line, c.line) << why.reason;
    }
  }
}

// The rules decide the combinations: a L.A.M. above 55 tons and myomer beside MASC are refused.
TEST_F(MtfTest, CombinationsOurRulesRefuse) {
  std::string heavy = DesignFile("assault_biped.mtf");
  // This design writes its keys in lower case, and Replace is case-sensitive, so "Config:" would
  // not be found here. The 20-ton light design passes the 55-ton limit and is refused for its
  // weight instead.
  exchange::mtf::Refusal lam = Refuse(Replace(heavy, "config:Biped", "config:LAM"));
  EXPECT_NE(lam.reason.find("a L.A.M. of 100 tons: our rules allow one up to 55"),
            std::string::npos)
      << lam.reason;
  std::string light = DesignFile("light_biped.mtf");
  light = Replace(light, "Myomer:Standard", "Myomer:Triple-Strength");
  // MASC takes the place of one heat sink line, so the right torso keeps its number of lines. Both
  // edits are needed, because the refusal is about the pair.
  light = Replace(light, "Right Torso:\nHeat Sink", "Right Torso:\nISMASC");
  exchange::mtf::Refusal tsm = Refuse(light);
  EXPECT_NE(tsm.reason.find("triple-strength myomer together with MASC"), std::string::npos)
      << tsm.reason;
}

}  // namespace
}  // namespace kestrand::testing
