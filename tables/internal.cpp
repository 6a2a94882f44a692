// The internal structure table: its list by tonnage and its form with the tonnage checks.
#include "data/records.h"
#include "tables/table_engines.h"
#include "tables/tables.h"

namespace kestrand::tables {
namespace {

using screen::Bind;
using screen::Frame;

// The refusal text in CheckTonnage spells this number out, so the two must change together.
constexpr int kHeaviestMech = 100;

// Shared by the four point columns. The form uses the same two-digit picture for these fields, so
// list and form show them alike.
std::string Points(double v) {
  return Picture::Number(2).Format(v);
}

// Built once and handed out by reference. Nine rows from row 6 fill rows 6 to 14, just inside the
// frame on row 15. The bar starts at column 3 and is 37 wide, so it ends at column 39 and still
// covers the leg points at column 37. A longer page or another column needs the window size
// changed with it.
const ListSpec& InternalList() {
  static const ListSpec list{
      .file = data::InternalFile,
      .key = data::IntRecord::INT_TONNS,
      .page_rows = 9,
      .window = {.rows = 15, .cols = 43, .attr = kListAttr, .frame = Frame::kDouble},
      .decoration = {.texts = {{2, 11, "Internal Structure Table", kTitleAttr},
                               {4, 4, "Tot."},
                               {5, 4, "Tons"},
                               {4, 10, "I.S."},
                               {5, 10, "Tons"},
                               {4, 16, "Cntr."},
                               {5, 16, "Torso"},
                               {4, 23, "L/R"},
                               {5, 23, "Torso"},
                               {4, 30, "Each"},
                               {5, 30, "Arm"},
                               {4, 37, "Each"},
                               {5, 37, "Leg"}},
                     .dividers = {{3, Frame::kDouble}}},
      .first_row = 6,
      .bar_col = 3,
      .bar_width = 37,
      .highlight_attr = kBarAttr,
      .columns = {{4, [] { return Picture::Number(3).Format(INT.TOT_TONS); }},
                  {10, [] { return Picture::Number(4, 1).Format(INT.IN_ST_TONS); }},
                  {17, [] { return Points(INT.C_TORSO); }},
                  {24, [] { return Points(INT.LR_TORSO); }},
                  {30, [] { return Points(INT.EACH_ARM); }},
                  {37, [] { return Points(INT.EACH_LEG); }}},
      .form = UPD_INTERNAL,
  };
  return list;
}

// Another row with this tonnage comes first; then the upper limit.
Go CheckTonnage(Form&) {
  // Only the key is passed, not a value, so the tonnage under test must already be in INT. A
  // tonnage that is both taken and too high gets this message.
  if (data::InternalFile().Duplicate(data::IntRecord::INT_TONNS))
    return Go::Refuse("Creates Duplicate Entry!");
  // 100 itself passes; 101 is refused.
  if (INT.TOT_TONS > kHeaviestMech) return Go::Refuse(" Cannot be greater than 100");
  return Go::Next();
}

// Only the tonnage has a check; the other five entries are given none. The message line on row 3
// sits directly above the first entry.
const FormSpec& InternalForm() {
  static const FormSpec form = TableForm(
      {.file = data::InternalFile,
       .buffer = &INT,
       .window = {.rows = 11, .cols = 36, .attr = kFormAttr, .frame = Frame::kDouble},
       .message_row = 3,
       .message_col = 4,
       .fields = {
           Entry(4, 13, "TOT TONS  :", 24, Picture::Number(3), Bind(INT.TOT_TONS), CheckTonnage),
           Entry(5, 13, "IN ST TONS:", 24, Picture::Number(4, 1), Bind(INT.IN_ST_TONS)),
           Entry(6, 13, "C TORSO   :", 24, Picture::Number(2), Bind(INT.C_TORSO)),
           Entry(7, 13, "LR TORSO  :", 24, Picture::Number(2), Bind(INT.LR_TORSO)),
           Entry(8, 13, "EACH ARM  :", 24, Picture::Number(2), Bind(INT.EACH_ARM)),
           Entry(9, 13, "EACH LEG  :", 24, Picture::Number(2), Bind(INT.EACH_LEG)),
       }});
  return form;
}

}  // namespace
}  // namespace kestrand::tables

void INTERNAL_TBL() {
  kestrand::ui::RunList(kestrand::tables::InternalList());
}
// The list names this procedure as its form, so records are edited through the same INT buffer
// that its columns read.
void UPD_INTERNAL() {
  kestrand::ui::RunForm(kestrand::tables::InternalForm());
}
