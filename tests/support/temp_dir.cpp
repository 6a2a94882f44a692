// Temporary directories and current-directory changes for tests.
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kestrand::testing {

// Gives a test a directory of its own and makes it the current one for a while, both undone by
// destructors.
TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kestrand-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ChangeDir::ChangeDir(const std::string& dir) {
  old_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
}

ChangeDir::~ChangeDir() {
  // Taking an error code keeps the destructor from throwing.
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

}  // namespace kestrand::testing
