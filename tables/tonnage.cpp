// The tonnage pick list of the mech editors, and the notice shown while a mech record is checked
// against the file once more and rewritten after a save.
#include "data/records.h"
#include "tables/table_engines.h"
#include "tables/tables.h"

namespace kestrand::tables {
namespace {

using screen::Frame;

// Built on the first call and kept, so the reference stays good for the whole run. Five page rows
// from row 6 end at row 10, which leaves row 11 for the frame; the bar covers columns 2 to 14 of
// 15. A change to `page_rows` needs the same change to `.rows`. No form is set, which makes this a
// pick list.
const ListSpec& TonnageList() {
  static const ListSpec list{
      .file = data::InternalFile,
      .key = data::IntRecord::INT_TONNS,
      .page_rows = 5,
      .window = {.rows = 11, .cols = 15, .attr = kListAttr, .frame = Frame::kDouble},
      .decoration = {.texts = {{2, 7, "Locate", kTitleAttr},
                               {4, 3, "Mech"},
                               {5, 3, "Tons"},
                               {4, 10, "I.S."},
                               {5, 10, "Tons"}},
                     .dividers = {{3, Frame::kDouble}}},
      .first_row = 6,
      .bar_col = 2,
      .bar_width = 13,
      .highlight_attr = kBarAttr,
      .columns = {{3, [] { return Picture::Number(3).Format(INT.TOT_TONS); }},
                  {10, [] { return Picture::Number(4, 1).Format(INT.IN_ST_TONS); }}},
      .locator = {.row = 2, .col = 3, .set_number = [](double v) { INT.TOT_TONS = v; }},
  };
  return list;
}

// A form without entry fields: just the two texts in a small window over the mech file and its
// buffer MEC.
const FormSpec& SaveNotice() {
  static const FormSpec form = TableForm({
      .file = data::MechFile,
      .buffer = &MEC,
      .window =
          {.rows = 4, .cols = 23, .row = 10, .col = 32, .attr = kFormAttr, .frame = Frame::kDouble},
      .decoration = {.texts = {{2, 3, "Adding Mech To File"},
                               {3, 6, "Please Wait",
                                screen::Attr(screen::kWhite, screen::kCyan, true)}}},
  });
  return form;
}

}  // namespace
}  // namespace kestrand::tables

// The caller sets ACTION first: 4 asks for a pick, and 0 on return tells that one was made.
void TONNAGE_SEL() {
  kestrand::ui::RunList(kestrand::tables::TonnageList());
}
void TESTTT() {
  kestrand::ui::RunForm(kestrand::tables::SaveNotice());
}
