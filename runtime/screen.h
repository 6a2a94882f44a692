// The text screen: a virtual 25x80 screen of CP437 cells with DOS attributes, windows that
// restore what lay under them, fields with the accept loop, and the keyboard with the last key.
// A back-end (the terminal, or the headless one of the tests) shows the cells and supplies keys.
//
// Coordinates are 1-based. Window coordinates count from the window's top-left corner, the frame
// being row 1 / column 1 when the window has one.
//
// The last key code: the key that ended the last wait. It survives procedure calls and is cleared
// only by opening a window, by reading a new key, or by ClearLastKey().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/fields.h"
#include "runtime/picture.h"

namespace kestrand::screen {

constexpr int kRows = 25;
constexpr int kCols = 80;

// clang-format off
enum Color : uint8_t {
  kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGray,
  kDarkGray, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite
};
// clang-format on
// A DOS attribute: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
constexpr uint8_t Attr(int fg, int bg, bool blink = false) {
  return static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4) | (blink ? 0x80 : 0));
}
constexpr uint8_t kDefaultAttr = Attr(kLightGray, kBlack);
// The field being edited, in every window: an entry's text while it is typed into, a menu's
// highlighted item while the menu waits for a key. No other field uses it, so the player finds
// the cursor's field at a glance among menus that all show a highlighted choice.
constexpr uint8_t kFocusAttr = Attr(kYellow, kMagenta);

struct Cell {
  uint8_t ch = ' ';  // CP437 code
  uint8_t attr = kDefaultAttr;
  bool operator==(const Cell&) const = default;
};

// What shows the screen and reads the keyboard.
class Backend {
 public:
  virtual ~Backend() = default;
  // Shows `cells` (kRows * kCols, row-major); the cursor at row/col when visible.
  virtual void Present(const Cell* cells, int cursor_row, int cursor_col, bool cursor_visible) = 0;
  // The next key code, waiting at most `timeout_ms` (negative: no limit); 0 when none came.
  // A read without limit never gives 0: a back-end whose input has ended gives Ctrl-Esc.
  virtual int ReadKey(int timeout_ms) = 0;
  // Whether a key is already waiting (type-ahead), without taking it; PeekKey gives it (0: none).
  virtual bool KeyWaiting() = 0;
  virtual int PeekKey() = 0;
  virtual void Beep() = 0;
};

// The back-end in use; the screen starts with none (calls then draw into the cells only and key
// reads return Ctrl-Esc).
void SetBackend(std::unique_ptr<Backend> backend);
Backend* GetBackend();

// ---- The whole screen ----
const Cell* Cells();             // kRows * kCols
Cell& CellAt(int row, int col);  // REQUIRES: 1 <= row <= 25, 1 <= col <= 80
void Clear(uint8_t attr = kDefaultAttr);
// Writes CP437 text at an absolute position, clipped at the right edge.
void Show(int row, int col, std::string_view text, uint8_t attr);
// Centres `text` in 80 columns on `row`, blanking the rest of the row.
void ShowCentred(int row, std::string_view text, uint8_t attr);
// Blanks and scrolls rectangles (absolute). Scroll: positive `lines` moves text up.
void BlankRect(int row, int col, int rows, int cols, uint8_t attr);
void ScrollRect(int row, int col, int rows, int cols, int lines, uint8_t attr);
void SetCursor(int row, int col);
void ShowCursor(bool visible);
int CursorRow();
int CursorCol();
bool CursorVisible();
// Sends what changed to the back-end. Key reads refresh first, and so does a field that completes
// without reading a key (an invisible one), so procedures rarely need it.
void Refresh();
// Sends the screen at once with `text` over row `row` (cut or padded to 80 columns, the cursor
// hidden), leaving the cells as they are: a notice for work that goes on without reading a key.
// The next Refresh sends the cells again, which takes the notice away.
void SendNotice(int row, std::string_view text, uint8_t attr);
void Beep();

// ---- Keys ----
int ReadKey();  // refreshes, waits for a key, makes it the last key, returns it
// As ReadKey, waiting at most `timeout_ms`; 0 when no key came (the last key is then unchanged).
int ReadKeyFor(int timeout_ms);
bool KeyWaiting();  // a key is already waiting
int PeekKey();      // the waiting key or 0, not taken
// Takes every key already waiting, for a wait that only Esc may end: true when Esc was among
// them (taken, as is every Esc among them); the other keys are kept, in order, and the next reads
// give them before any other. The last key is left as it was.
bool TakeWaitingEsc();
int LastKey();
void SetLastKey(int key);
void ClearLastKey();

// ---- Windows ----
enum class Frame : uint8_t { kNone, kSingle, kDouble };

struct WindowSpec {
  int rows = 25;
  int cols = 80;
  int row = 0;  // 0: centred vertically
  int col = 0;  // 0: centred horizontally
  uint8_t attr = kDefaultAttr;
  Frame frame = Frame::kNone;
  bool shadow = false;     // one column right and one row below, dark
  uint8_t frame_attr = 0;  // 0: same as attr
};

// How an entry or display field shows its text inside its width.
enum class Align : uint8_t { kLeft, kRight, kCentre };

// A variable that a field shows and edits: text in, text out.
struct Binding {
  std::function<std::string()> get;
  std::function<void(std::string_view)> set;
};
Binding Bind(std::string& s);
Binding Bind(int& v);
Binding Bind(double& v);
template <size_t N>
Binding Bind(String<N>& s) {
  return {[&s] { return s.str(); }, [&s](std::string_view v) { s = v; }};
}
template <int I, int F>
Binding Bind(Decimal<I, F>& d) {
  return {[&d] { return NumberText(d.value(), F); },
          [&d](std::string_view v) { d = ParseNumber(v); }};
}
Binding Bind(Short& v);
Binding Bind(Byte& v);

// One item of a menu field: its text and where it stands in the window.
struct MenuItem {
  int row;
  int col;
  std::string text;
};

// What an entry field may give besides its place, picture and variable (see Window::AddEntry).
struct EntryOptions {
  uint8_t attr = 0;
  uint8_t edit_attr = 0;
  Align align = Align::kLeft;
  int shown_width = 0;
};
// What a list field may give besides its place, size and rows (see Window::AddList).
struct ListOptions {
  uint8_t attr = 0;
  uint8_t highlight_attr = 0;
  int highlight_col = 0;
  int highlight_width = 0;
};

// A window: opening saves what lies under it (shadow included), blanks its area in its colour,
// draws the frame, hides the cursor and clears the last key; destruction restores what lay under
// it and the cursor. Windows nest; the newest one is on top. Drawing is clipped to the window
// (frame included, so a title can be set into the top frame line). Fields are numbered from 1 in
// the order they are added and are drawn from their variables when added.
class Window {
 public:
  explicit Window(const WindowSpec& shape);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int top() const;   // absolute row of window row 1
  int left() const;  // absolute column of window column 1
  int rows() const;
  int cols() const;
  uint8_t attr() const;

  // ---- Drawing (window coordinates; attr 0 means the window's colour) ----
  void Text(int row, int col, std::string_view cp437, uint8_t attr = 0);
  void Fill(int row, int col, int rows, int cols, uint8_t ch, uint8_t attr = 0);
  void Blank(int row, int col, int rows, int cols, uint8_t attr = 0);
  void Scroll(int row, int col, int rows, int cols, int lines, uint8_t attr = 0);
  // A horizontal divider across the window joining the frame (single or double line).
  void Divider(int row, Frame style);
  // A run-length-coded row: pairs of (count, CP437 char) from `col`, e.g. {{1,0xC9},{20,0xCD}}.
  void RunRow(int row, int col, const std::vector<std::pair<int, uint8_t>>& runs, uint8_t attr = 0);
  void Cursor(int row, int col);
  void HideCursor();
  void ShowCursor();

  // ---- Fields ----
  // Completes at once when reached, without reading a key and leaving the last key as it was.
  int AddInvisible();
  // Typed input with a picture. `attr`: normal colour, `edit_attr`: colour while it is the
  // current field (0: kFocusAttr). The first character typed after the field
  // is entered replaces the whole value; after an editing key (Left, Right, Home, End,
  // Backspace, Del, Ins) characters overwrite (Ins toggles inserting). A character the picture
  // does not allow beeps and changes nothing. Numbers are typed left-aligned and shown
  // right-aligned once the field is left. A text picture wider than `shown_width` columns (0: the
  // picture's width) takes only those columns: while edited the text scrolls so that the cursor
  // stays in them, and otherwise its start is shown; editing works over the whole text.
  int AddEntry(int row, int col, const Picture& pic, Binding var, EntryOptions options = {});
  // Shows a variable; the cursor never stops on it.
  int AddDisplay(int row, int col, const Picture& pic, Binding var, uint8_t attr = 0,
                 Align align = Align::kLeft);
  // Shows `prompt` and waits for a key; any key completes it (the procedure decides on LastKey).
  // With `while_waiting` the prompt shows only while the field waits, and what it covered shows
  // again afterwards.
  int AddPause(int row, int col, std::string_view prompt, uint8_t attr = 0,
               bool while_waiting = false);
  // A row or column of items; the four arrows move the highlight (wrapping round), Home and End
  // go to the first and last item, Enter/Tab complete with the highlighted item's text in `var`
  // (when given). A letter moves to the next item whose first non-blank character it is.
  // Esc and Shift-Tab go back one field; other keys are ignored. With `none_until_entered` no
  // item is highlighted while the variable names none of them: completing the field without
  // entering it then leaves the variable as it was, and entering it highlights the first item.
  // While the menu waits for a key its highlighted item is in kFocusAttr with the cursor on it.
  int AddMenu(std::vector<MenuItem> items, Binding var = {}, uint8_t attr = 0,
              uint8_t highlight_attr = 0, bool none_until_entered = false);
  // A page of `rows` rows of `width` columns; row_text(i) gives the text of page row i (1-based,
  // "" for an empty row). Up/Down move the highlight inside the page; every other key, and Up on
  // the first row / Down on the last row or onto an empty row, completes the field with LastKey()
  // telling which (Ctrl-Enter there starts no pass over further fields). The bar is
  // `highlight_width` columns from `highlight_col` (0: the row's own columns).
  int AddList(int row, int col, int rows, int width, std::function<std::string(int)> row_text,
              ListOptions options = {});

  // Alerted keys complete the current field at once (after moving its screen value to the
  // variable), and the next field becomes current; an alerted key is not used by the field
  // (an alerted Ctrl-Enter starts no pass, an alerted Tab or Esc no movement). Ctrl-Esc always
  // returns at once: the screen value goes to the variable and the current field stays current.
  void Alert(int key);
  void Unalert(int key);
  // `hook` runs on every key the field engine reads for this window, after the key is read
  // (LastKey() is that key) and before it is handled; an empty hook removes it.
  void OnKey(std::function<void(int key)> hook);

  // Runs the field engine until a field completes; returns its number (LastKey() tells how).
  // Forward keys move on and complete the field; backward keys move back one field without
  // completing it (an invisible field reached that way completes at once, LastKey() still the
  // backward key). A backward key on the first field that can be entered returns that field
  // without moving its value, so a lone entry or menu can be left with Esc. Display and disabled
  // fields are passed over in the direction of travel. Ctrl-Enter completes the current field
  // and, on the following calls, every further field in turn without reading keys (LastKey()
  // stays Ctrl-Enter), ending after the last field or at the next Select(). After a field
  // completes, the following field becomes current (the last field stays current). A window
  // without fields waits for one key and returns 0.
  int Accept();
  // The next key the field engine reads for this window is `key`, as if typed (the keyboard is
  // read from the key after it); Press(0) takes back a key not yet read.
  void Press(int key);
  // The current field; Select changes it (and ends a Ctrl-Enter pass).
  int Current() const;
  void Select(int field);
  void SelectNext();
  void SelectPrevious();
  // Starts a Ctrl-Enter pass from the current field, as if the key had been pressed.
  void SelectAll();
  bool CompletingAll() const;
  int FieldCount() const;

  // Variables to screen (Display) and screen to variables (Update); 0 means all fields.
  void Display(int field = 0);
  void Update(int field = 0);
  // On when the user changed the value of an entry field since the flag was last set off.
  bool Changed() const;
  void SetChanged(bool on);
  // The highlighted item of a menu field or row of a list field (1-based).
  int Choice(int field) const;
  void SetChoice(int field, int n);
  // Redraws a list field's rows (after its row source changed).
  void RedrawList(int field);
  // Replaces the items of a menu field (the highlight stays, within the new count) and redraws.
  void SetItems(int field, std::vector<MenuItem> items);
  // A disabled field is passed over like a display field (it stays drawn).
  void Enable(int field, bool on);
  bool Enabled(int field) const;
  // The value a field shows: an entry's text as typed (text: padded to its width), a menu's
  // highlighted item, a list's highlighted row text, a display field's shown text.
  std::string ScreenValue(int field) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The stop box: a framed notice in the middle of the screen with `text` (cut to 60 characters)
// and "Press any key to continue"; it beeps, waits for one key and closes.
void StopBox(std::string_view text);

}  // namespace kestrand::screen
