// The editors' field help: the keys by field kind, the rule by field, wrapped into a window on
// the form engine.
#include "design/editor_help.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "data/globals.h"
#include "equipment/weapon_list.h"
#include "runtime/fields.h"
#include "ui/form_pattern.h"

namespace kestrand::design {
namespace {

using ui::FieldKind;

constexpr int kCols = 66;             // the window, frame included
// 66 less 4 leaves 62 characters for a line. ShowEditorHelp puts the text at column 3, so a full
// line ends at column 64, with a blank at 65 and the frame at 66.
constexpr int kTextCols = kCols - 4;  // the text, a blank each side inside the frame
constexpr uint8_t kHelpAttr = screen::Attr(screen::kBlack, screen::kCyan);
constexpr uint8_t kHeadAttr = screen::Attr(screen::kBlue, screen::kCyan);

// Groups the roles that share one text of keys: KindOf maps a role to its group and KeysOf gives
// the group's text. The rules are not grouped; RuleOf goes by the role itself.
enum class KindOfField : uint8_t { kEntry, kMenu, kPause, kSlot, kDone };

KindOfField KindOf(Role role) {
  switch (role) {
    case Role::kTech:
    case Role::kEndo:
    case Role::kXl:
    case Role::kDouble:
    case Role::kFerro:
    case Role::kMasc:
    case Role::kLam:
    case Role::kMyomer:
    case Role::kActuator:
      return KindOfField::kMenu;
    case Role::kOk:
      return KindOfField::kPause;
    case Role::kWeapons:
      return KindOfField::kSlot;
    case Role::kDone:
    case Role::kSave:
    case Role::kConfirm:
      return KindOfField::kDone;
    // The typed fields (name, tonnage, engine, sinks, armour) arrive here. A new menu role must be
    // added to the list above, or its help silently shows the keys of a typed entry.
    default:
      return KindOfField::kEntry;
  }
}

// The views returned point at string literals, so they stay valid for as long as the program runs.
std::string_view KeysOf(KindOfField kind) {
  switch (kind) {
    case KindOfField::kEntry:
      return "Type the value: the first key typed replaces it; Left, Right, Home, End, "
             "Backspace, Del and Ins edit it. Enter, Tab or Down take it and go on; Up, "
             "Shift-Tab or Esc go back one field.";
    case KindOfField::kMenu:
      return "The highlighted item is the value. Left, Right, Up and Down move it (Down does "
             "not leave the menu), Home and End go to the first and last item, a letter picks "
             "the item it starts. Enter or Tab take the item and go on; Esc or Shift-Tab go "
             "back one field.";
    case KindOfField::kPause:
      return "Enter takes the actuators as the menus show them and goes on to the weapon "
             "slots; Esc goes back to the first actuator menu to change them.";
    case KindOfField::kSlot:
      return "F2 adds an item behind the last one: choose the location, then the item (type "
             "its short name to find it), then whether it faces the rear. F5 removes the last "
             "item. Enter or Tab go to the next slot. Typing only finds the item in the pick "
             "list; the slot keeps its item.";
    case KindOfField::kDone:
      return "Enter saves the mech and goes to the save notice; F5 removes the last item. "
             "Ctrl-Esc leaves without saving.";
  }
  // Reached just for a value outside the enum. Wrap adds no line for an empty text, so the keys
  // part would then hold the general keys alone.
  return {};
}

std::string Figure(double v, int decimals = 0) {
  return NumberText(v, decimals);
}

// Builds the rule from the tech base and the values in `h`, so the figures marked "now" are those
// of the moment the help is opened. The fixed numbers stand in the texts as literals: a change to
// the design rules elsewhere does not reach them and must be repeated here.
std::string RuleOf(const HelpFor& h) {
  const MecRecord& m = h.mec;
  const DesignValues& v = h.values;
  // Anything other than "C", a blank included, gets the Inner Sphere figures.
  const bool clan = m.TECH_BASE == "C";
  switch (h.role) {
    case Role::kName:
      return "The mech's name, up to 25 characters; the lists and sheets show it.";
    case Role::kTech:
      return "I: Inner Sphere, C: Clan. The pick list offers the items of this base. A stored "
             "mech keeps its base.";
    case Role::kTonnage:
      return "The tonnage must be one of the internal-structure table (10 to 100 in steps of "
             "5); another value opens the table to pick one. Everything the mech carries must "
             "weigh no more: over the tonnage, the cursor goes back one field.";
    case Role::kEndo:
      // The std::string is needed: the literal and the result of the choice are both character
      // pointers, which + cannot join.
      return std::string("Endo steel halves the internal structure's weight and takes ") +
             (clan ? "7" : "14") + " critical slots.";
    case Role::kEngine:
      return "A rating of the engine table (another value opens it). Walk = rating / "
             "tonnage, run = walk x 1.5; the engine holds rating / 25 heat sinks without "
             "slots; cockpit and gyro weigh rating / 100 raised, plus 3.";
    case Role::kXl:
      return std::string("Y: an XL engine, half the weight (now ") + Figure(v.engine_tons, 2) +
             " tons), " + (clan ? "2" : "3") + " critical slots in each side torso.";
    case Role::kSinks:
      // The quotient goes out with one decimal and is not cut to whole sinks: a rating of 240
      // gives 9.6.
      return "0 means 10, the number every engine's weight includes; each one above 10 weighs "
             "a ton. The engine holds " +
             Figure(Divide(m.ENGINE, 25), 1) +
             " of them without slots; each further one takes slots (single 1, double " +
             (clan ? "2" : "3") + "). Crit. Free may not fall below 0 (now " + Figure(v.crit_free) +
             ").";
    case Role::kDouble:
      return std::string(
                 "Y: double heat sinks, 2 heat points each; each sink the engine does "
                 "not hold takes ") +
             (clan ? "2" : "3") + " slots. Crit. Free may not fall below 0 (now " +
             Figure(v.crit_free) + ").";
    case Role::kFerro:
      return std::string("Y: ferro-fibrous armour, ") + (clan ? "19.2" : "17.92") +
             " points a ton instead of 16, and " + (clan ? "7" : "14") + " critical slots.";
    case Role::kMasc:
      return std::string("Y: MASC, weighing tonnage / ") + (clan ? "25" : "20") +
             " kept whole, as many slots. Not with triple-strength myomer; above 55 tons the "
             "L.A.M. field is passed.";
    case Role::kLam:
      return "Y: a land-air mech, up to 55 tons only; it weighs tonnage / 10 raised to the next "
             "half ton.";
    case Role::kMyomer:
      return "Y: triple-strength myomer, no weight, 6 critical slots. Not with MASC (then the "
             "field is passed).";
    case Role::kArmour:
      // `which` is an ArmourField for this role alone; for kActuator the same number means an
      // ActuatorSwitch, so the cast belongs in this case. The limit is worked out from the current
      // mech and values.
      return "The head takes 0 to 9 points, every other row 0 to twice its I.S. (its Max.); a "
             "rear entry takes what the front leaves. This entry: 0 to " +
             Figure(ArmourEntryMax(m, v, static_cast<ArmourField>(h.which))) +
             ". Armour weighs a ton per 16 points, raised to the next half ton; the left arm "
             "and leg values are copied to the right.";
    case Role::kActuator:
      return "Y: the actuator is fitted. A Y hand, lower or upper arm fits every actuator "
             "above it on that arm. Each takes a slot of its arm; a hatchet needs a hand.";
    case Role::kOk:
      return "The actuators are settled here; the save writes their slot labels.";
    // The braces give `rule` its own scope; without them the jump to the default label would pass
    // over its initialisation, which C++ refuses.
    case Role::kWeapons: {
      // Kinds without actuator switches have front and rear legs and no arms, hence the second
      // wording.
      std::string rule = h.kind.actuator_switches
                             ? "Jump jets go in the legs and the torsos, never the head or the arms"
                             : "Jump jets go in the front and rear legs and the torsos, never the "
                               "head";
      rule += "; each weighs 0.5 ton up to 55 tons, 1 up to 85, 2 above.";
      // The sentence is added for kinds that take hatchets. The ranges are literals, while this
      // mech's size comes from HatchetSize: 50 tons / 15 = 3.33, raised to 4. The condition covers
      // this one statement; the closing sentence below is added for every kind.
      if (h.kind.hatchets)
        rule +=
            " A hatchet goes in an arm with a hand; its size is tonnage / 15 raised: 1 for "
            "10 and 15 tons, 2 for 20-30, 3 for 35-45, 4 for 50-60, 5 for 65-75, 6 for 80-90, "
            "7 for 95 and 100 (this mech: HATCHET" +
            Figure(equipment::HatchetSize(m.TONNAGE)) + ").";
      // Tons left are the tonnage less the actual weight: 55 tons with 48.5 used leaves 6.5.
      // Nothing holds the figure at 0, so an overweight mech gives a negative one.
      rule += " An item must fit the slots and tons left (" + Figure(v.crit_free) + " slots, " +
              Figure(m.TONNAGE - v.actual_tons, 2) + " tons).";
      return rule;
    }
    default:
      return "The save writes the mech with every value the editor shows.";
  }
}

// Breaks `text` into lines of at most `width` characters at blanks.
void Wrap(std::string_view text, size_t width, std::deque<std::string>& lines) {
  // Fills each line with as many words as fit and appends to `lines`, so successive calls stack
  // their blocks and each block starts on a new line. A word longer than `width` is not split; it
  // gets an overlong line of its own.
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(' ', i);
    // The last word has no blank after it; taking it to the end of the text puts `i` past the end
    // below and stops the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    // The 1 is the joining blank: at width 62 a line of 55 still takes a word of 6, but not one of
    // 7. The test for an empty line keeps a long word from pushing an empty line ahead of itself.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    i = end + 1;
  }
  // The last line is still pending when the words run out.
  if (!line.empty()) lines.push_back(line);
}

}  // namespace

// All lines are gathered before the form is described, because the window's height and the places
// of the two headings follow from them.
void ShowEditorHelp(const HelpFor& help) {
  std::deque<std::string> lines;
  lines.push_back("Keys");
  const size_t keys_head = 0;
  Wrap(KeysOf(KindOf(help.role)), kTextCols, lines);
  Wrap(
      "F3: to the first empty weapon slot. F10 (weapon slots): to the save prompt. "
      "Ctrl-Enter: complete every field and save. Ctrl-Esc: leave without saving.",
      kTextCols, lines);
  lines.push_back("");
  // Must be taken before "Rule" is added: the size is then that line's index, which varies with
  // the number of lines the keys needed.
  const size_t rule_head = lines.size();
  lines.push_back("Rule");
  Wrap(RuleOf(help), kTextCols, lines);
  lines.push_back("");
  lines.push_back("Any key closes this window.");

  // Two more rows than lines make room for the frame: 20 lines give 22 rows. The pause's prompt,
  // on the frame's top row from column 30, serves as the window's title, and its check answers
  // Close, which ends the form.
  ui::FormSpec desc{
      .window = {.rows = static_cast<int>(lines.size()) + 2,
                 .cols = kCols,
                 .attr = kHelpAttr,
                 .frame = screen::Frame::kDouble,
                 .shadow = true},
      .fields = {{.kind = FieldKind::kInvisible},
                 {.kind = FieldKind::kPause,
                  .row = 1,
                  .col = kCols / 2 - 3,
                  .prompt = " Help ",
                  .check = [](ui::Form&) { return ui::Go::Close(); }}},
      .leave = ui::LeavePolicy::kAtOnce,
  };
  // The items are made from the strings in `lines`, which is complete by now and outlives RunForm,
  // so an item that merely views its text stays valid.
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool head = i == keys_head || i == rule_head;
    desc.decoration.texts.push_back(
        {static_cast<int>(i) + 2, 3, lines[i], head ? kHeadAttr : uint8_t{0}});
  }
  // ACTION tells the editor whether it adds, changes or deletes, and the help opens in the midst
  // of that. Both globals are copied before the form runs and put back after it, so a return added
  // in between would have to restore them too.
  const short action = ACTION;
  const String<30> message = MESSAGE;
  // Must follow the copy above, or 2 would be what is restored and an add would come back as a
  // change.
  ACTION = 2;
  ui::RunForm(desc);
  ACTION = action;
  MESSAGE = message;
}

}  // namespace kestrand::design
