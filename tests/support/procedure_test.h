// The fixture of the in-process procedure tests: a temporary directory as the current directory,
// the headless screen, an exit hook that turns the end of the program into an exception, and the
// four data files on demand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/headless.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

// Thrown by the exit hook instead of ending the process: `code` is the exit code the program
// would have returned (CHKERR and GODOS give 1, the normal end 0).
struct ProgramExit {
  int code;
};

class ProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  screen::HeadlessBackend& screen() { return *screen_; }
  // Starts again on a fresh headless screen: blank, no last key, an empty script (checks left
  // over from an earlier case of a table are dropped). REQUIRES: no window is open.
  screen::HeadlessBackend& NewScreen() { return *(screen_ = &screen::UseHeadless()); }
  const TempDir& dir() const { return dir_; }

  // Runs `procedure` and gives the exit code it ended the program with, or -1 when it returned.
  template <class Procedure>
  static int ExitCodeOf(Procedure&& procedure) {
    try {
      procedure();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  // Opens the four data files shared, creating the missing ones empty. With `shipped`, WEP1.DAT,
  // ENGINES.DAT and INTERNAL.DAT are first copied from the files the build ships.
  void OpenFiles(bool shipped = false) {
#ifdef KESTRAND_SHIPPED_DIR
    OpenFilesFrom(shipped ? KESTRAND_SHIPPED_DIR : "");
#else
    ASSERT_FALSE(shipped) << "this test program has no shipped data files";
    OpenFilesFrom("");
#endif
  }
  // The same with the three shipped tables taken from `shipped_dir` ("" for none).
  void OpenFilesFrom(const std::string& shipped_dir);
  // Copies `name` from `shipped_dir` into the current directory.
  static void CopyFile(const std::string& shipped_dir, const std::string& name);

 private:
  TempDir dir_;
  std::unique_ptr<ChangeDir> cd_;
  screen::HeadlessBackend* screen_ = nullptr;
};

}  // namespace kestrand::testing
