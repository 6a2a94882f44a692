// A small record layout and a scratch directory shared by the record-file tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/fields.h"
#include "runtime/record_file.h"

namespace kestrand::testing {

// NAME STRING(4), CODE STRING(2), NUM DECIMAL(3,0), SHORT_VAL SHORT, TONS DECIMAL(2,1).
struct Part {
  String<4> NAME;
  String<2> CODE;
  Decimal<3, 0> NUM;
  Short SHORT_VAL;
  Decimal<2, 1> TONS;
};
static_assert(sizeof(Part) == 12);

constexpr KeyId kByCodeNum = 0;  // CODE, NUM; duplicates allowed
constexpr KeyId kByNum = 1;      // NUM alone, unique
constexpr KeyId kByShort = 2;    // SHORT_VAL; records of zero are in it too
constexpr KeyId kByName = 3;     // NAME; duplicates allowed

inline const RecordLayout& PartLayout() {
  static const RecordLayout layout = {
      "PRT",
      sizeof(Part),
      {{"NAME", FieldKind::kString, offsetof(Part, NAME), 4, 0, 0, 1},
       {"CODE", FieldKind::kString, offsetof(Part, CODE), 2, 0, 0, 1},
       {"NUM", FieldKind::kDecimal, offsetof(Part, NUM), 2, 3, 0, 1},
       {"SHORT_VAL", FieldKind::kShort, offsetof(Part, SHORT_VAL), 2, 0, 0, 1},
       {"TONS", FieldKind::kDecimal, offsetof(Part, TONS), 2, 3, 1, 1}},
      {{"CODE_NUM", {1, 2}, false, false},
       {"NUM", {2}, true, false},
       {"SHORT", {3}, false, true},
       {"NAME", {0}, false, false}}};
  return layout;
}

// A directory removed with its contents when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    std::string t = (std::filesystem::temp_directory_path() / "kestrand-rf-XXXXXX").string();
    if (mkdtemp(t.data())) path_ = t;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline Part MakePart(std::string_view name, std::string_view code, double num, int s = 0,
                     double tons = 0) {
  Part p;
  p.NAME = name;
  p.CODE = code;
  p.NUM = num;
  p.SHORT_VAL = s;
  p.TONS = tons;
  return p;
}

// Runs `body` in a child process whose files may grow to 4096 bytes only (the disk filling up,
// as a test can make it), and gives its exit code: what `body` returned, or -1 when the child
// did not end by itself.
inline int WithFilesOf4096Bytes(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs a shell command (the sqlite3 tool) and returns its exit status.
inline int Shell(const std::string& command) {
  return std::system(command.c_str());
}

}  // namespace kestrand::testing
