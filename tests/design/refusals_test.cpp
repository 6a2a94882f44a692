// The editors' refusal texts: the old texts word for word, the figures in their places, and every
// text with the figures it may carry inside the 30-column message line.
#include "equipment/refusals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrand::testing {
namespace {

using equipment::Refusal;
using equipment::RefusalText;

TEST(RefusalTexts, KeptTextsFiguresAndWidth) {
  struct Case {
    Refusal what;
    std::vector<std::string_view> figures;  // the widest the editor gives
    std::string text;
  };
  const Case cases[] = {
      {Refusal::kNoSlotsFree, {}, "NO CRITICAL SLOTS FREE"},
      {Refusal::kTooHeavy, {}, " That weapon is too heavy "},
      {Refusal::kJumpJetsThere, {}, " Jump Jets can not go there! "},
      {Refusal::kHatchetThere, {}, " Hatchet Cannot Go There "},
      {Refusal::kHatchetSize, {}, " Wrong Size Hatchet "},
      {Refusal::kOverWeight, {"100.00"}, "Over Weight by 100.00 Tons"},
      {Refusal::kWeightNowWithin, {"100.00", "100"}, "Was Over, Now 100.00 of 100 t"},
      {Refusal::kArmourRange, {"62"}, "Armor Here: 0 to 62"},
      {Refusal::kAllEntriesUsed, {"18"}, "All 18 Weapon Slots Used"},
      {Refusal::kNothingFits, {"12", "99.9"}, "None Fits 12 Slots/99.9 Tons"},
      {Refusal::kEnterToSave, {}, "ENTER Saves; F5 Removes Last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string got;
    switch (c.figures.size()) {
      case 0:
        got = RefusalText(c.what);
        EXPECT_EQ(equipment::RefusalTemplate(c.what), c.text);
        break;
      case 1:
        got = RefusalText(c.what, {c.figures[0]});
        break;
      default:
        got = RefusalText(c.what, {c.figures[0], c.figures[1]});
        break;
    }
    EXPECT_EQ(got, c.text);
    EXPECT_LE(got.size(), 30u) << "the message line shows 30 columns";
  }
  // The one old text longer than the line keeps its words; the line shows its start.
  EXPECT_EQ(RefusalText(Refusal::kHatchetHand), " Mech Must have a Hand to use Hatchet ");
}

}  // namespace
}  // namespace kestrand::testing
