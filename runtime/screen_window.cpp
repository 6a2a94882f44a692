// Windows of the text screen: their frames, saved backgrounds and shadows, the variable
// bindings, and the field engine that forms, menus and lists run on.
//
// Invariants (those marked (assert) are checked in the debug and sanitizer builds):
// 1. Windows nest: they close in the reverse order of their opening, each putting back what lay
//    under it (its shadow included) and the cursor as it was. (assert)
// 2. Fields are numbered from 1 in the order they were added, and a field is drawn from its
//    variable when it is added and whenever the window displays it.
#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/screen_internal.h"

namespace kestrand::screen {

// ---- Bindings ----

Binding Bind(std::string& s) {
  return {[&s] { return s; }, [&s](std::string_view v) { s = std::string(v); }};
}
Binding Bind(int& v) {
  return {[&v] { return std::to_string(v); },
          [&v](std::string_view t) {
            double d = std::nearbyint(ParseNumber(t));
            v = d > 2147483647.0 ? 2147483647 : d < -2147483648.0 ? -2147483647 - 1 : int(d);
          }};
}
Binding Bind(double& v) {
  return {[&v] {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.10g", v);
            return std::string(buf);
          },
          [&v](std::string_view t) { v = ParseNumber(t); }};
}
Binding Bind(Short& v) {
  return {[&v] { return std::to_string(static_cast<int>(v)); },
          [&v](std::string_view t) { v = ParseNumber(t); }};
}
Binding Bind(Byte& v) {
  return {[&v] { return std::to_string(static_cast<int>(v)); },
          [&v](std::string_view t) { v = ParseNumber(t); }};
}

// ---- Windows ----

namespace {

enum class Kind : uint8_t { kInvisible, kEntry, kDisplay, kPause, kMenu, kList };

struct Field {
  Kind kind = Kind::kInvisible;
  int row = 0;
  int col = 0;
  Picture pic;
  Binding var;
  uint8_t attr = 0;
  uint8_t edit_attr = 0;
  Align align = Align::kLeft;
  // Text entry: columns on screen when fewer than the picture's width (the text then scrolls).
  int shown = 0;
  bool enabled = true;
  // Pause: the prompt shows only while the field waits. Menu: no item is highlighted while the
  // variable names none of them (until the field is entered).
  bool transient = false;
  bool none_until_entered = false;
  // Entry and display: the screen value (text: padded to the width; numbers: as typed).
  std::string value;
  // Pause: the prompt. Menu: the items. List: the page.
  std::string prompt;
  std::vector<MenuItem> items;
  int choice = 1;
  int rows = 0;
  int width = 0;
  std::function<std::string(int)> row_text;
  uint8_t highlight_attr = 0;
  int highlight_col = 0;
  int highlight_width = 0;
};

}  // namespace

struct Window::Impl {
  WindowSpec shape;
  int depth = 0;  // this window's number among the open ones (invariant 1)
  int top = 1;
  int left = 1;
  // What lay under the window and its shadow, and the cursor as it was.
  int saved_rows = 0;
  int saved_cols = 0;
  std::vector<Cell> saved;
  int saved_cursor_row = 1;
  int saved_cursor_col = 1;
  bool saved_cursor_visible = false;
  bool cursor_wanted = false;

  std::vector<Field> fields;
  int current = 1;
  int direction = 1;
  bool completing_all = false;
  bool changed = false;
  std::set<int> alerts;
  std::function<void(int)> on_key;
  int pressed = 0;  // a key given by Press, read before the keyboard

  // Editing state of the entry field being edited.
  int pos = 0;
  int scroll = 0;  // the first character shown when the text is wider than its columns
  bool fresh = true;
  bool inserting = false;

  int AbsRow(int row) const { return top + row - 1; }
  int AbsCol(int col) const { return left + col - 1; }
  uint8_t Colour(uint8_t attr) const { return attr ? attr : shape.attr; }

  void Put(int row, int col, std::string_view text, uint8_t attr) const {
    if (row < 1 || row > shape.rows) return;
    for (size_t i = 0; i < text.size(); ++i) {
      int c = col + static_cast<int>(i);
      if (c > shape.cols) break;
      if (c < 1) continue;
      int ar = AbsRow(row), ac = AbsCol(c);
      if (Inside(ar, ac)) At(ar, ac) = Cell{static_cast<uint8_t>(text[i]), attr};
    }
  }
  void PaintAttr(int row, int col, int width, uint8_t attr) const {
    if (row < 1 || row > shape.rows) return;
    for (int c = std::max(col, 1); c < col + width && c <= shape.cols; ++c) {
      int ar = AbsRow(row), ac = AbsCol(c);
      if (Inside(ar, ac)) At(ar, ac).attr = attr;
    }
  }

  Field& F(int n) { return fields[static_cast<size_t>(n - 1)]; }
  const Field& F(int n) const { return fields[static_cast<size_t>(n - 1)]; }
  int Count() const { return static_cast<int>(fields.size()); }
  bool Valid(int n) const { return n >= 1 && n <= Count(); }

  // ---- Field values and drawing ----

  static std::string EditText(const Field& f, std::string_view shown) {
    if (f.pic.kind == Picture::Kind::kNumber) return Trim(shown);
    std::string v(shown.substr(0, static_cast<size_t>(f.pic.width)));
    v.resize(static_cast<size_t>(std::max(f.pic.width, 0)), ' ');
    return v;
  }
  // The screen value of a variable's text. A number too wide for its picture shows as '#'s but
  // keeps its digits, so completing the field without typing leaves the variable as it was.
  static std::string ValueOf(const Field& f, std::string_view var_text) {
    if (f.pic.kind != Picture::Kind::kNumber) return EditText(f, var_text);
    double v = ParseNumber(var_text);
    std::string shown = Trim(f.pic.Format(v));
    if (!shown.empty() && shown.find_first_not_of('#') == std::string::npos)
      return NumberText(v, f.pic.decimals);
    return shown;
  }
  // The columns a field takes on screen.
  static int Cols(const Field& f) {
    bool narrower = f.pic.kind == Picture::Kind::kText && f.shown > 0 && f.shown < f.pic.width;
    return narrower ? f.shown : f.pic.width;
  }
  // How an entry or display value looks when the field is not being edited (a text wider than
  // its columns shows its start).
  static std::string Shown(const Field& f) {
    if (f.pic.kind == Picture::Kind::kNumber) {
      std::string s = f.pic.Format(ParseNumber(f.value));
      return f.align == Align::kCentre ? Aligned(s, f.pic.width, Align::kCentre) : s;
    }
    return Aligned(f.value, Cols(f), f.align);
  }
  // Scrolls the field being edited so that the cursor stays inside its columns; the cursor may
  // stand just after the last column once the last place of the text is typed.
  void FollowCursor(const Field& f) {
    int cols = std::max(Cols(f), 1);
    int most = std::max(f.pic.width - cols, 0);
    scroll = std::min(std::max(scroll, pos - cols + 1), pos);
    scroll = std::clamp(scroll, 0, most);
  }

  void Draw(int n, bool editing = false) {
    Field& f = F(n);
    switch (f.kind) {
      case Kind::kInvisible:
        break;
      case Kind::kEntry:
      case Kind::kDisplay:
        if (editing) {
          FollowCursor(f);
          std::string text = Aligned(f.value, f.pic.width, Align::kLeft);
          Put(f.row, f.col,
              text.substr(std::min(static_cast<size_t>(scroll), text.size()),
                          static_cast<size_t>(Cols(f))),
              EditColour(f));
        } else {
          Put(f.row, f.col, Shown(f), Colour(f.attr));
        }
        break;
      case Kind::kPause:
        if (!f.transient || editing) Put(f.row, f.col, f.prompt, Colour(f.attr));
        break;
      case Kind::kMenu:
        for (size_t i = 0; i < f.items.size(); ++i) {
          const MenuItem& it = f.items[i];
          bool lit = static_cast<int>(i) + 1 == f.choice;
          uint8_t chosen = editing            ? kFocusAttr
                           : f.highlight_attr ? f.highlight_attr
                                              : Reverse(Colour(f.attr));
          Put(it.row, it.col, it.text, lit ? chosen : Colour(f.attr));
        }
        break;
      case Kind::kList:
        for (int r = 1; r <= f.rows; ++r) {
          std::string t = f.row_text ? f.row_text(r) : std::string();
          Put(f.row + r - 1, f.col, Aligned(t, f.width, Align::kLeft), Colour(f.attr));
          if (r == f.choice && !t.empty()) {
            int hc = f.highlight_col ? f.highlight_col : f.col;
            int hw = f.highlight_width ? f.highlight_width : f.width;
            PaintAttr(f.row + r - 1, hc, hw,
                      f.highlight_attr ? f.highlight_attr : Reverse(Colour(f.attr)));
          }
        }
        break;
    }
  }
  uint8_t EditColour(const Field& f) const { return f.edit_attr ? f.edit_attr : kFocusAttr; }

  void DisplayField(int n) {
    Field& f = F(n);
    switch (f.kind) {
      case Kind::kEntry:
      case Kind::kDisplay:
        f.value = ValueOf(f, f.var.get ? f.var.get() : std::string());
        break;
      case Kind::kMenu:
        if (f.var.get) {
          std::string want = Trim(f.var.get());
          bool named = false;
          for (size_t i = 0; i < f.items.size(); ++i) {
            if (Trim(f.items[i].text) == want && !want.empty()) {
              f.choice = static_cast<int>(i) + 1;
              named = true;
            }
          }
          if (!named && f.none_until_entered) f.choice = 0;
        }
        break;
      default:
        break;
    }
    Draw(n);
  }

  void UpdateField(int n) {
    Field& f = F(n);
    if (f.kind == Kind::kEntry && f.var.set) {
      if (f.pic.kind == Picture::Kind::kNumber)
        f.var.set(NumberText(ParseNumber(f.value), f.pic.decimals));
      else
        f.var.set(f.value);
    } else if (f.kind == Kind::kMenu && f.var.set && f.choice >= 1 &&
               f.choice <= static_cast<int>(f.items.size())) {
      f.var.set(f.items[static_cast<size_t>(f.choice - 1)].text);
    }
  }

  // ---- The field engine ----

  bool Stops(int n) const {
    const Field& f = F(n);
    return f.enabled && f.kind != Kind::kDisplay;
  }
  // The first field from `from` in direction `dir` where the cursor can stop; 0 when none.
  int FindStop(int from, int dir) const {
    for (int n = from; n >= 1 && n <= Count(); n += dir)
      if (Stops(n)) return n;
    return 0;
  }
  bool IsLastStop(int n) const { return FindStop(n + 1, 1) == 0; }

  // Completes field `n`: its screen value goes to the variable and the next field is current.
  int Complete(int n) {
    UpdateField(n);
    current = n < Count() ? n + 1 : n;
    direction = 1;
    return n;
  }

  void Leave(int n) {
    Field& f = F(n);
    if (f.kind == Kind::kEntry) {
      if (f.pic.kind == Picture::Kind::kNumber) f.value = ValueOf(f, f.value);
      Draw(n);
    }
    if (f.kind == Kind::kMenu) Draw(n);
    screen::ShowCursor(cursor_wanted);
  }

  int Key() {
    int key = pressed;
    pressed = 0;
    if (key != 0) {
      Refresh();
      SetLastKey(key);
    } else {
      key = ReadKey();
    }
    if (on_key) on_key(key);
    return key;
  }

  int Accept() {
    if (fields.empty()) {
      Key();
      return 0;
    }
    current = std::clamp(current, 1, Count());
    if (completing_all) {
      int n = FindStop(current, 1);
      if (n != 0) {
        if (IsLastStop(n)) completing_all = false;
        if (SendsScreen(n)) Refresh();
        Complete(n);
        SetLastKey(keys::kCtrlEnter);
        return n;
      }
      completing_all = false;
    }
    for (;;) {
      int n = FindStop(current, direction);
      if (n == 0) n = FindStop(current, -direction);
      if (n == 0) {
        Key();
        return current;
      }
      current = n;
      Field& f = F(n);
      if (f.kind == Kind::kInvisible) {
        if (SendsScreen(n)) Refresh();
        return Complete(n);
      }
      int result = Interact(n);
      if (result > 0) return result;
      // The field was left backwards: go back one field.
      int prev = FindStop(n - 1, -1);
      if (prev == 0) return n;
      current = prev;
      direction = -1;
    }
  }

  // Whether completing field n sends the screen first. An invisible field after the first one
  // completes a step that reads no key, and the work that follows may read none either (the save
  // of a form, the notice shown while a record is written): what the window shows must reach the
  // terminal before it. A window's first field is its way out, which shows nothing new.
  bool SendsScreen(int n) { return n > 1 && F(n).kind == Kind::kInvisible; }

  // Runs one enterable field until it completes (its number) or is left backwards (0).
  int Interact(int n) {
    Field& f = F(n);
    fresh = true;
    inserting = false;
    pos = 0;
    scroll = 0;
    if (f.kind == Kind::kEntry) {
      f.value = EditText(f, f.value);
      Draw(n, true);
    }
    if (f.kind == Kind::kMenu) {
      if (f.choice == 0 && !f.items.empty()) f.choice = 1;
      Draw(n, true);
    }
    PromptCover cover(*this, f);
    for (;;) {
      if (f.kind == Kind::kEntry) {
        SetCursor(AbsRow(f.row), AbsCol(f.col + pos - scroll));
        screen::ShowCursor(true);
      }
      if (f.kind == Kind::kMenu && f.choice >= 1 && f.choice <= static_cast<int>(f.items.size())) {
        const MenuItem& it = f.items[static_cast<size_t>(f.choice - 1)];
        SetCursor(AbsRow(it.row), AbsCol(it.col));
        screen::ShowCursor(true);
      }
      int key = Key();
      if (key == keys::kCtrlEsc) {
        UpdateField(n);
        Leave(n);
        return n;
      }
      if (alerts.count(key)) {
        Leave(n);
        return Complete(n);
      }
      if (key == keys::kCtrlEnter && f.kind != Kind::kList) {
        Leave(n);
        completing_all = !IsLastStop(n);
        return Complete(n);
      }
      switch (f.kind) {
        case Kind::kPause:
          return Complete(n);
        case Kind::kList:
          if (key == keys::kUp && f.choice > 1) {
            --f.choice;
            Draw(n);
            continue;
          }
          if (key == keys::kDown && f.choice < f.rows && f.row_text &&
              !f.row_text(f.choice + 1).empty()) {
            ++f.choice;
            Draw(n);
            continue;
          }
          return Complete(n);
        case Kind::kMenu:
          if (keys::IsBackward(key) && key != keys::kUp) {
            Leave(n);
            return 0;
          }
          if (key == keys::kEnter || key == keys::kTab) {
            Leave(n);
            return Complete(n);
          }
          MenuKey(f, key);
          Draw(n, true);
          continue;
        case Kind::kEntry:
          if (keys::IsForward(key)) {
            Leave(n);
            return Complete(n);
          }
          if (keys::IsBackward(key)) {
            Leave(n);
            return 0;
          }
          EntryKey(f, key);
          Draw(n, true);
          continue;
        default:
          return Complete(n);
      }
    }
  }

  // A pause that shows its prompt only while it waits: what the prompt covers, put back when
  // the field is left.
  class PromptCover {
   public:
    PromptCover(Impl& w, const Field& f) : w_(w), f_(f) {
      if (f.kind != Kind::kPause || !f.transient) return;
      for (size_t i = 0; i < f.prompt.size(); ++i) {
        int ar = w.AbsRow(f.row), ac = w.AbsCol(f.col + static_cast<int>(i));
        under_.push_back(Inside(ar, ac) ? At(ar, ac) : Cell{});
      }
      w.Put(f.row, f.col, f.prompt, w.Colour(f.attr));
    }
    ~PromptCover() {
      for (size_t i = 0; i < under_.size(); ++i) {
        int c = f_.col + static_cast<int>(i);
        if (c < 1 || c > w_.shape.cols || f_.row < 1 || f_.row > w_.shape.rows) continue;
        int ar = w_.AbsRow(f_.row), ac = w_.AbsCol(c);
        if (Inside(ar, ac)) At(ar, ac) = under_[i];
      }
    }
    PromptCover(const PromptCover&) = delete;
    PromptCover& operator=(const PromptCover&) = delete;

   private:
    Impl& w_;
    const Field& f_;
    std::vector<Cell> under_;
  };

  static void MenuKey(Field& f, int key) {
    int count = static_cast<int>(f.items.size());
    if (count == 0) return;
    switch (key) {
      case keys::kUp:
      case keys::kLeft:
        f.choice = f.choice > 1 ? f.choice - 1 : count;
        return;
      case keys::kDown:
      case keys::kRight:
        f.choice = f.choice < count ? f.choice + 1 : 1;
        return;
      case keys::kHome:
        f.choice = 1;
        return;
      case keys::kEnd:
        f.choice = count;
        return;
      default:
        break;
    }
    if (!keys::IsPrintable(key)) return;
    char want = Upper(static_cast<char>(key));
    for (int step = 1; step <= count; ++step) {
      int i = (f.choice - 1 + step) % count;
      std::string t = Trim(f.items[static_cast<size_t>(i)].text);
      if (!t.empty() && Upper(t[0]) == want) {
        f.choice = i + 1;
        return;
      }
    }
  }

  void EntryKey(Field& f, int key) {
    bool number = f.pic.kind == Picture::Kind::kNumber;
    int width = f.pic.width;
    std::string& v = f.value;
    int len = static_cast<int>(v.size());
    // Text values are padded to the width, so the cursor may stand anywhere in it (and just after
    // it once the last place is typed); a number's cursor stands inside or just after what was
    // typed.
    int last = number ? len : width - 1;
    std::string before = v;
    switch (key) {
      case keys::kLeft:
        pos = std::max(pos - 1, 0);
        break;
      case keys::kRight:
        pos = std::max(std::min(pos + 1, last), pos);
        break;
      case keys::kHome:
        pos = 0;
        break;
      case keys::kEnd:
        pos = number ? len : static_cast<int>(Clip(v).size());
        break;
      case keys::kBackspace:
        if (pos > 0) {
          v.erase(static_cast<size_t>(pos - 1), 1);
          if (!number) v += ' ';
          --pos;
        }
        break;
      case keys::kDel:
        if (pos < len) {
          v.erase(static_cast<size_t>(pos), 1);
          if (!number) v += ' ';
        }
        break;
      case keys::kIns:
        inserting = !inserting;
        break;
      default:
        if (!keys::IsPrintable(key)) return;  // keys an entry does not use are ignored
        TypeChar(f, static_cast<char>(key));
        return;
    }
    fresh = false;
    if (v != before) changed = true;
  }

  void TypeChar(Field& f, char c) {
    bool number = f.pic.kind == Picture::Kind::kNumber;
    int width = f.pic.width;
    if (f.pic.upper) c = Upper(c);
    std::string v = f.value;
    int at = pos;
    if (fresh) {
      v = number ? std::string() : std::string(static_cast<size_t>(width), ' ');
      at = 0;
    }
    // What stays of the value around the typed character.
    std::string rest = v;
    size_t p = static_cast<size_t>(at);
    if (number) {
      if (!inserting && p < rest.size()) rest.erase(p, 1);
    } else {
      rest = Clip(rest);
      if (!inserting && p < rest.size()) rest.erase(p, 1);
      if (inserting && static_cast<int>(Clip(v).size()) >= width) {
        Beep();
        return;
      }
    }
    if (!f.pic.Accepts(c, rest, p)) {
      Beep();
      return;
    }
    if (p > rest.size()) rest.resize(p, ' ');
    rest.insert(p, 1, c);
    if (!number) rest.resize(static_cast<size_t>(width), ' ');
    if (rest != f.value) changed = true;
    f.value = rest;
    fresh = false;
    pos = at + 1;
  }
};

Window::Window(const WindowSpec& shape) : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.depth = ++S().open_windows;
  w.shape = shape;
  w.shape.rows = std::clamp(shape.rows, 1, kRows);
  w.shape.cols = std::clamp(shape.cols, 1, kCols);
  int rows = w.shape.rows, cols = w.shape.cols;
  w.top = shape.row > 0 ? shape.row : (kRows - rows) / 2 + 1;
  w.left = shape.col > 0 ? shape.col : (kCols - cols) / 2 + 1;
  w.top = std::clamp(w.top, 1, kRows - rows + 1);
  w.left = std::clamp(w.left, 1, kCols - cols + 1);

  ScreenState& s = S();
  w.saved_cursor_row = s.cursor_row;
  w.saved_cursor_col = s.cursor_col;
  w.saved_cursor_visible = s.cursor_visible;
  w.saved_rows = rows + (shape.shadow ? 1 : 0);
  w.saved_cols = cols + (shape.shadow ? 1 : 0);
  w.saved.reserve(static_cast<size_t>(w.saved_rows * w.saved_cols));
  for (int r = 0; r < w.saved_rows; ++r)
    for (int c = 0; c < w.saved_cols; ++c) {
      int ar = w.top + r, ac = w.left + c;
      w.saved.push_back(Inside(ar, ac) ? At(ar, ac) : Cell{});
    }

  BlankRect(w.top, w.left, rows, cols, w.shape.attr);
  if (shape.shadow) {
    for (int r = w.top + 1; r <= w.top + rows; ++r)
      if (Inside(r, w.left + cols)) At(r, w.left + cols).attr = kShadowAttr;
    for (int c = w.left + 1; c <= w.left + cols; ++c)
      if (Inside(w.top + rows, c)) At(w.top + rows, c).attr = kShadowAttr;
  }
  if (shape.frame != Frame::kNone) {
    bool dbl = shape.frame == Frame::kDouble;
    uint8_t fa = shape.frame_attr ? shape.frame_attr : w.shape.attr;
    uint8_t h = dbl ? 0xCD : 0xC4, v = dbl ? 0xBA : 0xB3;
    for (int c = 2; c < cols; ++c) {
      w.Put(1, c, std::string(1, static_cast<char>(h)), fa);
      w.Put(rows, c, std::string(1, static_cast<char>(h)), fa);
    }
    for (int r = 2; r < rows; ++r) {
      w.Put(r, 1, std::string(1, static_cast<char>(v)), fa);
      w.Put(r, cols, std::string(1, static_cast<char>(v)), fa);
    }
    auto corner = [&](int r, int c, uint8_t ch) { w.Put(r, c, std::string(1, char(ch)), fa); };
    corner(1, 1, dbl ? 0xC9 : 0xDA);
    corner(1, cols, dbl ? 0xBB : 0xBF);
    corner(rows, 1, dbl ? 0xC8 : 0xC0);
    corner(rows, cols, dbl ? 0xBC : 0xD9);
  }
  s.cursor_visible = false;
  ClearLastKey();
}

Window::~Window() {
  Impl& w = *impl_;
  assert(w.depth == S().open_windows);  // invariant 1: the newest window closes first
  --S().open_windows;
  size_t i = 0;
  for (int r = 0; r < w.saved_rows; ++r)
    for (int c = 0; c < w.saved_cols; ++c, ++i) {
      int ar = w.top + r, ac = w.left + c;
      if (Inside(ar, ac)) At(ar, ac) = w.saved[i];
    }
  ScreenState& s = S();
  s.cursor_row = w.saved_cursor_row;
  s.cursor_col = w.saved_cursor_col;
  s.cursor_visible = w.saved_cursor_visible;
}

int Window::top() const {
  return impl_->top;
}
int Window::left() const {
  return impl_->left;
}
int Window::rows() const {
  return impl_->shape.rows;
}
int Window::cols() const {
  return impl_->shape.cols;
}
uint8_t Window::attr() const {
  return impl_->shape.attr;
}

void Window::Text(int row, int col, std::string_view cp437, uint8_t attr) {
  impl_->Put(row, col, cp437, impl_->Colour(attr));
}

void Window::Fill(int row, int col, int rows, int cols, uint8_t ch, uint8_t attr) {
  std::string line(static_cast<size_t>(std::max(cols, 0)), static_cast<char>(ch));
  for (int r = row; r < row + rows; ++r) impl_->Put(r, col, line, impl_->Colour(attr));
}

void Window::Blank(int row, int col, int rows, int cols, uint8_t attr) {
  Fill(row, col, rows, cols, ' ', attr);
}

void Window::Scroll(int row, int col, int rows, int cols, int lines, uint8_t attr) {
  // Clip the rectangle to the window before scrolling it on the screen.
  int r0 = std::max(row, 1), c0 = std::max(col, 1);
  int r1 = std::min(row + rows - 1, impl_->shape.rows),
      c1 = std::min(col + cols - 1, impl_->shape.cols);
  if (r1 < r0 || c1 < c0) return;
  ScrollRect(impl_->AbsRow(r0), impl_->AbsCol(c0), r1 - r0 + 1, c1 - c0 + 1, lines,
             impl_->Colour(attr));
}

void Window::Divider(int row, Frame style) {
  const Impl& w = *impl_;
  bool dbl_line = style == Frame::kDouble;
  uint8_t line = dbl_line ? 0xCD : 0xC4;
  uint8_t lj = 0, rj = 0;
  switch (w.shape.frame) {
    case Frame::kDouble:
      lj = dbl_line ? 0xCC : 0xC7;
      rj = dbl_line ? 0xB9 : 0xB6;
      break;
    case Frame::kSingle:
      lj = dbl_line ? 0xC6 : 0xC3;
      rj = dbl_line ? 0xB5 : 0xB4;
      break;
    case Frame::kNone:
      lj = rj = line;
      break;
  }
  uint8_t fa = w.shape.frame_attr ? w.shape.frame_attr : w.shape.attr;
  std::string s(static_cast<size_t>(w.shape.cols), static_cast<char>(line));
  s.front() = static_cast<char>(lj);
  s.back() = static_cast<char>(rj);
  w.Put(row, 1, s, fa);
}

void Window::RunRow(int row, int col, const std::vector<std::pair<int, uint8_t>>& runs,
                    uint8_t attr) {
  std::string s;
  for (auto [count, ch] : runs)
    if (count > 0) s.append(static_cast<size_t>(count), static_cast<char>(ch));
  impl_->Put(row, col, s, impl_->Colour(attr));
}

void Window::Cursor(int row, int col) {
  SetCursor(impl_->AbsRow(row), impl_->AbsCol(col));
}
void Window::HideCursor() {
  impl_->cursor_wanted = false;
  screen::ShowCursor(false);
}
void Window::ShowCursor() {
  impl_->cursor_wanted = true;
  screen::ShowCursor(true);
}

int Window::AddInvisible() {
  impl_->fields.push_back(Field{});
  return impl_->Count();
}

int Window::AddEntry(int row, int col, const Picture& pic, Binding var, EntryOptions options) {
  Field f;
  f.kind = Kind::kEntry;
  f.row = row;
  f.col = col;
  f.pic = pic;
  f.var = std::move(var);
  f.attr = options.attr;
  f.edit_attr = options.edit_attr;
  f.align = options.align;
  f.shown = options.shown_width;
  impl_->fields.push_back(std::move(f));
  impl_->DisplayField(impl_->Count());
  return impl_->Count();
}

int Window::AddDisplay(int row, int col, const Picture& pic, Binding var, uint8_t attr,
                       Align align) {
  int n = AddEntry(row, col, pic, std::move(var), {.attr = attr, .align = align});
  impl_->F(n).kind = Kind::kDisplay;
  return n;
}

int Window::AddPause(int row, int col, std::string_view prompt, uint8_t attr, bool while_waiting) {
  Field f;
  f.kind = Kind::kPause;
  f.row = row;
  f.col = col;
  f.prompt = std::string(prompt);
  f.attr = attr;
  f.transient = while_waiting;
  impl_->fields.push_back(std::move(f));
  impl_->Draw(impl_->Count());
  return impl_->Count();
}

int Window::AddMenu(std::vector<MenuItem> items, Binding var, uint8_t attr, uint8_t highlight_attr,
                    bool none_until_entered) {
  Field f;
  f.kind = Kind::kMenu;
  f.none_until_entered = none_until_entered;
  if (none_until_entered) f.choice = 0;
  f.items = std::move(items);
  f.var = std::move(var);
  f.attr = attr;
  f.highlight_attr = highlight_attr;
  impl_->fields.push_back(std::move(f));
  impl_->DisplayField(impl_->Count());
  return impl_->Count();
}

int Window::AddList(int row, int col, int rows, int width, std::function<std::string(int)> row_text,
                    ListOptions options) {
  Field f;
  f.kind = Kind::kList;
  f.row = row;
  f.col = col;
  f.rows = std::max(rows, 1);
  f.width = width;
  f.row_text = std::move(row_text);
  f.attr = options.attr;
  f.highlight_attr = options.highlight_attr;
  f.highlight_col = options.highlight_col;
  f.highlight_width = options.highlight_width;
  impl_->fields.push_back(std::move(f));
  impl_->Draw(impl_->Count());
  return impl_->Count();
}

void Window::Alert(int key) {
  impl_->alerts.insert(key);
}
void Window::Unalert(int key) {
  impl_->alerts.erase(key);
}
void Window::OnKey(std::function<void(int key)> hook) {
  impl_->on_key = std::move(hook);
}

int Window::Accept() {
  return impl_->Accept();
}
void Window::Press(int key) {
  impl_->pressed = key;
}

int Window::Current() const {
  return impl_->current;
}

void Window::Select(int field) {
  impl_->current = std::clamp(field, 1, std::max(impl_->Count(), 1));
  impl_->direction = 1;
  impl_->completing_all = false;
}
void Window::SelectNext() {
  Select(impl_->current + 1);
}
void Window::SelectPrevious() {
  Select(impl_->current - 1);
  impl_->direction = -1;
}
void Window::SelectAll() {
  impl_->completing_all = true;
}
bool Window::CompletingAll() const {
  return impl_->completing_all;
}
int Window::FieldCount() const {
  return impl_->Count();
}

void Window::Display(int field) {
  if (field == 0) {
    for (int n = 1; n <= impl_->Count(); ++n) impl_->DisplayField(n);
  } else if (impl_->Valid(field)) {
    impl_->DisplayField(field);
  }
}

void Window::Update(int field) {
  if (field == 0) {
    for (int n = 1; n <= impl_->Count(); ++n) impl_->UpdateField(n);
  } else if (impl_->Valid(field)) {
    impl_->UpdateField(field);
  }
}

bool Window::Changed() const {
  return impl_->changed;
}
void Window::SetChanged(bool on) {
  impl_->changed = on;
}

int Window::Choice(int field) const {
  return impl_->Valid(field) ? impl_->F(field).choice : 0;
}

void Window::SetChoice(int field, int n) {
  if (!impl_->Valid(field)) return;
  Field& f = impl_->F(field);
  int count = f.kind == Kind::kMenu ? static_cast<int>(f.items.size()) : f.rows;
  f.choice = std::clamp(n, 1, std::max(count, 1));
  impl_->Draw(field);
}

void Window::RedrawList(int field) {
  if (impl_->Valid(field)) impl_->Draw(field);
}

void Window::SetItems(int field, std::vector<MenuItem> items) {
  if (!impl_->Valid(field) || impl_->F(field).kind != Kind::kMenu) return;
  Field& f = impl_->F(field);
  // Blank the old items first, so shorter or moved items leave nothing behind.
  for (const MenuItem& it : f.items)
    impl_->Put(it.row, it.col, std::string(it.text.size(), ' '), impl_->shape.attr);
  f.items = std::move(items);
  f.choice = std::clamp(f.choice, 1, std::max(static_cast<int>(f.items.size()), 1));
  impl_->Draw(field);
}

void Window::Enable(int field, bool on) {
  if (impl_->Valid(field)) impl_->F(field).enabled = on;
}
bool Window::Enabled(int field) const {
  return impl_->Valid(field) && impl_->F(field).enabled;
}

std::string Window::ScreenValue(int field) const {
  if (!impl_->Valid(field)) return {};
  const Field& f = impl_->F(field);
  switch (f.kind) {
    case Kind::kEntry:
      return f.value;
    case Kind::kDisplay:
      return Impl::Shown(f);
    case Kind::kMenu:
      return f.choice >= 1 && f.choice <= static_cast<int>(f.items.size())
                 ? f.items[static_cast<size_t>(f.choice - 1)].text
                 : std::string();
    case Kind::kList:
      return f.row_text ? f.row_text(f.choice) : std::string();
    default:
      return {};
  }
}

void StopBox(std::string_view text) {
  constexpr size_t kWidth = 60;
  constexpr std::string_view kContinue = "Press any key to continue";
  Window w({.rows = 6,
            .cols = static_cast<int>(kWidth) + 4,
            .attr = Attr(kWhite, kRed),
            .frame = Frame::kDouble,
            .shadow = true});
  w.HideCursor();
  w.Text(1, static_cast<int>(kWidth) / 2 - 1, " STOP ");
  w.Text(3, 3, Centre(text.substr(0, kWidth), kWidth));
  w.Text(5, 3, Centre(kContinue, kWidth), Attr(kYellow, kRed));
  Beep();
  (void)ReadKey();
}

}  // namespace kestrand::screen
