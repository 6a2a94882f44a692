// What the editor tests share: the shipped tables and an empty mech file in a temporary
// directory, a mech record started as an editor starts a new one, and the screen read back by
// window position.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "design/design.h"
#include "design/rules.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "runtime/keys.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {

// The locations in the order of the location menu's items.
enum MenuLocation : int {
  kMenuHD = 1,
  kMenuLA,
  kMenuLT,
  kMenuCT,
  kMenuRT,
  kMenuRA,
  kMenuLL,
  kMenuRL
};

// Keys and checks for the headless screen, written in the order the user works.
class Script {
 public:
  using Step = std::variant<int, std::function<void()>>;

  Script& Keys(std::initializer_list<int> keys) {
    for (int k : keys) steps_.emplace_back(k);
    return *this;
  }
  Script& Key(int key, int times = 1) {
    for (int i = 0; i < times; ++i) steps_.emplace_back(key);
    return *this;
  }
  Script& Type(std::string_view text) {
    for (char c : text) steps_.emplace_back(static_cast<int>(static_cast<unsigned char>(c)));
    return *this;
  }
  // Types into an entry and completes it with Enter.
  Script& Enter(std::string_view text) { return Type(text).Key(keys::kEnter); }
  // Takes item `n` (1-based) of a menu.
  Script& Item(int n) { return Key(keys::kHome).Key(keys::kRight, n - 1).Key(keys::kEnter); }
  Script& Then(std::function<void()> check) {
    steps_.emplace_back(std::move(check));
    return *this;
  }
  // F2 on a weapon slot: the location, the item found by its short name, the rear answer.
  Script& AddWeapon(int location, std::string_view short_name, bool rear = false) {
    Key(keys::kF2).Item(location).Enter(short_name);
    return Key(rear ? keys::kEnd : keys::kHome).Keys({keys::kEnter, keys::kEnter});
  }

  size_t size() const { return steps_.size(); }
  // Gives the first `count` steps (all of them by default) to the screen.
  void Play(screen::HeadlessBackend& s, size_t count = static_cast<size_t>(-1)) const {
    for (size_t i = 0; i < steps_.size() && i < count; ++i) {
      if (const int* k = std::get_if<int>(&steps_[i])) {
        s.Keys({*k});
      } else {
        s.Then(std::get<std::function<void()>>(steps_[i]));
      }
    }
  }
  // Whether step i is a key.
  bool IsKey(size_t i) const { return std::holds_alternative<int>(steps_[i]); }

 private:
  std::vector<Step> steps_;
};

class EditorTest : public TablesTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    OpenFiles(true);
  }

  // A cleared mech of `kind` with its fixed labels, as the editor holds a new one after its
  // first recalculation.
  static void NewMech(const data::MechKind& kind, int tonnage = 50, const char* tech = "I") {
    data::MechFile().ClearBuffer();
    MEC.MEC_TYPE = std::string(1, kind.type);
    MEC.TECH_BASE = tech;
    MEC.TONNAGE = tonnage;
    equipment::BlankNewRecord(MEC, kind);
    equipment::PreFill(MEC, kind);
  }

  // A mech of `kind` stored in the file as an editor would have saved it: `tonnage` tons, an
  // engine of `engine`, the weapon list holding `weapons` (short name and location, Inner
  // Sphere items) in order, and what `prepare` changes before the slot build. Leaves it in the
  // buffer as the current record; returns its number.
  struct Item {
    const char* short_name;
    const char* loc;
  };
  static long StoreMech(const data::MechKind& kind, const char* name, int tonnage, int engine,
                        std::initializer_list<Item> weapons = {},
                        const std::function<void()>& prepare = {}) {
    NewMech(kind, tonnage);
    MEC.MECH_NAME = name;
    MEC.CLASS = design::WeightClass(tonnage);
    MEC.ENGINE = engine;
    MEC.HEAT_SINK = 10;
    for (String<1>* choice : {&MEC.ENG_TYPE, &MEC.INTERNAL_TYP, &MEC.HEAT_TYPE, &MEC.A_TYPE})
      *choice = "N";
    // A stored standard mech without arm actuators, as the editor writes one (a blank hand
    // flag is a mech never through the editor, which starts with every actuator fitted).
    if (kind.actuator_switches)
      for (String<1>* flag :
           {&MEC.LAH, &MEC.LAL, &MEC.LAU, &MEC.LAS, &MEC.RAH, &MEC.RAL, &MEC.RAU, &MEC.RAS})
        *flag = "N";
    equipment::InitWeaponList(MEC, kind);
    int n = 0;
    for (const Item& w : weapons) {
      data::WepRecord wep = Weapon(w.short_name);
      EXPECT_TRUE(equipment::AddItem(MEC, kind, ++n, wep, w.loc, false)) << w.short_name;
    }
    if (prepare) prepare();
    equipment::BuildAtSave(MEC, kind);
    EXPECT_EQ(data::MechFile().Add(), Err::kOk) << LastErrorText();
    return data::MechFile().Pointer();
  }
  // A mech file of only `count` 50-ton mechs of `kind` named M01, M02, ... (one group of the
  // key, more than a page).
  void StoreNumberedMechs(const data::MechKind& kind, int count) {
    data::MechFile().Close();
    std::remove("MECH.DAT");
    OpenFiles(true);
    for (int i = 1; i <= count; ++i) {
      char name[16];  // room for any int, so the Debug build sees no truncation
      std::snprintf(name, sizeof name, "M%02d", i);
      StoreMech(kind, name, 50, 200);
    }
  }
  // The Inner Sphere item with that short name, from the weapons file.
  static data::WepRecord Weapon(const char* short_name) {
    data::WeaponsFile().ClearBuffer();
    WEP.TECH = "I";
    WEP.SHORT = short_name;
    EXPECT_EQ(data::WeaponsFile().Get(data::WepRecord::SHORT_KEY), Err::kOk) << short_name;
    return WEP;
  }
  // Reads the mech with that record number into the buffer, as the list does before the editor.
  static void ReadMech(long recno) {
    ASSERT_EQ(data::MechFile().GetByPos(recno), Err::kOk) << LastErrorText();
  }
  // Runs `editor` in mode `action` on the stored mech `recno` over the keys scripted so far, as
  // the list calls it: the record read first, and no key asked for beyond the script.
  void Edit(long recno, short action, void (*editor)() = MECH_UPD) {
    ExpectNoMoreWaits();
    ReadMech(recno);
    ACTION = action;
    editor();
  }
  // The whole stored record with that number.
  static data::MecRecord Stored(long recno) {
    data::MecRecord keep = MEC;
    EXPECT_EQ(data::MechFile().GetByPos(recno), Err::kOk);
    data::MecRecord stored = MEC;
    MEC = keep;
    return stored;
  }

  // The labels a location holds from slot 1, as a test expects them.
  struct Labels {
    const char* code;
    std::vector<std::string> labels;
  };
  static std::vector<std::string> Times(int n, const char* label) {
    return std::vector<std::string>(static_cast<size_t>(n), label);
  }
  static std::vector<std::string> Cat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  static void ExpectSlots(std::initializer_list<Labels> slots) {
    for (const Labels& l : slots) {
      std::vector<std::string> stored;
      for (size_t k = 1; k <= l.labels.size(); ++k) stored.push_back(Label(l.code, int(k)));
      EXPECT_EQ(stored, l.labels) << l.code;
    }
  }

  // Plays `script` cut short every `stride` steps (never its last key, the save), the rest of
  // the way only Ctrl-Esc: each window on the way closes and the editor with them, adding
  // nothing. `start` prepares the buffer as the list does before it calls `editor`.
  void ExpectCtrlEscWritesNothing(const Script& script, size_t stride, void (*start)(),
                                  void (*editor)()) {
    for (size_t cut = 0; cut + 1 < script.size(); cut += stride) {
      if (!script.IsKey(cut)) continue;
      SCOPED_TRACE("cut after " + std::to_string(cut) + " steps");
      NewScreen();
      screen().on_exhausted = [] {};
      script.Play(screen(), cut);
      start();
      ACTION = 1;
      editor();
      EXPECT_EQ(ACTION, 1);
      EXPECT_EQ(data::MechFile().Records(), 0);
    }
  }

  // Text at absolute screen row and column.
  std::string At(int row, int col, int len) { return Trim(TextAt(row, col, len)); }
  // A label of a location's slot k, trailing blanks removed.
  static std::string Label(const char* code, int k) {
    return (*data::MechSlots(MEC, code))[k].trimmed();
  }
};

}  // namespace kestrand::testing
