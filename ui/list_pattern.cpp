// The browse list: one page of rows in memory, rebuilt from the file by key position, so that
// its cost does not depend on how many records the file holds.
#include "ui/list_pattern.h"

#include <algorithm>
#include <cctype>

#include "common/common.h"
#include "data/globals.h"
#include "runtime/keys.h"
#include "runtime/memory_table.h"
#include "runtime/picture.h"
#include "runtime/program.h"

namespace kestrand::ui {

void Decorate(screen::Window& win, const Decoration& d, int only_row) {
  auto drawn = [only_row](int row) { return only_row == 0 || row == only_row; };
  for (const DividerItem& div : d.dividers)
    if (drawn(div.row)) win.Divider(div.row, div.style);
  for (const BarItem& bar : d.bars)
    if (drawn(bar.row)) win.Fill(bar.row, bar.col, 1, bar.width, ' ', bar.attr);
  for (const TextItem& t : d.texts)
    if (drawn(t.row)) win.Text(t.row, t.col, t.text, t.attr);
}

namespace {

constexpr double kCacheFraction = 0.25;

// One shown row: its text and the record it came from.
struct Row {
  std::string text;
  long recno = 0;
};

// Keeps the key cached while the list is open.
class KeyCache {
 public:
  KeyCache(RecordFile& f, KeyId key) : f_(f) { f_.CacheKey(key, kCacheFraction); }
  ~KeyCache() { f_.ReleaseCache(); }
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;

 private:
  RecordFile& f_;
};

class ListRun {
 public:
  explicit ListRun(const ListSpec& desc)
      : s_(desc),
        f_(desc.file()),
        entry_action_(ACTION),
        lookup_(ACTION == 4),
        cache_(f_, desc.key),
        win_(desc.window) {
    Decorate(win_, s_.decoration);
    win_.HideCursor();
    field_ = win_.AddList(s_.first_row, s_.bar_col, s_.page_rows, s_.bar_width,
                          [this](int i) {
                            return i >= 1 && static_cast<size_t>(i) <= rows_.Count()
                                       ? rows_.Get(static_cast<size_t>(i)).text
                                       : std::string();
                          },
                          {.attr = s_.row_attr, .highlight_attr = s_.highlight_attr});
    // Every key the list reads takes down a refused key's message.
    win_.OnKey([this](int) {
      if (message_up_) TakeDownMessage();
    });
  }

  void Run() {
    if (s_.on_open != nullptr && !s_.on_open()) {
      ACTION = entry_action_;
      return;
    }
    long start = lookup_ ? f_.Pointer() : 0;
    if (start != 0 && InList(start)) {
      PageAround(start);
    } else {
      FirstPage();
    }
    for (;;) {
      ACTION = entry_action_;
      if (rows_.Count() == 0 && s_.when_empty == WhenEmpty::kAddOrClose) {
        // Nothing to show: offer the form for a first record, or close.
        if (s_.form == nullptr) return;
        AddOne(true);
        if (rows_.Count() == 0) {
          ACTION = entry_action_;
          return;
        }
        continue;
      }
      Show();
      win_.Accept();
      int key = screen::LastKey();
      if (rows_.Count() == 0) {
        if (!HandleEmpty(key)) {
          ACTION = entry_action_;
          return;
        }
        continue;
      }
      choice_ = std::clamp(win_.Choice(field_), 1, static_cast<int>(rows_.Count()));
      if (s_.locator.row != 0) {
        if (IsLocatorKey(key)) {
          Locate(key);
          continue;
        }
        ClearLocator();
      }
      if (!Handle(key)) {
        ACTION = picked_ ? 0 : entry_action_;
        return;
      }
    }
  }

 private:
  // ---- Reading ----

  // Reads the next or previous record of the list into the buffer; false at the end of the
  // list (the end of the key or a record outside the list).
  // Records the filter leaves out are passed over.
  bool Step(bool forward) {
    for (;;) {
      Err e = Read(forward);
      if (e == Err::kNoRecord) return false;
      if (e != Err::kOk) {
        CHKERR();
        return false;
      }
      if (s_.in_list != nullptr && !s_.in_list()) return false;
      if (s_.filter == nullptr || s_.filter()) return true;
    }
  }
  // Whether record `recno` exists and belongs to the list (read into the buffer).
  bool InList(long recno) {
    Err e = f_.GetByPos(recno);
    if (e != Err::kOk && e != Err::kRecordNotFound) CHKERR();
    return e == Err::kOk && (s_.in_list == nullptr || s_.in_list());
  }
  void SetPrefix() {
    if (s_.set_prefix != nullptr) s_.set_prefix();
  }
  bool PlaceAtStart() {
    Err e;
    if (s_.set_prefix != nullptr) {
      f_.SetKeyLowest(s_.key);
      s_.set_prefix();
      e = f_.SetKey(s_.key);
    } else {
      e = f_.SetStart(s_.key);
    }
    if (e != Err::kOk) CHKERR();
    return e == Err::kOk;
  }
  bool PlaceAtEnd() {
    Err e;
    if (s_.set_prefix != nullptr) {
      f_.SetKeyHighest(s_.key);
      s_.set_prefix();
      e = f_.SetKey(s_.key);
    } else {
      e = f_.SetEnd(s_.key);
    }
    if (e != Err::kOk) CHKERR();
    return e == Err::kOk;
  }
  // Just before record `recno` in the key; false when it is gone (or not in the key).
  bool PlaceAt(long recno) {
    Err e = f_.SetKeyAtPos(s_.key, recno);
    if (e == Err::kRecordNotFound) return false;
    if (e != Err::kOk) CHKERR();
    return e == Err::kOk;
  }
  Row RowFromBuffer() const {
    std::string text(static_cast<size_t>(std::max(s_.bar_width, 1)), ' ');
    for (const ListColumn& c : s_.columns) {
      int at = c.col - s_.bar_col;
      if (at < 0 || at >= s_.bar_width) continue;
      std::string v = c.text();
      size_t n = std::min(v.size(), text.size() - static_cast<size_t>(at));
      text.replace(static_cast<size_t>(at), n, v.substr(0, n));
    }
    return {std::move(text), f_.Pointer()};
  }
  // While a page is filled, the list's reads in its direction come from records read ahead: a
  // page in one read, more pages when the list needs them.
  struct PageFill {
    PageFill(ListRun& run, bool forward, int rows)
        : run(run),
          forward(forward),
          outer(run.fill_),
          walk(run.f_, forward ? Direction::kForward : Direction::kBackward,
               static_cast<size_t>(std::max(rows, 1))) {
      run.fill_ = this;
    }
    ~PageFill() { run.fill_ = outer; }
    PageFill(const PageFill&) = delete;
    PageFill& operator=(const PageFill&) = delete;
    ListRun& run;
    bool forward;
    PageFill* outer;
    RecordWalk walk;
  };
  // Next or Previous, from the page fill when one runs that way.
  Err Read(bool forward) {
    if (fill_ != nullptr && fill_->forward == forward) return fill_->walk.Next();
    return forward ? f_.Next() : f_.Previous();
  }

  // ---- Building pages ----

  // Fills the page forward from the position; an empty result shows the last page instead.
  void FillForward() {
    rows_.Free();
    PageFill fill(*this, true, s_.page_rows);
    while (rows_.Count() < static_cast<size_t>(s_.page_rows) && Step(true))
      rows_.Append(RowFromBuffer());
    if (rows_.Count() == 0) LastPage();
  }
  void FirstPage() {
    rows_.Free();
    if (PlaceAtStart()) FillForward();
    choice_ = 1;
  }
  void LastPage() {
    rows_.Free();
    if (PlaceAtEnd()) {
      PageFill fill(*this, false, s_.page_rows);
      while (rows_.Count() < static_cast<size_t>(s_.page_rows) && Step(false))
        rows_.Add(RowFromBuffer(), 1);
    }
    choice_ = std::max(static_cast<int>(rows_.Count()), 1);
  }
  // The page with record `recno` highlighted and up to context_rows records above it.
  void PageAround(long recno) {
    if (!PlaceAt(recno)) {
      FirstPage();
      return;
    }
    long top = recno;
    {
      PageFill fill(*this, false, s_.context_rows);
      for (int i = 0; i < s_.context_rows && Step(false); ++i) top = f_.Pointer();
    }
    if (!PlaceAt(top)) {
      FirstPage();
      return;
    }
    FillForward();
    choice_ = 1;
    for (size_t i = 1; i <= rows_.Count(); ++i)
      if (rows_.Get(i).recno == recno) choice_ = static_cast<int>(i);
  }
  // Rebuilds the page from the first of its rows that still exists, keeping the highlighted row
  // number.
  void RefillSameRow(int row) {
    for (size_t i = 1; i <= rows_.Count(); ++i) {
      if (PlaceAt(rows_.Get(i).recno)) {
        FillForward();
        choice_ = std::clamp(row, 1, std::max(static_cast<int>(rows_.Count()), 1));
        return;
      }
    }
    FirstPage();
  }

  // ---- Scrolling ----

  void LineDown() {
    if (!PlaceAt(rows_.Get(rows_.Count()).recno)) return RefillSameRow(choice_);
    if (!Step(true) || !Step(true)) return;
    rows_.Append(RowFromBuffer());
    if (rows_.Count() > static_cast<size_t>(s_.page_rows)) rows_.Delete(1);
    choice_ = static_cast<int>(rows_.Count());
  }
  void LineUp() {
    if (!PlaceAt(rows_.Get(1).recno)) return RefillSameRow(choice_);
    if (!Step(false)) return;
    rows_.Add(RowFromBuffer(), 1);
    if (rows_.Count() > static_cast<size_t>(s_.page_rows)) rows_.Delete(rows_.Count());
    choice_ = 1;
  }
  void PageDown() {
    if (!PlaceAt(rows_.Get(rows_.Count()).recno)) return RefillSameRow(choice_);
    PageFill fill(*this, true, s_.page_rows + 1);
    if (Step(true)) {
      for (int i = 0; i < s_.page_rows && Step(true); ++i) {
        rows_.Append(RowFromBuffer());
        if (rows_.Count() > static_cast<size_t>(s_.page_rows)) rows_.Delete(1);
      }
    }
    choice_ = static_cast<int>(rows_.Count());
  }
  void PageUp() {
    if (!PlaceAt(rows_.Get(1).recno)) return RefillSameRow(choice_);
    PageFill fill(*this, false, s_.page_rows);
    int read = 0;
    while (read < s_.page_rows && Step(false)) {
      rows_.Add(RowFromBuffer(), 1);
      if (rows_.Count() > static_cast<size_t>(s_.page_rows)) rows_.Delete(rows_.Count());
      ++read;
    }
    if (read < s_.page_rows) choice_ = 1;
  }

  // ---- The locator ----

  bool TextLocator() const { return s_.locator.set_text != nullptr; }
  void ShowLocator() {
    const Locator& loc = s_.locator;
    if (locator_.empty()) {
      win_.Blank(loc.row, loc.col, 1, loc.max_chars, loc.attr);
      win_.HideCursor();
      return;
    }
    const size_t width = static_cast<size_t>(loc.max_chars);
    if (TextLocator()) {
      win_.Text(loc.row, loc.col, Pad(locator_, width), loc.attr);
      win_.Cursor(loc.row, loc.col + static_cast<int>(locator_.size()));
    } else {
      win_.Text(loc.row, loc.col, Picture::Number(loc.max_chars).Format(LocatorValue()), loc.attr);
      win_.Cursor(loc.row, loc.col + loc.max_chars);
    }
    win_.ShowCursor();
  }
  void ClearLocator() {
    if (locator_.empty()) return;
    locator_.clear();
    ShowLocator();
  }
  // The number the typed characters begin with (none: 0).
  double LocatorValue() const {
    double v = 0;
    for (char c : locator_) {
      if (!std::isdigit(static_cast<unsigned char>(c))) break;
      v = v * 10 + (c - '0');
    }
    return v;
  }
  void EditLocator(int key) {
    if (key == keys::kBackspace) {
      if (!locator_.empty()) locator_.pop_back();
    } else if (static_cast<int>(locator_.size()) < s_.locator.max_chars) {
      locator_.push_back(static_cast<char>(key));
    }
  }
  static bool IsLocatorKey(int key) { return keys::IsPrintable(key) || key == keys::kBackspace; }
  void Locate(int key) {
    // The record highlighted when the typing began gives the key components the locator leaves.
    if (locator_.empty()) anchor_ = rows_.Count() == 0 ? 0 : rows_.Get(Highlighted()).recno;
    EditLocator(key);
    // Keys typed ahead are taken first, so the list moves once for all of them.
    while (screen::KeyWaiting() && IsLocatorKey(screen::PeekKey())) {
      key = screen::ReadKey();
      EditLocator(key);
    }
    ShowLocator();
    if (locator_.empty() && key != keys::kBackspace) return;
    if (anchor_ != 0) (void)InList(anchor_);
    if (TextLocator()) {
      s_.locator.set_text(locator_);
    } else if (s_.locator.set_number != nullptr) {
      s_.locator.set_number(LocatorValue());
    }
    SetPrefix();
    Err e = f_.SetKey(s_.key);
    if (e != Err::kOk) {
      CHKERR();
      return;
    }
    if (Step(true) || (PlaceAtEnd() && Step(false))) PageAround(f_.Pointer());
  }

  // ---- Keys ----

  // Re-reads the highlighted record; a record gone meanwhile gives the notice and the first page.
  bool ReadHighlighted() {
    Err e = f_.GetByPos(rows_.Get(Highlighted()).recno);
    if (e == Err::kOk) return true;
    if (e != Err::kRecordNotFound) {
      CHKERR();
      return false;
    }
    PAUSEMSG_("Record Was Deleted!", 1);
    FirstPage();
    return false;
  }
  // Runs the form with ACTION `action`; true when it completed (ACTION 0).
  bool RunForm(short action) {
    SetPrefix();
    ACTION = action;
    s_.form();
    return ACTION == 0;
  }
  // One add: a cleared buffer (`clear`) or the buffer as it stands (a copy).
  bool AddOne(bool clear) {
    if (clear) f_.ClearBuffer();
    f_.ClearPosition();
    if (!RunForm(1)) return false;
    PageAround(f_.Pointer());
    return true;
  }
  size_t Highlighted() const { return static_cast<size_t>(choice_); }

  // A refused key beeps and shows its message, if it has one; false for any other key.
  bool Refuse(int key) {
    for (const RefusedKey& r : s_.refused_keys) {
      if (r.key != key) continue;
      screen::Beep();
      if (!r.message.empty()) ShowMessage(r.message);
      return true;
    }
    return false;
  }
  int MessageRow() const { return s_.message_row != 0 ? s_.message_row : win_.rows() - 1; }
  void ShowMessage(std::string_view text) {
    MESSAGE = text;
    const int width = win_.cols() - 2;
    win_.Text(MessageRow(), 2, Centre(text, static_cast<size_t>(width)));
    message_up_ = true;
  }
  void TakeDownMessage() {
    MESSAGE = "";
    win_.Blank(MessageRow(), 2, 1, win_.cols() - 2);
    Decorate(win_, s_.decoration, MessageRow());
    if (s_.locator.row == MessageRow()) ShowLocator();
    message_up_ = false;
  }

  // Handles a key on a list without rows; false when the list closes.
  bool HandleEmpty(int key) {
    if (key == keys::kEsc || key == keys::kCtrlEsc) return false;
    if (Refuse(key)) return true;
    if (key == keys::kEnter || key == keys::kCtrlEnter) NORECS();
    // Another station may have added records meanwhile.
    FirstPage();
    return true;
  }

  // Handles a key that left the row list; false when the list closes.
  bool Handle(int key) {
    if (Refuse(key)) return true;
    for (const ListKey& k : s_.extra_keys) {
      if (k.key != key) continue;
      if (k.reread) {
        if (!ReadHighlighted()) return true;
        SetPrefix();
      }
      int row = choice_;
      if (k.run != nullptr) k.run();
      if (k.refill) RefillSameRow(row);
      return true;
    }
    switch (key) {
      case keys::kEsc:
      case keys::kCtrlEsc:
        return false;
      case keys::kEnter:
      case keys::kCtrlEnter:
        if (lookup_ && key == keys::kEnter) {
          picked_ = ReadHighlighted();
          return !picked_;
        }
        if (s_.form != nullptr && ReadHighlighted() && RunForm(2)) PageAround(f_.Pointer());
        return true;
      case keys::kIns:
        if (s_.form != nullptr) AddOne(true);
        return true;
      case keys::kDel:
        if (s_.form != nullptr && ReadHighlighted()) {
          int row = choice_;
          if (RunForm(3)) RefillSameRow(row);
        }
        return true;
      case keys::kCtrlC:
        if (s_.form != nullptr && ReadHighlighted()) AddOne(false);
        return true;
      case keys::kCtrlM:
        if (s_.form != nullptr) {
          while (AddOne(true)) {
          }
        }
        return true;
      case keys::kDown:
        LineDown();
        return true;
      case keys::kUp:
        LineUp();
        return true;
      case keys::kPgDn:
        PageDown();
        return true;
      case keys::kPgUp:
        PageUp();
        return true;
      case keys::kCtrlPgUp:
        FirstPage();
        return true;
      case keys::kCtrlPgDn:
        LastPage();
        return true;
      default:
        return true;
    }
  }

  void Show() {
    win_.RedrawList(field_);
    win_.SetChoice(field_, choice_);
  }

  const ListSpec& s_;
  RecordFile& f_;
  const short entry_action_;
  const bool lookup_;
  KeyCache cache_;
  screen::Window win_;
  int field_ = 0;
  // The page fill running, if any.
  PageFill* fill_ = nullptr;
  MemoryTable<Row> rows_;  // the page shown: at most page_rows rows
  int choice_ = 1;
  std::string locator_;
  long anchor_ = 0;  // the record highlighted when the locator's typing began
  bool message_up_ = false;
  bool picked_ = false;
};

}  // namespace

void RunList(const ListSpec& desc) {
  ListRun run(desc);
  run.Run();
}

}  // namespace kestrand::ui
