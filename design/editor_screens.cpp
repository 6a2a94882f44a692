// The two mech editor screens, standard and quad, as descriptions: what they share is written
// once, what differs beside it.
#include <initializer_list>
#include <vector>

#include "design/design.h"
#include "design/editor.h"
#include "design/rules.h"
#include "equipment/weapon_pick.h"

namespace kestrand::design {
namespace {

using screen::Attr;
using ui::TextItem;

// Builds the standard and quad editor screens as constant tables that RunEditor works from;
// MECH_UPD and MECH_UPDQ each hand it one. What the screens share stands in named lists, small
// functions build the parts that move with a column or row, and Join strings these together with a
// screen's own entries. The order of the field list sets the field numbers, so an entry put in the
// middle shifts those after it. The specs copy the shared lists while they are initialised, so
// those lists must stay defined above them.
constexpr uint8_t kEditorAttr = Attr(screen::kWhite, screen::kBlue);
constexpr uint8_t kEditorMessageAttr = Attr(screen::kYellow, screen::kBlue);
// The pause prompt is yellow on red, so that it stands out from the window and the message line,
// which share the blue background.
constexpr uint8_t kDoneAttr = Attr(screen::kYellow, screen::kRed);

// T is named in every call, because braced rows such as a screen's own lines give the compiler
// nothing to deduce it from. The parts are copied, so the shared lists stay unchanged and a
// temporary list need only live until the call returns.
template <class T>
std::vector<T> Join(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  // Parts go in as listed and rows keep their order within a part. For the fields this is the
  // cursor's order, not just a layout matter.
  for (const std::vector<T>& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// ---- What both screens show ----

// The frame work above the armour table: the divider under the message line, the line left of
// the centre column and the double line left of the weight panel, with their joints.
const std::vector<EditorLine> kUpperLines = {
    {3, 2, 58, false, true},
    {4, 44, 7, true, false},
};
// The joints fill the cells that the lines leave out. The divider on row 3 starts at column 2 and
// is 58 long, so it ends at column 59, with joints at columns 1 and 60. The centre line starts on
// row 4, just below its joint at column 44.
const std::vector<TextItem> kUpperJoints = {
    {1, 60, "\xCB"}, {3, 1, "\xCC"}, {3, 60, "\xB9"}, {3, 44, "\xD1"}};

// The Ferro Armor label is shared but its entry is not: the standard screen has it at column 20,
// the quad at 19, so each screen adds its own kFerro field.
const std::vector<TextItem> kDataLabels = {
    {4, 6, "Mech Name:"},       {5, 6, "Clan or Inner Sphere?:"},
    {6, 6, "Tonnage:"},         {6, 23, "Endo Steel?:"},
    {7, 6, "Engine (10-400):"}, {7, 32, "X/L?:"},
    {8, 6, "Heat Sinks:"},      {8, 21, "Double?:"},
    {8, 36, "Crit:"},           {9, 6, "Ferro Armor?:"},
};
// The armour label is one character shorter than the others. Its three-digit figure therefore
// starts at column 57 and the two-digit ones at 58, and all of them end at column 59, against the
// double line at column 60.
const std::vector<TextItem> kCentreLabels = {
    {4, 45, "CLASS: "},       {5, 45, "Walk        :"}, {6, 45, "Run         :"},
    {7, 45, "Jump        :"}, {8, 45, "Heat Points :"}, {9, 45, "Armor Pts  :"},
};
// Row 6 is left out, because each screen words its cockpit and gyro label itself. The figure
// beside it is still shared, in kDisplays.
const std::vector<TextItem> kPanelLabels = {
    {2, 61, "Actual Tons :"}, {3, 61, "Internal St.:"}, {4, 61, "Engine      :"},
    {5, 61, "Heat Sinks  :"}, {7, 61, "Armor       :"}, {8, 61, "Jump Jets   :"},
    {9, 61, "Weapons     :"},
};
// Rows 16 and 17 are missing here since they are arms and legs on one screen and front and rear
// legs on the other. The "Max." and "Actual" headings stand in different columns, so they too
// belong to the screens.
const std::vector<TextItem> kArmourLabels = {
    {11, 5, "Armor"},       {11, 18, "I.S."},       {12, 5, "Head"},
    {13, 5, "C.Torso F/R"}, {14, 5, "L.Torso F/R"}, {15, 5, "R.Torso F/R"},
};

// Only figures that both screens show in the same place belong here. The free slots are on both
// but at different columns, and the L.A.M. and MASC weights are on the standard screen alone, so
// the specs add them. The last argument of the jump-jet picture is set because that weight may be
// negative; the free slots have it for the same reason.
const std::vector<EditorDisplay> kDisplays = {
    {Shown::kActualTons, 2, 74, Picture::Number(6, 2)},
    {Shown::kStructTons, 3, 74, Picture::Number(5, 2)},
    {Shown::kClass, 4, 52, Picture::Text(8)},
    {Shown::kEngineTons, 4, 74, Picture::Number(5, 2)},
    {Shown::kWalk, 5, 58, Picture::Number(2)},
    {Shown::kRun, 6, 58, Picture::Number(2)},
    {Shown::kJump, 7, 58, Picture::Number(2)},
    {Shown::kSinkTons, 5, 75, Picture::Number(2)},
    {Shown::kCockpitGyroTons, 6, 75, Picture::Number(2)},
    {Shown::kArmorTons, 7, 75, Picture::Number(4, 1)},
    {Shown::kSinkCrits, 8, 42, Picture::Number(2)},
    {Shown::kHeatPoints, 8, 58, Picture::Number(2)},
    {Shown::kJumpJetTons, 8, 75, Picture::Number(4, 1, true)},
    {Shown::kArmorPoints, 9, 57, Picture::Number(3)},
    {Shown::kWeaponTons, 9, 74, Picture::Number(5, 1)},
};

// Fields 1 to 9: the first field, name, technology base, tonnage, Endo Steel, engine, X/L, heat
// sinks and double heat sinks.
const std::vector<EditorField> kDataFields = {
    {Role::kFirst, 24, 77},
    {Role::kName, 4, 18},
    {Role::kTech, 5, 29, 0, {32, 34}},
    {Role::kTonnage, 6, 15},
    {Role::kEndo, 6, 36, 0, {38, 40}},
    {Role::kEngine, 7, 23},
    {Role::kXl, 7, 38, 0, {40, 42}},
    {Role::kSinks, 8, 18},
    {Role::kDouble, 8, 30, 0, {32, 34}},
};
// The armour entries: head, the three torsos front and rear, arms (front legs) and legs (rear
// legs), with the table's left edge at `col` (the head's entry).
std::vector<EditorField> ArmourFields(int col) {
  // With `col` 35 a torso's front entry starts at column 34, the slash stands at 36 and the rear
  // entry starts at 37. The fourth value picks the row of kArmourEntries that ArmourCheck uses.
  // Front comes before rear because the rear limit is what the front entry leaves. Arms and legs
  // have one entry each, as ArmourCheck copies a valid value to the other side.
  return {
      {Role::kArmour, 12, col, kHeadArmour},     {Role::kArmour, 13, col - 1, kCentreFront},
      {Role::kArmour, 13, col + 2, kCentreRear}, {Role::kArmour, 14, col - 1, kLeftFront},
      {Role::kArmour, 14, col + 2, kLeftRear},   {Role::kArmour, 15, col - 1, kRightFront},
      {Role::kArmour, 15, col + 2, kRightRear},  {Role::kArmour, 16, col, kArms},
      {Role::kArmour, 17, col, kLegs},
  };
}
// The "/" between front and rear entries of the torsos.
std::vector<TextItem> ArmourSlashes(int col) {
  // `col` must be the one given to ArmourFields, or the slashes land on the entries: 35 for the
  // standard screen and 30 for the quad.
  return {{13, col + 1, "/"}, {14, col + 1, "/"}, {15, col + 1, "/"}};
}
// The weapon slots and the fields after them: the pause before the save, the save, the delete
// confirmation.
std::vector<EditorField> LastFields(int done_row) {
  // The weapon entry has no position of its own; grid_row and grid_cols of the spec place the
  // slots. `done_row` is the row of the key legend and its divider, 18 on the standard screen and
  // 19 on the quad.
  return {{Role::kWeapons},
          {Role::kDone, done_row, 8},
          {Role::kSave, 24, 80},
          {Role::kConfirm, 24, 80}};
}

// The texts of a screen: those both screens share, the slashes of an armour table whose head
// entry stands at `armour_col`, and the screen's own.
std::vector<TextItem> Texts(int armour_col, std::vector<TextItem> own) {
  return Join<TextItem>({kUpperJoints, kDataLabels, kCentreLabels, kPanelLabels, kArmourLabels,
                         ArmourSlashes(armour_col), own});
}

constexpr std::string_view kOkPrompt = "     Enter if Ok, ESC to Change    ";

// ---- The standard editor ----

const EditorSpec kStandardEditor{
    .kind = data::kStandard,
    .pick = PICK_WEP1,
    .yes_first = false,
    .window_attr = kEditorAttr,
    .message_attr = kEditorMessageAttr,
    .texts = Texts(35,
                   {
                       {6, 61, "Cockpit/Gryo:"},   {9, 28, "M.A.S.C:"},
                       {10, 6, "L.A.M.?:"},        {10, 21, "Trip. St. Myo.:"},
                       {10, 61, "L.A.M.      :"},  {11, 26, "Max."},
                       {11, 34, "Actual"},         {11, 45, "Crit. Free:"},
                       {11, 61, "M.A.S.C.    :"},  {16, 5, "L/R Arm"},
                       {17, 5, "L/R Leg"},         {13, 56, "Arm Actuators"},
                       {14, 46, "L. Hand"},        {15, 46, "L. Lower"},
                       {16, 46, "L. Upper"},       {17, 46, "L. Shou"},
                       {14, 63, "R. Hand"},        {15, 63, "R. Lower"},
                       {16, 63, "R. Upper"},       {17, 63, "R. Shou"},
                       {18, 9, "F-2 to ADD"},      {18, 33, "F-5 to Remove Last"},
                       {18, 62, "F-10 when Done"},
                   }),
    .lines = Join<EditorLine>({kUpperLines, {{2, 60, 10, true, true}}}),
    .dividers = {{18, screen::Frame::kSingle}},
    .fields = Join<EditorField>({
        kDataFields,
        {
            {Role::kFerro, 9, 20, 0, {23, 25}},
            {Role::kMasc, 9, 37, 0, {39, 41}},
            {Role::kLam, 10, 15, 0, {17, 19}},
            {Role::kMyomer, 10, 37, 0, {39, 41}},
        },
        ArmourFields(35),
        {
            {Role::kActuator, 14, 55, kLeftHand, {58, 60}},
            {Role::kActuator, 15, 55, kLeftLower, {58, 60}},
            {Role::kActuator, 16, 55, kLeftUpper, {58, 60}},
            {Role::kActuator, 17, 55, kLeftShoulder, {58, 60}},
            {Role::kActuator, 14, 73, kRightHand, {76, 78}},
            {Role::kActuator, 15, 73, kRightLower, {76, 78}},
            {Role::kActuator, 16, 73, kRightUpper, {76, 78}},
            {Role::kActuator, 17, 73, kRightShoulder, {76, 78}},
            {Role::kOk, 13, 45},
        },
        LastFields(18),
    }),
    .displays = Join<EditorDisplay>({
        kDisplays,
        {
            {Shown::kLamWeight, 10, 74, Picture::Number(5, 1)},
            {Shown::kCritFree, 11, 57, Picture::Number(3, 0, true)},
            {Shown::kMascWeight, 11, 74, Picture::Number(3)},
        },
    }),
    .armour_row = 12,
    .armour_is_col = 18,
    .armour_max_col = 26,
    .grid_row = 19,
    .grid_cols = {5, 30, 55},
    .ok_prompt = kOkPrompt,
    .done_prompt = "                   Press ENTER to Add mech to File                   ",
    .done_attr = kDoneAttr,
};

// ---- The quad editor ----

const EditorSpec kQuadEditor{
    .kind = data::kQuad,
    .pick = PICK_WEP1Q,
    .yes_first = true,
    .window_attr = kEditorAttr,
    .message_attr = kEditorMessageAttr,
    .texts = Texts(30,
                   {
                       {6, 61, "Cockpit/Gyro:"},
                       {11, 24, "Max."},
                       {11, 29, "Actual"},
                       {11, 50, "Critical Slots Left:"},
                       {16, 5, "L/R F. Legs"},
                       {17, 5, "L/R R. Legs"},
                       // The box of the title.
                       {13, 46, "\xDA"},
                       {13, 78, "\xBF"},
                       {17, 46, "\xC0"},
                       {17, 78, "\xD9"},
                       {14, 54, "Quad Mech Editor"},
                       {19, 9, "F-2 to Add"},
                       {19, 33, "F-5 to Remove Last"},
                       {19, 62, "F-10 When Done"},
                   }),
    .lines = Join<EditorLine>({
        kUpperLines,
        {
            {2, 60, 9, true, true},
            {13, 47, 31, false, false},
            {17, 47, 31, false, false},
            {14, 46, 3, true, false},
            {14, 78, 3, true, false},
        },
    }),
    .dividers = {{19, screen::Frame::kSingle}},
    .fields = Join<EditorField>({
        kDataFields,
        {{Role::kFerro, 9, 19, 0, {22, 24}}},
        ArmourFields(30),
        {{Role::kOk, 16, 45}},
        LastFields(19),
    }),
    .displays = Join<EditorDisplay>({
        kDisplays,
        {{Shown::kCritFree, 11, 71, Picture::Number(3, 0, true)}},
    }),
    .armour_row = 12,
    .armour_is_col = 18,
    .armour_max_col = 24,
    .grid_row = 20,
    .grid_cols = {5, 30, 55},
    .ok_prompt = kOkPrompt,
    .done_prompt = "                  Press ENTER to Add mech to File                   ",
    .done_attr = kDoneAttr,
};

}  // namespace
}  // namespace kestrand::design

// Takes no arguments and returns nothing because the mech list keeps it as a plain function
// pointer, the editor of its standard kind.
void MECH_UPD() {
  // On this screen MASC, L.A.M. and myomer stand between the ferro and head armour fields, which
  // is the order the jumps of MascCheck and LamCheck count on. Head armour is field 14 here and
  // field 11 on the quad, so the checks name a target and not a number.
  kestrand::design::RunEditor(kestrand::design::kStandardEditor);
}
void MECH_UPDQ() {
  // The quad's spec has no MASC, L.A.M., myomer or actuator fields. Its arm flags are filled by
  // FixedActuators instead of by switches.
  kestrand::design::RunEditor(kestrand::design::kQuadEditor);
}
