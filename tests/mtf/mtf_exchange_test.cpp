// Design files of the current layout and the old one, both ways: each fixture imported with
// every figure of its file, exported back with the fixed parts where the format's readers look
// for them and what the record has no field for unchanged; names that look like keys; every
// spelling of the names table; what an export refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "exchange/mtf.h"
#include "exchange/mtf_export.h"
#include "exchange/mtf_import.h"
#include "tests/mtf/mtf_checker.h"
#include "tests/mtf/mtf_fixture.h"

namespace kestrand::testing {
namespace {

using data::MecRecord;
using exchange::mtf::Design;
using exchange::mtf::Group;

// The non-blank lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// The lines of `a` that `b` lacks, counted (a multiset difference), in a's order.
std::vector<std::string> Missing(const std::vector<std::string>& a,
                                 const std::vector<std::string>& b) {
  std::map<std::string, int> left;
  for (const std::string& l : b) ++left[l];
  std::vector<std::string> out;
  for (const std::string& l : a)
    if (left[l]-- <= 0) out.push_back(l);
  return out;
}

class MtfExchange : public MtfTest {
 protected:
  // A bare 100-ton design of `tech` with `weapons` as its weapon list and `slots` in the
  // location `place`.
  static std::string Bare(char tech, const std::string& weapons, const std::string& place,
                          const std::string& slots, const std::string& myomer = "Standard") {
    std::string text = "chassis:Probe\nmodel:P-1\nConfig:Biped\nTechBase:" +
                       std::string(tech == 'C' ? "Clan" : "Inner Sphere") +
                       "\nMass:100\nEngine:300 Fusion Engine\nMyomer:" + myomer +
                       "\nHeat Sinks:12 Single\nWalk MP:3\nJump MP:0\nArmor:Standard\n";
    for (const char* a : {"LA", "RA", "LT", "RT", "CT", "HD", "LL", "RL", "RTL", "RTR", "RTC"})
      text += std::string(a) + " Armor:0\n";
    const int lines = static_cast<int>(std::count(weapons.begin(), weapons.end(), '\n'));
    text += "\nWeapons:" + std::to_string(lines) + "\n" + weapons;
    for (const char* loc : {"Left Arm", "Right Arm", "Left Torso", "Right Torso", "Center Torso",
                            "Head", "Left Leg", "Right Leg"}) {
      text += std::string("\n") + loc + ":\n";
      if (std::string(loc) == "Left Arm" || std::string(loc) == "Right Arm")
        text += "Shoulder\nUpper Arm Actuator\nLower Arm Actuator\nHand Actuator\n";
      if (loc == place) text += slots;
    }
    return text;
  }

  // The items a file's slot lists and weapon list hold, as (location, our short name), sorted.
  std::vector<std::pair<int, std::string>> FileItems(const Design& d) {
    std::vector<std::pair<int, std::string>> out;
    for (int loc = 0; loc < data::kSlotLocations; ++loc) {
      std::map<std::string, int> lines;
      for (const auto& s : d.slots[static_cast<size_t>(loc)])
        for (const auto& m : names().FromFormat(d.tech, s.name))
          if (m.group == Group::kItem) {
            ++lines[m.ours];
            break;
          }
      for (const auto& [ours, n] : lines) {
        const data::WepRecord* w = tables_.Weapon(d.tech, ours);
        EXPECT_NE(w, nullptr) << ours;
        if (!w) continue;
        for (int k = 0; k < n / std::max(1, static_cast<int>(w->CRT)); ++k)
          out.push_back({loc, ours});
      }
    }
    for (const auto& w : d.weapons)  // items of no slots stand in the weapon list alone
      for (const auto& m : names().FromFormat(d.tech, w.name))
        if (const data::WepRecord* r = tables_.Weapon(d.tech, m.ours); r && r->CRT == 0)
          out.push_back({static_cast<int>(w.location), m.ours});
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::pair<int, std::string>> RecordItems(MecRecord mec) {
    std::vector<std::pair<int, std::string>> out;
    for (int n = 1; n <= data::kWeaponEntries; ++n) {
      if (equipment::EntryEmpty(mec, n)) continue;
      data::WeaponEntry e = data::MechWeapon(mec, n);
      out.push_back({*equipment::LocationIndex(e.loc.view()), e.weapon.trimmed()});
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Every figure the file states is the record's.
  void ExpectEveryFigure(const std::string& text, const exchange::Built& b) {
    Design d;
    exchange::mtf::Refusal why;
    ASSERT_TRUE(exchange::mtf::Parse(text, &d, &why)) << why.reason;
    const MecRecord& m = b.mech;
    EXPECT_EQ(m.TONNAGE.value(), d.mass);
    EXPECT_EQ(m.ENGINE.value(), d.engine);
    EXPECT_EQ(m.ENG_TYPE == "Y", d.xl_engine);
    EXPECT_EQ(m.WALK.value(), d.walk);
    EXPECT_EQ(m.JUMP.value(), d.jump);
    EXPECT_EQ(m.HEAT_SINK.value(), d.heat_sinks);
    EXPECT_EQ(m.HEAT_TYPE == "Y", d.double_sinks);
    EXPECT_EQ(m.INTERNAL_TYP == "Y", d.endo_steel);
    EXPECT_EQ(m.A_TYPE == "Y", d.ferro);
    EXPECT_EQ(m.TECH_BASE.str(), std::string(1, d.tech));
    EXPECT_EQ(m.MEC_TYPE == "Q", d.quad);
    const data::Dec30* armour[exchange::mtf::kArmourPlaces] = {
        &m.A_HEAD, &m.A_CTF, &m.A_CTR, &m.A_LTF, &m.A_LTR, &m.A_RTF,
        &m.A_RTR,  &m.A_LA,  &m.A_RA,  &m.A_LL,  &m.A_RL};
    for (int i = 0; i < exchange::mtf::kArmourPlaces; ++i)
      EXPECT_EQ(armour[i]->value(), d.armour[static_cast<size_t>(i)]) << "armour place " << i;
    EXPECT_EQ(RecordItems(m), FileItems(d));
  }

  std::string Export(const MecRecord& mec, const std::string& kept) {
    std::string text, why;
    EXPECT_TRUE(exchange::ExportText(mec, names(), kept, &text, &why)) << why;
    const std::vector<std::string> faults = FormatFaults(text);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults) << "\n" << text;
    return text;
  }
  // The lines a file holds that the record has no field for, in their order.
  static std::vector<std::string> KeptOf(const std::string& text) {
    Design d;
    exchange::mtf::Refusal why;
    EXPECT_TRUE(exchange::mtf::Parse(text, &d, &why)) << why.reason;
    std::vector<std::string> out;
    for (const auto& k : d.kept)
      out.push_back((k.trailing ? "(after) " : "") + k.key + ":" + k.value);
    return out;
  }
};

struct Fixture {
  const char* file;
  const char* name;   // as the record holds it
  const char* notes;  // the import's notes, joined by "; "
};
const Fixture kFixtures[] = {
    {"current_biped.mtf", "Harrier HR-5K", ""},
    {"current_omni.mtf", "Osprey Prime", "weight 44.75 of 45 tons"},
    {"current_quad.mtf", "Tortoise TRT-3Q", ""},
    {"old_long_name.mtf", "Thunderhawk Vanguard TVG-",
     "name cut to 25 characters; heat-sink slots 5 (the file has 6)"},
    {"clan_xl_double.mtf", "Kestrel Prime", "weight 49.75 of 50 tons"},
};

TEST_F(MtfExchange, FilesOfBothLayoutsImportWithEveryFigure) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.file);
    const std::string text = DesignFile(f.file);
    exchange::Built b = Import(text);
    EXPECT_EQ(b.mech.MECH_NAME.trimmed(), f.name);
    std::string notes;
    for (const std::string& n : b.notes) notes += (notes.empty() ? "" : "; ") + n;
    EXPECT_EQ(notes, f.notes);
    ExpectEveryFigure(text, b);
    // CR LF line ends and keys in capitals: the same record and the same kept lines.
    std::string shouted;
    for (const std::string& line : Lines(text)) {
      const size_t colon = line.find(':');
      const bool header = colon != std::string::npos && colon + 1 == line.size();
      shouted += (colon == std::string::npos || header || line.find(", ") != std::string::npos
                      ? line
                      : LowerCase(line.substr(0, colon)) + line.substr(colon)) +
                 "\r\n";
      if (header) shouted.insert(shouted.size() - 2 - line.size(), "\r\n");
    }
    exchange::Built again = Import(shouted);
    EXPECT_EQ(std::memcmp(&again.mech, &b.mech, sizeof b.mech), 0);
    EXPECT_EQ(KeptOf(shouted).size(), KeptOf(text).size());
  }
  // The current layout's repeated keys, each kept in its order.
  std::vector<std::string> quirks, systems;
  for (const std::string& k : KeptOf(DesignFile("current_biped.mtf"))) {
    if (k.starts_with("quirk:")) quirks.push_back(k.substr(6));
    if (k.starts_with("(after) system")) systems.push_back(k.substr(8));
  }
  EXPECT_EQ(quirks, (std::vector<std::string>{"command_mech", "imp_com", "battle_fists_la"}));
  EXPECT_EQ(systems.size(), 7u);
  EXPECT_EQ(systems.front(), "systemmanufacturer:CHASSIS:Orbis");
}

// Keys we do not know, and those the format repeats, are kept where they stood and written back.
TEST_F(MtfExchange, UnknownAndRepeatedKeysAreKept) {
  std::string text = DesignFile("current_quad.mtf");
  text.insert(text.find("Mass:60"), "generator:SomeTool 1.2\ncargo:2 tons\nquirk:stable\n");
  text += "notes:first\nnotes:second\n";
  exchange::Built b = Import(text);
  EXPECT_EQ(
      KeptOf(text),
      (std::vector<std::string>{
          "Era:3026", "Rules Level:1", "quirk:stable", "quirk:rugged_1", "generator:SomeTool 1.2",
          "cargo:2 tons", "quirk:stable", "(after) history:Slow, steady and hard to knock over.",
          "(after) systemmanufacturer:CHASSIS:Tessel", "(after) systemmanufacturer:ENGINE:Core 240",
          "(after) notes:first", "(after) notes:second"}));
  const std::string out = Export(b.mech, b.kept);
  EXPECT_EQ(KeptOf(out), KeptOf(text));
  EXPECT_NE(out.find("quirk:rugged_1\ngenerator:SomeTool 1.2\ncargo:2 tons\nquirk:stable\n"),
            std::string::npos)
      << out;
}

// Each fixture exported with what its import kept, compared line by line with the file. The
// differences every export has: our spelling of the values we model and of their keys, the
// weapon list holding every entry of the record (ammunition and equipment too, one line each,
// without a count), no "Run MP:" (the walk gives it), blank lines of our own, and the slots our
// rules place themselves (distributed MASC). Listed per fixture: the lines of the file the
// export does not have, then the export's lines the file does not have, the keys we model
// left out.
TEST_F(MtfExchange, ExportsGiveBackTheFileLineByLine) {
  struct Case {
    const char* file;
    std::vector<std::string> lost, added;
  };
  const Case cases[] = {
      {"current_biped.mtf",
       {"techbase:Inner Sphere", "engine:275 Fusion Engine(IS)", "structure:IS Standard",
        "run mp:8", "1 ISLBXAC10, Right Torso, Ammo:20", "1 ISMediumLaser, Left Arm",
        "1 ISMediumLaser, Right Arm", "1 ISStreakSRM2, Left Torso, Ammo:50",
        "1 ISMachine Gun, Left Torso, Ammo:200", "Weapons:5"},
       {"TechBase:Inner Sphere", "Engine:275 Fusion Engine", "Structure:Standard", "Weapons:9",
        "ISLBXAC10, Right Torso, Ammo:20", "ISMediumLaser, Left Arm", "ISMediumLaser, Right Arm",
        "ISStreakSRM2, Left Torso, Ammo:50", "IS Streak SRM 2 Ammo, Left Torso",
        "ISMachine Gun, Left Torso, Ammo:200", "IS Ammo MG - Full, Left Torso",
        "ISLBXAC10 CL Ammo, Right Torso", "ISLBXAC10 CL Ammo, Right Torso"}},
      {"current_omni.mtf",
       {"techbase:Clan", "engine:270 XL (Clan) Engine", "structure:Clan Standard", "Weapons:5",
        "1 CLLBXAC10, Right Torso, Ammo:10", "1 CLERMediumLaser, Left Arm",
        "1 CLERMediumLaser, Left Arm", "1 CLERMediumLaser, Right Arm",
        "1 CLLRM5, Left Torso, Ammo:24"},
       {"TechBase:Clan", "Engine:270 XL Fusion Engine", "Structure:Standard", "Weapons:8",
        "CLLBXAC10, Right Torso, Ammo:10", "CLERMediumLaser, Left Arm", "CLERMediumLaser, Left Arm",
        "CLERMediumLaser, Right Arm", "CLLRM5, Left Torso, Ammo:24", "CLArtemisIV, Left Torso",
        "CLLRM5 Ammo (Clan) Artemis-capable, Left Torso", "CLLBXAC10 CL Ammo, Right Torso"}},
      {"current_quad.mtf", {"Weapons:6"}, {"Weapons:7", "IS Ammo LRM-10, Left Torso"}},
      // The old layout's name lines become keys; our rules give five heat-sink slots, not six.
      {"old_long_name.mtf",
       {"Version:1.0", "Thunderhawk Vanguard", "TVG-5A-2R", "Heat Sink", "Weapons:3"},
       {"chassis:Thunderhawk Vanguard", "model:TVG-5A-2R", "-Empty-", "Weapons:9",
        "Jump Jet, Center Torso", "Jump Jet, Center Torso", "Jump Jet, Left Leg",
        "Jump Jet, Left Leg", "Jump Jet, Right Leg", "Jump Jet, Right Leg"}},
  };
  auto modelled = [](const std::string& line) {
    const std::string key = LowerCase(line.substr(0, line.find(':')));
    for (const char* k : {"mass", "myomer", "heat sinks", "walk mp", "jump mp", "armor"})
      if (key == k) return true;
    return key.ends_with(" armor");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = DesignFile(c.file);
    exchange::Built b = Import(text);
    const std::string out = Export(b.mech, b.kept);
    std::vector<std::string> lost, added;
    for (const std::string& l : Missing(Lines(text), Lines(out)))
      if (!modelled(l)) lost.push_back(l);
    for (const std::string& l : Missing(Lines(out), Lines(text)))
      if (!modelled(l)) added.push_back(l);
    auto sorted = [](std::vector<std::string> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(lost), sorted(c.lost)) << out;
    EXPECT_EQ(sorted(added), sorted(c.added)) << out;
    // Nothing kept is lost on the way back, and the export reads back to the same record.
    EXPECT_EQ(KeptOf(out), KeptOf(text));
    exchange::Built back = Import(out);
    EXPECT_EQ(std::memcmp(&back.mech, &b.mech, sizeof b.mech), 0);
    EXPECT_EQ(Export(back.mech, back.kept), out);
  }
}

// An edited design keeps what its file said that still applies.
TEST_F(MtfExchange, KeptLinesOutliveAnEdit) {
  exchange::Built b = Import(DesignFile("current_biped.mtf"));
  const std::vector<std::string> kept = KeptOf(DesignFile("current_biped.mtf"));
  MecRecord edited = b.mech;
  edited.A_HEAD = 8;
  edited.A_CTF = 20;
  std::string out = Export(edited, b.kept);
  EXPECT_EQ(KeptOf(out), kept);
  EXPECT_NE(out.find("HD Armor:8\n"), std::string::npos);
  EXPECT_NE(out.find("chassis:Harrier\nmodel:HR-5K\nmul id:4417\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ISLBXAC10, Right Torso, Ammo:20\n"), std::string::npos);
  // Renamed: the record's name, split as ours; the rest stays.
  edited.MECH_NAME = "Harrier HR-6";
  out = Export(edited, b.kept);
  EXPECT_NE(out.find("chassis:Harrier\nmodel:HR-6\n"), std::string::npos) << out;
  EXPECT_EQ(KeptOf(out), kept);
  // The long name comes back whole while the record keeps the cut one.
  exchange::Built cut = Import(DesignFile("old_long_name.mtf"));
  EXPECT_NE(Export(cut.mech, cut.kept).find("chassis:Thunderhawk Vanguard\nmodel:TVG-5A-2R\n"),
            std::string::npos);
  EXPECT_NE(Export(cut.mech, "").find("chassis:Thunderhawk Vanguard\nmodel:TVG-\n"),
            std::string::npos);
}

// A name whose last word reads like a key comes back as it was.
TEST_F(MtfExchange, NamesThatLookLikeKeys) {
  exchange::Built b = Import(DesignFile("light_biped.mtf"));
  for (const char* name : {"Kestrel Gyro:", "Bulwark Mass:20", "Sparrow Armor:6", "Head:",
                           "Left Arm: X", "Weapons:3 W", "Version:1.0", "chassis:x model:y"}) {
    SCOPED_TRACE(name);
    MecRecord m = b.mech;
    m.MECH_NAME = name;
    const std::string out = Export(m, "");
    exchange::Built back = Import(out);
    EXPECT_EQ(back.mech.MECH_NAME.trimmed(), name) << out;
    EXPECT_EQ(std::memcmp(&back.mech, &m, sizeof m), 0) << out;
  }
}

// Every name of the names table for an item of our weapons table brings that item in.
TEST_F(MtfExchange, EverySpellingOfTheNamesTable) {
  int tried = 0;
  for (const auto& row : names().rows()) {
    if (row.group != Group::kItem) continue;
    for (char tech : {'I', 'C'}) {
      if (row.tech != ' ' && row.tech != tech) continue;
      const data::WepRecord* w = tables_.Weapon(tech, row.ours);
      ASSERT_NE(w, nullptr) << row.ours;
      // A hatchet goes in an arm with a hand, of the size 100 tons ask (7); the rest in the
      // right torso of a bare 100-ton design.
      const bool hatchet = row.ours.starts_with("HATCHET");
      if (hatchet && row.ours != "HATCHET7") continue;
      const std::string place = hatchet ? "Left Arm" : "Right Torso";
      std::string slots;
      for (int k = 0; k < static_cast<int>(w->CRT); ++k) slots += row.name + "\n";
      const std::string text = Bare(tech, row.name + ", " + place + "\n", place, slots);
      SCOPED_TRACE(std::string(1, tech) + " \"" + row.name + "\" for " + row.ours);
      exchange::Built b = Import(text);
      const auto items = RecordItems(b.mech);
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].second, row.ours);
      EXPECT_EQ(items[0].first, hatchet ? data::kLeftArm : data::kRightTorso);
      ++tried;
    }
  }
  EXPECT_GT(tried, 350);
}

// The fittings' spellings: MASC and triple-strength myomer, in a slot list or as the myomer.
TEST_F(MtfExchange, FittingSpellings) {
  struct Case {
    char tech;
    const char* line;
    const char* myomer;
    bool masc, tsm;
  };
  const Case cases[] = {
      {'I', "ISMASC", "Standard", true, false},
      {'I', "MASC", "Standard", true, false},
      {'I', "Myomer:MASC", "MASC", true, false},
      {'C', "Myomer:MASC", "Standard", true, false},
      {'C', "CLMASC", "Standard", true, false},
      {'I', "TSM", "Standard", false, true},
      {'I', "Triple Strength Myomer", "Standard", false, true},
      {'I', "ISTSM", "Triple-Strength", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.myomer);
    exchange::Built b =
        Import(Bare(c.tech, "", "Right Torso", std::string(c.line) + "\n", c.myomer));
    EXPECT_EQ(b.mech.MASC == "Y", c.masc);
    EXPECT_EQ(b.mech.TRIMYO == "Y", c.tsm);
  }
}

// A file whose arm lists no shoulder or upper arm still gets them, as every arm of the format
// has them, and so exports back.
TEST_F(MtfExchange, AnArmListedWithoutShoulderGetsOne) {
  std::string text = DesignFile("light_biped.mtf");
  const size_t at = text.find("Left Arm:\n") + 10;
  ASSERT_EQ(text.compare(at, 28, "Shoulder\nUpper Arm Actuator\n"), 0) << text.substr(at, 40);
  text.replace(at, 28, "-Empty-\n-Empty-\n");
  exchange::Built b = Import(text);
  EXPECT_EQ(b.mech.LAS.str(), "Y");
  EXPECT_EQ(b.mech.LAU.str(), "Y");
  bool noted = false;
  for (const std::string& n : b.notes) noted |= n.starts_with("Left Arm: Shoulder, Upper Ac added");
  EXPECT_TRUE(noted) << ::testing::PrintToString(b.notes);
  exchange::Built back = Import(Export(b.mech, b.kept));
  EXPECT_EQ(std::memcmp(&back.mech, &b.mech, sizeof b.mech), 0);
}

TEST_F(MtfExchange, AnArmWithoutShoulderIsRefusedOnExport) {
  exchange::Built b = Import(DesignFile("light_biped.mtf"));
  MecRecord m = b.mech;
  m.RAS = "N";
  std::string text, why;
  EXPECT_FALSE(exchange::ExportText(m, names(), "", &text, &why));
  EXPECT_EQ(why,
            "the right arm has no shoulder or upper arm actuator, which every arm of the "
            "format has");
}

}  // namespace
}  // namespace kestrand::testing
