// Whole-file reads for tests that compare what a program wrote.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrand::testing {

// The bytes of a file, or "" when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs one statement with the sqlite3 tool on a data file and gives what it printed. The tests
// use it as a user would, to damage or inspect a file from outside the program.
inline std::string Sqlite(const std::string& file, const std::string& sql) {
  std::string out;
  const std::string command = "sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

}  // namespace kestrand::testing
