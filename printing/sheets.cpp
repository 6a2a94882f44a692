// The two record sheets, each one description for every mech kind: the battle damage sheet
// (REP2, REP2Q) and the mech status sheet (STATUSRPT, STATUSRPTQ).
#include "printing/sheets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/globals.h"
#include "data/mech_facts.h"
#include "data/records.h"
#include "printing/report_frame.h"

namespace kestrand::printing {
namespace {

using data::MechKind;
using data::MechWeapon;

// Shorthand for the tables below. The width is the room the drawing leaves for a value: the class
// name on the damage sheet is Text(8) at column 9, so it ends at column 16, clear of the word
// "Type:" that starts at column 20. Widen a picture only after checking what stands to its right.
Picture Text(int width) {
  return Picture::Text(width);
}
// Without a second argument the picture has no decimals, which suits counts such as movement
// points. A weight that needs its fraction has to ask for it, as the internal structure's
// Number(4, 1) does on the status sheet.
Picture Number(int width, int decimals = 0) {
  return Picture::Number(width, decimals);
}

using data::EngRecord;
using data::IntRecord;
using data::MecRecord;
using data::WepRecord;

// A field of the mech, internal-structure or engine record, as a sheet shows it.
template <auto kField>
double Mec(const SheetInput& in) {
  // The member pointer is a template argument, so each field gets a plain function of its own that
  // can be put straight into a table entry. The cast lets fields of different numeric types share
  // the one double signature. The mech is held by pointer and is not tested here, so it must be
  // set before a sheet is filled.
  return static_cast<double>(in.mec->*kField);
}
template <auto kField>
double Int(const SheetInput& in) {
  // Reads the internal-structure record carried in the input, not the mech. Both sheets use it and
  // both therefore set .internal in .look_ups; a new sheet with such a field has to ask for the
  // same look-up.
  return static_cast<double>(in.internal.*kField);
}
template <auto kField>
double Eng(const SheetInput& in) {
  // Reads the engine record carried in the input. The status sheet sets .engine in .look_ups for
  // it; the damage sheet does not, so an engine field added there needs that look-up switched on
  // as well.
  return static_cast<double>(in.engine.*kField);
}
template <auto kField>
std::string_view MecText(const SheetInput& in) {
  // The view is taken from the field inside the record and no string is built, so the mech record
  // has to stay in place and unchanged while the text is in use.
  return (in.mec->*kField).view();
}
// Weapon k's entry of the mech, read only: the input is shared by the threads filling sheets.
data::WeaponEntry Weapon(const SheetInput& in, int k) {
  // MechWeapon takes a record it may change, hence the cast. Code that uses this helper must treat
  // the entry as read only, because a write through it could reach the mech that other threads are
  // reading. Weapon numbers start at 1, as in the loop of WeaponTons.
  return MechWeapon(const_cast<MecRecord&>(*in.mec), k);
}
// A text of the weapons record looked up for weapon k.
template <auto kField>
std::string_view Wep(const SheetInput& in, int k) {
  // Weapons count from 1 and the looked-up records from 0, so weapon 1 is at index 0 and weapon 5
  // at index 4. A k of 0 would turn into a huge index after the cast, so callers must start at 1.
  // The records are there for sheets that set .weapons in .look_ups, which of the two here is the
  // status sheet.
  return (in.weapons[static_cast<size_t>(k - 1)].*kField).view();
}
// Used as the .exists test of the LAM, MASC and triple-strength fields on the damage sheet. It
// asks the kind and not the mech, so the answer is the same for all mechs printed with one layout;
// whether a given mech has the equipment is decided later by WhenYes.
bool HasMascLamMyomer(const MechKind& kind) {
  return kind.masc_lam_myomer;
}
// `text` when the flag is "Y", otherwise blank.
std::string_view WhenYes(const String<1>& flag, const char* text) {
  // Only a capital "Y" counts; a blank, "N" or a small "y" gives an empty text. The result points
  // at the caller's own characters, so pass a string literal, as the tables do, and never a null
  // pointer or a buffer that is about to go away.
  return flag == "Y" ? text : "";
}
// The mark of a hand (or a quad's front foot) actuator: its initial when the actuator is there,
// the frame line it stands on otherwise.
std::string_view ActuatorMark(const String<1>& flag, const SheetInput& in) {
  // The field is one column wide and lies on the bottom edge of the hand: row 27, column 2 or
  // column 27, where the drawing has the dash between two corners. Without an actuator the dash
  // must be put back or the frame would show a gap. The byte C4 is that dash in the DOS code page
  // 437; written in UTF-8 it would take three bytes.
  return flag == "Y" ? in.kind->arm_labels[3].substr(0, 1) : std::string_view("\xC4");
}
// The entry that Weapon returns is a temporary and is gone when this function returns. The view
// must therefore point into the mech record and not into the entry, which matters if the entry
// type is ever changed to hold copies. RearFlag, and the location column of the status sheet,
// depend on the same thing.
std::string_view WeaponName(const SheetInput& in, int k) {
  return Weapon(in, k).weapon.view();
}
std::string_view RearFlag(const SheetInput& in, int k) {
  // Gives the stored flag as it is, so the damage sheet shows the bare letter that its note "r -
  // Mounted to rear" explains. The status sheet tests for "r" and prints "(r)" instead.
  return Weapon(in, k).rear.view();
}
// A weapon on the damage sheet: its name field, and one column after it the rear flag.
std::vector<WeaponColumn> NameAndRearFlag() {
  // The columns count from the start of a weapon block, not from the edge of the page. In the
  // block at column 7 the name takes columns 7 to 14 and the flag column 16, just before the next
  // printed number at column 18. The standard and the quad layout share this list, so a wider name
  // would have to fit the blocks of both.
  return {{.col = 0, .pic = Text(8), .text = WeaponName},
          {.col = 9, .pic = Text(1), .text = RearFlag}};
}
// The eleven armour fields, whatever the one-byte total stored beside them says.
double TotalArmour(const SheetInput& in) {
  // A single byte cannot go above 255, while eleven fields can add up to more, for example 307.
  // The sum is worked out anew for each sheet and so agrees with the armour values printed below
  // it.
  return data::ArmourTotal(*in.mec);
}
// Adds the tons kept in the mech's own entries, so it needs no look-up in the weapons record. The
// loop covers as many entries as the kind has and does not stop at a blank one, so a gap in the
// list does not cut the total short. Entries of 7, 5 and 0.5 tons give 12.5.
double WeaponTons(const SheetInput& in) {
  double tons = 0;
  for (int k = 1; k <= in.kind->weapon_entries; ++k) tons += Weapon(in, k).tons;
  return tons;
}

}  // namespace

// Rows and columns count from 0 and in characters, not bytes, since the frame signs take several
// bytes each. The box ranges lie exactly on the drawn squares: the head has rows 11 and 12 with
// four squares each and one more on row 13, nine in all. A change to the drawing means moving the
// fields, boxes, slots and weapon blocks that lie on it, and checking the quad edits too.
const SheetSpec& DamageSheet() {
  // Weapons run down a block before going to the next: weapon 6 is on row 38 at column 21. The
  // drawing numbers 18 places, although five blocks of four rows would hold 20, because the note
  // on rear mounting fills the last two. Slot rows give the first slot of a row, so slot 9 of the
  // left arm is the third on row 45, column 34. The quad edits use the row numbers of this
  // drawing, not of the edited one, and two inserts against two drops keep the sheet at 62 rows.
  static const SheetSpec sheet{
      // clang-format off
      .lines = {
          /* 00 */ "                              Battle Dammaage Sheet",
          /* 01 */ "┌──────────────────────────────────────┬──────────────────────────────────────┐",
          /* 02 */ "│ Name:                                │ Player Name: _______________________ │",
          /* 03 */ "│ Class:            Type:              │ Gunnery:  ________                   │",
          /* 04 */ "│ Tonnage:                             │ Piloting: ________                   │",
          /* 05 */ "│ Walking MP's:                        │ Hits Taken:                          │",
          /* 06 */ "│ Running MP's:                        │   1st   2nd   3rd   4th   5th   6th  │",
          /* 07 */ "│ Jumping MP's:                        │   (3)   (5)   (7)   (10)  (11) (dead)│",
          /* 08 */ "└──────────────────────────────────────┴──────────────────────────────────────┘",
          /* 09 */ "            Front",
          /* 10 */ "            ┌────┐",
          /* 11 */ "            │■■■■│                      Rear                  Internal",
          /* 12 */ "            │■■■■│",
          /* 13 */ "    Right   │  ■ │   Left       Right           Left            OOO",
          /* 14 */ "┌───┬──────┬┴────┴┬──────┬───┐ ┌──────┬──────┬──────┐    Right        Left",
          /* 15 */ "│■■■│■■■■■■│■■■■■■│■■■■■■│■■■│ │■■■■■■│■■■■■■│■■■■■■│  ■■■ ■■■■ ■■■■ ■■■■ ■■■",
          /* 16 */ "│■■■│■■■■■■│■■■■■■│■■■■■■│■■■│ │■■■■■■│■■■■■■│■■■■■■│  ■■■ ■■■■ ■■■■ ■■■■ ■■■",
          /* 17 */ "│■■■│■■■■■■│■■■■■■│■■■■■■│■■■│ │■■■■■■│■■■■■■│■■■■■■│  ■■■ ■■■■ ■■■■ ■■■■ ■■■",
          /* 18 */ "│■■■│■■■■■■│■■■■■■│■■■■■■│■■■│ │■■■■■■│■■■■■■│■■■■■■│  ■■■ ■■■■ ■■■■ ■■■■ ■■■",
          /* 19 */ "│■■■│■■■■■■│■■■■■■│■■■■■■│■■■│ │■■■■■■│■■■■■■│■■■■■■│  ■■■ ■■■■ ■■■■ ■■■■ ■■■",
          /* 20 */ "│■■■│■■■■■■│■■■■■■│■■■■■■│■■■│ │■■■■■■│■■■■■■│■■■■■■│  ■■     ■ ■■■■ ■     ■■",
          /* 21 */ "│■■■│■■■■■■│■■■■■■│■■■■■■│■■■│ │■■■■■■│■■■■■■│■■■■■■│      ■■■  ■■■■  ■■■",
          /* 22 */ "│■■■├─┬────┤■■■■■■├────┬─┤■■■│ └──────┤■■■■■■├──────┘      ■■■  ■■■   ■■■",
          /* 23 */ "│■■■│ │■■■■│■■■■■■│■■■■│ │■■■│        │■■■■■■│             ■■■        ■■■",
          /* 24 */ "│■■■│ │■■■■│■■■■■■│■■■■│ │■■■│        │■■■■■■│             ■■■        ■■■",
          /* 25 */ "│■■■│ │■■■■├─┐■■┌─┤■■■■│ │■■■│        └─┐■■┌─┘             ■■■        ■■■",
          /* 26 */ "└┐■┌┘ │■■■■│ └──┘ │■■■■│ └┐■┌┘          └──┘               ■■■        ■■■",
          /* 27 */ " └─┘  │■■■■│      │■■■■│  └─┘                              ■■■        ■■■",
          /* 28 */ "      │■■■■│      │■■■■│",
          /* 29 */ "      │■■■■│      │■■■■│      ┌───────────────────────────┬─────────────────┐",
          /* 30 */ "      │■■■■│      │■■■■│      │ Heat Sinks      Double    │  Critical Hits  │",
          /* 31 */ "      │■■■■│      │■■■■│      │ Heat Points               │ Engine: O  O  O │",
          /* 32 */ "      │■■■■│      │■■■■│      │ ■■■■■■■■■■■■■■■■■■■■■■■■  │ Gyro:     O  O  │",
          /* 33 */ "      └┐■■┌┘      └┐■■┌┘      │ ■■■■■■■■■■■■■■■■■■■■■■■■  │ Sensor:   O  O  │",
          /* 34 */ "       └──┘        └──┘       └───────────────────────────┴─────────────────┘",
          /* 35 */ "                             Weapons & Equipment",
          /* 36 */ "  ┌──────────────────────────────────────────────────────────────────────────┐",
          /* 37 */ "  │ 1.            5.            9.             13.            17.            │",
          /* 38 */ "  │ 2.            6.            10.            14.            18.            │",
          /* 39 */ "  │ 3.            7.            11.            15.              r - Mounted  │",
          /* 40 */ "  │ 4.            8.            12.            16.                to rear    │",
          /* 41 */ "┌─┴──────────────────────────────────────────────────────────────────────────┴─┐",
          /* 42 */ "│HEAD     1.         2.         3.          4.          5.          6.         │",
          /* 43 */ "│                                                                              │",
          /* 44 */ "│L. ARM   1.         2.         3.          4.          5.          6.         │",
          /* 45 */ "│         7.         8.         9.         10.         11.         12.         │",
          /* 46 */ "│                                                                              │",
          /* 47 */ "│R. ARM   1.         2.         3.          4.          5.          6.         │",
          /* 48 */ "│         7.         8.         9.         10.         11.         12.         │",
          /* 49 */ "│                                                                              │",
          /* 50 */ "│L. TORSO 1.         2.         3.          4.          5.          6.         │",
          /* 51 */ "│         7.         8.         9.         10.         11.         12.         │",
          /* 52 */ "│                                                                              │",
          /* 53 */ "│C. TORSO 1.         2.         3.          4.          5.          6.         │",
          /* 54 */ "│         7.         8.         9.         10.         11.         12.         │",
          /* 55 */ "│                                                                              │",
          /* 56 */ "│R TORSO  1.         2.         3.          4.          5.          6.         │",
          /* 57 */ "│         7.         8.         9.         10.         11.         12.         │",
          /* 58 */ "│                                                                              │",
          /* 59 */ "│R LEG    1.         2.         3.          4.          5.          6.         │",
          /* 60 */ "│L LEG    1.         2.         3.          4.          5.          6.         │",
          /* 61 */ "└──────────────────────────────────────────────────────────────────────────────┘",
      },
      // clang-format on
      .format = {.before_text = "", .line_end = "\n\r", .last_end = "\r"},
      .report = {.page_length = 63, .header = "\r", .footer = "\r\f\r", .end = "\r"},
      .look_ups = {.internal = true},
      // clang-format off
      .fields = {
          {.line = 2, .col = 8, .pic = Text(25), .text = MecText<&MecRecord::MECH_NAME>},
          {.line = 3, .col = 9, .pic = Text(8), .text = MecText<&MecRecord::CLASS>},
          {.line = 3, .col = 26, .pic = Text(12), .text = [](const SheetInput& in) -> std::string_view { return data::TechBaseName(data::IsClan(*in.mec)); }},
          {.line = 4, .col = 11, .pic = Number(3), .number = Mec<&MecRecord::TONNAGE>},
          {.line = 5, .col = 16, .pic = Number(2), .number = Mec<&MecRecord::WALK>},
          {.line = 5, .col = 20, .pic = Text(12), .text = [](const SheetInput& in) { return WhenYes(in.mec->LAM, "LAM Equipped"); }, .exists = HasMascLamMyomer},
          {.line = 6, .col = 16, .pic = Number(2), .number = Mec<&MecRecord::RUN>},
          {.line = 6, .col = 20, .pic = Text(13), .text = [](const SheetInput& in) { return WhenYes(in.mec->MASC, "MASC Equipped"); }, .exists = HasMascLamMyomer},
          {.line = 7, .col = 16, .pic = Number(2), .number = Mec<&MecRecord::JUMP>},
          {.line = 7, .col = 20, .pic = Text(14), .text = [](const SheetInput& in) { return WhenYes(in.mec->TRIMYO, "Trip Str Myo"); }, .exists = HasMascLamMyomer},
          {.line = 27, .col = 2, .pic = Text(1), .text = [](const SheetInput& in) { return ActuatorMark(in.mec->LAH, in); }},
          {.line = 27, .col = 27, .pic = Text(1), .text = [](const SheetInput& in) { return ActuatorMark(in.mec->RAH, in); }},
          {.line = 30, .col = 44, .pic = Number(2), .number = Mec<&MecRecord::HEAT_SINK>},
          {.line = 30, .col = 56, .pic = Text(1), .text = MecText<&MecRecord::HEAT_TYPE>},
          {.line = 31, .col = 44, .pic = Number(2), .number = Mec<&MecRecord::HEAT_POINT>},
      },
      // In the order the sheet fills them: armour, internal structure, heat points.
      .boxes = {
          {Mec<&MecRecord::A_HEAD>, {{11, 12, 13, 16}, {13, 13, 15, 15}}},
          {Mec<&MecRecord::A_CTF>, {{15, 24, 12, 17}, {25, 25, 14, 15}}},
          {Mec<&MecRecord::A_CTR>, {{15, 24, 39, 44}, {25, 25, 41, 42}}},
          {Mec<&MecRecord::A_LA>, {{15, 25, 1, 3}, {26, 26, 2, 2}}},
          {Mec<&MecRecord::A_LL>, {{23, 32, 7, 10}, {33, 33, 8, 9}}},
          {Mec<&MecRecord::A_LTF>, {{15, 21, 5, 10}}},
          {Mec<&MecRecord::A_LTR>, {{15, 21, 32, 37}}},
          {Mec<&MecRecord::A_RA>, {{15, 25, 26, 28}, {26, 26, 27, 27}}},
          {Mec<&MecRecord::A_RL>, {{23, 32, 19, 22}, {33, 33, 20, 21}}},
          {Mec<&MecRecord::A_RTF>, {{15, 21, 19, 24}}},
          {Mec<&MecRecord::A_RTR>, {{15, 21, 46, 51}}},
          {Int<&IntRecord::C_TORSO>, {{15, 21, 64, 67}, {22, 22, 64, 66}}},
          {Int<&IntRecord::EACH_ARM>, {{15, 19, 55, 57}, {20, 20, 55, 56}}},
          {Int<&IntRecord::EACH_LEG>, {{21, 27, 59, 61}}},
          {Int<&IntRecord::LR_TORSO>, {{15, 19, 59, 62}, {20, 20, 62, 62}}},
          {Int<&IntRecord::EACH_ARM>, {{15, 19, 74, 76}, {20, 20, 75, 76}}},
          {Int<&IntRecord::EACH_LEG>, {{21, 27, 70, 72}}},
          {Int<&IntRecord::LR_TORSO>, {{15, 19, 69, 72}, {20, 20, 69, 69}}},
          {Mec<&MecRecord::HEAT_POINT>, {{.first_line = 32, .last_line = 33, .first_col = 32, .last_col = 55, .by_column = true}}},
      },
      // clang-format on
      .slots = {.cols = {12, 23, 34, 46, 58, 70},
                .width = 8,
                .rows = {{42, data::kHead, 1},
                         {44, data::kLeftArm, 1},
                         {45, data::kLeftArm, 7},
                         {47, data::kRightArm, 1},
                         {48, data::kRightArm, 7},
                         {50, data::kLeftTorso, 1},
                         {51, data::kLeftTorso, 7},
                         {53, data::kCentreTorso, 1},
                         {54, data::kCentreTorso, 7},
                         {56, data::kRightTorso, 1},
                         {57, data::kRightTorso, 7},
                         {59, data::kRightLeg, 1},
                         {60, data::kLeftLeg, 1}}},
      .weapons = {.first_line = 37,
                  .rows = 4,
                  .blocks = {7, 21, 36, 51, 66},
                  .columns = NameAndRearFlag()},
      .variants =
          {
              {.type = data::kQuad.type,
               .edits =
                   {
                       {.op = SheetEdit::kInsert, .line = 1},
                       {.op = SheetEdit::kOverlay, .line = 6, .text = "*** QUAD ***", .col = 25},
                       // The weapons box of three rows closes on its own above the slot table.
                       // clang-format off
                       {.op = SheetEdit::kReplace, .line = 36, .text = "  ┌─────────────────────────────────────────────────────────────────────────┐"},
                       {.op = SheetEdit::kReplace, .line = 37, .text = "  │ 1.             4.           7.            10.            13.            │"},
                       {.op = SheetEdit::kReplace, .line = 38, .text = "  │ 2.            5.            8.            11.            14.            │"},
                       {.op = SheetEdit::kReplace, .line = 39, .text = "  │ 3.            6.            9.            12.            15.            │"},
                       {.op = SheetEdit::kReplace, .line = 40, .text = "  └─────────────────────────────────────────────────────────────────────────┘"},
                       {.op = SheetEdit::kReplace, .line = 41, .text = "┌──────────────────────────────────────────────────────────────────────────────┐"},
                       // clang-format on
                       // The arms are front legs of six slots.
                       {.op = SheetEdit::kDrop, .line = 45},
                       {.op = SheetEdit::kDrop, .line = 48},
                       {.op = SheetEdit::kInsert, .line = 62},
                   },
               .replaces_weapons = true,
               .weapons = {.first_line = 37,
                           .rows = 3,
                           .blocks = {7, 21, 35, 50, 65},
                           .columns = NameAndRearFlag()},
               .replaces_report = true,
               .report = {.header = "\r", .footer = "\r\f\r", .end = "\r", .append = true}},
          },
  };
  // The description is built on the first call and then shared, and C++ makes that first build
  // happen once even when threads arrive together. The reference stays good until the program
  // ends, so callers need not copy it.
  return sheet;
}

// Needs all three look-ups: internal structure, the engine's maker and weight, and the weapons
// record. Of the eleven weapon columns, those that read the looked-up weapon carry .looked_up,
// while criticals, location and rear mark come from the mech and do not; keep to this when adding
// a column. The head's internal structure is the fixed 3 in the drawing and has no field.
const SheetSpec& StatusSheet() {
  // Values are placed to fit the printed signs: front armour ends at column 53, the slash is at 54
  // and rear armour starts at 55; an engine rating of 300 is followed at once by "XL". With 13
  // heat sinks the weight shown is 3, with 8 it is 0. Rows 43 to 60 leave 18 weapon lines. The
  // quad's kMoveField finds the weapon weight by its row 39 and column 61, so moving that field
  // means changing the edit as well.
  static const SheetSpec sheet{
      // clang-format off
      .lines = {
          /* 00 */ "",
          /* 01 */ "                            Battle Mech Status Sheet",
          /* 02 */ "",
          /* 03 */ "",
          /* 04 */ "",
          /* 05 */ "         Type:                                             Mass",
          /* 06 */ "",
          /* 07 */ "         Class:               Tech:",
          /* 08 */ "",
          /* 09 */ "         Tonnage:",
          /* 10 */ "",
          /* 11 */ "         Internal Structure:",
          /* 12 */ "",
          /* 13 */ "         Engine:",
          /* 14 */ "",
          /* 15 */ "         Movement:",
          /* 16 */ "             Walking MP's:",
          /* 17 */ "             Running MP's:",
          /* 18 */ "             Jumping MP's:",
          /* 19 */ "",
          /* 20 */ "         Gyro & Cockpit:",
          /* 21 */ "",
          /* 22 */ "         Heat Sinks:",
          /* 23 */ "            Heat Points:",
          /* 24 */ "",
          /* 25 */ "         Armor Factor:",
          /* 26 */ "",
          /* 27 */ "                                  Internal         Armor",
          /* 28 */ "                                  Structure        Value",
          /* 29 */ "                                                 (Front/Rear)",
          /* 30 */ "              Head:                   3",
          /* 31 */ "              Center Torso:                           /",
          /* 32 */ "              R.  Torso:                              /",
          /* 33 */ "              L.  Torso:                              /",
          /* 34 */ "              R.  Arm:",
          /* 35 */ "              L.  Arm:",
          /* 36 */ "              R.  Leg:",
          /* 37 */ "              L.  Leg:",
          /* 38 */ "",
          /* 39 */ " Weapons and Ammo:",
          /* 40 */ "",
          /* 41 */ "  Type:                 Crit. Heat  Damage Min  Short  Med.  Long Ammo Loc.",
          /* 42 */ " ----------------------------------------------------------------------------",
          /* 43 */ "",
          /* 44 */ "",
          /* 45 */ "",
          /* 46 */ "",
          /* 47 */ "",
          /* 48 */ "",
          /* 49 */ "",
          /* 50 */ "",
          /* 51 */ "",
          /* 52 */ "",
          /* 53 */ "",
          /* 54 */ "",
          /* 55 */ "",
          /* 56 */ "",
          /* 57 */ "",
          /* 58 */ "",
          /* 59 */ "",
          /* 60 */ "",
          /* 61 */ "** - See Special Rules    * - Points per Missile Hit    (r) - Mounted to Rear",
          /* 62 */ "",
      },
      // clang-format on
      .format = {.before_text = "\r", .line_end = "\n", .last_end = "\n"},
      .report = {.header = "\r",
                 .footer = "\r\n\r\f\r",
                 .end = "\r",
                 .start_afresh = true,
                 .append = true},
      .look_ups = {.internal = true, .engine = true, .weapons = true},
      // clang-format off
      .fields = {
          {.line = 5, .col = 15, .pic = Text(25), .text = MecText<&MecRecord::MECH_NAME>},
          {.line = 7, .col = 16, .pic = Text(8), .text = MecText<&MecRecord::CLASS>},
          {.line = 7, .col = 36, .pic = Text(5), .text = [](const SheetInput& in) -> std::string_view { return data::TechBaseShortName(data::IsClan(*in.mec)); }},
          {.line = 9, .col = 59, .pic = Number(3), .number = Mec<&MecRecord::TONNAGE>},
          {.line = 11, .col = 39, .pic = Text(11), .text = [](const SheetInput& in) { return WhenYes(in.mec->INTERNAL_TYP, "Endo Steel"); }},
          {.line = 11, .col = 59, .pic = Number(4, 1), .number = Mec<&MecRecord::INTERNAL_TON>},
          {.line = 13, .col = 30, .pic = Text(10), .text = [](const SheetInput& in) { return in.engine.MAN.view(); }},
          {.line = 13, .col = 41, .pic = Number(3), .number = Mec<&MecRecord::ENGINE>},
          {.line = 13, .col = 44, .pic = Text(2), .text = [](const SheetInput& in) { return WhenYes(in.mec->ENG_TYPE, "XL"); }},
          {.line = 13, .col = 59, .pic = Number(5, 1), .number = Eng<&EngRecord::TONS>},
          {.line = 16, .col = 39, .pic = Number(2), .number = Mec<&MecRecord::WALK>},
          {.line = 17, .col = 39, .pic = Number(2), .number = Mec<&MecRecord::RUN>},
          {.line = 18, .col = 39, .pic = Number(2), .number = Mec<&MecRecord::JUMP>},
          {.line = 18, .col = 59, .pic = Number(4, 1), .number = Mec<&MecRecord::JJ_TON>},
          {.line = 20, .col = 59, .pic = Number(3), .number = Mec<&MecRecord::GYRO_TON>},
          {.line = 22, .col = 39, .pic = Number(2), .number = Mec<&MecRecord::HEAT_SINK>},
          // The sinks beyond the ten the engine carries weigh a ton each; fewer weigh nothing.
          {.line = 22, .col = 59, .pic = Number(2), .number = [](const SheetInput& in) { return std::max(0.0, in.mec->HEAT_SINK - 10.0); }},
          {.line = 23, .col = 39, .pic = Number(2), .number = Mec<&MecRecord::HEAT_POINT>},
          {.line = 25, .col = 23, .pic = Text(14), .text = [](const SheetInput& in) { return WhenYes(in.mec->A_TYPE, "Ferro Fibrous"); }},
          {.line = 25, .col = 38, .pic = Number(3), .number = TotalArmour},
          {.line = 25, .col = 59, .pic = Number(4, 1), .number = Mec<&MecRecord::A_TON>},
          {.line = 30, .col = 53, .pic = Number(2), .number = Mec<&MecRecord::A_HEAD>},
          {.line = 31, .col = 37, .pic = Number(2), .number = Int<&IntRecord::C_TORSO>},
          {.line = 31, .col = 52, .pic = Number(2), .number = Mec<&MecRecord::A_CTF>},
          {.line = 31, .col = 55, .pic = Number(2), .number = Mec<&MecRecord::A_CTR>},
          {.line = 32, .col = 37, .pic = Number(2), .number = Int<&IntRecord::LR_TORSO>},
          {.line = 32, .col = 52, .pic = Number(2), .number = Mec<&MecRecord::A_RTF>},
          {.line = 32, .col = 55, .pic = Number(2), .number = Mec<&MecRecord::A_RTR>},
          {.line = 33, .col = 37, .pic = Number(2), .number = Int<&IntRecord::LR_TORSO>},
          {.line = 33, .col = 52, .pic = Number(2), .number = Mec<&MecRecord::A_LTF>},
          {.line = 33, .col = 55, .pic = Number(2), .number = Mec<&MecRecord::A_LTR>},
          {.line = 34, .col = 37, .pic = Number(2), .number = Int<&IntRecord::EACH_ARM>},
          {.line = 34, .col = 53, .pic = Number(2), .number = Mec<&MecRecord::A_RA>},
          {.line = 35, .col = 37, .pic = Number(2), .number = Int<&IntRecord::EACH_ARM>},
          {.line = 35, .col = 53, .pic = Number(2), .number = Mec<&MecRecord::A_LA>},
          {.line = 36, .col = 37, .pic = Number(2), .number = Int<&IntRecord::EACH_LEG>},
          {.line = 36, .col = 53, .pic = Number(2), .number = Mec<&MecRecord::A_RL>},
          {.line = 37, .col = 37, .pic = Number(2), .number = Int<&IntRecord::EACH_LEG>},
          {.line = 37, .col = 53, .pic = Number(2), .number = Mec<&MecRecord::A_LL>},
          {.line = 39, .col = 61, .pic = Number(4, 1), .number = WeaponTons},
      },
      .weapons = {.first_line = 43, .columns = {
          {.col = 2, .pic = Text(20), .text = Wep<&WepRecord::ITEM>, .looked_up = true},
          {.col = 25, .pic = Number(2), .number = [](const SheetInput& in, int k) -> double { return Weapon(in, k).crt; }},
          {.col = 31, .pic = Number(2), .number = [](const SheetInput& in, int k) { return in.weapons[static_cast<size_t>(k - 1)].HEAT.value(); }, .looked_up = true},
          {.col = 37, .pic = Text(3), .text = Wep<&WepRecord::DAM>, .looked_up = true},
          {.col = 43, .pic = Text(2), .text = Wep<&WepRecord::MIN>, .looked_up = true},
          {.col = 48, .pic = Text(5), .text = Wep<&WepRecord::SHRT>, .looked_up = true},
          {.col = 54, .pic = Text(5), .text = Wep<&WepRecord::MED>, .looked_up = true},
          {.col = 60, .pic = Text(5), .text = Wep<&WepRecord::LONG>, .looked_up = true},
          {.col = 66, .pic = Text(4), .text = Wep<&WepRecord::AMMO>, .looked_up = true},
          {.col = 72, .pic = Text(2), .text = [](const SheetInput& in, int k) { return Weapon(in, k).loc.view(); }},
          {.col = 74, .pic = Text(3), .text = [](const SheetInput& in, int k) -> std::string_view { return Weapon(in, k).rear == "r" ? "(r)" : ""; }},
      }},
      // clang-format on
      .variants =
          {
              {.type = data::kQuad.type,
               .edits =
                   {
                       {.op = SheetEdit::kInsert, .line = 0},
                       {.op = SheetEdit::kReplace,
                        .line = 1,
                        .text = "                       Quad Battle Mech Status Sheet"},
                       {.op = SheetEdit::kReplace, .line = 34, .text = "              FR.  Leg:"},
                       {.op = SheetEdit::kReplace, .line = 35, .text = "              FL.  Leg:"},
                       {.op = SheetEdit::kReplace, .line = 36, .text = "              RR.  Leg:"},
                       {.op = SheetEdit::kReplace, .line = 37, .text = "              RL.  Leg:"},
                       {.op = SheetEdit::kReplace,
                        .line = 39,
                        .text = "          Weapons and Ammo:"},
                       {.op = SheetEdit::kMoveField, .line = 39, .col = 61, .to_col = 59},
                       // Fifteen weapon lines, an empty line, then the footnote.
                       {.op = SheetEdit::kDrop, .line = 58},
                       {.op = SheetEdit::kDrop, .line = 59},
                       {.op = SheetEdit::kReplace,
                        .line = 61,
                        .text = " ** - See Special Rules    * - Points per missile hit    (r) - "
                                "Mounted to Rear"},
                   }},
          },
  };
  // Shared in the same way as the damage sheet: one constant object for both kinds. The quad
  // differences stay in its variant and are picked by kind in LayoutFor, so nothing may be altered
  // through this reference.
  return sheet;
}

// Prints one sheet for the mech named in PRINT_MECH_NAME to the device set in RPT_DEVICE. The
// result is the plain file name when a text file was written, and empty for screen, printer,
// console, PDF or HTML and after a failure or cancel. Give that result as append_to on the next
// call to put a second sheet behind the first; an empty one leaves the device name as it was set.
std::string RunSheet(const SheetSpec& sheet, const data::MechKind& kind,
                     std::string_view append_to) {
  // Writes into the global mech record and does not put the old name back, so a caller that still
  // needs that name has to keep it.
  MEC.MECH_NAME = PRINT_MECH_NAME;
  ReportFrame frame;
  // The records are passed as a function, so the mech file is asked for them when Begin calls it
  // and not before. If Begin refuses, nothing has been printed and the function leaves without
  // calling Finish.
  if (!frame.Begin([] { return data::MechFile().Records(); })) return {};
  // Read after Begin, so the setting counts as it stands at that point. The trimmed copy is used
  // for all tests below, which keeps them in agreement with each other.
  const std::string device = RPT_DEVICE.trimmed();
  // A text file on disk; pages (PDF, HTML) are whole documents that a sheet cannot follow.
  const bool disk =
      !frame.to_screen() && !frame.pages() && PrinterPort(device) == 0 && !IsConsole(device);
  // A leading "+" asks for appending and is not part of the file name: "+MECHS.TXT" gives
  // "MECHS.TXT". The test for an empty device must come first, because front() on an empty string
  // is undefined. The bare name is what gets compared with append_to and returned, so a name from
  // one call matches in the next.
  const std::string file = !device.empty() && device.front() == '+' ? device.substr(1) : device;
  // The sheet goes behind the one just written to that file, as a name with "+" would have it,
  // instead of replacing it.
  const bool behind = disk && !append_to.empty() && file == append_to;
  // Starting from the bare name avoids a double "+" when the device already had one. With
  // "MECHS.TXT" set and the same name in append_to, the target is "+MECHS.TXT". The comparison is
  // by exact spelling, so "mechs.txt" would not match and the device would be used as set.
  const std::string target = behind ? "+" + file : device;
  // LayoutFor turns the shared description into the layout of this kind, and the frame's hooks
  // connect the printing to the frame. The list holds a single target. A write error is reported
  // to the frame under the name really used, "+" included.
  if (!Ok(PrintSheets(LayoutFor(sheet, kind), {target}, frame.Hooks()).write)) frame.Failed(target);
  // Cancelling is tested apart from failing, since a sheet that was broken off must not be offered
  // for appending either. Both are read before Finish, while the frame still shows how the
  // printing ended.
  const bool written = disk && !frame.failed() && !frame.cancelled();
  // Reached after success, failure and cancel alike, so every run that got past Begin is closed
  // here. An early return added above this line would leave the frame open.
  frame.Finish();
  return written ? file : std::string();
}

}  // namespace kestrand::printing

// The four entry points differ in sheet and kind alone. They leave append_to at its default and
// drop the returned name, so two calls in a row do not join their sheets in one file unless the
// device name itself asks for it with "+".
void REP2() {
  kestrand::printing::RunSheet(kestrand::printing::DamageSheet(), kestrand::data::kStandard);
}
// The same description as REP2, with the quad variant applied: weapon blocks of three rows, which
// make 15 places, and front legs of six slots in place of the arms.
void REP2Q() {
  kestrand::printing::RunSheet(kestrand::printing::DamageSheet(), kestrand::data::kQuad);
}
void STATUSRPT() {
  kestrand::printing::RunSheet(kestrand::printing::StatusSheet(), kestrand::data::kStandard);
}
// The same description as STATUSRPT with the quad variant: the limb rows are renamed to four legs,
// and 15 weapon lines are left above the footnote. The front leg rows still show the arm fields of
// the record.
void STATUSRPTQ() {
  kestrand::printing::RunSheet(kestrand::printing::StatusSheet(), kestrand::data::kQuad);
}
