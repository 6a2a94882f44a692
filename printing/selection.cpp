// Print selection: the six lists from which a mech is chosen for its sheets, one description for
// all of them on the list pattern, and the "Please Wait" forms that take the stored record (the
// fresh one when another station changed it) and print the sheets of the choice.
#include "printing/selection.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/common.h"
#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "printing/sheets.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "tables/mech_lists.h"
#include "ui/form_pattern.h"
#include "ui/list_pattern.h"
#include "ui/palette.h"

namespace kestrand::printing {
namespace {

using screen::Attr;
using screen::Frame;
using ui::FieldKind;
using ui::Go;

constexpr int kListCols = 50;
constexpr int kListRows = 22;
constexpr int kTitleRow = 2;
constexpr int kLocatorRow = 3;
constexpr int kPromptRow = 21;
constexpr int kFormRow = 3;

// What one choice of the print menus shows and prints.
struct PrintChoice {
  std::string_view title;                  // the list's title
  std::vector<ui::TextItem> form_heading;  // line 2 of the "Please Wait" form
  std::vector<const SheetSpec& (*)()> sheets;
};

const PrintChoice kDamage{.title = "Print Battle Damage Sheet",
                          .form_heading = {{2, 6, "Printing Battle Damage Sheet"}},
                          .sheets = {DamageSheet}};
const PrintChoice kStatus{.title = "Print Mech Status Sheet",
                          .form_heading = {{2, 6, "Printing MEC Status Sheet"}},
                          .sheets = {StatusSheet}};
const PrintChoice kBoth{.title = "Print Both Mech Sheets",
                        .form_heading = {{2, 14, "Printing"}, {2, 23, "Mech"}},
                        .sheets = {DamageSheet, StatusSheet}};

// The list of the mechs of one kind for a print choice; `kind` is one of the static descriptions.
ui::ListSpec SelectionList(const PrintChoice& choice, const data::MechKind& kind, void (*form)()) {
  const int inside = kListCols - 2;
  const int title_col = 2 + (inside - static_cast<int>(choice.title.size())) / 2;
  constexpr std::string_view kPrompt = "Press ENTER to Print";
  const int prompt_col = 2 + (inside - static_cast<int>(kPrompt.size())) / 2;
  // The list is filled in where it stands (g++ 12 at -O3 warns of the hooks of a list passed
  // and destroyed as a temporary).
  ui::ListSpec list{
      .page_rows = 14,
      .window = {.rows = kListRows,
                 .cols = kListCols,
                 .attr = ui::kSelectionListAttr,
                 .frame = Frame::kDouble},
      .decoration = {.texts = {{kTitleRow, title_col, choice.title, ui::kTitleAttr},
                               {kLocatorRow, 8, "Locate:", ui::kLocatorLineAttr},
                               {5, 5, "Name"},
                               {5, 32, "Class"},
                               {5, 42, "Type"},
                               {kPromptRow, prompt_col, "Press", ui::kTitleAttr},
                               {kPromptRow, prompt_col + 6, "ENTER", ui::kEnterKeyAttr},
                               {kPromptRow, prompt_col + 12, "to Print", ui::kTitleAttr}},
                     .dividers = {{4, Frame::kDouble}, {20, Frame::kSingle}},
                     .bars = {{kTitleRow, 2, inside, ui::kTitleAttr},
                              {kLocatorRow, 2, inside, ui::kLocatorLineAttr},
                              {kPromptRow, 2, inside, ui::kTitleAttr}}},
      .highlight_attr = ui::kBarAttr,
      .message_row = kPromptRow,
      .form = form,
      .when_empty = ui::WhenEmpty::kNoRecords,
      .refused_keys = {{keys::kIns, "You may not add records!"},
                       {keys::kDel, "You may not delete records!"}},
  };
  tables::MechListOfKind(
      kind, {.row = kLocatorRow, .col = 16, .max_chars = 25, .attr = ui::kLocatorAttr}, list);
  return list;
}

void RunSelection(const PrintChoice& choice, const data::MechKind& kind, void (*form)()) {
  ui::RunList(SelectionList(choice, kind, form));
}

// The record as stored now: the hold and compare of the form pattern, again after another
// station's change, then the record written back unchanged. A station that may only read the
// file takes the stored record without a hold.
bool TakeStoredRecord(ui::Form& form) {
  RecordFile& file = data::MechFile();
  if (file.read_only()) {
    const data::MecRecord copy = MEC;
    const long recno = file.Pointer();
    if (Ok(file.GetByPos(recno)) && std::memcmp(&copy, &MEC, sizeof MEC) != 0) {
      MESSAGE = "Changed By Another Station!";
      screen::Beep();
      form.Display();
    }
    return true;
  }
  for (;;) {
    switch (form.Write()) {
      case ui::Form::Written::kDone:
        return true;
      case ui::Form::Written::kElsewhere:
        screen::Refresh();
        continue;
      case ui::Form::Written::kGaveUp:  // the user stopped waiting: nothing is printed
        return false;
      case ui::Form::Written::kDuplicate:
      case ui::Form::Written::kFailed:
        CHKERR();
        return false;
    }
  }
}

void RunPrintForm(const PrintChoice& choice, const data::MechKind& kind) {
  std::vector<ui::TextItem> texts = choice.form_heading;
  texts.push_back({3, 5, "For :"});
  texts.push_back({4, 14, "Please Wait", ui::kPrintWaitAttr});
  const ui::FormSpec desc{
      .file = data::MechFile,
      .buffer = &MEC,
      // Above the destination window and the progress line (row 13), so that the form and
      // its mech's name stay in sight while the sheet is asked for and printed.
      .window = {.rows = 5,
                 .cols = 38,
                 .row = kFormRow,
                 .attr = ui::kPrintFormAttr,
                 .frame = Frame::kDouble},
      .decoration = {.texts = texts},
      .fields = {{.kind = FieldKind::kInvisible},
                 {.kind = FieldKind::kInvisible,
                  .check =
                      [&](ui::Form& form) {
                        // The destination window shows the message line: only a change by
                        // another station is told there.
                        MESSAGE.clear();
                        screen::Refresh();
                        if (!TakeStoredRecord(form)) return Go::Close();
                        // Each sheet starts from the chosen mech: the one before leaves the
                        // buffer and the position on the record after it.
                        const data::MecRecord chosen = MEC;
                        const long recno = data::MechFile().Pointer();
                        std::string written;  // the disk file the sheet before went to
                        for (const auto sheet : choice.sheets) {
                          MEC = chosen;
                          ACTION = 2;
                          PRINT_MECH_NAME = MEC.MECH_NAME;
                          written = RunSheet(sheet(), kind, written);
                        }
                        // The list goes on around the mech printed.
                        if (!Ok(data::MechFile().GetByPos(recno))) MEC = chosen;
                        ACTION = 0;
                        return Go::Close();
                      }}},
      .displays = {{.kind = FieldKind::kDisplay,
                    .row = 3,
                    .col = 11,
                    .pic = Picture::Text(25),
                    .var = screen::Bind(MEC.MECH_NAME)}},
      .leave = ui::LeavePolicy::kAtOnce,
  };
  ACTION = 2;
  ui::RunForm(desc);
}

}  // namespace
}  // namespace kestrand::printing

using kestrand::data::kQuad;
using kestrand::data::kStandard;
using kestrand::printing::kBoth;
using kestrand::printing::kDamage;
using kestrand::printing::kStatus;
using kestrand::printing::RunPrintForm;
using kestrand::printing::RunSelection;

void REP1() {
  RunSelection(kBoth, kStandard, SHOMEC);
}
void MECSTATBL() {
  RunSelection(kStatus, kStandard, SHOMECSTA);
}
void BATDAMTBL() {
  RunSelection(kDamage, kStandard, SHOBATDAM);
}
void REP1Q() {
  RunSelection(kBoth, kQuad, SHOMECQ);
}
void MECSTATBLQ() {
  RunSelection(kStatus, kQuad, SHOMECSTAQ);
}
void BATDAMTBLQ() {
  RunSelection(kDamage, kQuad, SHOBATDAMQ);
}

void SHOMEC() {
  RunPrintForm(kBoth, kStandard);
}
void SHOMECSTA() {
  RunPrintForm(kStatus, kStandard);
}
void SHOBATDAM() {
  RunPrintForm(kDamage, kStandard);
}
void SHOMECQ() {
  RunPrintForm(kBoth, kQuad);
}
void SHOMECSTAQ() {
  RunPrintForm(kStatus, kQuad);
}
void SHOBATDAMQ() {
  RunPrintForm(kDamage, kQuad);
}
