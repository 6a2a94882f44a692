// The replacing file: nothing under its name until the writing is committed, the old file
// untouched until then, nothing left in the directory by a writer that never commits; and the
// commit that takes a name only where none is: a free name gets the file, a taken one (before
// or while the file was written) keeps what it had, and nothing is left beside.
#include "runtime/replacing_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime_records/test_files.h"

namespace kestrand::testing {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReplacingFileTest, CommitNewTakesOnlyAFreeName) {
  ScratchDir dir;
  struct Case {
    const char* what;
    bool there_before;
    bool comes_meanwhile;
    bool written;
  };
  const Case cases[] = {
      {"a free name", false, false, true},
      {"a name taken before", true, false, false},
      {"a name taken while the file was written", false, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("design" + std::to_string(++n) + ".mtf");
    if (c.there_before) std::ofstream(path) << "theirs\n";
    ReplacingFile file;
    ASSERT_EQ(file.Open(path), Err::kOk) << LastErrorText();
    ASSERT_EQ(file.Write("ours\n"), Err::kOk);
    if (c.comes_meanwhile) std::ofstream(path) << "theirs\n";
    bool existed = true;
    EXPECT_EQ(Ok(file.CommitNew(&existed)), c.written) << LastErrorText();
    EXPECT_EQ(existed, !c.written);
    EXPECT_EQ(Contents(path), c.written ? "ours\n" : "theirs\n");
  }
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    ++files;
  }
  EXPECT_EQ(files, 3);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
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
      EXPECT_EQ(std::filesystem::exists(name), c.existing);
      if (c.existing) {
        EXPECT_EQ(Contents(name), "old");
      }
      ASSERT_EQ(f.Close(c.sync), Err::kOk);
      if (c.commit) {
        ASSERT_EQ(f.Commit(), Err::kOk);
      }
    }
    if (c.commit) {
      EXPECT_EQ(Contents(name), "new bytes");
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"REPORT.TXT"});
    } else {
      EXPECT_EQ(Names(dir.path()), before);
      if (c.existing) {
        EXPECT_EQ(Contents(name), "old");
      }
    }
  }
}

TEST(ReplacingFileTest, ALinkUnderTheNameIsNeverWrittenThrough) {
  ScratchDir dir;
  std::ofstream(dir.File("elsewhere.txt")) << "kept";
  std::filesystem::create_symlink(dir.File("elsewhere.txt"), dir.File("REPORT.TXT"));
  ReplacingFile f;
  EXPECT_NE(f.Open(dir.File("REPORT.TXT")), Err::kOk);
  EXPECT_EQ(Contents(dir.File("elsewhere.txt")), "kept");
  // A link put under the name while the file is written is never written through: the commit
  // refuses it or replaces the link itself.
  const std::string other = dir.File("OTHER.TXT");
  ASSERT_EQ(f.Open(other), Err::kOk);
  ASSERT_EQ(f.Write("new"), Err::kOk);
  std::filesystem::create_symlink(dir.File("elsewhere.txt"), other);
  if (Ok(f.Commit())) {
    EXPECT_FALSE(std::filesystem::is_symlink(other));
    EXPECT_EQ(Contents(other), "new");
  }
  EXPECT_EQ(Contents(dir.File("elsewhere.txt")), "kept");
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"OTHER.TXT", "REPORT.TXT", "elsewhere.txt"}));
}

}  // namespace
}  // namespace kestrand::testing
