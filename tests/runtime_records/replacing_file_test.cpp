// The replacing file's commit that takes a name only where none is: a free name gets the file,
// a taken one (before or while the file was written) keeps what it had, and nothing is left
// beside.
#include "runtime/replacing_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace kestrand::testing
