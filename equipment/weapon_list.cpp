// The weapon list of a mech record. Entries are added behind the last filled one and removed
// from the top only, because the slot model removes an item's labels from the top of its
// location: any other order would leave labels that no entry names.
#include "equipment/weapon_list.h"

#include <algorithm>
#include <cmath>

#include "equipment/refusals.h"
#include "equipment/slots.h"
#include "runtime/fields.h"

namespace kestrand::equipment {
namespace {

using data::MechWeapon;

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Only the view shrinks, so the result still points into the caller's text; an all-blank name
  // ends up empty.
  return s;
}

data::WeaponEntry EntryOf(const MecRecord& mec, int n) {
  // The entry table hands out references into the record; the const callers only read them.
  return MechWeapon(const_cast<MecRecord&>(mec), n);
}

bool InList(const MechKind& kind, int n) {
  // The second upper bound keeps a kind with a larger count inside the record's entry table. The
  // upward loops below use this test as their end condition.
  return n >= 1 && n <= kind.weapon_entries && n <= data::kWeaponEntries;
}

}  // namespace

double JumpJetWeight(double tonnage) {
  if (tonnage >= 10 && tonnage <= 55) return 0.5;
  if (tonnage >= 60 && tonnage <= 85) return 1;
  // Tonnages between the bands match no test: 57 falls through to 0.
  if (tonnage >= 90 && tonnage <= 100) return 2;
  return 0;
}

bool JumpJetAllowed(const MechKind& kind, std::string_view code) {
  std::optional<int> i = LocationIndex(code);
  // An unknown code stops here, before the empty index could be dereferenced.
  return i && kind.jump_jet_allowed[*i];
}

bool IsJumpJet(std::string_view short_name) {
  return TrimRight(short_name) == kJumpJet;
}

bool EntryEmpty(const MecRecord& mec, int n) {
  const String<8>& name = EntryOf(mec, n).weapon;
  return name == kEmptyWeapon || name.blank();
}

int FirstEmptyEntry(const MecRecord& mec, const MechKind& kind) {
  for (int n = 1; InList(kind, n); ++n)
    if (EntryEmpty(mec, n)) return n;
  return 0;
}

int LastFilledEntry(const MecRecord& mec, const MechKind& kind) {
  // Scanning down from the top skips any gap lower in the list, so this plus one can differ from
  // FirstEmptyEntry. The additions and ClearEntry rely on this figure.
  for (int n = std::min(kind.weapon_entries, data::kWeaponEntries); n >= 1; --n)
    if (!EntryEmpty(mec, n)) return n;
  return 0;
}

bool InitWeaponList(MecRecord& mec, const MechKind& kind) {
  if (!MechWeapon(mec, 1).weapon.blank()) return false;
  // Only the names are set; the other fields of each entry keep what they held.
  for (int n = 1; InList(kind, n); ++n) MechWeapon(mec, n).weapon = kEmptyWeapon;
  return true;
}

bool FillEntry(MecRecord& mec, const MechKind& kind, int n, const WepRecord& wep,
               std::string_view location, bool rear) {
  // With entries 1 to 3 filled only n = 4 passes; with a full list the next n is already outside
  // InList.
  if (!InList(kind, n) || n != LastFilledEntry(mec, kind) + 1) return false;
  data::WeaponEntry e = MechWeapon(mec, n);
  e.weapon = wep.SHORT;
  e.loc = location;
  e.crt = wep.CRT;
  if (IsJumpJet(wep.SHORT.view())) {
    // The weight of a jump jet is carried in JJ_TON instead, so the entry itself holds none.
    e.tons = 0.0;
    e.rear.clear();
    mec.JJ_TON = mec.JJ_TON + JumpJetWeight(mec.TONNAGE);
    mec.JUMP = mec.JUMP + wep.CRT;
  } else {
    e.tons = wep.TONS;
    e.rear = rear ? "r" : "";
  }
  return true;
}

bool AddItem(MecRecord& mec, const MechKind& kind, int n, const WepRecord& wep,
             std::string_view location, bool rear) {
  // FillEntry's own test is made here first, because Place writes to the record: a refusal after
  // it would leave labels and a raised USED with no entry naming them.
  if (!InList(kind, n) || n != LastFilledEntry(mec, kind) + 1) return false;
  double crt = wep.CRT;
  // Tested while still a double, so that the cast below stays within int; Place then compares the
  // count with the free slots.
  if (crt < 0 || crt > 255) return false;
  if (!Place(mec, kind, location, wep.SHORT.view(), static_cast<int>(crt))) return false;
  return FillEntry(mec, kind, n, wep, location, rear);
}

bool ClearEntry(MecRecord& mec, const MechKind& kind, int m) {
  if (!InList(kind, m) || m != LastFilledEntry(mec, kind)) return false;
  data::WeaponEntry e = MechWeapon(mec, m);
  if (IsJumpJet(e.weapon.view())) {
    mec.JJ_TON = mec.JJ_TON - JumpJetWeight(mec.TONNAGE);
    mec.JUMP = mec.JUMP - 1;
  }
  // Needs the entry's location and slot count, so it must run before the lines below clear them.
  RemoveLast(mec, kind, e.loc.view(), e.crt);
  e.tons = 0.0;
  e.loc.clear();
  e.rear.clear();
  e.crt = 0;
  e.weapon = kEmptyWeapon;
  return true;
}

bool IsHatchet(std::string_view short_name) {
  std::string_view s = TrimRight(short_name);
  // Exactly eight characters after trimming: "HATCHET" alone, "HATCHET9" and "HATCHET10" all fail.
  return s.size() == 8 && s.substr(0, 7) == "HATCHET" && s[7] >= '1' && s[7] <= '8';
}

int HatchetSize(double tonnage) {
  // 50 tons gives 3.33 and so size 4; 60 tons gives exactly 4 and stays 4.
  return static_cast<int>(std::ceil(Divide(tonnage, 15)));
}

std::optional<std::string> HatchetRefusal(const MecRecord& mec, const MechKind& kind,
                                          std::string_view location, const WepRecord& wep) {
  if (!kind.hatchets || !IsHatchet(wep.SHORT.view())) return std::nullopt;
  bool left = location == "LA", right = location == "RA";
  if (!left && !right) return RefusalText(Refusal::kHatchetThere);
  std::optional<std::string> refusal;
  // No return here, so that the size check can still replace this text.
  if (!((left ? mec.LAH : mec.RAH) == "Y")) refusal = RefusalText(Refusal::kHatchetHand);
  if (wep.CRT != HatchetSize(mec.TONNAGE)) refusal = RefusalText(Refusal::kHatchetSize);
  return refusal;
}

std::optional<std::string> AdditionRefusal(const MecRecord& mec, const MechKind& kind,
                                           std::string_view location, const WepRecord& wep,
                                           double actual_tons) {
  if (auto hatchet = HatchetRefusal(mec, kind, location, wep)) return hatchet;
  // Compared as the screen shows the figures, so that binary fractions cannot tip the balance.
  if (RoundDecimal(wep.TONS + actual_tons, 12, 2) > mec.TONNAGE)
    return RefusalText(Refusal::kTooHeavy);
  // Tested after the weight, so a jump jet that is both too heavy and misplaced is refused for its
  // weight.
  if (IsJumpJet(wep.SHORT.view()) && !JumpJetAllowed(kind, location))
    return RefusalText(Refusal::kJumpJetsThere);
  return std::nullopt;
}

}  // namespace kestrand::equipment
