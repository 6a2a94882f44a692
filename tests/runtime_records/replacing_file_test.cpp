// The replacing file: nothing under its name until the writing is committed, the old file
// untouched until then, and nothing left in the directory by a writer that never commits.
#include "runtime/replacing_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime_records/test_files.h"

namespace kestrand::testing {
namespace {
namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplacingFileTest, TheNameHoldsTheOldBytesOrAllTheNewOnes) {
  struct Case {
    const char* what;
    bool existing;  // NAME holds an older file
    bool commit;
    bool sync;
  } cases[] = {
      {"new name, committed", false, true, true},
      {"new name, not committed", false, false, false},
      {"old file replaced, unsynced close first", true, true, false},
      {"old file kept when not committed", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string name = dir.File("REPORT.TXT");
    if (c.existing) std::ofstream(name, std::ios::binary) << "old";
    const std::vector<std::string> before = Names(dir.path());
    {
      ReplacingFile f;
      ASSERT_EQ(f.Open(name), Err::kOk);
      ASSERT_EQ(f.Write("new "), Err::kOk);
      ASSERT_EQ(f.Write("bytes"), Err::kOk);
      // While it is written the name is as it was.
      EXPECT_EQ(fs::exists(name), c.existing);
      if (c.existing) {
        EXPECT_EQ(Read(name), "old");
      }
      ASSERT_EQ(f.Close(c.sync), Err::kOk);
      if (c.commit) {
        ASSERT_EQ(f.Commit(), Err::kOk);
      }
    }
    if (c.commit) {
      EXPECT_EQ(Read(name), "new bytes");
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"REPORT.TXT"});
    } else {
      EXPECT_EQ(Names(dir.path()), before);
      if (c.existing) {
        EXPECT_EQ(Read(name), "old");
      }
    }
  }
}

TEST(ReplacingFileTest, ALinkUnderTheNameIsNeverWrittenThrough) {
  ScratchDir dir;
  std::ofstream(dir.File("elsewhere.txt")) << "kept";
  fs::create_symlink(dir.File("elsewhere.txt"), dir.File("REPORT.TXT"));
  ReplacingFile f;
  EXPECT_NE(f.Open(dir.File("REPORT.TXT")), Err::kOk);
  EXPECT_EQ(Read(dir.File("elsewhere.txt")), "kept");
  // A link put under the name while the file is written is not replaced either.
  const std::string other = dir.File("OTHER.TXT");
  ASSERT_EQ(f.Open(other), Err::kOk);
  ASSERT_EQ(f.Write("new"), Err::kOk);
  fs::create_symlink(dir.File("elsewhere.txt"), other);
  EXPECT_NE(f.Commit(), Err::kOk);
  EXPECT_TRUE(fs::is_symlink(other));
  EXPECT_EQ(Read(dir.File("elsewhere.txt")), "kept");
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"OTHER.TXT", "REPORT.TXT", "elsewhere.txt"}));
}

}  // namespace
}  // namespace kestrand::testing
