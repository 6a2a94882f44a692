// The weapons and equipment table: its list in tech-base order and its form.
#include "data/records.h"
#include "tables/table_engines.h"
#include "tables/tables.h"

namespace kestrand::tables {
namespace {

using screen::Bind;
using screen::Frame;

// Fifteen page rows from row 5 end at row 19, just above the frame in row 20. The columns read
// WEP, the buffer the form works on too, and the form is named through its global entry point
// UPD_WEAPONS, which runs WeaponsForm below.
const ListSpec& WeaponsList() {
  static const ListSpec list{
      .file = data::WeaponsFile,
      .key = data::WepRecord::TECH_KEY,
      .page_rows = 15,
      .window = {.rows = 20, .cols = 38, .attr = kListAttr, .frame = Frame::kDouble},
      .decoration = {.texts = {{2, 12, "Weapons", kTitleAttr},
                               {2, 20, "Table", kTitleAttr},
                               {4, 4, "Type", kHeadingAttr},
                               {4, 10, "Discription", kHeadingAttr},
                               {4, 31, "Crit", kHeadingAttr}},
                     .dividers = {{3, Frame::kDouble}},
                     .bars = {{4, 4, 32, kHeadingAttr}}},
      .first_row = 5,
      .bar_col = 4,
      .bar_width = 31,
      .highlight_attr = kBarAttr,
      .columns = {{5, [] { return WEP.TECH.str(); }},
                  {10, [] { return WEP.ITEM.str(); }},
                  {32, [] { return Picture::Number(2).Format(WEP.CRT); }}},
      .form = UPD_WEAPONS,
  };
  return list;
}

// Twelve entries fill rows 4 to 15 under the message row, with row 16 left for the frame, so one
// more entry needs a taller window. Each entry starts right after its prompt: "ITEM:" takes
// columns 4 to 8 and its entry column 9, while the longer "Short:" pushes its own to 10. Damage
// and the ranges have text pictures because they hold values such as "2*" or "1-3".
const FormSpec& WeaponsForm() {
  static const FormSpec form =
      TableForm({.file = data::WeaponsFile,
                 .buffer = &WEP,
                 .window = {.rows = 16, .cols = 36, .attr = kFormAttr, .frame = Frame::kDouble},
                 .message_row = 3,
                 .message_col = 4,
                 .fields = {
                     Entry(4, 4, "ITEM:", 9, Picture::Text(20), Bind(WEP.ITEM)),
                     Entry(5, 4, "Short:", 10, Picture::Text(8), Bind(WEP.SHORT)),
                     Entry(6, 4, "TECH:", 9, Picture::Text(1), Bind(WEP.TECH)),
                     Entry(7, 4, "HEAT:", 9, Picture::Number(2), Bind(WEP.HEAT)),
                     Entry(8, 4, "DAM :", 9, Picture::Text(3), Bind(WEP.DAM)),
                     Entry(9, 4, "MIN :", 9, Picture::Text(2), Bind(WEP.MIN)),
                     Entry(10, 4, "SHRT:", 9, Picture::Text(5), Bind(WEP.SHRT)),
                     Entry(11, 4, "MED :", 9, Picture::Text(5), Bind(WEP.MED)),
                     Entry(12, 4, "LONG:", 9, Picture::Text(5), Bind(WEP.LONG)),
                     Entry(13, 4, "TONS:", 9, Picture::Number(4, 1), Bind(WEP.TONS)),
                     Entry(14, 4, "CRT :", 9, Picture::Number(2), Bind(WEP.CRT)),
                     Entry(15, 4, "AMMO:", 9, Picture::Text(4), Bind(WEP.AMMO)),
                 }});
  return form;
}

}  // namespace
}  // namespace kestrand::tables

// Runs the list, which in turn calls UPD_WEAPONS for an add, change or delete.
void WEAPONS_TBL() {
  kestrand::ui::RunList(kestrand::tables::WeaponsList());
}
// Serves as the list's form, so ACTION (1 add, 2 change, 3 delete) and the record in WEP must be
// set before it runs.
void UPD_WEAPONS() {
  kestrand::ui::RunForm(kestrand::tables::WeaponsForm());
}
