// Random designs of both kinds with random additions, removals, design changes and saves: after
// every save each location's labels and counters agree with what the weapon list and the design
// say, nothing beyond capacity is written, and removing every item gives the slots of the design
// saved without them. The seed is fixed; a failure prints its sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "design/rules.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "tests/design/mech_fixture.h"

namespace kestrand::testing {
namespace {

using data::kQuad;
using data::kStandard;

constexpr std::string_view kBeyond = "beyond capacity";

// What the user chose; everything the slots depend on besides the weapons.
struct Design {
  const MechKind* kind = &kStandard;
  bool clan = false;
  double tonnage = 50;
  double engine = 200;
  double sinks = 10;
  bool double_sinks = false;
  bool xl = false, endo = false, ferro = false, masc = false, myomer = false;
  int left_actuators = 0, right_actuators = 0;  // from the shoulder down (the cascade's shapes)

  std::string Describe() const {
    std::ostringstream s;
    s << kind->name << (clan ? " Clan" : " IS") << " " << tonnage << "t engine " << engine
      << " sinks " << sinks << (double_sinks ? " double" : "") << (xl ? " XL" : "")
      << (endo ? " endo" : "") << (ferro ? " ferro" : "") << (masc ? " MASC" : "")
      << (myomer ? " myomer" : "") << " actuators " << left_actuators << "/" << right_actuators;
    return s.str();
  }
};

// One item of the weapon list as the model keeps it.
struct Placed {
  std::string name;
  int location;
  int crt;
};

Design RandomDesign(std::mt19937& rng, const MechKind* kind) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Design d;
  d.kind = kind;
  d.clan = pick(0, 1);
  d.tonnage = 5 * pick(4, 20);
  d.engine = 5 * pick(4, 80);
  d.sinks = pick(0, 3) == 0 ? pick(0, 40) : pick(10, 16);
  d.double_sinks = pick(0, 2) == 0;
  d.xl = pick(0, 1);
  d.endo = pick(0, 2) == 0;
  d.ferro = pick(0, 2) == 0;
  d.masc = pick(0, 3) == 0;
  d.myomer = !d.masc && pick(0, 3) == 0;
  d.left_actuators = pick(0, 4);
  d.right_actuators = pick(0, 4);
  return d;
}

// Puts the design into the record through the editor's field checks, then recalculates it as
// the save does.
void Apply(MecRecord& m, const Design& d) {
  const MechKind& kind = *d.kind;
  m.TECH_BASE = d.clan ? "C" : "I";
  m.TONNAGE = d.tonnage;
  m.ENGINE = d.engine;
  m.HEAT_SINK = d.sinks;
  m.HEAT_TYPE = d.double_sinks ? "Y" : "N";
  m.INTERNAL_TYP = d.endo ? "Y" : "N";
  m.A_TYPE = d.ferro ? "Y" : "N";
  design::EndoCheck(m);
  design::XlCheck(m, String<1>::Of(d.xl ? "Y" : "N"));
  design::FerroCheck(m);
  design::Choices choices;
  choices.masc = d.masc ? "Y" : "N";
  choices.tsm = d.myomer ? "Y" : "N";
  design::MascCheck(m, kind, choices);
  design::LamCheck(m, kind, choices);
  design::MyomerCheck(m, kind, choices);
  if (kind.actuator_switches) {
    design::ActuatorPanel panel = design::InitialActuators(m);
    for (int i = 0; i < 4; ++i) {
      // Switches in field order run hand, lower, upper, shoulder: the shoulder is i = 3.
      panel.menu[design::kLeftHand + i] = 3 - i < d.left_actuators ? "Y" : "N";
      panel.menu[design::kRightHand + i] = 3 - i < d.right_actuators ? "Y" : "N";
    }
    design::CommitActuators(m, kind, panel);
  } else {
    design::FixedActuators(m, kind);
  }
  IntRecord row = StructureRow(d.tonnage, d.tonnage / 10, 10, 8, 5, 7);
  EngRecord eng = EngineRow(static_cast<int>(d.engine), d.engine / 20);
  design::RecalculateUntilStable(m, kind, &row, &eng, choices, {});
}

void Save(MecRecord& m, const Design& d) {
  Apply(m, d);
  equipment::BuildAtSave(m, *d.kind);
}

MecRecord Fresh(const Design& d) {
  MecRecord m = NewMech(*d.kind, kBeyond);
  equipment::BlankNewRecord(m, *d.kind);
  equipment::PreFill(m, *d.kind);
  equipment::InitWeaponList(m, *d.kind);
  Apply(m, d);
  return m;
}

int ExpectedUsed2(const Design& d, int loc) {
  switch (loc) {
    case data::kLeftArm:
      return d.kind->actuator_switches ? d.left_actuators : 4;
    case data::kRightArm:
      return d.kind->actuator_switches ? d.right_actuators : 4;
    case data::kLeftTorso:
    case data::kRightTorso:
      return d.xl ? (d.clan ? 2 : 3) : 0;
    default:
      return 0;
  }
}

// The labels a location must hold after a save, built from the design and the list alone:
// fixed labels and weapons in the kind's order, cut at capacity, then the distributed items in
// the fill order, then free slots.
std::vector<std::vector<std::string>> ExpectedSlots(const MecRecord& m, const Design& d,
                                                    const std::vector<Placed>& list) {
  const MechKind& kind = *d.kind;
  std::vector<std::vector<std::string>> slots(data::kSlotLocations);
  for (int loc = 0; loc < data::kSlotLocations; ++loc) {
    std::vector<std::string> weapons;
    for (const Placed& p : list)
      if (p.location == loc) weapons.insert(weapons.end(), p.crt, p.name);
    std::vector<std::string> fixed;
    switch (loc) {
      case data::kHead:
        fixed = {"Life Support", "Sensors", "Cockpit", "Sensors", "Life Support"};
        break;
      case data::kCentreTorso:
        fixed = {"Engine", "Engine", "Engine", "Engine", "Engine",
                 "Engine", "Gyro",   "Gyro",   "Gyro",   "Gyro"};
        break;
      case data::kLeftLeg:
      case data::kRightLeg:
        fixed.assign(kind.leg_labels.begin(), kind.leg_labels.end());
        break;
      case data::kLeftArm:
      case data::kRightArm:
        fixed.assign(kind.arm_labels.begin(), kind.arm_labels.begin() + ExpectedUsed2(d, loc));
        break;
      default:
        fixed.assign(ExpectedUsed2(d, loc), "Engine");
    }
    std::vector<std::string>& s = slots[loc];
    bool ahead = equipment::FixedAhead(loc) > 0;
    s = ahead ? fixed : weapons;
    s.insert(s.end(), ahead ? weapons.begin() : fixed.begin(), ahead ? weapons.end() : fixed.end());
    if (static_cast<int>(s.size()) > kind.capacity[loc]) s.resize(kind.capacity[loc]);
  }
  std::vector<std::string> fill;
  auto add = [&](const char* label, double n) { fill.insert(fill.end(), int(n), label); };
  add("HeatSink", m.HEAT_CRIT);
  add("Endo", m.ENDO_CRIT);
  add("Ferro", m.FERRO_CRIT);
  if (kind.masc_lam_myomer) {
    add("MASC", m.MASC_USED);
    add("TRIP MYO", m.TRIPMYO_USED);
  }
  size_t next = 0;
  for (int loc : {data::kHead, data::kLeftArm, data::kRightArm, data::kLeftTorso, data::kRightTorso,
                  data::kCentreTorso, data::kLeftLeg, data::kRightLeg}) {
    while (static_cast<int>(slots[loc].size()) < kind.capacity[loc])
      slots[loc].push_back(next < fill.size() ? fill[next++] : "________");
  }
  return slots;
}

// Empty when the record agrees with the design and the list; else what differs.
std::string Disagreement(MecRecord& m, const Design& d, const std::vector<Placed>& list) {
  const MechKind& kind = *d.kind;
  std::ostringstream out;
  auto expected = ExpectedSlots(m, d, list);
  for (int loc = 0; loc < data::kSlotLocations; ++loc) {
    data::SlotArea a = data::MechSlots(m, loc);
    int used = equipment::FixedAhead(loc);
    for (const Placed& p : list)
      if (p.location == loc) used += p.crt;
    if (a.used != used)
      out << a.code << " USED " << int(a.used) << ", the list says " << used << "; ";
    int used2 = a.used2 ? int(*a.used2) : 0;
    if (used2 != ExpectedUsed2(d, loc))
      out << a.code << " USED2 " << used2 << ", the design says " << ExpectedUsed2(d, loc) << "; ";
    for (int k = 1; k <= a.size; ++k) {
      std::string want = k <= kind.capacity[loc] ? expected[loc][k - 1] : std::string(kBeyond);
      if (a[k].trimmed() != want)
        out << a.code << " slot " << k << " \"" << a[k].trimmed() << "\", expected \"" << want
            << "\"; ";
    }
  }
  int jets = 0;
  for (int n = 1; n <= data::kWeaponEntries; ++n) {
    data::WeaponEntry e = data::MechWeapon(m, n);
    std::string want = n <= static_cast<int>(list.size()) ? list[n - 1].name
                       : n <= kind.weapon_entries         ? std::string(equipment::kEmptyWeapon)
                                                          : std::string();
    if (e.weapon.trimmed() != want) out << "entry " << n << " \"" << e.weapon.trimmed() << "\"; ";
    if (n <= static_cast<int>(list.size()) && list[n - 1].name == "Jump Jet") ++jets;
  }
  if (m.JUMP != jets) out << "JUMP " << m.JUMP << " for " << jets << " jets; ";
  if (std::abs(m.JJ_TON - jets * equipment::JumpJetWeight(d.tonnage)) > 1e-9)
    out << "JJ_TON " << m.JJ_TON << " for " << jets << " jets; ";
  return out.str();
}

// The slot arrays, their counters and the weapon list of a record.
std::string SlotsAndList(MecRecord& m) {
  std::string s;
  for (int loc = 0; loc < data::kSlotLocations; ++loc) {
    data::SlotArea a = data::MechSlots(m, loc);
    s += std::string(a.code) + " " + std::to_string(a.used) + "/" +
         std::to_string(a.used2 ? int(*a.used2) : 0) + ": " + SlotText(m, loc) + "\n";
  }
  for (int n = 1; n <= data::kWeaponEntries; ++n)
    s += data::MechWeapon(m, n).weapon.str() + data::MechWeapon(m, n).loc.str() + ",";
  return s + " jump " + std::to_string(m.JUMP) + " jj " + std::to_string(m.JJ_TON);
}

TEST(SlotModelProperty, RandomAdditionsRemovalsAndSaves) {
  const char* kNames[] = {"Medium L", "LRM 10", "AC 5", "SRM 2", "Flamer", "Jump Jet"};
  std::mt19937 rng(20240613);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int saves = 0, additions = 0, refusals = 0, overfull = 0;
  for (int sequence = 0; sequence < 600; ++sequence) {
    const MechKind* kind = sequence % 2 ? &kQuad : &kStandard;
    Design d = RandomDesign(rng, kind);
    MecRecord m = Fresh(d);
    std::vector<Placed> list;
    std::vector<std::string> log = {"design: " + d.Describe()};
    auto fail = [&](const std::string& what) {
      std::string steps;
      for (const std::string& s : log) steps += "  " + s + "\n";
      ADD_FAILURE() << "sequence " << sequence << ": " << what << "\n" << steps;
    };
    int focus = pick(0, data::kSlotLocations - 1);
    bool failed = false;
    int steps = pick(5, 50);
    for (int step = 0; step < steps && !failed; ++step) {
      int action = pick(0, 99);
      if (action < 50) {
        // Half the items go to one location of the sequence, so that locations fill up and a
        // later design change can leave one fuller than its capacity.
        int loc = pick(0, 1) ? focus : pick(0, data::kSlotLocations - 1);
        std::string name = kNames[pick(0, 5)];
        int crt = name == "Jump Jet" ? 1 : pick(0, 3) == 0 ? pick(3, 8) : pick(0, 2);
        if (name == "Jump Jet" && !equipment::JumpJetAllowed(*kind, data::MechSlots(m, loc).code))
          name = "Medium L";
        bool rear = pick(0, 1);
        int n = static_cast<int>(list.size()) + 1;
        int used = equipment::FixedAhead(loc), used2 = ExpectedUsed2(d, loc);
        for (const Placed& p : list)
          if (p.location == loc) used += p.crt;
        bool fits =
            n <= kind->weapon_entries && crt <= std::max(0, kind->capacity[loc] - used - used2);
        MecRecord before = m;
        bool added =
            equipment::AddItem(m, *kind, n, Item(name, 1, crt), data::MechSlots(m, loc).code, rear);
        log.push_back("add " + name + " x" + std::to_string(crt) + " to " +
                      data::MechSlots(m, loc).code + (added ? "" : " (refused)"));
        if (added != fits)
          fail(fits ? "a fitting item was refused" : "an item beyond room went in");
        if (!added && std::memcmp(&before, &m, sizeof m) != 0) fail("a refused addition wrote");
        if (added) list.push_back({name, loc, crt});
        added ? ++additions : ++refusals;
      } else if (action < 80) {
        int last = equipment::LastFilledEntry(m, *kind);
        log.push_back("remove entry " + std::to_string(last));
        if (last != static_cast<int>(list.size())) fail("the last entry is not the list's last");
        if (last == 0) {
          if (equipment::ClearEntry(m, *kind, 1)) fail("removed from an empty list");
        } else if (!equipment::ClearEntry(m, *kind, last)) {
          fail("the last entry was not removed");
        } else {
          list.pop_back();
        }
      } else if (action < 88) {
        // The user goes back over the design fields.
        Design changed = RandomDesign(rng, kind);
        changed.tonnage = d.tonnage;  // jump-jet weights follow the tonnage they were added at
        d = changed;
        Apply(m, d);
        log.push_back("design: " + d.Describe());
      }
      if (action >= 88 || pick(0, 2) == 0) {
        Save(m, d);
        ++saves;
        for (int loc = 0; loc < data::kSlotLocations; ++loc)
          if (equipment::FreeSlots(m, *kind, loc) == 0 &&
              int(data::MechSlots(m, loc).used) + ExpectedUsed2(d, loc) > kind->capacity[loc])
            ++overfull;
        log.push_back("save");
        std::string wrong = Disagreement(m, d, list);
        if (!wrong.empty()) fail(wrong);
        MecRecord once = m;
        Save(m, d);
        if (std::memcmp(&once, &m, sizeof m) != 0) fail("a second save changed the record");
      }
      failed = ::testing::Test::HasFailure();
    }
    if (failed) break;

    // Removing everything gives the slots of the same design saved without items.
    while (!list.empty()) {
      ASSERT_TRUE(equipment::ClearEntry(m, *kind, static_cast<int>(list.size())));
      list.pop_back();
    }
    Save(m, d);
    MecRecord bare = Fresh(d);
    Save(bare, d);
    if (SlotsAndList(m) != SlotsAndList(bare))
      fail("emptied:\n" + SlotsAndList(m) + "\nbare design:\n" + SlotsAndList(bare));
    if (::testing::Test::HasFailure()) break;
  }
  // The sequences reach every branch often enough to mean something.
  std::printf("%d saves (%d with a location over capacity), %d additions, %d refused\n", saves,
              overfull, additions, refusals);
  EXPECT_GT(saves, 5000);
  EXPECT_GT(additions, 3000);
  EXPECT_GT(refusals, 500);
  EXPECT_GT(overfull, 20);
}

}  // namespace
}  // namespace kestrand::testing
