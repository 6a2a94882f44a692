// The record form: field loop, leaving with or without changes, and the save step with its
// check against other stations (hold, compare with the starting copy, write, release).
#include "tables/form_pattern.h"

#include <cstdint>
#include <cstring>

#include "data/globals.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "runtime/memory_table.h"
#include "runtime/program.h"
#include "common/common.h"

namespace kestrand::tables {
namespace {

using Image = std::vector<uint8_t>;

class FormRun {
 public:
  explicit FormRun(const FormSpec& desc)
      : s_(desc),
        f_(desc.file()),
        buf_(static_cast<uint8_t*>(desc.buffer)),
        len_(f_.layout().length),
        op_(ACTION),
        pos_(op_ == 1 ? 0 : f_.Pointer()),
        win_(desc.window) {
    Decorate(win_, s_.decoration);
    win_.HideCursor();
    saved_.Append(Copy());
    first_ = win_.AddInvisible();
    for (const FormEntry& e : s_.entries) {
      win_.Text(e.row, e.label_col, e.label);
      win_.AddEntry(e.row, e.col, e.pic, e.bind(), s_.entry_attr);
    }
    save_ = win_.AddInvisible();
    pause_ = win_.AddPause(1, 1, "");
    win_.SetChanged(false);
  }
  ~FormRun() {
    MESSAGE = "";
    saved_.Free();
  }
  FormRun(const FormRun&) = delete;
  FormRun& operator=(const FormRun&) = delete;

  void Run() {
    if (op_ == 3) {
      win_.Select(pause_);
    } else {
      win_.Enable(pause_, false);
      win_.Select(first_ + 1);
    }
    for (;;) {
      ShowMessage();
      MESSAGE = ACTIONMSG_();
      int n = win_.Accept();
      int key = screen::LastKey();
      if (n == first_ && key != keys::kEsc && key != keys::kCtrlEsc) {
        // Up or Shift-Tab moved back onto the first field: only Esc leaves from there, so the
        // key is forgotten and editing goes on at the first entry field.
        CLRKCD();
        continue;
      }
      if (key == keys::kCtrlEsc || n == first_) {
        if (!win_.Changed()) return;
        char answer = ABORTEDITYN_();
        if (answer == 'Y') return;
        if (answer == 'S') {
          win_.Update(0);
          win_.SelectAll();
        }
        continue;
      }
      if (n == pause_) {
        // Only Ctrl-Esc leaves the confirmation (above); Esc beeps like any other key.
        if (key == keys::kEnter || key == keys::kCtrlEnter) {
          if (Save()) return;
        } else {
          screen::Beep();
          win_.Select(pause_);
        }
        continue;
      }
      if (n == save_) {
        if (Save()) return;
        continue;
      }
      Check(n, key);
    }
  }

 private:
  Image Copy() const { return Image(buf_, buf_ + len_); }
  void Restore(const Image& image) { std::memcpy(buf_, image.data(), len_); }
  // The field where editing starts again after a refused save.
  int EditField() const { return op_ == 3 ? pause_ : first_ + 1; }

  void ShowMessage() {
    if (s_.message_row == 0) return;
    win_.Text(s_.message_row, s_.message_col,
              Centre(MESSAGE.view(), static_cast<size_t>(s_.message_width)), kMessageAttr);
  }

  void Check(int n, int key) {
    int entry = n - first_ - 1;
    if (entry < 0 || entry >= static_cast<int>(s_.entries.size())) return;
    FieldCheck check = s_.entries[static_cast<size_t>(entry)].check;
    if (check == nullptr) return;
    if (!keys::IsForward(key) && key != keys::kCtrlEnter) return;
    std::optional<std::string> refusal = check();
    if (!refusal) return;
    screen::Beep();
    if (!refusal->empty()) MESSAGE = *refusal;
    win_.Select(n);
  }

  // The save step; true when the form closes.
  bool Save() {
    Err e = Err::kOk;
    if (op_ == 1) {
      e = f_.Add();
    } else {
      saved_.Add(Copy(), 2);  // the user's values, parked while the stored record is read
      Err held = f_.Hold(pos_);
      if (held == Err::kRecordNotFound) {
        Restore(saved_.Get(2));
        saved_.Delete(2);
        if (op_ == 3) {
          f_.Release();
          ACTION = 0;
          return true;
        }
        e = f_.Add();  // changed, but deleted by another station meanwhile: add it again
      } else if (held == Err::kWaitAbandoned) {
        Restore(saved_.Get(2));
        saved_.Delete(2);
        return GaveUpWaiting();
      } else if (held != Err::kOk) {
        saved_.Delete(2);
        CHKERR();
        return true;
      } else if (std::memcmp(buf_, saved_.Get(1).data(), len_) != 0) {
        MESSAGE = "Changed By Another Station!";
        screen::Beep();
        f_.Release();
        saved_.Put(1, Copy());
        saved_.Delete(2);
        win_.Display(0);
        win_.Select(EditField());
        return false;
      } else {
        Restore(saved_.Get(2));
        saved_.Delete(2);
        e = op_ == 2 ? f_.Put() : f_.Delete();
      }
    }
    if (e == Err::kWaitAbandoned) return GaveUpWaiting();
    if (e == Err::kDuplicateKey) {
      MESSAGE = LastErrorText();
      if (op_ == 2) f_.Release();
      win_.Select(EditField());
      return false;
    }
    if (e != Err::kOk) {
      std::string text = LastErrorText();
      f_.Release();
      SetLastError(e, text);
      CHKERR();
      return true;
    }
    win_.SetChanged(false);
    ACTION = 0;
    return true;
  }

  // The user gave up waiting for another station: nothing was written and the values stay for
  // another try (a hold already taken stays until then: releasing it would wait again). A notice
  // without fields has nothing to try again with: it closes.
  bool GaveUpWaiting() {
    MESSAGE = "Not saved: the file is busy";
    screen::Beep();
    win_.Select(EditField());
    return s_.entries.empty();
  }

  const FormSpec& s_;
  RecordFile& f_;
  uint8_t* buf_;
  const size_t len_;
  const short op_;
  const long pos_;
  screen::Window win_;
  MemoryTable<Image> saved_;  // 1: the record as the form started from it; 2: parked edits
  int first_ = 0;
  int save_ = 0;
  int pause_ = 0;
};

}  // namespace

void RunForm(const FormSpec& desc) {
  FormRun run(desc);
  run.Run();
}

}  // namespace kestrand::tables
