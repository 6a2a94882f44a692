// The six menus: one menu loop, and a table of what each menu shows and starts.
#include <span>
#include <string>
#include <vector>

#include "design/design.h"
#include "equipment/equipment.h"
#include "printing/printing.h"
#include "printing/selection.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "shell/shell.h"
#include "tables/tables.h"
#include "ui/palette.h"

namespace kestrand::shell {
namespace {

using screen::Attr;

constexpr uint8_t kMenuAttr = Attr(screen::kWhite, screen::kBlue);
constexpr uint8_t kItemAttr = Attr(screen::kLightGray, screen::kBlue);
constexpr uint8_t kSelectedAttr = Attr(screen::kBlack, screen::kLightGray);
constexpr uint8_t kTitleBarAttr = Attr(screen::kYellow, screen::kRed);
// The print menus paint a bar behind their title.
constexpr int kTitleBarCol = 7;
constexpr int kTitleBarWidth = 19;

struct MenuEntry {
  int row;
  int col;
  const char* text;
  void (*procedure)();
};

struct MenuDescriptor {
  const char* title;
  int rows;
  int cols;
  std::span<const MenuEntry> items;
  bool title_bar = false;
  // Runs once the window is open, before the first wait.
  void (*on_open)() = nullptr;
};

// The main menu shows the splash over itself and arranges for the farewell screen at the end.
void SplashAndFarewell() {
  OPENING();
  kestrand::RegisterAtEnd(THEEXIT);
}

constexpr MenuEntry kMainItems[] = {
    {5, 7, " Create Mech ", CREATE_MEC},
    {7, 7, " Print  Mech ", PRTMECMNU},
    {9, 5, " Print Mech List ", PRTMECLST},
    {11, 9, " Tables ", TABLES},
};
constexpr MenuEntry kCreateItems[] = {
    {5, 6, " Standard BattleMech ", M_EDIT_TBL},
    {7, 8, " Quad BattleMech ", E_QUAD_TBL},
};
constexpr MenuEntry kPrintTypeItems[] = {
    {5, 5, " Standard BattleMech ", PRTSTDMECMNU},
    {7, 7, " Quad BattleMech ", PRTQADMECMNU},
};
constexpr MenuEntry kPrintStandardItems[] = {
    {5, 4, " Print Battle Damage Sheet ", BATDAMTBL},
    {7, 5, " Print Mech Status Sheet ", MECSTATBL},
    {9, 8, " Print Both Sheets ", REP1},
};
constexpr MenuEntry kPrintQuadItems[] = {
    {5, 4, " Print Battle Damage Sheet ", BATDAMTBLQ},
    {7, 5, " Print Mech Status Sheet ", MECSTATBLQ},
    {9, 8, " Print Both Sheets ", REP1Q},
};
constexpr MenuEntry kTablesItems[] = {
    {4, 4, " Internals Table ", INTERNAL_TBL},
    {6, 6, " Engine Table ", ENGINE_TBL},
    {8, 5, " Weapons Table ", WEAPONS_TBL},
    {10, 3, " Print Weapon List ", PRTWEPLST},
};

constexpr MenuDescriptor kMainMenu{"Kestrand Main Menu", 13,    26,
                                   kMainItems,           false, SplashAndFarewell};
constexpr MenuDescriptor kCreateMenu{"Pick Mech Type", 10, 31, kCreateItems};
constexpr MenuDescriptor kPrintTypeMenu{"Pick BattleMech Type", 9, 28, kPrintTypeItems};
constexpr MenuDescriptor kPrintStandardMenu{"Print Mech Menu", 11, 32, kPrintStandardItems, true};
constexpr MenuDescriptor kPrintQuadMenu{"Print Mech Menu", 11, 32, kPrintQuadItems, true};
constexpr MenuDescriptor kTablesMenu{"Edit Tables", 12, 23, kTablesItems};

// The menu loop. Two invisible fields stand ahead of the item list: Esc on the list goes back to
// the second, which sends it on to the first, which leaves. They complete without reading a key,
// so a menu whose first wait finds Esc or Ctrl-Esc as the last key closes before it is seen.
void RunMenu(const MenuDescriptor& menu) {
  screen::Window w(
      {.rows = menu.rows, .cols = menu.cols, .attr = kMenuAttr, .frame = screen::Frame::kDouble});
  w.HideCursor();
  const std::string_view title = menu.title;
  const int title_col = (menu.cols - static_cast<int>(title.size())) / 2 + 1;
  if (menu.title_bar) {
    w.Fill(2, kTitleBarCol, 1, kTitleBarWidth, ' ', kTitleBarAttr);
    w.Text(2, title_col, title, kTitleBarAttr);
  } else {
    w.Text(2, title_col, title, kestrand::ui::kTitleAttr);
  }
  w.Divider(3, screen::Frame::kDouble);

  const int first = w.AddInvisible();
  const int second = w.AddInvisible();
  std::vector<screen::MenuItem> items;
  for (const MenuEntry& e : menu.items) items.push_back({e.row, e.col, e.text});
  kestrand::String<32> chosen = kestrand::String<32>::Of();
  const int list = w.AddMenu(std::move(items), screen::Bind(chosen), kItemAttr, kSelectedAttr);
  if (menu.on_open) menu.on_open();

  for (;;) {
    const int field = w.Accept();
    const int key = screen::LastKey();
    if (key == keys::kCtrlEsc) return;
    if (field == first) {
      if (key == keys::kEsc) return;
      // The next pass must not take the old key for an Esc.
      CLRKCD();
    } else if (field == second) {
      if (key == keys::kEsc) w.Select(first);
    } else if (field == list) {
      const int choice = w.Choice(list);
      if (choice >= 1 && choice <= static_cast<int>(menu.items.size()))
        menu.items[static_cast<size_t>(choice - 1)].procedure();
    }
  }
}

}  // namespace
}  // namespace kestrand::shell

void MAIN() {
  kestrand::shell::RunMenu(kestrand::shell::kMainMenu);
}
void CREATE_MEC() {
  kestrand::shell::RunMenu(kestrand::shell::kCreateMenu);
}
void PRTMECMNU() {
  kestrand::shell::RunMenu(kestrand::shell::kPrintTypeMenu);
}
void PRTSTDMECMNU() {
  kestrand::shell::RunMenu(kestrand::shell::kPrintStandardMenu);
}
void PRTQADMECMNU() {
  kestrand::shell::RunMenu(kestrand::shell::kPrintQuadMenu);
}
void TABLES() {
  kestrand::shell::RunMenu(kestrand::shell::kTablesMenu);
}
