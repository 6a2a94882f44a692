// The weapon pick list: a list of the weapons file in short-name order within one technology
// base, showing only the items that fit, opened behind the location menu.
#include "equipment/weapon_pick.h"

#include <string_view>

#include "data/globals.h"
#include "data/records.h"
#include "equipment/equipment.h"
#include "equipment/refusals.h"
#include "runtime/keys.h"
#include "ui/list_pattern.h"

namespace kestrand::equipment {
namespace {

using screen::Frame;
using ui::ListSpec;

// A location code as the location menu leaves it; "xx" (or anything else) names none.
bool LocationChosen() {
  return data::MechSlots(MEC, CRIT_LOC.view()).has_value();
}

// What the list takes from the editor when it opens.
struct PickRun {
  String<1> tech;
  // The remaining tonnage, kept in a field of its own as the list's hidden field keeps it, so
  // that an item weighing exactly what is left passes the filter.
  Decimal<3, 1> tons_left;
  bool any_fits = false;  // a record passed the filter
};

ListSpec PickList(const PickSpec& pick, PickRun& run) {
  return {
      .file = data::WeaponsFile,
      .key = data::WepRecord::SHORT_KEY,
      .set_prefix = [&run] { WEP.TECH = run.tech; },
      .in_list = [&run] { return WEP.TECH == run.tech; },
      .filter =
          [&run] {
            const bool fits = WEP.CRT <= SLOTS_OFFERED && WEP.TONS <= run.tons_left;
            run.any_fits = run.any_fits || fits;
            return fits;
          },
      .page_rows = 14,
      .window = {.rows = 19, .cols = 34, .attr = ui::kListAttr, .frame = Frame::kDouble},
      .decoration = {.texts = {{2, 12, "Pick Weapons", ui::kTitleAttr}, {3, 13, "Locate"}},
                     .dividers = {{4, Frame::kSingle}}},
      .first_row = 5,
      .bar_col = 2,
      .bar_width = 32,
      .highlight_attr = ui::kBarAttr,
      .columns = {{3, [] { return WEP.ITEM.str(); }},
                  {25, [] { return Picture::Number(4, 1).Format(WEP.TONS); }},
                  {31, [] { return Picture::Number(2).Format(WEP.CRT); }}},
      // The location menu comes first; left without a choice, the addition is cancelled.
      .on_open =
          [&pick, &run] {
            CRIT_LOC = "xx";
            const short action = ACTION;
            pick.location_menu();
            ACTION = action;
            if (!LocationChosen()) return false;
            run.tech = MECH_TECH;
            run.tons_left = MEC.TONNAGE - TONS_USED;
            return true;
          },
      .locator = {.row = 3,
                  .col = 3,
                  .max_chars = 8,
                  .set_text =
                      [](std::string_view text) {
                        data::WeaponsFile().SetKeyLowest(data::WepRecord::SHORT_KEY);
                        WEP.SHORT = text;
                      }},
      // Ins and Del change nothing on the list: Ins clears the buffer, Del re-reads the row.
      .extra_keys = {{.key = keys::kIns,
                      .run = [] { data::WeaponsFile().ClearBuffer(); },
                      .reread = false,
                      .refill = false},
                     {.key = keys::kDel, .refill = false}},
  };
}

}  // namespace

void PickWeapon(const PickSpec& pick) {
  PickRun run;
  const ListSpec list = PickList(pick, run);
  ui::RunList(list);
  // The list closed at once: the player is told what it looked for.
  if (ACTION != 0 && LocationChosen() && !run.any_fits) {
    MESSAGE = RefusalText(Refusal::kNothingFits,
                          {NumberText(SLOTS_OFFERED, 0), NumberText(run.tons_left, 1)});
    screen::Beep();
  }
}

}  // namespace kestrand::equipment

void PICK_WEP1() {
  kestrand::equipment::PickWeapon({.kind = kestrand::data::kStandard, .location_menu = MECH_UPD2});
}
void PICK_WEP1Q() {
  kestrand::equipment::PickWeapon({.kind = kestrand::data::kQuad, .location_menu = MECH_UPD2Q});
}
