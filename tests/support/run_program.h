// Runs a program of the build as a player would, in the current directory, with what it writes
// captured, for the tests of the command-line tools.
#pragma once

#include <string>
#include <vector>

namespace kestrand::testing {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not start or did not end normally
  std::string out;  // its standard output (when captured)
  std::string err;  // its standard error
};

// Runs `args` (the program first) and waits for it. Standard error, and standard output when
// `capture_out`, go to files in `log_dir` and are read back.
ProgramRun RunProgram(std::vector<std::string> args, const std::string& log_dir,
                      bool capture_out = true);

}  // namespace kestrand::testing
