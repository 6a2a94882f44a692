// The refusal texts of the editors. The first six are the editors' own texts of old, kept word
// for word (their blanks centre them); the others give the figures the player needs to mend the
// value, and fit the 30-column message line with their figures.
#include "equipment/refusals.h"

#include <array>

namespace kestrand::equipment {
namespace {

struct RefusalEntry {
  Refusal what;
  std::string_view text;
};

constexpr std::array kTexts = {
    RefusalEntry{Refusal::kNoSlotsFree, "NO CRITICAL SLOTS FREE"},
    RefusalEntry{Refusal::kTooHeavy, " That weapon is too heavy "},
    RefusalEntry{Refusal::kJumpJetsThere, " Jump Jets can not go there! "},
    RefusalEntry{Refusal::kHatchetThere, " Hatchet Cannot Go There "},
    RefusalEntry{Refusal::kHatchetHand, " Mech Must have a Hand to use Hatchet "},
    RefusalEntry{Refusal::kHatchetSize, " Wrong Size Hatchet "},
    RefusalEntry{Refusal::kOverWeight, "Over Weight by {} Tons"},
    RefusalEntry{Refusal::kWeightNowWithin, "Was Over, Now {} of {} t"},
    RefusalEntry{Refusal::kArmourRange, "Armor Here: 0 to {}"},
    RefusalEntry{Refusal::kAllEntriesUsed, "All {} Weapon Slots Used"},
    RefusalEntry{Refusal::kNothingFits, "None Fits {} Slots/{} Tons"},
    RefusalEntry{Refusal::kEnterToSave, "ENTER Saves; F5 Removes Last"},
};

}  // namespace

std::string_view RefusalTemplate(Refusal what) {
  for (const RefusalEntry& e : kTexts)
    if (e.what == what) return e.text;
  return {};
}

std::string RefusalText(Refusal what, std::initializer_list<std::string_view> figures) {
  const std::string_view text = RefusalTemplate(what);
  std::string out;
  const std::string_view* figure = figures.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "{}" && figure != figures.end()) {
      out += *figure++;
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace kestrand::equipment
