// Export then import gives back the record: for the hand-written designs, and for random
// designs of both kinds built the way the editor builds them (the design rules' checks field
// by field, the weapon list and the slot model item by item, the save's build).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/mech_kind.h"
#include "design/rules.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "exchange/mtf_export.h"
#include "exchange/mtf_import.h"
#include "tests/mtf/mtf_checker.h"
#include "tests/mtf/mtf_fixture.h"

namespace kestrand::testing {
namespace {

using data::MecRecord;

// The fields in which two records differ, for a readable failure.
std::string Differences(const MecRecord& a, const MecRecord& b) {
  std::string out;
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pb = reinterpret_cast<const uint8_t*>(&b);
  for (const FieldInfo& f : data::MecLayout().fields)
    for (int k = 1; k <= f.count; ++k) {
      // The index k starts at 1, for FieldText and in the printed name alike, so a fault in the
      // second element of an array field shows as [2].
      std::string x = FieldText(f, pa, k), y = FieldText(f, pb, k);
      if (x != y)
        out += std::string(f.name) + (f.count > 1 ? "[" + std::to_string(k) + "]" : "") + ": " + x +
               " / " + y + "\n";
    }
  // An empty result does not prove the records equal: the text of each layout field is compared
  // here, while the test itself compares raw bytes.
  return out;
}

// Fixture for the round trip. Its one helper takes a finished record from either source, a design
// file or the random builder, and uses the tables and names that MtfTest holds.
class RoundTrip : public MtfTest {
 protected:
  // Exports `mec`, imports the text, and expects the same record.
  void ExpectRoundTrip(const MecRecord& mec, const std::string& what,
                       const std::string& kept = {}) {
    SCOPED_TRACE(what);
    std::string text, why;
    // A failed ASSERT leaves this helper only, not the test that called it; a caller that loops
    // has to look at HasFailure() itself.
    ASSERT_TRUE(exchange::ExportText(mec, names(), kept, &text, &why)) << why;
    const std::vector<std::string> faults = FormatFaults(text);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults) << "\n" << text;
    exchange::Built back;
    exchange::mtf::Refusal refusal;
    ASSERT_TRUE(exchange::ImportText(text, tables_, names(), &back, &refusal))
        << "line " << refusal.line << ": " << refusal.reason << "\n"
        << text;
    // Every byte of the record counts, also those no field text would show. The streamed list of
    // differences is built only when the comparison fails.
    EXPECT_EQ(std::memcmp(&back.mech, &mec, sizeof mec), 0) << Differences(back.mech, mec) << text;
    // The file written again is the same file.
    std::string again;
    // This export is given back.kept, not the caller's kept, so whatever lines the first export
    // took from there must have survived the import as well.
    ASSERT_TRUE(exchange::ExportText(back.mech, names(), back.kept, &again, &why)) << why;
    EXPECT_EQ(again, text);
  }
};

TEST_F(RoundTrip, HandWrittenDesigns) {
  for (const char* file :
       {"light_biped.mtf", "assault_biped.mtf", "clan_xl_double.mtf", "quad.mtf"}) {
    exchange::Built b = Import(DesignFile(file));
    ExpectRoundTrip(b.mech, file, b.kept);
  }
}

// A random design of `kind`, built as the editor builds one. False when the design came out
// over its weight or short of slots (the editor would not let it be saved).
class RandomDesign {
 public:
  // The arguments are held by reference and must outlive the design. Sharing the generator makes
  // each design continue the one random sequence.
  RandomDesign(std::mt19937& rng, const data::MechKind& kind, const exchange::Tables& tables,
               const std::vector<data::WepRecord>& weapons)
      : rng_(rng), kind_(kind), tables_(tables), weapons_(weapons) {}

  // Answers the editor's questions in order and recalculates after each, because later steps read
  // what earlier ones left in values_. The armour needs its maxima, the items need the weight and
  // the free slots.
  bool Build(MecRecord& m, int number) {
    // Clears every field first: the round trip compares whole records, including fields that no
    // step below sets.
    for (const FieldInfo& f : data::MecLayout().fields)
      ClearField(f, reinterpret_cast<uint8_t*>(&m));
    m.MEC_TYPE = std::string_view(&kind_.type, 1);
    equipment::BlankNewRecord(m, kind_);
    equipment::InitWeaponList(m, kind_);
    choices_ = design::InitialChoices(m, kind_);
    values_ = {};
    // A double blank too: the name must come back as it was.
    const char* chassis[] = {"Hunter", "Iron Fist", "Grey Heron ", "Stalker"};
    m.MECH_NAME = std::string(chassis[Pick(4)]) + " R-" + std::to_string(number);
    const bool clan = Pick(2) == 1;
    m.TECH_BASE = clan ? "C" : "I";
    // Gives 20 to 100 tons in steps of five: Pick(17) is at most 16, and 20 + 5 * 16 = 100.
    const int tonnage = 20 + 5 * Pick(17);
    m.TONNAGE = tonnage;
    // The first pass already takes this row, so it is looked up before it. The engine row is still
    // null for the passes until the rating is known.
    int_ = tables_.Internal(tonnage);
    Pass(m);
    m.INTERNAL_TYP = Pick(3) == 0 ? "Y" : "N";
    design::EndoCheck(m);
    Pass(m);
    // Walk starts at 2 to 7 and drops until the rating is at most 400: 100 tons with walk 7 ends
    // at walk 4, rating 400.
    int walk = 2 + Pick(6);
    while (tonnage * walk > 400) --walk;
    m.ENGINE = tonnage * walk;
    eng_ = tables_.Engine(tonnage * walk);
    Pass(m);
    choices_.xl = Pick(3) == 0 ? "Y" : "N";
    design::XlCheck(m, choices_.xl);
    Pass(m);
    m.HEAT_SINK = 10 + Pick(8);
    m.HEAT_TYPE = Pick(3) == 0 ? "Y" : "N";
    // kStay means the editor would keep the player on this field, so the count falls back to 10.
    if (design::HeatSinkCheck(m, kind_).go == design::Go::kStay) m.HEAT_SINK = 10;
    Pass(m);
    m.A_TYPE = Pick(4) == 0 ? "Y" : "N";
    design::FerroCheck(m);
    Pass(m);
    // Each answer decides the next question. After MASC, kNext asks for L.A.M., while kMyomer
    // skips it and goes straight to the myomer; any other result ends the questions.
    if (kind_.masc_lam_myomer) {
      choices_.masc = Pick(5) == 0 ? "Y" : "N";
      design::Go go = design::MascCheck(m, kind_, choices_).go;
      Pass(m);
      if (go == design::Go::kNext) {
        choices_.lam = Pick(6) == 0 ? "Y" : "N";
        go = design::LamCheck(m, kind_, choices_).go;
        Pass(m);
      }
      if (go == design::Go::kNext || go == design::Go::kMyomer) {
        choices_.tsm = Pick(5) == 0 ? "Y" : "N";
        design::MyomerCheck(m, kind_, choices_);
        Pass(m);
      }
    }
    Armour(m);
    Actuators(m);
    Items(m);
    // Items can stop right after an addition, before a pass has counted it, so the weight and
    // slots are settled here before they are judged.
    values_ = design::RecalculateUntilStable(m, kind_, int_, eng_, choices_, values_);
    if (values_.actual_tons > m.TONNAGE || values_.crit_free < 0) return false;
    equipment::BuildAtSave(m, kind_);
    return true;
  }

 private:
  // Returns 0 to n - 1, so n must be at least 1. The distribution's results are left to the
  // standard library, so another one may build other designs from the same seed.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  void Pass(MecRecord& m) {
    values_ = design::Recalculate(m, kind_, int_, eng_, choices_, values_);
  }

  void Armour(MecRecord& m) {
    using design::ArmourField;
    struct Entry {
      ArmourField field;
      design::ArmourRow row;
      data::Dec30* value;
      data::Dec30* front;
    };
    // Each front stands before its rear, because the rear's room is what the front just set leaves
    // over. Arms and legs are one entry each, with the left limb's field as the value.
    const Entry entries[] = {
        {design::kHeadArmour, design::kHeadRow, &m.A_HEAD, nullptr},
        {design::kCentreFront, design::kCentreRow, &m.A_CTF, nullptr},
        {design::kCentreRear, design::kCentreRow, &m.A_CTR, &m.A_CTF},
        {design::kLeftFront, design::kLeftTorsoRow, &m.A_LTF, nullptr},
        {design::kLeftRear, design::kLeftTorsoRow, &m.A_LTR, &m.A_LTF},
        {design::kRightFront, design::kRightTorsoRow, &m.A_RTF, nullptr},
        {design::kRightRear, design::kRightTorsoRow, &m.A_RTR, &m.A_RTF},
        {design::kArms, design::kArmRow, &m.A_LA, nullptr},
        {design::kLegs, design::kLegRow, &m.A_LL, nullptr},
    };
    for (const Entry& e : entries) {
      // The value comes from the upper half of the room. With a maximum of 12 and a front of 8,
      // the rear has room for 4 and gets 2 to 4.
      int room = static_cast<int>(values_.armour[e.row].max) -
                 (e.front ? static_cast<int>(e.front->value()) : 0);
      *e.value = Pick(room / 2 + 1) + room / 2;
      EXPECT_EQ(design::ArmourCheck(m, values_, e.field).go, design::Go::kNext);
      Pass(m);
    }
  }

  void Actuators(MecRecord& m) {
    if (!kind_.actuator_switches) {
      design::FixedActuators(m, kind_);
      Pass(m);
      return;
    }
    design::ActuatorPanel panel = design::InitialActuators(m);
    // Hands and lower arms come and go; the format has every arm with a shoulder and an upper
    // arm (menus 3, 4, 7, 8), and an export refuses one without.
    for (size_t k = 0; k < panel.menu.size(); ++k)
      panel.menu[k] = k % 4 >= 2 || Pick(3) != 0 ? "Y" : "N";
    // Follows the cascade as the editor's cursor would: it may end early with kCommit or jump to
    // the right hand. The answers stay in the panel until CommitActuators puts them in the record.
    for (int s = design::kLeftHand; s <= design::kRightShoulder;) {
      design::Go go = design::ActuatorCascade(panel, static_cast<design::ActuatorSwitch>(s)).go;
      Pass(m);
      if (go == design::Go::kCommit) break;
      s = go == design::Go::kRightHand ? design::kRightHand : s + 1;
    }
    design::CommitActuators(m, kind_, panel);
    Pass(m);
  }

  void Items(MecRecord& m) {
    const char tech = m.TECH_BASE == "C" ? 'C' : 'I';
    std::vector<const data::WepRecord*> mine;
    for (const data::WepRecord& w : weapons_)
      if (w.TECH == std::string_view(&tech, 1)) mine.push_back(&w);
    const int wanted = Pick(kind_.weapon_entries + 1);
    int n = 0;
    // Misfits are simply drawn again; the limit of 60 ends the search when little fits, so a
    // design may have fewer items than wanted.
    for (int attempt = 0; attempt < 60 && n < wanted; ++attempt) {
      const data::WepRecord& wep = *mine[static_cast<size_t>(Pick(static_cast<int>(mine.size())))];
      const int loc = Pick(data::kSlotLocations);
      const std::string code = data::MechSlots(m, loc).code;
      // Counts the item added last, so that the refusal below judges the present weight.
      Pass(m);
      // An item of size 0 is still asked to find one free slot.
      const int size = static_cast<int>(wep.CRT);
      if (equipment::FreeSlots(m, kind_, loc) < std::max(size, 1) ||
          equipment::SlotsLeft(m, kind_) < std::max(size, 1))
        continue;
      if (equipment::AdditionRefusal(m, kind_, code, wep, values_.actual_tons)) continue;
      // The entry number n + 1 advances only on success, which keeps the weapon list without gaps.
      if (equipment::AddItem(m, kind_, n + 1, wep, code, Pick(4) == 0)) ++n;
    }
  }

  std::mt19937& rng_;
  const data::MechKind& kind_;
  const exchange::Tables& tables_;
  const std::vector<data::WepRecord>& weapons_;
  const data::IntRecord* int_ = nullptr;
  const data::EngRecord* eng_ = nullptr;
  design::Choices choices_;
  design::DesignValues values_;
};

TEST_F(RoundTrip, RandomDesignsOfBothKinds) {
  std::vector<data::WepRecord> weapons;
  std::string why;
  ASSERT_TRUE(exchange::ForEachRecord(
      data::WeaponsFile(), kRecordOrder, [&] { weapons.push_back(WEP); }, &why))
      << why;
  std::mt19937 rng(20240613);
  int built = 0;
  // How often each feature the format carries came up: every one must have been tried.
  std::map<std::string, int> seen;
  for (int i = 0; i < 300; ++i) {
    // Every third design is a quad: 100 of the 300.
    const data::MechKind& kind = i % 3 == 2 ? data::kQuad : data::kStandard;
    RandomDesign design(rng, kind, tables_, weapons);
    MecRecord m;
    if (!design.Build(m, i)) continue;
    ++built;
    // Read from the finished record, not from the answers, since a check may have turned an answer
    // down.
    const std::pair<const char*, bool> features[] = {
        {"quad", m.MEC_TYPE == "Q"},
        {"Clan", m.TECH_BASE == "C"},
        {"X/L", m.ENG_TYPE == "Y"},
        {"endo steel", m.INTERNAL_TYP == "Y"},
        {"ferro", m.A_TYPE == "Y"},
        {"double sinks", m.HEAT_TYPE == "Y"},
        {"MASC", m.MASC == "Y"},
        {"L.A.M.", m.LAM == "Y"},
        {"myomer", m.TRIMYO == "Y"},
        {"jump jets", m.JUMP > 0},
        {"no left hand", m.LAH == "N"},
        {"rear mount",
         [&] {
           for (int n = 1; n <= data::kWeaponEntries; ++n)
             if (data::MechWeapon(m, n).rear == "r") return true;
           return false;
         }()},
    };
    // Adding 0 still creates the entry, so a feature that never came up stays in the map at 0 and
    // fails the last check.
    for (const auto& [name, present] : features) seen[name] += present ? 1 : 0;
    ExpectRoundTrip(m, "design " + std::to_string(i) + " " + m.MECH_NAME.trimmed());
    // Stops at the first bad design instead of repeating its failure for the rest.
    if (HasFailure()) break;
  }
  EXPECT_GE(built, 150);
  for (const auto& [name, count] : seen) EXPECT_GT(count, 0) << name;
}

// A hatchet of the size the rules ask for, with a hand, comes back as that hatchet.
TEST_F(RoundTrip, HatchetOfTheRightSize) {
  std::string text = DesignFile("light_biped.mtf");
  // One laser line becomes two hatchet lines, the two slots that HATCHET2 below stands for; the
  // heat sink is put back as it was.
  text.replace(text.find("Small Laser\nHeat Sink"), 21, "Hatchet\nHatchet\nHeat Sink");
  text.replace(text.find("Small Laser, Left Arm"), 21, "Hatchet, Left Arm");
  text.replace(text.find("Jump MP:6"), 9, "Jump MP:3");
  // Each round finds the last jet still left, as the one before it has become empty. Three go, to
  // agree with the jump of 3.
  for (int k = 0; k < 3; ++k) text.replace(text.rfind("Jump Jet\n"), 9, "-Empty-\n");
  exchange::Built b = Import(text);
  EXPECT_EQ(data::MechWeapon(b.mech, 2).weapon.trimmed(), "HATCHET2");
  EXPECT_EQ(b.mech.JUMP, 3);
  ExpectRoundTrip(b.mech, "hatchet");
}

}  // namespace
}  // namespace kestrand::testing
