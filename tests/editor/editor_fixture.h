// What the editor tests share: the shipped tables and an empty mech file in a temporary
// directory, a mech record started as an editor starts a new one, and the screen read back by
// window position.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "equipment/slots.h"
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

  // Text at absolute screen row and column.
  std::string At(int row, int col, int len) { return Trim(TextAt(row, col, len)); }
  // A label of a location's slot k, trailing blanks removed.
  static std::string Label(const char* code, int k) {
    return (*data::MechSlots(MEC, code))[k].trimmed();
  }
};

}  // namespace kestrand::testing
