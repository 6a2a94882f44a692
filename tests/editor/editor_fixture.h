// What the editor tests share: the shipped tables and an empty mech file in a temporary
// directory, a mech record started as an editor starts a new one, and the screen read back by
// window position.
#pragma once

#include <string>

#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "equipment/slots.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {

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
