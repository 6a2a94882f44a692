// The mech editor: builds the form of an editor description on the field-form engine and runs
// it: the recalculation before every field, the field checks through the design rules, the
// weapon slots with F2, F5 and F10, and the save with the slot build and the station check.
#include "design/editor.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/common.h"
#include "data/globals.h"
#include "data/records.h"
#include "design/editor_help.h"
#include "design/editor_state.h"
#include "design/rules.h"
#include "equipment/equipment.h"
#include "equipment/refusals.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "tables/tables.h"
#include "ui/form_pattern.h"

namespace kestrand::design {
namespace {

using ui::FieldKind;
using ui::Form;
using ui::FormField;
using ui::FormSpec;
// Where the form's cursor goes (the rules' design::Go names their targets by meaning).
using Move = ui::Go;
using equipment::Refusal;
using equipment::RefusalText;

constexpr std::string_view kYes = "Y";
// The key that goes to the first empty weapon slot.
constexpr int kToWeapons = keys::F(3);
constexpr std::string_view kNo = "N";

// What the stop box names after a failed write, by ACTION.
std::string_view WriteWhat(short op) {
  switch (op) {
    case 1:
      return "Adding to Mech";
    case 2:
      return "Changing Mech";
    default:
      return "Deleting from Mech";
  }
}

// The record field an armour entry edits.
data::Dec30& ArmourVar(int which) {
  switch (which) {
    case kHeadArmour:
      return MEC.A_HEAD;
    case kCentreFront:
      return MEC.A_CTF;
    case kCentreRear:
      return MEC.A_CTR;
    case kLeftFront:
      return MEC.A_LTF;
    case kLeftRear:
      return MEC.A_LTR;
    case kRightFront:
      return MEC.A_RTF;
    case kRightRear:
      return MEC.A_RTR;
    case kArms:
      return MEC.A_LA;
    default:
      return MEC.A_LL;
  }
}

// A computed value as its display field takes it.
double ShownValue(Shown what) {
  const DesignValues& v = Editing().values;
  switch (what) {
    case Shown::kActualTons:
      return v.actual_tons;
    case Shown::kStructTons:
      return v.struct_tons;
    case Shown::kEngineTons:
      return v.engine_tons;
    case Shown::kWalk:
      return v.walk;
    case Shown::kRun:
      return v.run;
    case Shown::kJump:
      return v.jump;
    case Shown::kSinkTons:
      return v.sink_tons;
    case Shown::kCockpitGyroTons:
      return v.cockpit_gyro_tons;
    case Shown::kArmorTons:
      return v.armor_tons;
    case Shown::kSinkCrits:
      return v.sink_crits;
    case Shown::kHeatPoints:
      return v.heat_points;
    case Shown::kJumpJetTons:
      return v.jump_jet_tons;
    case Shown::kArmorPoints:
      return v.armor_points;
    case Shown::kWeaponTons:
      return v.weapon_tons;
    case Shown::kLamWeight:
      return v.lam_weight;
    case Shown::kCritFree:
      return v.crit_free;
    case Shown::kMascWeight:
      return v.masc_weight;
    case Shown::kClass:
      break;
  }
  return 0;
}

screen::Binding ShowOnly(std::function<std::string()> get) {
  return {std::move(get), [](std::string_view) {}};
}
screen::Binding ShowNumber(std::function<double()> get, int decimals) {
  return ShowOnly([get = std::move(get), decimals] { return NumberText(get(), decimals); });
}

// A number picture that shows zero as blanks (the empty rows of the weapon grid).
Picture BlankZero(int width, int decimals = 0) {
  Picture p = Picture::Number(width, decimals);
  p.blank_zero = true;
  return p;
}

class Editor {
 public:
  explicit Editor(const EditorSpec& desc) : desc_(desc), kind_(desc.kind) { Build(); }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  void Run() {
    EditorState& st = Editing();
    TONS_USED = 0;
    CRITS_LEFT = 0;
    CRIT_COUNT = 0;
    SLOTS_OFFERED = 0;
    Load();
    st.values = {};
    int_found_ = eng_found_ = false;
    for (std::string& t : typed_) t.clear();
    if (ACTION == 1) equipment::BlankNewRecord(MEC, kind_);
    ui::RunForm(form_);
  }

 private:
  // ---- Building the form ----

  int Number(Role role, int which = 0) const {
    auto it = numbers_.find({role, which});
    return it == numbers_.end() ? 0 : it->second;
  }
  // Field number of weapon slot k, and the slot of a field (0: not a slot).
  int SlotField(int k) const { return weapon1_ + k - 1; }
  int SlotOf(int field) const {
    int k = field - weapon1_ + 1;
    return k >= 1 && k <= kind_.weapon_entries ? k : 0;
  }
  std::pair<int, int> GridPlace(int k) const {
    return {desc_.grid_row + (k - 1) / 3, desc_.grid_cols[static_cast<size_t>((k - 1) % 3)]};
  }

  std::vector<screen::MenuItem> YesNo(const EditorField& f, bool yes_first) const {
    std::string_view a = yes_first ? kYes : kNo, b = yes_first ? kNo : kYes;
    return {{f.row, f.item_cols[0], std::string(a)}, {f.row, f.item_cols[1], std::string(b)}};
  }
  FormField Menu(const EditorField& f, std::vector<screen::MenuItem> items, screen::Binding var,
                 ui::FieldCheck check = {}) const {
    return {.kind = FieldKind::kMenu,
            .row = f.row,
            .col = f.col,
            .var = std::move(var),
            .items = std::move(items),
            .none_until_entered = true,
            .check = std::move(check)};
  }
  static FormField Input(const EditorField& f, const Picture& pic, screen::Binding var,
                         ui::FieldCheck check = {}) {
    return {.kind = FieldKind::kEntry,
            .row = f.row,
            .col = f.col,
            .pic = pic,
            .var = std::move(var),
            .check = std::move(check)};
  }
  static FormField Pause(const EditorField& f, std::string_view prompt, uint8_t attr,
                         ui::FieldCheck check = {}) {
    return {.kind = FieldKind::kPause,
            .row = f.row,
            .col = f.col,
            .prompt = prompt,
            .prompt_while_waiting = !prompt.empty(),
            .attr = attr,
            .check = std::move(check)};
  }
  // A check of the design rules, its target turned into this editor's field number.
  ui::FieldCheck Rule(std::function<Check()> rule) {
    return [this, rule = std::move(rule)](Form&) { return ToMove(rule()); };
  }

  FormField FieldFor(const EditorField& f) {
    EditorState& st = Editing();
    switch (f.role) {
      case Role::kFirst:
      case Role::kSave:
        return {.kind = FieldKind::kInvisible, .row = f.row, .col = f.col};
      case Role::kName:
        return Input(f, Picture::Text(25), screen::Bind(MEC.MECH_NAME),
                     [this](Form& form) { return NameDone(form); });
      case Role::kTech:
        return Menu(f, {{f.row, f.item_cols[0], "I"}, {f.row, f.item_cols[1], "C"}},
                    screen::Bind(MEC.TECH_BASE));
      case Role::kTonnage:
        return Input(f, Picture::Number(3), screen::Bind(MEC.TONNAGE),
                     [this](Form& form) { return TonnageDone(form); });
      case Role::kEndo:
        return Menu(f, YesNo(f, desc_.yes_first), screen::Bind(MEC.INTERNAL_TYP),
                    Rule([] { return EndoCheck(MEC); }));
      case Role::kEngine:
        return Input(f, Picture::Number(3), screen::Bind(MEC.ENGINE),
                     [this](Form& form) { return EngineDone(form); });
      case Role::kXl:
        return Menu(f, YesNo(f, desc_.yes_first), screen::Bind(XL_CHOICE),
                    Rule([] { return XlCheck(MEC, XL_CHOICE); }));
      case Role::kSinks:
        return Input(f, Picture::Number(2), screen::Bind(MEC.HEAT_SINK),
                     Rule([this] { return HeatSinkCheck(MEC, kind_); }));
      case Role::kDouble:
        return Menu(f, YesNo(f, desc_.yes_first), screen::Bind(MEC.HEAT_TYPE),
                    Rule([this] { return HeatSinkCheck(MEC, kind_); }));
      case Role::kFerro:
        return Menu(f, YesNo(f, desc_.yes_first), screen::Bind(MEC.A_TYPE),
                    Rule([] { return FerroCheck(MEC); }));
      case Role::kMasc:
        return Menu(f, YesNo(f, desc_.yes_first), screen::Bind(st.choices.masc),
                    Rule([this, &st] { return MascCheck(MEC, kind_, st.choices); }));
      case Role::kLam:
        return Menu(f, YesNo(f, desc_.yes_first), screen::Bind(st.choices.lam),
                    Rule([this, &st] { return LamCheck(MEC, kind_, st.choices); }));
      case Role::kMyomer:
        return Menu(f, YesNo(f, desc_.yes_first), screen::Bind(st.choices.tsm),
                    Rule([this, &st] { return MyomerCheck(MEC, kind_, st.choices); }));
      case Role::kArmour: {
        auto which = static_cast<ArmourField>(f.which);
        return Input(
            f, Picture::Number(2), screen::Bind(ArmourVar(f.which)), [this, which, &st](Form&) {
              Move m = ToMove(ArmourCheck(MEC, st.values, which));
              if (m.beep)
                m.message = RefusalText(Refusal::kArmourRange,
                                        {NumberText(ArmourEntryMax(MEC, st.values, which), 0)});
              return m;
            });
      }
      case Role::kActuator: {
        auto which = static_cast<ActuatorSwitch>(f.which);
        return Menu(f, YesNo(f, true), screen::Bind(st.panel.menu[static_cast<size_t>(f.which)]),
                    Rule([which, &st] { return ActuatorCascade(st.panel, which); }));
      }
      case Role::kOk:
        // The prompt is the field being edited, so it shows in the focus colour.
        return Pause(f, desc_.ok_prompt, screen::kFocusAttr,
                     [this](Form& form) { return ActuatorsDone(form); });
      case Role::kDone:
        return Pause(f, desc_.done_prompt, desc_.done_attr,
                     [this](Form& form) { return DoneDone(form); });
      case Role::kConfirm:
        return Pause(f, "", 0);
      case Role::kWeapons:
        break;
    }
    return {};
  }

  void AddWeaponSlots(FormSpec& form) {
    weapon1_ = static_cast<int>(form.fields.size()) + 1;
    for (int k = 1; k <= kind_.weapon_entries; ++k) {
      auto [row, base] = GridPlace(k);
      // The slot shows the entry's name; what is typed there only positions the pick list.
      screen::Binding var{[k] { return data::MechWeapon(MEC, k).weapon.str(); },
                          [this, k](std::string_view v) { typed_[static_cast<size_t>(k)] = v; }};
      form.fields.push_back({.kind = FieldKind::kEntry,
                             .row = row,
                             .col = base + 3,
                             .pic = Picture::Text(8),
                             .var = std::move(var),
                             .check = [this, k](Form& f) { return SlotDone(f, k); }});
      storage_.push_back(std::to_string(k) + ".");
      form.decoration.texts.push_back({row, base, storage_.back()});
      auto entry = [k] { return data::MechWeapon(MEC, k); };
      form.displays.push_back({.kind = FieldKind::kDisplay,
                               .row = row,
                               .col = base + 12,
                               .pic = BlankZero(4, 1),
                               .var = ShowNumber([entry] { return entry().tons.value(); }, 1)});
      form.displays.push_back({.kind = FieldKind::kDisplay,
                               .row = row,
                               .col = base + 17,
                               .pic = Picture::Text(2),
                               .var = ShowOnly([entry] { return entry().loc.str(); })});
      form.displays.push_back({.kind = FieldKind::kDisplay,
                               .row = row,
                               .col = base + 19,
                               .pic = Picture::Text(1),
                               .var = ShowOnly([entry] { return entry().rear.str(); })});
      form.displays.push_back(
          {.kind = FieldKind::kDisplay,
           .row = row,
           .col = base + 21,
           .pic = BlankZero(2),
           .var = ShowNumber([entry] { return static_cast<int>(entry().crt); }, 0)});
    }
    auto [row, base] = GridPlace(1);
    form.displays.push_back({.kind = FieldKind::kDisplay,
                             .row = row,
                             .col = base + 3,
                             .pic = Picture::Text(8),
                             .var = ShowOnly([] { return MEC.WEAPON1.str(); })});
  }

  void AddDisplays(FormSpec& form) {
    for (const EditorDisplay& d : desc_.displays) {
      screen::Binding var =
          d.what == Shown::kClass
              ? ShowOnly([] { return std::string(Editing().values.weight_class); })
              : ShowNumber([what = d.what] { return ShownValue(what); }, d.pic.decimals);
      form.displays.push_back({.kind = FieldKind::kDisplay,
                               .row = d.row,
                               .col = d.col,
                               .pic = d.pic,
                               .var = std::move(var)});
    }
    // The armour table: "I.S." and "Max." of each row (the head's take one column).
    for (int r = 0; r < kArmourRows; ++r) {
      Picture pic = Picture::Number(r == kHeadRow ? 1 : 2);
      auto limit = [r] { return Editing().values.armour[static_cast<size_t>(r)]; };
      for (const auto& [col, is_column] :
           {std::pair{desc_.armour_is_col, true}, {desc_.armour_max_col, false}}) {
        const bool is = is_column;  // a lambda cannot capture a structured binding in clang 14
        form.displays.push_back(
            {.kind = FieldKind::kDisplay,
             .row = desc_.armour_row + r,
             .col = col,
             .pic = pic,
             .var = ShowNumber([limit, is] { return is ? limit().is : limit().max; }, 0)});
      }
    }
  }

  void AddLines(FormSpec& form) {
    for (const EditorLine& l : desc_.lines) {
      char ch = l.vertical ? (l.double_line ? '\xBA' : '\xB3') : (l.double_line ? '\xCD' : '\xC4');
      if (!l.vertical) {
        storage_.push_back(std::string(static_cast<size_t>(l.length), ch));
        form.decoration.texts.push_back({l.row, l.col, storage_.back()});
        continue;
      }
      storage_.push_back(std::string(1, ch));
      for (int r = l.row; r < l.row + l.length; ++r)
        form.decoration.texts.push_back({r, l.col, storage_.back()});
    }
  }

  void Build() {
    FormSpec& form = form_;
    form.file = data::MechFile;
    form.buffer = &MEC;
    form.window = {.rows = 25,
                   .cols = 80,
                   .row = 1,
                   .col = 1,
                   .attr = desc_.window_attr,
                   .frame = screen::Frame::kDouble};
    form.decoration.dividers = desc_.dividers;
    AddLines(form);
    for (const ui::TextItem& t : desc_.texts) form.decoration.texts.push_back(t);
    form.message_row = 2;
    form.message_col = 16;
    form.message_attr = desc_.message_attr;
    for (const EditorField& f : desc_.fields) {
      if (f.role == Role::kWeapons) {
        AddWeaponSlots(form);
        continue;
      }
      FormField field = FieldFor(f);
      if (field.check) {
        // A check may change other fields (the actuator cascade, the right-side armour, a
        // picked tonnage): the screen shows what it left before anything is read back.
        field.check = [check = std::move(field.check)](Form& form) {
          Move m = check(form);
          form.Display(0);
          return m;
        };
      }
      form.fields.push_back(std::move(field));
      numbers_.emplace(std::pair{f.role, f.which}, static_cast<int>(form.fields.size()));
    }
    AddDisplays(form);
    first_ = Number(Role::kFirst);
    tonnage_ = Number(Role::kTonnage);
    done_ = Number(Role::kDone);
    form.first = first_;
    form.start = first_;
    form.save = Number(Role::kSave);
    form.confirm = Number(Role::kConfirm);
    form.leave = ui::LeavePolicy::kAtOnce;
    form.alerts = {
        {keys::kF2, [this](Form& f) { return AddKey(f); }},
        {keys::kF5, [this](Form& f) { return RemoveKey(f); }},
        {keys::kF10, [this](Form& f) { return DoneKey(f); }},
        {kToWeapons, [this](Form& f) { return ToWeaponsKey(f); }},
    };
    form.before_pass = [this](Form& f) { return BeforePass(f); };
    form.save_step = [this](Form& f) { return Save(f); };
    form.reload = [this](Form&) { Load(); };
  }

  // ---- The recalculation ----

  // The internal-structure row of the mech's tonnage, read again when the tonnage changed or
  // the buffer holds another row (a pick list scrolled it); none when the table has no row.
  const IntRecord* StructureRow() {
    if (!(int_found_ && INT.TOT_TONS == MEC.TONNAGE)) {
      INT.TOT_TONS = MEC.TONNAGE;
      int_found_ = Found(data::InternalFile(), data::IntRecord::INT_TONNS);
      if (!int_found_) data::InternalFile().ClearBuffer();
    }
    return int_found_ ? &INT : nullptr;
  }
  // The engine row of the mech's rating, kept in step with it the same way.
  const EngRecord* EngineRow() {
    if (!(eng_found_ && ENG.RATEING == MEC.ENGINE)) {
      ENG.RATEING = MEC.ENGINE;
      eng_found_ = Found(data::EnginesFile(), data::EngRecord::POWER);
      if (!eng_found_) data::EnginesFile().ClearBuffer();
    }
    return eng_found_ ? &ENG : nullptr;
  }
  // Reads the row whose key is in the buffer; false when there is none.
  static bool Found(RecordFile& file, KeyId key) {
    Err e = file.Get(key);
    if (e != Err::kOk && e != Err::kRecordNotFound) CHKERR();
    return e == Err::kOk;
  }

  void Recalculate(short op, bool until_stable) {
    EditorState& st = Editing();
    if (op == 1) equipment::InitWeaponList(MEC, kind_);
    const IntRecord* int_rec = StructureRow();
    const EngRecord* eng_rec = EngineRow();
    st.values = until_stable
                    ? RecalculateUntilStable(MEC, kind_, int_rec, eng_rec, st.choices, st.values)
                    : design::Recalculate(MEC, kind_, int_rec, eng_rec, st.choices, st.values);
    CRITS_LEFT = st.values.crit_free;
    TONS_USED = st.values.actual_tons;
    MECH_TECH = MEC.TECH_BASE;
    PRINT_MECH_NAME = MEC.MECH_NAME;
  }

  Move BeforePass(Form& f) {
    // The technology base of a stored mech is never edited.
    if (f.completed() == 0 && f.op() == 2) f.window().Enable(Number(Role::kTech), false);
    if (f.completed() == 0) {
      f.window().OnKey([this, &f](int key) {
        if (key == keys::kF1) ShowHelp(f.window().Current());
      });
    }
    if (f.passing() && f.completed() > first_) return Move::Next();
    f.Update(0);
    Recalculate(f.op(), false);
    f.Display(0);
    // Over the tonnage: back one field. A delete edits nothing, so its confirmation stays.
    if (Editing().values.over_weight && f.completed() >= tonnage_ && f.op() != 3) {
      Move back = Move::Back();
      back.beep = true;
      back.message = OverWeightText();
      return back;
    }
    return Move::Next();
  }

  // Why the cursor went back over the weight: the pass before counted more than the tonnage.
  // When the last change already brought the weight back, the message says so, and the next
  // Enter goes on.
  std::string OverWeightText() const {
    const double actual = Editing().values.actual_tons, tonnage = MEC.TONNAGE;
    if (actual > tonnage)
      return RefusalText(Refusal::kOverWeight, {NumberText(actual - tonnage, 2)});
    return RefusalText(Refusal::kWeightNowWithin, {NumberText(actual, 2), NumberText(tonnage, 0)});
  }

  // F1: the help of the field the cursor is on.
  void ShowHelp(int field) const {
    const int slot = SlotOf(field);
    EditorField shown{.role = Role::kWeapons};
    if (slot == 0) {
      for (const auto& [key, number] : numbers_)
        if (number == field) shown = {.role = key.first, .which = key.second};
    }
    ShowEditorHelp({.role = shown.role,
                    .which = shown.which,
                    .kind = kind_,
                    .mec = MEC,
                    .values = Editing().values});
  }

  // The menus and the actuator panel as the record in the buffer has them.
  void Load() {
    EditorState& st = Editing();
    st.choices = InitialChoices(MEC, kind_);
    XL_CHOICE = st.choices.xl;
    st.panel = InitialActuators(MEC);
  }

  // ---- The field checks ----

  Move ToMove(const Check& c) const {
    Move m;
    switch (c.go) {
      case Go::kNext:
        break;
      case Go::kStay:
        m = Move::Stay();
        break;
      case Go::kMyomer:
        m = Move::Field(Number(Role::kMyomer));
        break;
      case Go::kHeadArmour:
        m = Move::Field(Number(Role::kArmour, kHeadArmour));
        break;
      case Go::kRightHand:
        m = Move::Field(Number(Role::kActuator, kRightHand));
        break;
      case Go::kCommit:
        m = Move::Field(Number(Role::kOk));
        break;
    }
    m.beep = c.beep;
    m.message = std::string(c.message);
    return m;
  }

  Move NameDone(Form& f) const { return f.op() == 2 ? Move::Field(tonnage_) : Move::Next(); }

  // A value that must be a row of a reference table: found, or picked from the table's list.
  static bool FoundOrPicked(RecordFile& file, KeyId key, void (*pick)()) {
    if (Found(file, key)) return true;
    const short saved = ACTION;
    ACTION = 4;
    pick();
    const bool picked = ACTION == 0;
    ACTION = saved;
    return picked;
  }
  Move TonnageDone(Form&) {
    INT.TOT_TONS = MEC.TONNAGE;
    if (!FoundOrPicked(data::InternalFile(), data::IntRecord::INT_TONNS, TONNAGE_SEL))
      return Move::Field(Number(Role::kTech));
    MEC.TONNAGE = INT.TOT_TONS;
    return Move::Next();
  }
  Move EngineDone(Form&) {
    ENG.RATEING = MEC.ENGINE;
    if (!FoundOrPicked(data::EnginesFile(), data::EngRecord::POWER, ENG_TBL))
      return Move::Field(Number(Role::kEndo));
    MEC.ENGINE = ENG.RATEING;
    return Move::Next();
  }

  // "Enter if Ok": the actuators are settled (chosen by the user, or always present); Esc and
  // the other backward keys go back to the first actuator menu, or one field where there is none.
  Move ActuatorsDone(Form& f) {
    if (f.key() == keys::kF1) return Move::Stay();  // the help was shown; the prompt waits again
    if (keys::IsBackward(f.key())) {
      int first_switch = Number(Role::kActuator, kLeftHand);
      return first_switch != 0 ? Move::Field(first_switch) : Move::Back();
    }
    CommitActuators(MEC, kind_, Editing().panel);
    FixedActuators(MEC, kind_);
    return Move::Next();
  }

  Move DoneDone(Form& f) const {
    if (f.key() == keys::kEnter || f.key() == keys::kCtrlEnter) return Move::Field(form_.save);
    if (f.key() == keys::kF1) return Move::Stay();
    return Move::Refuse(RefusalText(Refusal::kEnterToSave));
  }

  // ---- The weapon slots ----

  // Completing slot 1 while it is empty starts the first pick.
  Move SlotDone(Form& f, int k) {
    if (k != 1 || !equipment::EntryEmpty(MEC, 1)) return Move::Next();
    return Add(f, 1, 1, false);
  }

  // F2 on a slot adds an item to the weapon list.
  std::optional<Move> AddKey(Form& f) {
    int k = SlotOf(f.completed());
    if (k == 0 || f.op() == 3) return std::nullopt;
    // Items go in in slot order, whatever slot the key was pressed on.
    int n = equipment::FirstEmptyEntry(MEC, kind_);
    if (n == 0)
      return Move::Refuse(
          RefusalText(Refusal::kAllEntriesUsed, {std::to_string(kind_.weapon_entries)}));
    return Add(f, n, k, n != 1);
  }

  // F5 on a slot after the first, or on the field after the slots, removes the last item.
  std::optional<Move> RemoveKey(Form& f) {
    int k = SlotOf(f.completed());
    if ((k < 2 && f.completed() != done_) || f.op() == 3) return std::nullopt;
    int m = equipment::LastFilledEntry(MEC, kind_);
    if (m == 0) return Move::Stay();
    data::WeaponEntry e = data::MechWeapon(MEC, m);
    MESSAGE = "Deleting Last added Weapon";
    CRIT_LOC = e.loc;
    CRIT_COUNT = e.crt;
    equipment::ClearEntry(MEC, kind_, m);
    f.Display(0);
    return Move::Field(SlotField(m));
  }

  // F10 from a slot or a later field goes to the field after the slots.
  std::optional<Move> DoneKey(Form& f) const {
    if (f.completed() < weapon1_ || f.completed() > done_ || f.op() == 3) return std::nullopt;
    return Move::Field(done_);
  }

  // F3 from any field: on to the first empty weapon slot (the save prompt when every slot is
  // filled), through the fields between as Enter would go, each one's check and the
  // recalculation before it included; a refusal on the way stops there. From that slot or a
  // later field it goes straight back to it.
  std::optional<Move> ToWeaponsKey(Form& f) const {
    if (f.op() == 3) return std::nullopt;
    const int n = equipment::FirstEmptyEntry(MEC, kind_);
    const int target = n == 0 ? done_ : SlotField(n);
    if (f.completed() >= target) return Move::Field(target);
    f.WalkTo(target);
    return std::nullopt;  // the field the key was pressed on completes as after Enter
  }

  // The addition of an item into entry n, started on slot `from`: location menu and pick list,
  // the refusals, the rear question with the placement, then the entry. Anything that stops it
  // leaves the weapon list and the slots as they were.
  Move Add(Form& f, int n, int from, bool check_free) {
    if (check_free && CRITS_LEFT <= 0) return Move::Refuse(RefusalText(Refusal::kNoSlotsFree));
    f.Update(0);
    // What the slot shows (or what was typed there) positions the pick list.
    WEP.SHORT = typed_[static_cast<size_t>(from)];
    (void)data::WeaponsFile().Get(data::WepRecord::SHORT_KEY);
    const short saved = ACTION;
    ACTION = 4;
    desc_.pick();
    const bool picked = ACTION == 0 && equipment::LocationIndex(CRIT_LOC.view()).has_value();
    ACTION = saved;
    if (!picked) return from == 1 && !check_free ? Move::Field(weapon1_ - 1) : Move::Stay();
    if (std::optional<std::string> refusal = equipment::AdditionRefusal(
            MEC, kind_, CRIT_LOC.view(), WEP, Editing().values.actual_tons))
      return Move::Refuse(std::string(*refusal));
    CRIT_ITEM = WEP.SHORT;
    CRIT_COUNT = WEP.CRT;
    UPD_CRT_LOC();
    const bool placed = ACTION == 0;
    ACTION = saved;
    if (!placed) return Move::Stay();
    equipment::FillEntry(MEC, kind_, n, WEP, CRIT_LOC.view(), REAR_ANSWER == "Y");
    f.Display(0);
    return Move::Field(SlotField(n) + 1);
  }

  // ---- The save ----

  bool Save(Form& f) {
    const short op = f.op();
    if (op != 3) {
      // The stored derived fields must agree with the stored inputs, whichever field the save
      // was started from.
      Recalculate(op, true);
      equipment::BuildAtSave(MEC, kind_);
    }
    switch (f.Write()) {
      case Form::Written::kDone:
        break;
      case Form::Written::kElsewhere:
      case Form::Written::kDuplicate:
        return false;
      case Form::Written::kGaveUp:
        // Nothing was written; the save can be tried again from its prompt.
        f.window().Select(op == 3 ? form_.confirm : done_);
        return false;
      case Form::Written::kFailed: {
        std::string error_text = "Error: " + LastErrorText() + " " + std::string(WriteWhat(op));
        screen::StopBox(error_text.substr(0, 32));
        // Nothing was written: the form stays open and the user may try again or leave.
        f.Display(0);
        f.window().Select(op == 3 ? form_.confirm : done_);
        return false;
      }
    }
    if (op == 3) {
      ACTION = 0;
      return true;
    }
    ACTION = 2;
    TESTTT();
    if (ACTION != 0) {
      ACTION = 2;
      f.Display(0);
      f.window().Select(done_);
      return false;
    }
    ACTION = 0;
    return true;
  }

  const EditorSpec& desc_;
  const data::MechKind& kind_;
  FormSpec form_;
  std::map<std::pair<Role, int>, int> numbers_;  // field numbers by role and `which`
  std::deque<std::string> storage_;              // texts the decoration points into
  int first_ = 0;
  int tonnage_ = 0;
  int weapon1_ = 0;
  int done_ = 0;
  // What is typed into each weapon slot (1-based), as the pick list's starting point.
  std::array<std::string, data::kWeaponEntries + 1> typed_{};
  bool int_found_ = false;
  bool eng_found_ = false;
};

}  // namespace

void RunEditor(const EditorSpec& desc) {
  // One built form per description, kept for the life of the program.
  static std::map<const EditorSpec*, std::unique_ptr<Editor>> editors;
  std::unique_ptr<Editor>& editor = editors[&desc];
  if (!editor) editor = std::make_unique<Editor>(desc);
  editor->Run();
}

}  // namespace kestrand::design
