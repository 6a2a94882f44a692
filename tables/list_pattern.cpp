// The browse list: one page of rows in memory, rebuilt from the file by key position, so that
// its cost does not depend on how many records the file holds.
#include "tables/list_pattern.h"

#include <algorithm>
#include <cctype>

#include "data/globals.h"
#include "runtime/keys.h"
#include "runtime/memory_table.h"
#include "runtime/picture.h"
#include "common/common.h"

namespace kestrand::tables {

void Decorate(screen::Window& win, const Decoration& d) {
  for (const DividerItem& div : d.dividers) win.Divider(div.row, div.style);
  for (const BarItem& bar : d.bars) win.Fill(bar.row, bar.col, 1, bar.width, ' ', bar.attr);
  for (const TextItem& t : d.texts) win.Text(t.row, t.col, t.text, t.attr);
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
    field_ = win_.AddList(
        s_.first_row, s_.bar_col, s_.page_rows, s_.bar_width,
        [this](int i) {
          return i >= 1 && static_cast<size_t>(i) <= rows_.Count()
                     ? rows_.Get(static_cast<size_t>(i)).text
                     : std::string();
        },
        s_.row_attr, s_.highlight_attr);
  }

  void Run() {
    long start = lookup_ ? f_.Pointer() : 0;
    if (start != 0) {
      PageAround(start);
    } else {
      FirstPage();
    }
    for (;;) {
      ACTION = entry_action_;
      if (rows_.Count() == 0) {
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
      choice_ = std::clamp(win_.Choice(field_), 1, static_cast<int>(rows_.Count()));
      int key = screen::LastKey();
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
  bool Step(bool forward) {
    Err e = Read(forward);
    if (e == Err::kNoRecord) return false;
    if (e != Err::kOk) {
      CHKERR();
      return false;
    }
    return s_.in_list == nullptr || s_.in_list();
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

  void ShowLocator() {
    const NumberLocator& loc = s_.locator;
    if (locator_.empty()) {
      win_.Blank(loc.row, loc.col, 1, loc.max_chars);
      win_.HideCursor();
      return;
    }
    win_.Text(loc.row, loc.col, Picture::Number(loc.max_chars).Format(LocatorValue()));
    win_.Cursor(loc.row, loc.col + loc.max_chars);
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
    EditLocator(key);
    // Keys typed ahead are taken first, so the list moves once for all of them.
    while (screen::KeyWaiting() && IsLocatorKey(screen::PeekKey())) {
      key = screen::ReadKey();
      EditLocator(key);
    }
    ShowLocator();
    if (locator_.empty() && key != keys::kBackspace) return;
    if (s_.locator.set_key != nullptr) s_.locator.set_key(LocatorValue());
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
    Err e = f_.GetByPos(rows_.Get(static_cast<size_t>(choice_)).recno);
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
  bool Refused(int key) const {
    return std::find(s_.refused_keys.begin(), s_.refused_keys.end(), key) != s_.refused_keys.end();
  }

  // Handles a key that left the row list; false when the list closes.
  bool Handle(int key) {
    if (Refused(key)) {
      screen::Beep();
      return true;
    }
    for (const ListKey& k : s_.extra_keys) {
      if (k.key != key) continue;
      if (ReadHighlighted()) {
        int row = choice_;
        SetPrefix();
        k.run();
        RefillSameRow(row);
      }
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
  bool picked_ = false;
};

}  // namespace

void RunList(const ListSpec& desc) {
  ListRun run(desc);
  run.Run();
}

}  // namespace kestrand::tables
