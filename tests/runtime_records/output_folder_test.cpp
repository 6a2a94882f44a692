// The folder an export writes its files into: each file whole or not at all, a taken name kept
// unless asked to replace it, and the refusals of the one output rule for every name, whether
// the files are written unnamed or beside their names.
#include "runtime/output_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime_records/test_files.h"
#include "tests/support/files.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

// The ways a folder writes its files: unnamed files linked by their descriptor or by their
// /proc name, and files written beside their names.
enum class Way { kByDescriptor, kByProc, kBeside };

// Each test runs every way.
class OutputFolderTest : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override { fs::create_directory(Folder()); }
  std::string Folder() const { return dir_.File("out"); }
  std::string In(const std::string& name) const { return Folder() + "/" + name; }
  OutputFolder::Options Options() const {
    return {.wait = true,
            .unnamed_files = GetParam() != Way::kBeside,
            .by_descriptor = GetParam() == Way::kByDescriptor};
  }
  // Nothing but `names` in the folder: no file beside a name, no file of another name.
  void ExpectOnly(std::vector<std::string> names) const {
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(Folder()))
      there.push_back(e.path().filename().string());
    std::sort(there.begin(), there.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(there, names);
  }
  ScratchDir dir_;
};

TEST_P(OutputFolderTest, NewNamesGetTheirFilesWhole) {
  OutputFolder folder;
  ASSERT_EQ(folder.Open(Folder(), Options()), Err::kOk) << folder.reason();
  const mode_t mask = ::umask(022);
  bool existed = true;
  EXPECT_EQ(folder.Write("Atlas AS7-D.mtf", "chassis:Atlas\n", false, &existed), Err::kOk)
      << folder.reason();
  EXPECT_FALSE(existed);
  EXPECT_EQ(folder.Write("empty.mtf", "", false, &existed), Err::kOk) << folder.reason();
  const std::string large(200000, 'x');
  EXPECT_EQ(folder.Write("large.mtf", large, true, &existed), Err::kOk) << folder.reason();
  ::umask(mask);
  EXPECT_EQ(ReadAll(In("Atlas AS7-D.mtf")), "chassis:Atlas\n");
  EXPECT_EQ(ReadAll(In("empty.mtf")), "");
  EXPECT_EQ(ReadAll(In("large.mtf")), large);
  struct stat st;
  ASSERT_EQ(::stat(In("Atlas AS7-D.mtf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ExpectOnly({"Atlas AS7-D.mtf", "empty.mtf", "large.mtf"});
}

// Without being asked to replace, a name that anything has is left as it is, and nothing is
// written into it: not through a link, not into a device or a FIFO.
TEST_P(OutputFolderTest, TakenNamesAreKeptUnlessAskedToReplace) {
  std::ofstream(dir_.File("elsewhere.txt")) << "keep";
  std::ofstream(In("file.mtf")) << "mine";
  fs::create_symlink(dir_.File("elsewhere.txt"), In("link.mtf"));
  fs::create_symlink(dir_.File("nowhere.txt"), In("dangling.mtf"));
  fs::create_directory(In("dir.mtf"));
  ASSERT_EQ(::mkfifo(In("fifo.mtf").c_str(), 0600), 0);
  if (::mknod(In("null.mtf").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    fs::create_symlink("/dev/null", In("null.mtf"));
  OutputFolder folder;
  ASSERT_EQ(folder.Open(Folder(), Options()), Err::kOk) << folder.reason();
  const std::vector<std::string> taken = {"file.mtf", "link.mtf", "dangling.mtf",
                                          "dir.mtf",  "fifo.mtf", "null.mtf"};
  for (const std::string& name : taken) {
    bool existed = false;
    EXPECT_EQ(folder.Write(name, "ours", false, &existed), Err::kAccessDenied) << name;
    EXPECT_TRUE(existed) << name;
    EXPECT_EQ(LastErrorText(), "NAME IS TAKEN") << name;
  }
  EXPECT_EQ(ReadAll(In("file.mtf")), "mine");
  EXPECT_EQ(ReadAll(dir_.File("elsewhere.txt")), "keep");
  EXPECT_FALSE(fs::exists(dir_.File("nowhere.txt")));
  EXPECT_TRUE(fs::is_directory(In("dir.mtf")));
  EXPECT_TRUE(fs::is_empty(In("dir.mtf")));
  EXPECT_TRUE(fs::is_fifo(In("fifo.mtf")));
  ExpectOnly(taken);
}

// Asked to replace: a regular file is replaced whole and keeps its permissions; a device is
// written into and stays one; a link, a directory, an open data file are refused in the rule's
// words, and what they are stays as it was.
TEST_P(OutputFolderTest, ReplacingFollowsTheOneRule) {
  std::ofstream(dir_.File("elsewhere.txt")) << "keep";
  std::ofstream(In("file.mtf")) << "an older design";
  ASSERT_EQ(::chmod(In("file.mtf").c_str(), 0600), 0);
  fs::create_symlink(dir_.File("elsewhere.txt"), In("link.mtf"));
  fs::create_symlink(dir_.File("nowhere.txt"), In("dangling.mtf"));
  fs::create_directory(In("dir.mtf"));
  std::ofstream(dir_.File("DATA.DAT")) << "data";
  fs::create_hard_link(dir_.File("DATA.DAT"), In("open.mtf"));
  if (::mknod(In("null.mtf").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    fs::create_symlink("/dev/null", In("null.mtf"));
  // A name beside left by a run of the same process number that died.
  std::ofstream(In("file.mtf.part-" + std::to_string(::getpid()))) << "stale";
  FileId id;
  ASSERT_TRUE(IdOf(dir_.File("DATA.DAT"), &id));
  ProtectFile(id);
  OutputFolder folder;
  ASSERT_EQ(folder.Open(Folder(), Options()), Err::kOk) << folder.reason();
  struct Case {
    const char* name;
    Err result;
    const char* refusal;  // the last error's text of a refusal
  };
  const Case cases[] = {
      {"file.mtf", Err::kOk, ""},
      {"null.mtf", Err::kOk, ""},
      {"link.mtf", Err::kAccessDenied, "NAME IS A LINK"},
      {"dangling.mtf", Err::kAccessDenied, "NAME IS A LINK"},
      {"dir.mtf", Err::kAccessDenied, "NAME IS A DIRECTORY"},
      {"open.mtf", Err::kAccessDenied, "NAME IS AN OPEN DATA FILE"},
  };
  for (const Case& c : cases) {
    bool existed = true;
    EXPECT_EQ(folder.Write(c.name, "the new design", true, &existed), c.result)
        << c.name << ": " << folder.reason();
    EXPECT_FALSE(existed) << c.name;
    if (c.result != Err::kOk) {
      EXPECT_EQ(LastErrorText(), c.refusal) << c.name;
      EXPECT_EQ(folder.reason(), RefusalWords(c.refusal)) << c.name;
    }
  }
  UnprotectFile(id);
  EXPECT_EQ(ReadAll(In("file.mtf")), "the new design");
  struct stat st;
  ASSERT_EQ(::stat(In("file.mtf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(In("null.mtf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(ReadAll(dir_.File("elsewhere.txt")), "keep");
  EXPECT_EQ(ReadAll(dir_.File("DATA.DAT")), "data");
  EXPECT_FALSE(fs::exists(dir_.File("nowhere.txt")));
  EXPECT_TRUE(fs::is_empty(In("dir.mtf")));
  ExpectOnly({"file.mtf", "null.mtf", "link.mtf", "dangling.mtf", "dir.mtf", "open.mtf"});
}

// A FIFO asked to be replaced is written into once its reader comes, and stays a FIFO.
TEST_P(OutputFolderTest, FifoAskedToBeReplacedIsWrittenInto) {
  ASSERT_EQ(::mkfifo(In("fifo.mtf").c_str(), 0600), 0);
  OutputFolder folder;
  ASSERT_EQ(folder.Open(Folder(), Options()), Err::kOk) << folder.reason();
  std::string got;
  std::thread reader([&] { got = ReadAll(In("fifo.mtf")); });
  bool existed = true;
  EXPECT_EQ(folder.Write("fifo.mtf", "through the fifo", true, &existed), Err::kOk)
      << folder.reason();
  reader.join();
  EXPECT_EQ(got, "through the fifo");
  EXPECT_TRUE(fs::is_fifo(In("fifo.mtf")));
  ExpectOnly({"fifo.mtf"});
}

// The data files' names and their companions' are refused by name, with or without replacing;
// so is a name that would reach past the folder.
TEST_P(OutputFolderTest, DataFileNamesAndPathsAreRefused) {
  fs::create_directory(In("sub"));
  OutputFolder folder;
  ASSERT_EQ(folder.Open(Folder(), Options()), Err::kOk) << folder.reason();
  for (bool replace : {false, true}) {
    for (const char* name : {"MECH.DAT", "wep1.dat", "MECH.DAT-lock", "MECH.DAT-journal",
                             "MECH.DAT.import-42", "WEP1.DAT-new-host-7"}) {
      bool existed = true;
      EXPECT_EQ(folder.Write(name, "x", replace, &existed), Err::kAccessDenied) << name;
      EXPECT_EQ(LastErrorText(), "NAME IS A DATA FILE") << name;
      EXPECT_EQ(folder.reason(), RefusalWords("NAME IS A DATA FILE")) << name;
      EXPECT_FALSE(existed);
    }
    for (const char* name : {"sub/x.mtf", "../x.mtf", "", ".", ".."}) {
      bool existed = true;
      EXPECT_NE(folder.Write(name, "x", replace, &existed), Err::kOk) << name;
      EXPECT_FALSE(existed) << name;
    }
  }
  EXPECT_TRUE(fs::is_empty(In("sub")));
  EXPECT_FALSE(fs::exists(dir_.File("x.mtf")));
  ExpectOnly({"sub"});
}

// The files go into the folder that was opened, whatever is put at its name since: a link to
// another folder there leads nowhere the files go.
TEST_P(OutputFolderTest, FilesGoIntoTheFolderOpened) {
  OutputFolder folder;
  ASSERT_EQ(folder.Open(Folder(), Options()), Err::kOk) << folder.reason();
  fs::create_directory(dir_.File("other"));
  fs::rename(Folder(), dir_.File("moved"));
  fs::create_directory_symlink(dir_.File("other"), Folder());
  bool existed = true;
  EXPECT_EQ(folder.Write("a.mtf", "a", false, &existed), Err::kOk) << folder.reason();
  EXPECT_EQ(ReadAll(dir_.File("moved/a.mtf")), "a");
  EXPECT_TRUE(fs::is_empty(dir_.File("other")));
}

// A file that cannot be written whole gets no name: the disk fills up (a file size limit
// stands in for it, in a child process), the write fails with the system's reason, and the
// name stays free (or keeps the file it had).
TEST_P(OutputFolderTest, AFailedFileLeavesNothingUnderItsName) {
  std::ofstream(In("old.mtf")) << "the old design";
  EXPECT_EQ(WithFilesOf4096Bytes([&] {
              OutputFolder folder;
              if (folder.Open(Folder(), Options()) != Err::kOk) return 2;
              for (auto [name, replace] : {std::pair{"new.mtf", false}, std::pair{"new.mtf", true},
                                           std::pair{"old.mtf", true}}) {
                bool existed = false;
                const Err e = folder.Write(name, std::string(100000, 'x'), replace, &existed);
                if (e != Err::kIoError || folder.reason() != "File too large" || existed) return 1;
              }
              return 0;
            }),
            0);
  EXPECT_EQ(ReadAll(In("old.mtf")), "the old design");
  ExpectOnly({"old.mtf"});
}

TEST_P(OutputFolderTest, OnlyADirectoryOpensAsTheFolder) {
  std::ofstream(dir_.File("plain")) << "a file";
  fs::create_directory_symlink(Folder(), dir_.File("to-out"));
  struct Case {
    std::string path;
    Err result;
    std::string reason;
  };
  const Case cases[] = {
      {dir_.File("plain"), Err::kFileNotFound, "Not a directory"},
      {dir_.File("missing"), Err::kFileNotFound, "No such file or directory"},
      {dir_.File("to-out"), Err::kOk, ""},
  };
  for (const Case& c : cases) {
    OutputFolder folder;
    EXPECT_EQ(folder.Open(c.path, Options()), c.result) << c.path;
    EXPECT_EQ(folder.reason(), c.reason) << c.path;
    EXPECT_EQ(folder.is_open(), c.result == Err::kOk) << c.path;
  }
  OutputFolder closed;
  bool existed = true;
  EXPECT_EQ(closed.Write("a.mtf", "a", false, &existed), Err::kFileNotOpen);
  EXPECT_EQ(ReadAll(dir_.File("plain")), "a file");
}

std::string WayName(const ::testing::TestParamInfo<Way>& info) {
  constexpr const char* kNames[] = {"ByDescriptor", "ByProc", "Beside"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryWay, OutputFolderTest,
                         ::testing::Values(Way::kByDescriptor, Way::kByProc, Way::kBeside),
                         WayName);

}  // namespace
}  // namespace kestrand::testing
