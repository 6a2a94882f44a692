// The location menu of the weapon pick: a mech outline with one box per location, its free slots
// and an " Add Weapons " item; one description per mech kind.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "equipment/equipment.h"
#include "equipment/slots.h"
#include "runtime/keys.h"
#include "ui/form_pattern.h"

namespace kestrand::equipment {
namespace {

using data::MechKind;
using ui::FieldKind;
using ui::Form;
using ui::FormField;
using ui::FormSpec;
using ui::Go;

// One location's box of the outline (window coordinates of its frame) and the row and column
// of its menu item, in the menu's order.
struct Box {
  int location;  // data::Location
  int top, left, bottom, right;
  int item_row, item_col;
};
// clang-format off
constexpr std::array<Box, data::kSlotLocations> kBoxes{{
    {data::kHead,        2, 32,  8, 46,  6, 33},
    {data::kLeftArm,     8,  3, 13, 18, 12,  4},
    {data::kLeftTorso,   8, 18, 13, 32, 12, 19},
    {data::kCentreTorso, 8, 32, 13, 46, 12, 33},
    {data::kRightTorso,  8, 46, 13, 60, 12, 47},
    {data::kRightArm,    8, 60, 13, 75, 12, 62},
    {data::kLeftLeg,    13, 22, 19, 36, 18, 23},
    {data::kRightLeg,   13, 41, 19, 55, 18, 42},
}};
// clang-format on
constexpr int kWindowRows = 20;
constexpr int kWindowCols = 77;
constexpr std::string_view kItem = " Add Weapons ";
constexpr int kMenuField = 3;

// What differs between the kinds: the names of the boxes, in the menu's order.
struct LocationMenuSpec {
  const MechKind& kind;
  std::array<std::string_view, data::kSlotLocations> names;
};
const LocationMenuSpec kStandardMenu{
    .kind = data::kStandard,
    .names = {"Head", "Left Arm", "L. Torso", "C. Torso", "R. Torso", "Right Arm", "Left Leg",
              "Right Leg"},
};
const LocationMenuSpec kQuadMenu{
    .kind = data::kQuad,
    .names = {"Head", "F Left Leg", "L. Torso", "C. Torso", "R. Torso", "F Right Leg", "R Left Leg",
              "R Right Leg"},
};

// Free slots of each box, counted when the menu opens.
std::array<int, data::kSlotLocations> free_counts{};

int Inside(const Box& b) {
  return b.right - b.left - 1;
}
int CentredCol(const Box& b, size_t width) {
  return b.left + 1 + (Inside(b) - static_cast<int>(width)) / 2;
}

// The outline: single-line boxes whose shared borders join, one text per window row from
// column 2 (the frame stays).
const std::array<std::string, kWindowRows + 1>& OutlineRows() {
  enum : uint8_t { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };
  static const std::array<std::string, kWindowRows + 1> rows = [] {
    std::array<std::array<uint8_t, kWindowCols + 1>, kWindowRows + 1> lines{};
    for (const Box& b : kBoxes) {
      for (int c = b.left; c <= b.right; ++c)
        for (int r : {b.top, b.bottom})
          lines[r][c] |= (c > b.left ? kLeft : 0) | (c < b.right ? kRight : 0);
      for (int r = b.top; r <= b.bottom; ++r)
        for (int c : {b.left, b.right})
          lines[r][c] |= (r > b.top ? kUp : 0) | (r < b.bottom ? kDown : 0);
    }
    // The CP437 line character for the directions a cell's lines leave it in.
    auto glyph = [](uint8_t d) -> char {
      switch (d) {
        case kUp | kDown:
          return '\xB3';
        case kLeft | kRight:
          return '\xC4';
        case kDown | kRight:
          return '\xDA';
        case kDown | kLeft:
          return '\xBF';
        case kUp | kRight:
          return '\xC0';
        case kUp | kLeft:
          return '\xD9';
        case kUp | kDown | kRight:
          return '\xC3';
        case kUp | kDown | kLeft:
          return '\xB4';
        case kDown | kLeft | kRight:
          return '\xC2';
        case kUp | kLeft | kRight:
          return '\xC1';
        case kUp | kDown | kLeft | kRight:
          return '\xC5';
        default:
          return ' ';
      }
    };
    std::array<std::string, kWindowRows + 1> text;
    for (int r = 1; r <= kWindowRows; ++r)
      for (int c = 2; c < kWindowCols; ++c) text[r] += glyph(lines[r][c]);
    return text;
  }();
  return rows;
}

// Choosing a box: a location with free slots is taken, one without is refused.
Go Choose(Form& form) {
  int i = std::clamp(form.window().Choice(kMenuField), 1, data::kSlotLocations) - 1;
  int free = free_counts[static_cast<size_t>(i)];
  if (free <= 0) {
    CRIT_LOC = "xx";
    return Go::Stay();
  }
  CRIT_LOC = data::MechSlots(MEC, kBoxes[static_cast<size_t>(i)].location).code;
  SLOTS_OFFERED = std::min<double>(free, CRITS_LEFT);
  ACTION = 0;
  return Go::Close();
}

FormSpec LocationMenu(const LocationMenuSpec& desc) {
  FormSpec form{
      .window = {.rows = kWindowRows,
                 .cols = kWindowCols,
                 .attr = ui::kListAttr,
                 .frame = screen::Frame::kDouble},
      .start = kMenuField,
      .leave = ui::LeavePolicy::kAtOnce,
  };
  for (int r = 2; r < kWindowRows; ++r) form.decoration.texts.push_back({r, 2, OutlineRows()[r]});
  std::vector<screen::MenuItem> items;
  for (size_t i = 0; i < kBoxes.size(); ++i) {
    const Box& b = kBoxes[i];
    std::string_view name = desc.names[i];
    form.decoration.texts.push_back({b.item_row - 3, CentredCol(b, name.size()), name});
    form.decoration.texts.push_back(
        {b.item_row - 2, CentredCol(b, 10), "Free Slots", ui::kTitleAttr});
    form.displays.push_back({.kind = FieldKind::kDisplay,
                             .row = b.item_row - 1,
                             .col = CentredCol(b, 2),
                             .pic = Picture::Number(2),
                             .var = {[i] { return std::to_string(free_counts[i]); }, {}}});
    items.push_back({b.item_row, b.item_col, std::string(kItem)});
  }
  form.fields = {
      {.kind = FieldKind::kInvisible},
      // Esc or Shift-Tab on the menu arrives here: on to the first field, which leaves.
      {.kind = FieldKind::kInvisible,
       .check = [](Form& f) { return keys::IsBackward(f.key()) ? Go::Back() : Go::Next(); }},
      {.kind = FieldKind::kMenu, .items = std::move(items), .attr = 0, .check = Choose},
  };
  return form;
}

void RunLocationMenu(const LocationMenuSpec& desc) {
  for (size_t i = 0; i < kBoxes.size(); ++i)
    free_counts[i] = FreeSlots(MEC, desc.kind, kBoxes[i].location);
  CRIT_LOC = "xx";
  SLOTS_OFFERED = 0;
  ui::RunForm(LocationMenu(desc));
}

}  // namespace
}  // namespace kestrand::equipment

void MECH_UPD2() {
  kestrand::equipment::RunLocationMenu(kestrand::equipment::kStandardMenu);
}
void MECH_UPD2Q() {
  kestrand::equipment::RunLocationMenu(kestrand::equipment::kQuadMenu);
}
