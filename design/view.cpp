// The mech view: one mech, standard or quad, on a full screen with nothing to edit.
#include <string>
#include <vector>

#include "common/common.h"
#include "data/globals.h"
#include "data/records.h"
#include "design/design.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "ui/form_pattern.h"
#include "ui/palette.h"

namespace kestrand::design {
namespace {

using screen::Attr;
using ui::FieldKind;
using ui::Form;
using ui::FormField;
using ui::FormSpec;
using Move = ui::Go;

// Fields: the first, a pause shown as a blank, the last (it closes the view), and the pause the
// cursor goes to.
enum Field : int { kFirst = 1, kBlank, kLast, kWait };

std::string Number(double v) {
  return NumberText(v, 0);
}
// The true armour total, whatever the one-byte MEC:A_POINTS could hold.
double ArmourTotal() {
  // Both arms and both legs count here, though the screen shows only the right one of each pair:
  // arms of 20 points each appear as 20 and add 40 to the total.
  double total = 0;
  for (const data::Dec30* a : {&MEC.A_HEAD, &MEC.A_CTF, &MEC.A_CTR, &MEC.A_LTF, &MEC.A_LTR,
                               &MEC.A_RTF, &MEC.A_RTR, &MEC.A_LA, &MEC.A_RA, &MEC.A_LL, &MEC.A_RL})
    total += *a;
  return total;
}

// Builds a read-only field. The form pulls the text through get whenever it draws, and the empty
// setter drops whatever is handed back, so a display can't alter the mech.
FormField Shown(int row, int col, Picture pic, std::function<std::string()> get) {
  return {.kind = FieldKind::kDisplay,
          .row = row,
          .col = col,
          .pic = pic,
          .var = {std::move(get), [](std::string_view) {}}};
}
FormField Text(int row, int col, int width, std::function<std::string()> get) {
  return Shown(row, col, Picture::Text(width), std::move(get));
}
// The getter keeps a reference, not a copy, and the form that holds it is static. Pass only
// members of a global record such as MEC; a temporary would leave the reference dangling. A
// computed figure like the armour total goes through Shown with its own lambda instead.
FormField Value(int row, int col, int width, const data::Dec30& field) {
  return Shown(row, col, Picture::Number(width), [&field] { return Number(field); });
}

// The list is built once, but its getters read MEC and ENG at each draw, so the same fields serve
// whichever mech is loaded.
std::vector<FormField> Displays() {
  // Positions pair with the labels in View, so move both together. On row 11 the front value fills
  // columns 53-54, the label's slash sits at 55 and the rear value fills 56-57.
  std::vector<FormField> d = {
      Text(5, 15, 25, [] { return MEC.MECH_NAME.str(); }),
      Value(5, 52, 3, MEC.TONNAGE),
      Text(5, 64, 8, [] { return MEC.CLASS.str(); }),
      Text(5, 73, 4, [] { return std::string(MEC.MEC_TYPE == "Q" ? "Quad" : ""); }),
      Text(7, 17, 10, [] { return ENG.MAN.str(); }),
      Value(7, 27, 3, MEC.ENGINE),
      Text(7, 31, 2, [] { return std::string(MEC.ENG_TYPE == "Y" ? "XL" : ""); }),
      Text(7, 42, 13, [] { return std::string(MEC.A_TYPE == "Y" ? "Ferro-Fibrous" : "Normal"); }),
      Text(7, 67, 10,
           [] { return std::string(MEC.INTERNAL_TYP == "Y" ? "Endo Steel" : "Normal"); }),
      Value(9, 20, 2, MEC.WALK),
      Text(9, 23, 4,
           [] { return MEC.MASC == "Y" ? "[" + Number(2 * MEC.WALK) + "]" : std::string(); }),
      Shown(9, 62, Picture::Number(3), [] { return Number(ArmourTotal()); }),
      Value(10, 20, 2, MEC.RUN),
      Value(10, 54, 2, MEC.A_HEAD),
      Text(
          11, 20, 4,
          [] { return MEC.JUMP == 0 ? std::string("None") : Picture::Number(4).Format(MEC.JUMP); }),
      Value(11, 53, 2, MEC.A_CTF),
      Value(11, 56, 2, MEC.A_CTR),
      Value(12, 20, 2, MEC.HEAT_SINK),
      Text(12, 23, 5,
           [] {
             // With type "Y" the doubled count follows the plain one: 12 sinks show as 12 and
             // "(24)". Five columns hold even 99 sinks, "(198)".
             return MEC.HEAT_TYPE == "Y" ? "(" + Number(2 * MEC.HEAT_SINK) + ")" : std::string();
           }),
      Value(12, 53, 2, MEC.A_RTF),
      Value(12, 56, 2, MEC.A_RTR),
      Value(13, 53, 2, MEC.A_LTF),
      Value(13, 56, 2, MEC.A_LTR),
      Value(14, 54, 2, MEC.A_RA),
      Value(15, 54, 2, MEC.A_RL),
  };
  // The weapon list, four entries a row: the number ends two columns before the name.
  for (int k = 1; k <= data::kWeaponEntries; ++k) {
    // Entry 1 has its name at row 19, column 10, entry 4 at column 64, and entry 5 starts row 20
    // at column 10 again.
    int row = 19 + (k - 1) / 4, name_col = 10 + 18 * ((k - 1) % 4);
    std::string number = std::to_string(k) + ".";
    // Subtracting the length right-aligns the numbers: for a name at column 28, "6." starts at 25
    // and "10." at 24, and both end at 26. The getter copies the string because the local one dies
    // with this pass of the loop.
    d.push_back(Text(row, name_col - 1 - static_cast<int>(number.size()),
                     static_cast<int>(number.size()), [number] { return number; }));
    d.push_back(Text(row, name_col, 8, [k] { return data::MechWeapon(MEC, k).weapon.str(); }));
    // The name takes eight columns, so an offset of 10 leaves two blank before the location.
    d.push_back(Text(row, name_col + 10, 2, [k] { return data::MechWeapon(MEC, k).loc.str(); }));
  }
  return d;
}

// The engine row of the mech's rating; a rating without a row shows a blank name.
Move ReadEngine(Form& form) {
  // Runs before each pass of the form, so the file is read only when ENG holds another rating than
  // the mech's.
  if (ENG.RATEING != MEC.ENGINE) {
    // The rating must be in ENG before the read, which looks the engine up by it.
    ENG.RATEING = MEC.ENGINE;
    Err e = data::EnginesFile().Get(data::EngRecord::POWER);
    if (e == Err::kRecordNotFound) {
      data::EnginesFile().ClearBuffer();
      // Clearing the buffer also loses the rating. Putting it back makes the test above succeed on
      // the next pass, so a missing row isn't looked up again and again.
      ENG.RATEING = MEC.ENGINE;
    } else if (e != Err::kOk) {
      CHKERR();
    }
  }
  // Draw only after the read, since the engine name comes from ENG and would otherwise be the
  // previous engine's.
  form.Display(0);
  return Move::Next();
}

// On the last pause: Enter closes, so do the keys that go back; any other key beeps.
Move Wait(Form& form) {
  int key = form.key();
  // Enter leaves through kLast, the form's save field, but save_step merely returns true, so
  // nothing is written.
  if (key == keys::kEnter || key == keys::kCtrlEnter) return Move::Field(kLast);
  return keys::IsBackward(key) ? Move::Close() : Move::Refuse();
}

const FormSpec& View() {
  // The entries of fields must stay in the order of the Field enum, which counts from 1: start =
  // kWait means the fourth entry, the pause that has Wait as its check.
  static const FormSpec form{
      .window = {.attr = ui::kViewAttr,
                 .frame = screen::Frame::kSingle,
                 .frame_attr = ui::kViewLabelAttr},
      .decoration = {.texts = {{2, 35, "View Mech", ui::kViewLabelAttr},
                               {5, 4, "Mech Name:", ui::kViewLabelAttr},
                               {5, 43, "Tonnage:", ui::kViewLabelAttr},
                               {5, 57, "Class:", ui::kViewLabelAttr},
                               {7, 4, "Power Plant:", ui::kViewLabelAttr},
                               {7, 35, "Armor:", ui::kViewLabelAttr},
                               {7, 57, "Internal:", ui::kViewLabelAttr},
                               {9, 7, "WALK", ui::kViewLabelAttr},
                               {9, 19, ":", ui::kViewLabelAttr},
                               {9, 48, "Armor Points:", ui::kViewLabelAttr},
                               {9, 66, "Total", ui::kViewLabelAttr},
                               {10, 7, "RUN", ui::kViewLabelAttr},
                               {10, 19, ":", ui::kViewLabelAttr},
                               {10, 37, "Head", ui::kViewLabelAttr},
                               {11, 7, "JUMP", ui::kViewLabelAttr},
                               {11, 19, ":", ui::kViewLabelAttr},
                               {11, 37, "C. Torso F/R", ui::kViewLabelAttr},
                               {11, 55, "/", ui::kViewLabelAttr},
                               {12, 7, "HEAT SINK", ui::kViewLabelAttr},
                               {12, 19, ":", ui::kViewLabelAttr},
                               {12, 37, "R. Torso F/R", ui::kViewLabelAttr},
                               {12, 55, "/", ui::kViewLabelAttr},
                               {13, 37, "L. Torso F/R", ui::kViewLabelAttr},
                               {13, 55, "/", ui::kViewLabelAttr},
                               {14, 37, "Arms", ui::kViewLabelAttr},
                               {15, 37, "Legs", ui::kViewLabelAttr},
                               {17, 7, "Weapons & Equipment:", ui::kViewLabelAttr}},
                     .dividers = {{3, screen::Frame::kSingle}}},
      .fields = {{.kind = FieldKind::kInvisible, .row = 23, .col = 2},
                 {.kind = FieldKind::kPause, .row = 24, .col = 78, .prompt = " "},
                 {.kind = FieldKind::kInvisible, .row = 24, .col = 79},
                 {.kind = FieldKind::kPause, .row = 24, .col = 79, .check = Wait}},
      .displays = Displays(),
      .start = kWait,
      .save = kLast,
      .before_pass = ReadEngine,
      .leave = ui::LeavePolicy::kAtOnce,
      .save_step = [](Form&) { return true; },
  };
  return form;
}

}  // namespace
}  // namespace kestrand::design

// Shows the mech already in MEC. ACTION is 4 while the form runs and 0 afterwards, whichever key
// closed it, so a caller that needs its earlier value must keep it.
void MEC_VIEW() {
  ACTION = 4;
  kestrand::ui::RunForm(kestrand::design::View());
  MESSAGE.clear();
  ACTION = 0;
}
