// What the editors say on their message line when they refuse a value or a key: one table of
// texts, the figures that tell the player by how much filled in where a text has {}.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrand::equipment {

enum class Refusal : uint8_t {
  kNoSlotsFree,      // F2 or the heat sinks with no critical slot left
  kTooHeavy,         // the picked item weighs more than the tonnage left
  kJumpJetsThere,    // a jump jet outside the legs and torsos (quad: front legs too)
  kHatchetThere,     // a hatchet outside the arms
  kHatchetHand,      // a hatchet on an arm without a hand
  kHatchetSize,      // a hatchet of another size than the tonnage needs
  kOverWeight,       // {}: the tons over, as the last pass counted them
  kWeightNowWithin,  // {} {}: Actual Tons and the tonnage once the last change brought it back
  kArmourRange,      // {}: the most this armour entry may hold
  kAllEntriesUsed,   // {}: the number of weapon slots of the kind
  kNothingFits,      // {} {}: the slots offered and the tons left that no item fits in
  kEnterToSave,      // a key other than Enter on "Press ENTER to Add mech to File"
};

// The text of a refusal as the table holds it, {} and all.
std::string_view RefusalTemplate(Refusal what);
// The text of a refusal, its {} replaced by `figures` in order (as many as it has).
std::string RefusalText(Refusal what, std::initializer_list<std::string_view> figures = {});

}  // namespace kestrand::equipment
