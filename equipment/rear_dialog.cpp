// The rear-mounting question and the placement of an item into a location's slots.
#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "equipment/equipment.h"
#include "equipment/slots.h"
#include "runtime/keys.h"
#include "ui/form_pattern.h"
#include "ui/palette.h"

namespace kestrand::equipment {
namespace {

using ui::FieldKind;
using ui::Form;
using ui::FormSpec;
using ui::Go;

// Edited in this order: the answer, the first field (Esc arriving there closes without placing),
// the pause that confirms, and the last field that places.
enum Field : int { kAnswer = 1, kFirst, kConfirm, kPlace };

// Esc goes back to the first field, which closes the dialog without placing.
Go BackOut(Form& f) {
  return f.key() == keys::kEsc ? Go::Field(kFirst) : Go::Next();
}

// The placement; the dialog closes with ACTION 0 once the item is in its slots.
bool PlaceItem(Form&) {
  if (Place(MEC, data::KindOf(MEC), CRIT_LOC.view(), CRIT_ITEM.trimmed(), CRIT_COUNT)) ACTION = 0;
  return true;
}

const FormSpec& RearDialog() {
  static const FormSpec form{
      .window = {.rows = 5, .cols = 38, .attr = ui::kDialogAttr, .frame = screen::Frame::kDouble},
      .decoration = {.texts = {{3, 4, "Mount This Weapon to Rear?"}}},
      .fields =
          {
              {.kind = FieldKind::kMenu,
               .var = screen::Bind(REAR_ANSWER),
               .items = {{3, 33, "N"}, {3, 35, "Y"}},
               .check = BackOut},
              {.kind = FieldKind::kInvisible},
              {.kind = FieldKind::kPause,
               .row = 3,
               .col = 3,
               .prompt = "     Press Enter to Continue     ",
               .prompt_while_waiting = true,
               .check =
                   [](Form& f) {
                     if (f.key() == keys::kEnter || f.key() == keys::kCtrlEnter) return Go::Next();
                     return f.key() == keys::kEsc ? BackOut(f) : Go::Refuse();
                   }},
              {.kind = FieldKind::kInvisible},
          },
      .first = kFirst,
      .start = kAnswer,
      .save = kPlace,
      .leave = ui::LeavePolicy::kAtOnce,
      .save_step = PlaceItem,
  };
  return form;
}

}  // namespace
}  // namespace kestrand::equipment

void UPD_CRT_LOC() {
  kestrand::ui::RunForm(kestrand::equipment::RearDialog());
}
