// What the report tests share: the golden files written from the layouts, a readable first
// difference, the destination keys, and records written straight into the data files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "data/globals.h"
#include "data/records.h"
#include "runtime/keys.h"
#include "tests/support/files.h"
#include "tests/support/procedure_test.h"

namespace kestrand::testing {

inline std::string Golden(const std::string& name) {
  return ReadAll(std::string(KESTRAND_SOURCE_DIR) + "/tests/printing/golden/" + name);
}

// The first byte where two outputs differ, with the line around it, for a readable failure.
inline std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "equal";
  size_t from = want.rfind('\n', i == 0 ? 0 : i - 1);
  from = from == std::string::npos ? 0 : from + 1;
  auto show = [&](const std::string& s) {
    std::string part = s.substr(from, std::min<size_t>(100, s.size() > from ? s.size() - from : 0));
    std::string out;
    for (char c : part) {
      if (c == '\r')
        out += "\\r";
      else if (c == '\n')
        out += "\\n";
      else if (c == '\f')
        out += "\\f";
      else
        out += c;
    }
    return out;
  };
  return "byte " + std::to_string(i) + " (sizes " + std::to_string(got.size()) + " / " +
         std::to_string(want.size()) + ")\n got: " + show(got) + "\nwant: " + show(want);
}

class ReportTest : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    OpenFiles();
  }

  // Chooses Disk, types the file name and confirms.
  void ToDisk(const std::string& name) {
    screen().Keys({'D', keys::kEnter});
    screen().Type(name);
    screen().Keys({keys::kEnter, keys::kEnter});
  }

  struct Weapon {
    const char* tech;
    const char* shrt;
    const char* item;
    double heat;
    const char* dam;
    const char* min;
    const char* sr;
    const char* mr;
    const char* lr;
    double tons;
    double crt;
    const char* ammo;
    const char* spare = "";
  };
  static void AddWeapon(const Weapon& w) {
    data::WeaponsFile().ClearBuffer();
    WEP.TECH = w.tech;
    WEP.SHORT = w.shrt;
    WEP.ITEM = w.item;
    WEP.HEAT = w.heat;
    WEP.DAM = w.dam;
    WEP.MIN = w.min;
    WEP.SHRT = w.sr;
    WEP.MED = w.mr;
    WEP.LONG = w.lr;
    WEP.TONS = w.tons;
    WEP.CRT = w.crt;
    WEP.AMMO = w.ammo;
    WEP.SPARE = w.spare;
    ASSERT_EQ(data::WeaponsFile().Add(), Err::kOk);
  }

  void ExpectFile(const std::string& name, const std::string& golden) {
    std::string got = ReadAll(name), want = Golden(golden);
    ASSERT_FALSE(want.empty()) << "golden file " << golden << " is missing";
    EXPECT_TRUE(got == want) << golden << ": " << FirstDifference(got, want);
  }
};

}  // namespace kestrand::testing
