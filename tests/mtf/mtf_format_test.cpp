// The design-file format on its own: the layout the writer gives, what the reader makes of it,
// locations, escapes in messages, and the reviewed names table against the weapons table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/mech_kind.h"
#include "data/records.h"
#include "exchange/mtf.h"
#include "exchange/mtf_names.h"
#include "exchange/table_csv.h"
#include "tests/support/files.h"

namespace kestrand::exchange::mtf {
namespace {

// Runs the writer, the reader and the names table on small data held in memory, comparing exact
// text or single fields. The writing and reading tests start from the bare design built here, each
// changing its own copy, so no test depends on another having run. The names tests look things up
// in the built-in table and check it against the seed files of the source tree, going from items
// to names and from names back to items.
Design Small() {
  Design d;
  d.chassis = "Gnat";
  d.model = "G-1";
  d.mass = 20;
  d.engine = 100;
  d.heat_sinks = 10;
  d.walk = 5;
  d.jump = 0;
  // Eleven different values, so that two places swapped by the writer or reader show up. The order
  // is head, centre front and rear, left front and rear, right front and rear, left arm, right
  // arm, left leg, right leg: the 8 comes out as "LA Armor:8" and the 3 as "RTC Armor:3".
  d.armour = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  d.weapons = {{.name = "Medium Laser", .location = data::kRightArm, .rear = true}};
  for (int loc = 0; loc < data::kSlotLocations; ++loc)
    d.slots[static_cast<size_t>(loc)] = {{.name = "-Empty-"}};
  // The laser stands before the shoulder and the test below expects it there, so Write keeps the
  // slot order it is given; moving fixed parts to the front is left to FixedPartsFirst.
  d.slots[data::kRightArm] = {{.name = "Medium Laser", .rear = true}, {.name = "Shoulder"}};
  return d;
}

TEST(MtfFormat, WriterGivesTheCommonLayout) {
  // Compared as one whole string, so a changed blank line, key order or spelling fails as well as
  // a wrong value. The era and rules level are arguments of Write, not fields of the design.
  EXPECT_EQ(Write(Small(), 3025, 1),
            "chassis:Gnat\nmodel:G-1\n\nConfig:Biped\nTechBase:Inner Sphere\nEra:3025\n"
            "Rules Level:1\n\nMass:20\n"
            "Engine:100 Fusion Engine\nStructure:Standard\nMyomer:Standard\n\n"
            "Heat Sinks:10 Single\nWalk MP:5\nJump MP:0\n\nArmor:Standard(Inner Sphere)\n"
            "LA Armor:8\nRA Armor:9\nLT Armor:4\nRT Armor:6\nCT Armor:2\nHD Armor:1\n"
            "LL Armor:10\nRL Armor:11\nRTL Armor:5\nRTR Armor:7\nRTC Armor:3\n\n"
            "Weapons:1\nMedium Laser, Right Arm (R)\n\n"
            "Left Arm:\n-Empty-\n\nRight Arm:\nMedium Laser (R)\nShoulder\n\n"
            "Left Torso:\n-Empty-\n\nRight Torso:\n-Empty-\n\nCenter Torso:\n-Empty-\n\n"
            "Head:\n-Empty-\n\nLeft Leg:\n-Empty-\n\nRight Leg:\n-Empty-\n");
  Design q = Small();
  // A quad keeps its front legs in the arm places of the design: armour value 8, written as LA for
  // a biped, becomes "FLL Armor:8", and the right arm's laser is listed in the Front Right Leg.
  q.quad = true;
  q.tech = 'C';
  q.xl_engine = q.endo_steel = q.double_sinks = q.ferro = true;
  const std::string text = Write(q, 3050, 2);
  for (const char* line :
       {"Config:Quad\n", "TechBase:Clan\n", "Engine:100 XL Fusion Engine\n",
        "Structure:Endo Steel\n", "Heat Sinks:10 Double\n", "Armor:Ferro-Fibrous(Clan)\n",
        "FLL Armor:8\n", "FRL Armor:9\n", "RLL Armor:10\n", "RRL Armor:11\n",
        "Medium Laser, Front Right Leg (R)\n", "Front Left Leg:\n", "Rear Right Leg:\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The lines the record has no field for go back where they stood, and every mark of a weapon
// and slot line is written: a count, a pod, a rear mount, a note.
TEST(MtfFormat, WriterPutsKeptLinesAndMarksWhereTheyStood) {
  Design d = Small();
  d.omni = true;
  // A negative walk stands for a figure not stated, and the writer then leaves out the "Walk MP:"
  // line; a jump of 0 is still written.
  d.walk = -1;
  // A kept line goes back behind the header line it belongs to, such as "clanname" after the
  // chassis and "mul id" after the model. The kept Era of 3052 replaces the 3025 passed to Write,
  // so the key is not written twice. Trailing lines go behind the last location block.
  d.kept = {{.key = "clanname", .value = "Mosquito"},
            {.key = "mul id", .value = "17"},
            {.key = "Era", .value = "3052"},
            {.key = "source", .value = "Notes"},
            {.key = "quirk", .value = "imp_com", .trailing = true},
            {.key = "history", .value = "Old.", .trailing = true}};
  // The two lists order the marks differently: a weapon line has the pod mark before the location
  // and the rear mark after it, while a slot line has the rear mark first. The note is added as it
  // stands, so it carries its own comma.
  d.weapons = {{.count = 2,
                .name = "Medium Laser",
                .location = data::kLeftTorso,
                .rear = true,
                .pod = true,
                .note = ", Ammo:16"},
               {.name = "Small Laser", .location = data::kHead}};
  d.slots[data::kLeftTorso] = {{.name = "Medium Laser", .rear = true, .pod = true},
                               {.name = "Medium Laser", .pod = true}};
  const std::string text = Write(d, 3025, 1);
  EXPECT_EQ(text.substr(0, text.find("Mass:")),
            "chassis:Gnat\nclanname:Mosquito\nmodel:G-1\nmul id:17\n\nConfig:Biped Omnimech\n"
            "TechBase:Inner Sphere\nEra:3052\nsource:Notes\nRules Level:1\n\n");
  EXPECT_EQ(text.find("Walk MP:"), std::string::npos);
  for (const char* line : {"\nJump MP:0\n\nArmor:",
                           "\nWeapons:2\n2 Medium Laser (OMNIPOD), Left Torso (R), Ammo:16\n"
                           "Small Laser, Head\n\n",
                           "\nLeft Torso:\nMedium Laser (R) (OMNIPOD)\nMedium Laser (OMNIPOD)\n\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_TRUE(text.ends_with("\nRight Leg:\n-Empty-\n\nquirk:imp_com\nhistory:Old.\n")) << text;
  // Into a buffer used before: the same text, nothing of the old one left.
  std::string buffer = "left from before";
  // The overload taking a buffer must replace its content, not append to it.
  Write(d, 3025, 1, &buffer);
  EXPECT_EQ(buffer, text);
}

// The fixed parts stand where the format's readers look for them, the other lines behind in
// their order.
TEST(MtfFormat, FixedPartsGoFirstAtTheFormatsPositions) {
  using P = SlotPart;
  struct Case {
    data::Location loc;
    std::vector<std::pair<const char*, P>> lines;
    std::vector<const char*> written;
  };
  // In the head the first life support, sensors and cockpit lead, then one other item takes the
  // fourth slot before the second sensors and life support; without such an item these two simply
  // follow the cockpit. In the centre torso three engine lines go first, then the gyro lines, then
  // the remaining engine lines, so E4 lands behind G3. Places without fixed parts, and empty ones,
  // stay as they are.
  const Case cases[] = {
      {data::kHead,
       {{"Laser", P::kOther},
        {"LS1", P::kLifeSupport},
        {"S1", P::kSensors},
        {"C", P::kCockpit},
        {"S2", P::kSensors},
        {"LS2", P::kLifeSupport}},
       {"LS1", "S1", "C", "Laser", "S2", "LS2"}},
      {data::kHead,
       {{"LS1", P::kLifeSupport},
        {"S1", P::kSensors},
        {"C", P::kCockpit},
        {"S2", P::kSensors},
        {"LS2", P::kLifeSupport}},
       {"LS1", "S1", "C", "S2", "LS2"}},
      {data::kCentreTorso,
       {{"G1", P::kGyro},
        {"E1", P::kEngine},
        {"Sink", P::kOther},
        {"G2", P::kGyro},
        {"E2", P::kEngine},
        {"E3", P::kEngine},
        {"E4", P::kEngine},
        {"G3", P::kGyro},
        {"Ammo", P::kOther},
        {"E5", P::kEngine}},
       {"E1", "E2", "E3", "G1", "G2", "G3", "E4", "E5", "Sink", "Ammo"}},
      {data::kLeftArm,
       {{"Laser", P::kOther},
        {"Shoulder", P::kActuator},
        {"Ammo", P::kOther},
        {"Upper", P::kActuator}},
       {"Shoulder", "Upper", "Laser", "Ammo"}},
      {data::kRightTorso, {{"A", P::kOther}, {"B", P::kOther}}, {"A", "B"}},
      {data::kLeftLeg, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<SlotLine> lines;
    std::vector<SlotPart> parts;
    for (const auto& [name, part] : c.lines) {
      // Only the other items get the rear mark, which makes it a tracer: if names moved without
      // their marks, the list of rear lines gathered below would differ.
      lines.push_back({.name = name, .rear = part == P::kOther});
      parts.push_back(part);
    }
    // The parts list runs parallel to the lines, one entry for each line in the same order,
    // describing them as they stood before the move.
    FixedPartsFirst(c.loc, &lines, parts);
    std::vector<std::string> written, rear;
    for (const SlotLine& l : lines) {
      written.push_back(l.name);
      if (l.rear) rear.push_back(l.name);
    }
    EXPECT_EQ(written, std::vector<std::string>(c.written.begin(), c.written.end())) << c.loc;
    // Each line moved whole, its marks with it.
    std::vector<std::string> others;
    for (const auto& [name, part] : c.lines)
      if (part == P::kOther) others.push_back(name);
    EXPECT_EQ(rear, others) << c.loc;
  }
}

TEST(MtfFormat, ReaderTakesBackWhatTheWriterWrote) {
  // Both layouts are read back because the location names differ: the arm block is headed "Right
  // Arm" for a biped and "Front Right Leg" for a quad, yet both must end in the same place of the
  // design.
  for (bool quad : {false, true}) {
    Design d = Small();
    d.quad = quad;
    d.lam = false;
    // Myomer differs between the two rounds, so the flag is seen to come back both set and clear.
    d.triple_strength = !quad;
    d.weapons.push_back({.name = "Small Laser", .location = data::kHead});
    Design back;
    Refusal why;
    ASSERT_TRUE(Parse(Write(d, 3025, 1), &back, &why)) << why.line << ": " << why.reason;
    EXPECT_EQ(back.chassis, "Gnat");
    EXPECT_EQ(back.model, "G-1");
    EXPECT_EQ(back.quad, quad);
    EXPECT_EQ(back.triple_strength, !quad);
    EXPECT_EQ(back.mass, 20);
    EXPECT_EQ(back.armour, d.armour);
    // Asserted, not expected, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(back.weapons.size(), 2u);
    EXPECT_EQ(back.weapons[0].name, "Medium Laser");
    EXPECT_EQ(back.weapons[0].location, data::kRightArm);
    EXPECT_TRUE(back.weapons[0].rear);
    EXPECT_EQ(back.weapons[1].location, data::kHead);
    ASSERT_EQ(back.slots[data::kRightArm].size(), 2u);
    EXPECT_EQ(back.slots[data::kRightArm][0].name, "Medium Laser");
    EXPECT_TRUE(back.slots[data::kRightArm][0].rear);
    EXPECT_EQ(back.lines.mass, 9);
  }
}

TEST(MtfFormat, LocationsByNameAbbreviationAndCase) {
  struct Case {
    const char* name;
    bool quad;
    bool found;
    data::Location loc;
  };
  // The quad flag decides which names exist: "Front Left Leg" is found only for a quad, where it
  // means the left arm's place, and plain "Left Leg" only for a biped. Case and doubled spaces
  // make no difference. In rows that expect no match the location is a filler and is not compared.
  const Case cases[] = {
      {"Left Arm", false, true, data::kLeftArm},
      {"left  arm", false, true, data::kLeftArm},
      {"LA", false, true, data::kLeftArm},
      {"Front Left Leg", false, false, data::kHead},
      {"Front Left Leg", true, true, data::kLeftArm},
      {"FRL", true, true, data::kRightArm},
      {"Rear Right Leg", true, true, data::kRightLeg},
      {"Left Leg", true, false, data::kHead},
      {"Centre Torso", false, true, data::kCentreTorso},
      {"CENTER TORSO", true, true, data::kCentreTorso},
      {"HD", true, true, data::kHead},
      {"Turret", false, false, data::kHead},
  };
  for (const Case& c : cases) {
    data::Location loc = data::kHead;
    EXPECT_EQ(FindLocation(c.name, c.quad, &loc), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(loc, c.loc) << c.name;
    }
  }
}

TEST(MtfFormat, MessagesShowFileTextVisibly) {
  EXPECT_EQ(Quoted("Medium Laser"), "\"Medium Laser\"");
  // Quotes and backslashes are escaped too, so the end of the quoted text cannot be mistaken.
  EXPECT_EQ(Quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Control bytes come out as a backslash, x and two capital hex digits, which keeps an escape
  // sequence in a file from acting on the terminal that shows the message.
  EXPECT_EQ(Quoted("\x1b[2J\x07"), "\"\\x1B[2J\\x07\"");
  EXPECT_EQ(Quoted("Kr\xC3\xA4he \xFF"), "\"Kr\xC3\xA4he \\xFF\"");  // UTF-8 kept, Latin-1 not
  // Long text is cut after 60 characters, with the dots inside the closing quote.
  EXPECT_EQ(Quoted(std::string(100, 'x')), "\"" + std::string(60, 'x') + "...\"");
  EXPECT_EQ(VisibleText("dir/\x01name"), "dir/\\x01name");
}

// ---- The names table ----

std::string Seed(const char* name) {
  return testing::ReadAll(std::string(KESTRAND_SOURCE_DIR) + "/seed/" + name);
}

// Short names of seed/weapons.csv by technology base.
std::set<std::pair<char, std::string>> SeedItems() {
  std::vector<std::vector<uint8_t>> records;
  std::vector<std::string> errors;
  RecordsFromCsv(data::WepLayout(), Seed("weapons.csv"), &records, &errors);
  EXPECT_TRUE(errors.empty());
  std::set<std::pair<char, std::string>> items;
  for (auto& r : records) {
    // The bytes are viewed in place as a record, which holds only while the vector lives; the set
    // therefore stores the technology letter and a string of its own.
    const auto& w = *reinterpret_cast<const data::WepRecord*>(r.data());
    items.insert({w.TECH.view()[0], w.SHORT.trimmed()});
  }
  return items;
}

TEST(MtfNames, TheSeedTableLoadsAndIsTheBuiltInOne) {
  Names names;
  std::vector<std::string> errors;
  // The front of the error list is read only when the load fails, so a successful load with an
  // empty list is no problem.
  ASSERT_TRUE(names.Load(Seed("mtf_names.csv"), &errors)) << errors.front();
  EXPECT_EQ(names.rows().size(), Names::Builtin().rows().size());
  EXPECT_GT(names.rows().size(), 300u);
}

TEST(MtfNames, EveryItemOfTheWeaponsTableHasANameAndEveryNameAnItem) {
  const Names& names = Names::Builtin();
  const auto items = SeedItems();
  for (const auto& [tech, shrt] : items) {
    // The item's technology is part of the question, since the same short name may stand in the
    // table for both bases under different format names.
    std::string written = names.ToFormat(Group::kItem, tech, shrt);
    ASSERT_FALSE(written.empty()) << tech << " " << shrt;
    // The written name reads back as that item.
    bool back = false;
    // One match among several is enough here, because a shared name, as the hatchets have, returns
    // more than one item.
    for (const NameMatch& m : names.FromFormat(tech, written))
      back |= m.group == Group::kItem && m.ours == shrt;
    EXPECT_TRUE(back) << written;
  }
  for (const Names::Row& row : names.rows()) {
    if (row.group != Group::kItem) continue;
    // Looked up by technology and short name together, so an item row needs the letter of a base
    // that has the item; a blank technology would not be found.
    EXPECT_TRUE(items.count({row.tech, row.ours})) << "line " << row.line << ": " << row.ours;
  }
}

// A name read means one item; only the hatchets share one name, told apart by their size.
TEST(MtfNames, NamesAreNotAmbiguous) {
  const Names& names = Names::Builtin();
  for (const Names::Row& row : names.rows()) {
    for (char tech : {'I', 'C'}) {
      if (row.tech != ' ' && row.tech != tech) continue;
      std::vector<NameMatch> m = names.FromFormat(tech, row.name);
      std::set<std::string> meanings;
      for (const NameMatch& x : m)
        if (x.group == row.group) meanings.insert(x.ours);
      if (row.ours.starts_with("HATCHET") || row.group == Group::kLeg) continue;
      EXPECT_EQ(meanings.size(), 1u) << "line " << row.line << ": " << row.name;
      // The row's own group must also come first, since a caller that takes the first match would
      // otherwise get another kind of part.
      EXPECT_EQ(m.front().group, row.group) << "line " << row.line << ": " << row.name;
    }
  }
}

TEST(MtfNames, DisplayAndInternalNamesAndTheirSpellings) {
  const Names& names = Names::Builtin();
  struct Case {
    char tech;
    const char* name;
    Group group;
    const char* ours;
  };
  // Only the first match is compared. Case, hyphens and a trailing "(IS)" do not matter:
  // "medium-laser" and "Medium Laser (IS)" both give MedLaser. The group separates parts sharing
  // one short name, such as HeatSink for single and double sinks.
  const Case cases[] = {
      {'I', "Medium Laser", Group::kItem, "MedLaser"},
      {'I', "ISMediumLaser", Group::kItem, "MedLaser"},
      {'I', "medium-laser", Group::kItem, "MedLaser"},
      {'I', "Medium Laser (IS)", Group::kItem, "MedLaser"},
      {'C', "CLERMediumLaser", Group::kItem, "ERMedLas"},
      {'C', "Clan ER Medium Laser", Group::kItem, "ERMedLas"},
      {'I', "LRM-20", Group::kItem, "LRM-20"},
      {'I', "IS Ammo AC/20", Group::kItem, "AC20 Amm"},
      {'I', "ISAC20 Ammo", Group::kItem, "AC20 Amm"},
      {'I', "Fusion Engine", Group::kFixed, "Engine"},
      {'I', "Upper Arm Actuator", Group::kArm, "Upper Ac"},
      {'I', "Foot Actuator", Group::kLeg, "Foot Act"},
      {'I', "ISDoubleHeatSink", Group::kDoubleSink, "HeatSink"},
      {'C', "CLDoubleHeatSink", Group::kDoubleSink, "HeatSink"},
      {'I', "Heat Sink", Group::kSingleSink, "HeatSink"},
      {'C', "CLEndoSteel", Group::kFill, "Endo"},
      {'I', "Ferro-Fibrous", Group::kFill, "Ferro"},
      {'I', "ISMASC", Group::kFill, "MASC"},
      {'I', "TSM", Group::kFill, "TRIP MYO"},
      {'C', "-Empty-", Group::kEmpty, "________"},
  };
  for (const Case& c : cases) {
    std::vector<NameMatch> m = names.FromFormat(c.tech, c.name);
    ASSERT_FALSE(m.empty()) << c.name;
    EXPECT_EQ(m.front().group, c.group) << c.name;
    EXPECT_EQ(m.front().ours, c.ours) << c.name;
  }
  EXPECT_TRUE(names.FromFormat('I', "CLERMediumLaser").empty());  // a Clan item
  // The slot labels of the slot model, as an export writes them.
  EXPECT_EQ(names.ToFormat(Group::kFixed, 'I', "Engine"), "Fusion Engine");
  EXPECT_EQ(names.ToFormat(Group::kArm, 'I', "Hand"), "Hand Actuator");
  EXPECT_EQ(names.ToFormat(Group::kLeg, 'C', "Upper"), "Upper Leg Actuator");
  EXPECT_EQ(names.ToFormat(Group::kEmpty, 'I', "________"), "-Empty-");
  for (const char* fixed : {"Life Support", "Sensors", "Cockpit", "Engine", "Gyro"})
    EXPECT_FALSE(names.ToFormat(Group::kFixed, 'C', fixed).empty()) << fixed;
  // The labels come from the slot model itself, so a label added or changed there without a row in
  // the names table fails here.
  for (const data::MechKind* kind : {&data::kStandard, &data::kQuad})
    for (std::string_view label : kind->leg_labels)
      EXPECT_FALSE(names.ToFormat(Group::kLeg, 'I', label).empty()) << label;
  for (std::string_view label : data::kStandard.arm_labels)
    EXPECT_FALSE(names.ToFormat(Group::kArm, 'I', label).empty()) << label;
  // A quad's arm places hold legs, so their labels are looked up in the leg group and not in the
  // arm group.
  for (std::string_view label : data::kQuad.arm_labels)
    EXPECT_FALSE(names.ToFormat(Group::kLeg, 'I', label).empty()) << label;
  for (const char* fill : {"Endo", "Ferro", "MASC", "TRIP MYO"})
    for (char tech : {'I', 'C'}) EXPECT_FALSE(names.ToFormat(Group::kFill, tech, fill).empty());
}

TEST(MtfNames, ABadTableIsRefusedWithItsLines) {
  Names names;
  std::vector<std::string> errors;
  // Each bad row breaks one rule, and the load goes on past it, so all six messages come back in
  // file order. Lines are counted from the header as 1. "TooLongName" has 11 characters where 8
  // are allowed, and a name of hyphens alone counts as empty.
  EXPECT_FALSE(
      names.Load("GROUP,TECH,OURS,MTF\n"
                 "item,I,MedLaser,Medium Laser\n"
                 "weapon,I,X,Y\n"
                 "item,E,X,Y\n"
                 "item,I,,Y\n"
                 "item,I,TooLongName,Y\n"
                 "fixed,,Engine,---\n"
                 "item,I,X\n",
                 &errors));
  const std::vector<std::string> want = {
      "line 3: unknown group \"weapon\"",
      "line 4: technology \"E\" is none of I, C or blank",
      "line 5: our name must have 1 to 8 characters",
      "line 6: our name must have 1 to 8 characters",
      "line 7: the format's name is empty",
      "line 8: 3 cells, the header has 4",
  };
  EXPECT_EQ(errors, want);
  EXPECT_TRUE(names.rows().empty());
  // Emptied so that the comparison below sees the messages of the second load alone.
  errors.clear();
  EXPECT_FALSE(names.Load("GROUP,OURS,MTF\n", &errors));
  EXPECT_EQ(errors, std::vector<std::string>{"line 1: the header must be GROUP,TECH,OURS,MTF"});
}

}  // namespace
}  // namespace kestrand::exchange::mtf
