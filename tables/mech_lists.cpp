// The list of the mechs of one kind: its source, rows and name locator.
#include "tables/mech_lists.h"

#include <string>
#include <string_view>

#include "data/globals.h"
#include "data/mech_facts.h"
#include "data/records.h"
#include "runtime/program.h"

namespace kestrand::tables {

// Overwrites only the list parts shared by the mech lists, so whatever else the caller put into
// `look` stays as it was.
void MechListOfKind(const data::MechKind& kind, LocatorPlace place, ui::ListSpec& look) {
  // The two lambdas below copy this string, because they run after this call has returned.
  const std::string type(1, kind.type);
  look.file = data::MechFile;
  look.key = data::MecRecord::MECH_TONNS;
  look.set_prefix = [type] { MEC.MEC_TYPE = type; };
  look.in_list = [type] { return MEC.MEC_TYPE == type; };
  look.first_row = 6;
  look.bar_col = 4;
  look.bar_width = 44;
  look.columns = {{5, [] { return MEC.MECH_NAME.str(); }},
                  {32, [] { return MEC.CLASS.str(); }},
                  {42, [] { return std::string(data::TechBaseShortName(data::IsClan(MEC))); }}};
  look.locator.row = place.row;
  look.locator.col = place.col;
  look.locator.max_chars = place.max_chars;
  look.locator.attr = place.attr;
  // Clears a number setter that `look` may have come with, so that typed text goes through the
  // name setter below.
  look.locator.set_number = nullptr;
  look.locator.set_text = [](std::string_view text) { MEC.MECH_NAME = Clip(text); };
}

}  // namespace kestrand::tables
