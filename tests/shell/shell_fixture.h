// What the shell tests share: reading screen text at a place, guarding against an extra wait,
// the shipped data files and whole files as bytes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/files.h"
#include "tests/support/procedure_test.h"

namespace kestrand::testing {

class ShellTest : public ProcedureTest {
 protected:
  // `len` cells from row/col as their CP437 codes.
  std::string TextAt(int row, int col, int len) {
    std::string s;
    for (int c = col; c < col + len; ++c) s += static_cast<char>(screen().CharAt(row, c));
    return s;
  }
  // Once the keys scripted so far are used up, the program must not wait again: a loop that
  // failed to end would otherwise be ended silently by the exhausted script.
  void ExpectNoMoreWaits() {
    screen().Then([this] { ADD_FAILURE() << "waited for another key:\n" << screen().Text(); });
  }
  void CopyShipped(const std::string& name) { CopyFile(KESTRAND_SHIPPED_DIR, name); }
};

}  // namespace kestrand::testing
