// The engine table: the maintenance list, the editors' look-up list (which deletes nothing) and
// the engine form with its rating check.
#include "data/records.h"
#include "runtime/keys.h"
#include "tables/table_engines.h"
#include "tables/tables.h"

namespace kestrand::tables {
namespace {

using screen::Bind;
using screen::Frame;

// Both limits are inclusive: 10 and 400 are accepted, 9 and 401 are refused.
constexpr int kLowestRating = 10;
constexpr int kHighestRating = 400;

// Returns the description by value, so the two lists built from it differ only in the keys they
// refuse. The column lambdas take no record: each formats whatever ENG holds when it is called.
// Five rows from row 4 fill rows 4 to 8, which leaves row 9 of the window for the frame.
ListSpec EngineList(std::vector<RefusedKey> refused) {
  return {
      .file = data::EnginesFile,
      .key = data::EngRecord::POWER,
      .page_rows = 5,
      .window = {.rows = 9, .cols = 28, .attr = kListAttr, .frame = Frame::kDouble},
      .decoration = {.texts = {{2, 11, "Locate Engine", kTitleAttr}},
                     .dividers = {{3, Frame::kSingle}}},
      .first_row = 4,
      .bar_col = 3,
      .bar_width = 24,
      .highlight_attr = kBarAttr,
      .columns = {{4, [] { return Picture::Number(3).Format(ENG.RATEING); }},
                  {9, [] { return Picture::Number(5, 1).Format(ENG.TONS); }},
                  {16, [] { return ENG.MAN.str(); }}},
      .form = ENG_UPD,
      .locator = {.row = 2, .col = 7, .set_number = [](double v) { ENG.RATEING = v; }},
      .refused_keys = std::move(refused),
  };
}

// Reads the value from ENG, which the entry is bound to, and not from the form. The refusal
// carries no text.
Go CheckRating(Form&) {
  int rating = ENG.RATEING;
  if (rating >= kLowestRating && rating <= kHighestRating) return Go::Next();
  return Go::Refuse();
}

const FormSpec& EngineForm() {
  static const FormSpec form = TableForm(
      {.file = data::EnginesFile,
       .buffer = &ENG,
       .window = {.rows = 6, .cols = 36, .attr = kFormAttr, .frame = Frame::kDouble},
       .decoration = {.dividers = {{3, Frame::kSingle}}},
       .message_row = 2,
       .message_col = 4,
       .fields = {
           Entry(4, 4, "RATEING:", 12, Picture::Number(3), Bind(ENG.RATEING), CheckRating),
           Entry(4, 18, "MAN    :", 26, Picture::Text(10), Bind(ENG.MAN)),
           Entry(5, 13, "TONS   :", 21, Picture::Number(5, 1), Bind(ENG.TONS)),
       }});
  return form;
}

}  // namespace
}  // namespace kestrand::tables

void ENGINE_TBL() {
  // Static, so the description is built on the first call and outlives every run of the list.
  static const kestrand::ui::ListSpec list = kestrand::tables::EngineList({});
  kestrand::ui::RunList(list);
}
void ENG_TBL() {
  // A separate static from the one in ENGINE_TBL: this one refuses Del, so the look-up cannot
  // delete an engine with that key.
  static const kestrand::ui::ListSpec list = kestrand::tables::EngineList({{kestrand::keys::kDel}});
  kestrand::ui::RunList(list);
}
void ENG_UPD() {
  kestrand::ui::RunForm(kestrand::tables::EngineForm());
}
