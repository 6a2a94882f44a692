// The field form: the pass loop with its hook, the field checks and alert keys, leaving with or
// without a question, and the save with its check against other stations (hold, compare with
// the starting copy, write, release).
#include "ui/form_pattern.h"

#include <cstdint>
#include <cstring>

#include "common/common.h"
#include "data/globals.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "runtime/memory_table.h"
#include "runtime/program.h"

namespace kestrand::ui {

FormField Entry(int row, int label_col, std::string_view label, int col, const Picture& pic,
                screen::Binding var, FieldCheck check) {
  return {.kind = FieldKind::kEntry,
          .row = row,
          .col = col,
          .label = label,
          .label_col = label_col,
          .pic = pic,
          .var = std::move(var),
          .check = std::move(check)};
}

FormSpec TableForm(FormSpec form) {
  std::vector<FormField> fields;
  fields.reserve(form.fields.size() + 3);
  fields.push_back({.kind = FieldKind::kInvisible});
  for (FormField& f : form.fields) fields.push_back(std::move(f));
  fields.push_back({.kind = FieldKind::kInvisible});
  fields.push_back({.kind = FieldKind::kPause, .row = 1, .col = 1});
  form.first = 1;
  form.save = static_cast<int>(fields.size()) - 1;
  form.confirm = static_cast<int>(fields.size());
  form.fields = std::move(fields);
  return form;
}

namespace {

using Image = std::vector<uint8_t>;

class FormRun final : public Form {
 public:
  explicit FormRun(const FormSpec& desc)
      : s_(desc),
        f_(desc.file ? &desc.file() : nullptr),
        buf_(static_cast<uint8_t*>(desc.buffer)),
        len_(f_ ? f_->layout().length : 0),
        op_(ACTION),
        pos_(op_ == 1 || !f_ ? 0 : f_->Pointer()),
        win_(desc.window) {
    Decorate(win_, s_.decoration);
    win_.HideCursor();
    if (f_) saved_.Append(Copy());
    for (const FormField& f : s_.fields) AddField(f);
    for (const FormField& f : s_.displays) AddField(f);
    for (const AlertKey& a : s_.alerts) win_.Alert(a.key);
    if (s_.on_key) win_.OnKey([this](int key) { s_.on_key(*this, key); });
    if (s_.confirm != 0 && op_ != 3) win_.Enable(s_.confirm, false);
    win_.SetChanged(false);
  }
  ~FormRun() {
    MESSAGE = "";
    saved_.Free();
  }
  FormRun(const FormRun&) = delete;
  FormRun& operator=(const FormRun&) = delete;

  void Run() {
    // A delete goes straight to its confirmation, unless the form starts on its first field,
    // which sends it there itself.
    bool to_confirm = op_ == 3 && s_.confirm != 0 && StartField() != s_.first;
    win_.Select(to_confirm ? s_.confirm : StartField());
    for (;;) {
      ShowMessage();
      if (s_.before_pass) {
        const Go go = s_.before_pass(*this);
        if (Apply(go)) return;
        // The hook's message stands while the player is at the next field.
        if (!go.message.empty()) ShowMessage();
      }
      if (s_.action_message) MESSAGE = ACTIONMSG_();
      Walk();
      passing_ = win_.CompletingAll();
      completed_ = win_.Accept();
      key_ = screen::LastKey();
      if (Handle()) return;
    }
  }

  // ---- Form ----
  short op() const override { return op_; }
  int completed() const override { return completed_; }
  int key() const override { return key_; }
  bool passing() const override { return passing_; }
  screen::Window& window() override { return win_; }
  void Display(int field) override { win_.Display(field); }
  void Update(int field) override { win_.Update(field); }
  void PassFrom(int field) override {
    win_.Select(field);
    win_.SelectAll();
  }
  void WalkTo(int field) override {
    walk_to_ = field;
    walk_last_ = 0;
  }
  void ShowMessage() override {
    if (s_.message_row == 0) return;
    win_.Text(s_.message_row, s_.message_col,
              Centre(MESSAGE.view(), static_cast<size_t>(s_.message_width)), s_.message_attr);
  }
  Written Write() override;

 private:
  void AddField(const FormField& f) {
    uint8_t attr = f.attr ? f.attr : s_.entry_attr;
    switch (f.kind) {
      case FieldKind::kInvisible:
        win_.AddInvisible();
        break;
      case FieldKind::kEntry:
        if (!f.label.empty()) win_.Text(f.row, f.label_col, f.label);
        win_.AddEntry(f.row, f.col, f.pic, f.var,
                      {.attr = attr, .align = f.align, .shown_width = f.shown_width});
        break;
      case FieldKind::kDisplay:
        if (!f.label.empty()) win_.Text(f.row, f.label_col, f.label);
        win_.AddDisplay(f.row, f.col, f.pic, f.var, attr, f.align);
        break;
      case FieldKind::kMenu:
        if (!f.label.empty()) win_.Text(f.row, f.label_col, f.label);
        win_.AddMenu(f.items, f.var, f.attr, 0, f.none_until_entered);
        break;
      case FieldKind::kPause:
        win_.AddPause(f.row, f.col, f.prompt, f.attr, f.prompt_while_waiting);
        break;
    }
    if (!f.enabled) win_.Enable(win_.FieldCount(), false);
  }

  int StartField() const { return s_.start != 0 ? s_.start : s_.first + 1; }
  Image Copy() const { return Image(buf_, buf_ + len_); }
  void Restore(const Image& image) { std::memcpy(buf_, image.data(), len_); }
  // The field where editing starts again after a refused save.
  int EditField() const { return op_ == 3 && s_.confirm != 0 ? s_.confirm : s_.first + 1; }
  int FieldCount() const { return static_cast<int>(s_.fields.size()); }
  bool HasEntries() const {
    for (const FormField& f : s_.fields)
      if (f.kind == FieldKind::kEntry) return true;
    return false;
  }
  Written GaveUpWaiting();

  // Handles the field just completed; true when the form closes.
  bool Handle() {
    const int n = completed_;
    if (key_ == keys::kCtrlEsc) return Leave();
    if (n == s_.first) {
      if (key_ == keys::kEsc || s_.leave == LeavePolicy::kBackOut) return Leave();
      if (keys::IsBackward(key_)) {
        // Up or Shift-Tab moved back onto the first field: only Esc leaves from there, so the
        // key is forgotten and editing goes on at the first entry field.
        CLRKCD();
        return false;
      }
      // Reached going forward, as when the form opens: a delete goes to its confirmation.
      if (op_ == 3 && s_.confirm != 0) win_.Select(s_.confirm);
      return false;
    }
    for (const AlertKey& a : s_.alerts) {
      if (a.key != key_) continue;
      if (std::optional<Go> go = a.run(*this)) return Apply(*go);
      break;
    }
    if (n == s_.confirm) {
      // Only Ctrl-Esc leaves the confirmation (above); Esc beeps like any other key.
      if (key_ == keys::kEnter || key_ == keys::kCtrlEnter) return Apply(Go::Field(s_.save));
      return Apply(Go::Refuse());
    }
    if (n == s_.save) return Save();
    if (n >= 1 && n <= FieldCount()) {
      const FieldCheck& check = s_.fields[static_cast<size_t>(n - 1)].check;
      if (check) return Apply(check(*this));
    }
    return false;
  }

  // One step of a walk: Enter for the field the cursor comes to, while it is still on its way
  // forward.
  void Walk() {
    if (walk_to_ == 0) return;
    const int at = win_.Current();
    if (at >= walk_to_ || at <= walk_last_ || screen::KeyWaiting()) {
      walk_to_ = 0;
      win_.Press(0);  // an Enter an invisible field left unread is not the player's
      return;
    }
    walk_last_ = at;
    win_.Press(keys::kEnter);
  }

  // Moves the cursor as `go` says; true when the form closes.
  bool Apply(const Go& go) {
    if (go.beep) walk_to_ = 0;
    if (go.beep) screen::Beep();
    if (!go.message.empty()) MESSAGE = go.message;
    switch (go.to) {
      case Go::To::kNext:
        break;
      case Go::To::kStay:
        if (completed_ != 0) win_.Select(completed_);
        break;
      case Go::To::kBack:
        if (completed_ != 0) {
          win_.Select(completed_);
          win_.SelectPrevious();
        }
        break;
      case Go::To::kField: {
        bool pass_on = win_.CompletingAll() && go.field > completed_;
        win_.Select(go.field);
        if (pass_on) win_.SelectAll();
        break;
      }
      case Go::To::kClose:
        return true;
    }
    return false;
  }

  // Esc to the first field or Ctrl-Esc; true when the form closes.
  bool Leave() {
    if (s_.leave != LeavePolicy::kAskWhenChanged || !win_.Changed()) return true;
    char answer = ABORTEDITYN_();
    if (answer == 'Y') return true;
    if (answer == 'S') {
      win_.Update(0);
      win_.SelectAll();
    }
    return false;
  }

  // The save step; true when the form closes.
  bool Save() {
    if (s_.save_step) return s_.save_step(*this);
    switch (Write()) {
      case Written::kDone:
        win_.SetChanged(false);
        ACTION = 0;
        return true;
      case Written::kElsewhere:
      case Written::kDuplicate:
        return false;
      case Written::kGaveUp:
        // A notice without entries has nothing to try again with: it closes.
        return !HasEntries();
      case Written::kFailed:
        CHKERR();
        return true;
    }
    return true;
  }

  const FormSpec& s_;
  RecordFile* f_;
  uint8_t* buf_;
  const size_t len_;
  short op_;
  long pos_;
  screen::Window win_;
  MemoryTable<Image> saved_;  // 1: the record as the form started from it; 2: parked edits
  int completed_ = 0;
  int key_ = 0;
  bool passing_ = false;
  int walk_to_ = 0;    // the field a walk goes to; 0: none
  int walk_last_ = 0;  // the field the walk pressed Enter for last
};

// The user gave up waiting for another station: nothing was written and the values stay for
// another try (a hold already taken stays until then: releasing it would wait again).
Form::Written FormRun::GaveUpWaiting() {
  MESSAGE = "Not saved: the file is busy";
  screen::Beep();
  win_.Select(EditField());
  return Written::kGaveUp;
}

Form::Written FormRun::Write() {
  if (f_ == nullptr) return Written::kDone;
  Err e = Err::kOk;
  if (op_ == 1) {
    e = f_->Add();
  } else {
    saved_.Add(Copy(), 2);  // the user's values, parked while the stored record is read
    Err held = f_->Hold(pos_);
    if (held == Err::kRecordNotFound) {
      Restore(saved_.Get(2));
      saved_.Delete(2);
      if (op_ == 3) {
        f_->Release();
        return Written::kDone;
      }
      e = f_->Add();  // changed, but deleted by another station meanwhile: add it again
    } else if (held == Err::kWaitAbandoned) {
      Restore(saved_.Get(2));
      saved_.Delete(2);
      return GaveUpWaiting();
    } else if (held != Err::kOk) {
      std::string text = LastErrorText();
      Restore(saved_.Get(2));
      saved_.Delete(2);
      SetLastError(held, text);
      return Written::kFailed;
    } else if (std::memcmp(buf_, saved_.Get(1).data(), len_) != 0) {
      MESSAGE = "Changed By Another Station!";
      screen::Beep();
      f_->Release();
      saved_.Put(1, Copy());
      saved_.Delete(2);
      if (s_.reload) s_.reload(*this);
      win_.Display(0);
      win_.Select(EditField());
      return Written::kElsewhere;
    } else {
      Restore(saved_.Get(2));
      saved_.Delete(2);
      e = op_ == 2 ? f_->Put() : f_->Delete();
    }
  }
  if (e == Err::kWaitAbandoned) return GaveUpWaiting();
  if (e == Err::kDuplicateKey) {
    MESSAGE = LastErrorText();
    if (op_ == 2) f_->Release();
    win_.Select(EditField());
    return Written::kDuplicate;
  }
  if (e != Err::kOk) {
    std::string text = LastErrorText();
    f_->Release();
    SetLastError(e, text);
    return Written::kFailed;
  }
  if (op_ != 3) {
    // From now on the form edits the record as written.
    op_ = 2;
    pos_ = f_->Pointer();
    saved_.Put(1, Copy());
  }
  return Written::kDone;
}

}  // namespace

void RunForm(const FormSpec& desc) {
  FormRun run(desc);
  run.Run();
}

}  // namespace kestrand::ui
