// The field form every form of the program runs on: the table forms, the save notice, the mech
// editors, the mech view, the rear-mounting dialog and the location menu. A form is a constant
// FormSpec of numbered fields; RunForm runs the pass loop, the checks, the alert keys, leaving
// and saving.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/picture.h"
#include "runtime/record_file.h"
#include "runtime/screen.h"
#include "ui/list_pattern.h"

namespace kestrand::ui {

// Where the cursor goes once a field has completed (or before a pass, from the pass hook).
struct Go {
  enum class To : uint8_t {
    kNext,   // on to the next field (during a Ctrl-Enter pass the pass goes on)
    kStay,   // the same field again (a pass ends)
    kBack,   // the field before the one just completed
    kField,  // field `field`; a pass goes on when it lies ahead
    kClose,  // the form closes, ACTION unchanged
  };
  To to = To::kNext;
  int field = 0;
  bool beep = false;
  std::string message = {};  // non-empty: becomes MESSAGE

  static Go Next() { return {}; }
  static Go Stay() { return {.to = To::kStay}; }
  static Go Back() { return {.to = To::kBack}; }
  static Go Field(int n) { return {.to = To::kField, .field = n}; }
  static Go Close() { return {.to = To::kClose}; }
  // Stay with a beep; a non-empty text goes to the message line.
  static Go Refuse(std::string text = {}) {
    return {.to = To::kStay, .beep = true, .message = std::move(text)};
  }
};

class Form;
using FieldCheck = std::function<Go(Form&)>;

enum class FieldKind : uint8_t { kInvisible, kEntry, kMenu, kDisplay, kPause };

// One field. Position and colours are window coordinates and DOS attributes (0: the form's).
struct FormField {
  FieldKind kind = FieldKind::kInvisible;
  int row = 0;
  int col = 0;
  // A label drawn before the field on its row (entries of the table forms).
  std::string_view label = {};
  int label_col = 0;
  // Entry and display: picture, variable, alignment.
  Picture pic = {};
  screen::Binding var = {};
  screen::Align align = screen::Align::kLeft;
  int shown_width = 0;  // entry: columns taken on screen (0: the picture's width)
  // Menu: the items (the chosen item's text goes to `var`); with `none_until_entered` no item is
  // highlighted while `var` names none, and completing the menu unentered leaves `var` alone.
  std::vector<screen::MenuItem> items = {};
  bool none_until_entered = false;
  // Pause: the prompt, shown only while the field waits when `prompt_while_waiting`.
  std::string_view prompt = {};
  bool prompt_while_waiting = false;
  uint8_t attr = 0;
  // Runs when the field completes (any key that completes it, or a Ctrl-Enter pass).
  FieldCheck check = {};
  // false: the field starts disabled, passed over until a check enables it.
  bool enabled = true;
};

// An entry with its label, as the table forms have them.
FormField Entry(int row, int label_col, std::string_view label, int col, const Picture& pic,
                screen::Binding var, FieldCheck check = {});

// A key that completes any field at once and is handed to `run`, which says where the cursor
// goes; a handler that gives nothing lets the field's own check run as after Enter.
struct AlertKey {
  int key;
  std::function<std::optional<Go>(Form&)> run;
};

enum class LeavePolicy : uint8_t {
  kAskWhenChanged,  // Esc to the first field or Ctrl-Esc: "Lose Changes?" when a value changed
  kAtOnce,          // Esc to the first field or Ctrl-Esc close the form without a question
  // As kAtOnce, and going back onto the first field by any key closes the form too: a dialog
  // that edits no record, whose way back is its way out.
  kBackOut,
};

struct FormSpec {
  RecordFile& (*file)() = nullptr;  // nullptr: a form that writes no record
  void* buffer = nullptr;           // the file's record buffer
  screen::WindowSpec window = {};
  Decoration decoration = {};
  int message_row = 0;  // 0: the form has no message line
  int message_col = 0;
  int message_width = 30;
  uint8_t message_attr = kMessageAttr;
  uint8_t entry_attr = 0;  // colour of entries and displays that give none

  // Field n is fields[n - 1], numbered as the form's description numbers them.
  std::vector<FormField> fields = {};
  // Shown, never edited, drawn after the numbered fields (their window numbers follow them).
  std::vector<FormField> displays = {};
  int first = 1;    // invisible first field: Esc arriving there leaves the form
  int start = 0;    // where editing starts (add and change); 0: the field after `first`
  int save = 0;     // completing this field saves; 0: none
  int confirm = 0;  // the pause that confirms a delete; editing starts there in delete mode

  std::vector<AlertKey> alerts = {};
  // Runs at the start of every pass, before the next field is edited (the recalculation).
  std::function<Go(Form&)> before_pass = {};
  LeavePolicy leave = LeavePolicy::kAskWhenChanged;
  // The save step; empty: the station-checked write of the table forms (a duplicate key goes to
  // the message line, any other error to CHKERR). Returns true when the form closes.
  std::function<bool(Form&)> save_step = {};
  // Runs after the buffer took the record another station stored meanwhile, before it is shown.
  std::function<void(Form&)> reload = {};
  // Runs on every key the form reads, before the field sees it.
  std::function<void(Form&, int key)> on_key = {};
  // false: MESSAGE keeps what the checks put there instead of the operation's text
  // (ACTIONMSG_) while a field is edited.
  bool action_message = true;
};

// The standard numbering of a table form around its entries: 1 the invisible first field,
// 2 .. n+1 the entries, then the invisible save field and the invisible pause that confirms a
// delete.
FormSpec TableForm(FormSpec form);

// What a check, hook or handler sees of the running form.
class Form {
 public:
  enum class Written : uint8_t {
    kDone,       // added, rewritten or deleted; the written record is the new starting copy
    kElsewhere,  // another station changed it: its values are shown, editing goes on
    kDuplicate,  // a duplicate key: the error text is on the message line, editing goes on
    kGaveUp,     // the user gave up waiting for another station: nothing written, values kept
    kFailed,     // any other error: LastError() and LastErrorText() tell which
  };

  virtual short op() const = 0;       // 1 add, 2 change, 3 delete
  virtual int completed() const = 0;  // the field just completed, 0 before the first
  virtual int key() const = 0;        // the key that completed it
  virtual bool passing() const = 0;   // the form completes fields by itself (Ctrl-Enter)
  virtual screen::Window& window() = 0;
  // Variables to screen and screen to variables; 0 means all fields.
  virtual void Display(int field = 0) = 0;
  virtual void Update(int field = 0) = 0;
  // Completes every field in turn from `field` (as after Ctrl-Enter there).
  virtual void PassFrom(int field) = 0;
  // From the next field on, completes field after field as if Enter were pressed on each, the
  // pass hook and the checks running as they do for the player, until the cursor reaches
  // `field`. The walk stops earlier where the player would have been stopped: a beep, a cursor
  // kept on its field or sent back, or a key the player typed meanwhile.
  virtual void WalkTo(int field) = 0;
  virtual void ShowMessage() = 0;
  // The write of the buffer as the operation says, with the check against other stations for
  // a change or delete (hold, compare with the starting copy, write). After an add the form
  // goes on as a change of the record added.
  virtual Written Write() = 0;

 protected:
  ~Form() = default;
};

// On entry ACTION is 1 (add the buffer), 2 (change) or 3 (delete); for 2 and 3 the file's
// current record is the one in the buffer. On return ACTION is 0 when the record was written or
// deleted and unchanged when the form was left; after an add the new record is current.
void RunForm(const FormSpec& desc);

}  // namespace kestrand::ui
