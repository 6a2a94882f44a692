// The mech editor as a description: one per mech kind says where the fields and texts stand,
// which fields exist and in what order, how its menus list their items and which pick list it
// uses; one mechanism (RunEditor) runs any of them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/mech_kind.h"
#include "runtime/picture.h"
#include "ui/list_pattern.h"

namespace kestrand::design {

// What a field of the editor edits or does.
enum class Role : uint8_t {
  kFirst,     // invisible first field: Esc arriving there leaves
  kName,      // MEC:MECH_NAME
  kTech,      // menu "I" / "C" for MEC:TECH_BASE
  kTonnage,   // MEC:TONNAGE, looked up in the internal-structure table
  kEndo,      // menu for MEC:INTERNAL_TYP
  kEngine,    // MEC:ENGINE, looked up in the engine table
  kXl,        // menu for XL_CHOICE
  kSinks,     // MEC:HEAT_SINK
  kDouble,    // menu for MEC:HEAT_TYPE
  kFerro,     // menu for MEC:A_TYPE
  kMasc,      // menu for MASC_CHOICE
  kLam,       // menu for LAM_CHOICE
  kMyomer,    // menu for TSM_CHOICE
  kArmour,    // an armour entry (`which`: a design::ArmourField)
  kActuator,  // an arm-actuator menu (`which`: a design::ActuatorSwitch)
  kOk,        // the pause "Enter if Ok, ESC to Change" that settles the actuators
  kWeapons,   // stands for one weapon-slot field per weapon entry of the kind, in order
  kDone,      // the pause "Press ENTER to Add mech to File"
  kSave,      // invisible last field: the save
  kConfirm,   // invisible pause confirming a delete
};

// One field of an editor screen, in editing order (its number is its place in the list, the
// weapon slots counted one by one). Menus give the columns of their two items.
struct EditorField {
  Role role;
  int row = 0;
  int col = 0;
  int which = 0;
  std::array<int, 2> item_cols = {};
};

// A computed value shown by a display field.
enum class Shown : uint8_t {
  kActualTons,
  kStructTons,
  kClass,
  kEngineTons,
  kWalk,
  kRun,
  kJump,
  kSinkTons,
  kCockpitGyroTons,
  kArmorTons,
  kSinkCrits,
  kHeatPoints,
  kJumpJetTons,
  kArmorPoints,
  kWeaponTons,
  kLamWeight,
  kCritFree,
  kMascWeight,
};
struct EditorDisplay {
  Shown what;
  int row;
  int col;
  Picture pic;
};

// A straight line of the screen's frame work (single or double), and the characters where lines
// meet, which the description gives as texts.
struct EditorLine {
  int row;
  int col;
  int length;
  bool vertical;
  bool double_line;
};

struct EditorSpec {
  const data::MechKind& kind;
  void (*pick)();        // the kind's weapon pick list
  bool yes_first;        // the Y/N menus list "Y" before "N"
  uint8_t window_attr;   // the editor's colours
  uint8_t message_attr;  // the message line at row 2, column 16
  std::vector<ui::TextItem> texts;
  std::vector<EditorLine> lines;
  std::vector<ui::DividerItem> dividers;
  std::vector<EditorField> fields;
  std::vector<EditorDisplay> displays;
  // The armour table: the window row of its first row (head) and the columns of "I.S." and
  // "Max.".
  int armour_row;
  int armour_is_col;
  int armour_max_col;
  // The weapon grid: the row of weapons 1 to 3 and the base column of each of its three blocks
  // (number, then name at +3, weight +12, location +17, rear flag +19, criticals +21).
  int grid_row;
  std::array<int, 3> grid_cols;
  std::string_view ok_prompt;
  std::string_view done_prompt;
  uint8_t done_attr;
};

// Runs the editor of a kind on the mech in MEC. ACTION 1 adds it, 2 changes it, 3 deletes it;
// on return ACTION is 0 when the record was written and unchanged when the editor was left.
void RunEditor(const EditorSpec& desc);

}  // namespace kestrand::design
