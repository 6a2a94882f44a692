// Whole-file reads for tests that compare what a program wrote.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The pages (numbered from 1) of a data file's tree `tree` ("records", "key_NAME"; a LIKE
// pattern), in the order of the trees' names and then from the root down.
inline std::vector<long> PagesOf(const std::string& file, const std::string& tree) {
  std::istringstream in(
      Sqlite(file, "SELECT pageno FROM dbstat WHERE name LIKE '" + tree + "' ORDER BY name, path"));
  std::vector<long> pages;
  for (long p; in >> p;) pages.push_back(p);
  return pages;
}

// Damages a data file as a bad disk would: each page of `pages` filled with `fill`.
inline void FillPages(const std::string& file, const std::vector<long>& pages, char fill) {
  const long size = std::stol(Sqlite(file, "PRAGMA page_size"));
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  for (long p : pages) {
    f.seekp((p - 1) * size);
    const std::string bytes(static_cast<size_t>(size), fill);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace kestrand::testing
