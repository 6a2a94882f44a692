// What the end-to-end tests of the design screens share: a directory with the shipped tables
// and the real program started there in tmux, past its splash to the main menu.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/tmux.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

class ProgramE2eTest : public ::testing::Test {
 protected:
  static constexpr int kLong = 10000;  // ms: a deadline for waits on a loaded machine

  void SetUp() override {
    namespace fs = std::filesystem;
    for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"})
      fs::copy_file(fs::path(KESTRAND_SHIPPED_DIR) / name, fs::path(dir_.path()) / name);
  }
  // A station: the program started in the shared directory, at the main menu.
  std::unique_ptr<e2e::TmuxSession> Station() {
    auto s =
        std::make_unique<e2e::TmuxSession>(std::vector<std::string>{KESTRAND_BINARY}, dir_.path());
    EXPECT_TRUE(s->started()) << s->error();
    EXPECT_TRUE(s->WaitFor("Press Any Key to Continue", kLong)) << s->Capture();
    s->SendKeys({"Enter"});
    EXPECT_TRUE(s->WaitFor("Kestrand Main Menu", kLong)) << s->Capture();
    return s;
  }

  TempDir dir_;
};

}  // namespace kestrand::testing
