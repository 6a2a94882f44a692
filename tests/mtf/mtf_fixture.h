// The fixture of the design-file tests: a player's directory holding the shipped tables (read
// into the importer's tables) and an empty MECH.DAT, and the hand-written design files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/records.h"
#include "exchange/mtf.h"
#include "exchange/mtf_import.h"
#include "exchange/mtf_names.h"
#include "tests/support/files.h"
#include "tests/support/procedure_test.h"

namespace kestrand::testing {

// A design file of tests/mtf/designs.
inline std::string DesignFile(const std::string& name) {
  std::string text = ReadAll(std::string(KESTRAND_SOURCE_DIR) + "/tests/mtf/designs/" + name);
  EXPECT_FALSE(text.empty()) << "missing design file " << name;
  return text;
}

// The slot labels of location `loc` up to `count`, blanks trimmed.
inline std::vector<std::string> Labels(data::MecRecord& mec, int loc, int count) {
  std::vector<std::string> out;
  data::SlotArea area = data::MechSlots(mec, loc);
  for (int k = 1; k <= count; ++k) out.push_back(area[k].trimmed());
  return out;
}

class MtfTest : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    OpenFiles(/*shipped=*/true);
    std::string why;
    ASSERT_TRUE(tables_.Load(&why)) << why;
  }

  // Imports `text`; on refusal the test fails with the reason.
  exchange::Built Import(const std::string& text) {
    exchange::Built built;
    exchange::mtf::Refusal why;
    EXPECT_TRUE(exchange::ImportText(text, tables_, names(), &built, &why))
        << "line " << why.line << ": " << why.reason;
    return built;
  }
  // The refusal `text` gets (an empty reason when it was imported).
  exchange::mtf::Refusal Refuse(const std::string& text) {
    exchange::Built built;
    exchange::mtf::Refusal why;
    if (exchange::ImportText(text, tables_, names(), &built, &why)) return {};
    return why;
  }
  static const exchange::mtf::Names& names() { return exchange::mtf::Names::Builtin(); }

  exchange::Tables tables_;
};

}  // namespace kestrand::testing
