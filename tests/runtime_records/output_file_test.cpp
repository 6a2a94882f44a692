// The one rule for the file of a report or an export: devices and FIFOs are written into and stay
// what they are, links and the data files' names are refused, a regular file is replaced whole
// or not at all.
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

#include "runtime/safe_files.h"
#include "tests/runtime_records/test_files.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OutputFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  ScratchDir dir_;
};

TEST_F(OutputFileTest, DataFilesAndTheirCompanionsAreKnownByName) {
  struct Case {
    const char* name;
    bool data;
  };
  const Case cases[] = {
      {"MECH.DAT", true},
      {"dir/wep1.dat", true},
      {"MECH.DAT-lock", true},
      {"ENGINES.DAT-journal", true},
      {"MECH.DAT-wal", true},
      {"MECH.DAT-new-host-123", true},
      {"MECH.DAT-new-host-123-journal", true},
      {"MECH.DAT.import-77", true},
      {"MECH.DAT.new-9", true},
      {"WEP1.DAT-rebuild", true},
      {"WEP1.DAT-rebuild-journal", true},
      {"list.dat.txt", false},
      {"MECH.DATA", false},
      {"MECH.DAT-locked", false},
      {"report.lst", false},
      {"DAT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDataFileName(c.name), c.data) << c.name;
    OutputFile out;
    Err e = out.Open(Path(fs::path(c.name).filename().string()));
    EXPECT_EQ(e == Err::kAccessDenied && LastErrorText() == "NAME IS A DATA FILE", c.data)
        << c.name << ": " << LastErrorText();
    out.Abandon();
  }
}

// A character device (a node of its own, as a printer's would be) and a FIFO are written into and
// are still a device and a FIFO afterwards; so are the ones a link leads to.
TEST_F(OutputFileTest, DevicesAndFifosAreWrittenIntoNotReplaced) {
  // Nodes of its own (where root may make them) and links to the system's null device: nothing
  // of the system's could be replaced, whatever the rule did.
  const std::string node = Path("mynull");
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    fs::create_symlink("/dev/null", node);
  fs::create_symlink("/dev/null", Path("to-null"));
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, Path("to-fifo"));
  for (const std::string& device : {node, Path("to-null")}) {
    OutputFile out;
    ASSERT_EQ(out.Open(device), Err::kOk) << device << ": " << out.reason();
    EXPECT_EQ(out.Write("report\r\n"), Err::kOk);
    EXPECT_EQ(out.Commit(), Err::kOk) << out.reason();
    struct stat st;
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
  }
  for (const std::string& name : {fifo, Path("to-fifo")}) {
    std::string got;
    std::thread reader([&] { got = Slurp(fifo); });
    OutputFile out;
    ASSERT_EQ(out.Open(name, {.wait = true}), Err::kOk) << name << ": " << out.reason();
    EXPECT_EQ(out.Write("through the fifo"), Err::kOk);
    EXPECT_EQ(out.Commit(), Err::kOk);
    reader.join();
    EXPECT_EQ(got, "through the fifo") << name;
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  // Without a reader, and not asked to wait, the FIFO is refused at once.
  OutputFile lonely;
  EXPECT_EQ(lonely.Open(fifo), Err::kAccessDenied);
  EXPECT_EQ(LastErrorText(), "NO ONE READS THE FIFO");
}

TEST_F(OutputFileTest, LinksDirectoriesAndOpenDataFilesAreRefused) {
  std::ofstream(Path("target.txt")) << "kept";
  fs::create_symlink(Path("target.txt"), Path("link"));
  fs::create_symlink(Path("nowhere.txt"), Path("dangling"));
  fs::create_directory(Path("sub"));
  fs::create_hard_link(Path("target.txt"), Path("hard"));
  FileId id;
  ASSERT_TRUE(IdOf(Path("target.txt"), &id));
  ProtectFile(id);
  struct Case {
    const char* name;
    const char* refusal;
  };
  const Case cases[] = {
      {"link", "NAME IS A LINK"},
      {"dangling", "NAME IS A LINK"},
      {"sub", "NAME IS A DIRECTORY"},
      {"hard", "NAME IS AN OPEN DATA FILE"},
  };
  for (bool append : {false, true}) {
    for (const Case& c : cases) {
      EXPECT_EQ(CheckOutputTarget(Path(c.name)), Err::kAccessDenied) << c.name;
      OutputFile out;
      EXPECT_EQ(out.Open(Path(c.name), {.append = append}), Err::kAccessDenied) << c.name;
      EXPECT_EQ(LastErrorText(), c.refusal) << c.name;
      EXPECT_FALSE(out.reason().empty());
    }
  }
  UnprotectFile(id);
  EXPECT_EQ(Slurp(Path("target.txt")), "kept");
  EXPECT_FALSE(fs::exists(Path("nowhere.txt")));
  EXPECT_TRUE(fs::is_symlink(Path("link")));
}

// A regular file takes the new bytes (and keeps its permissions) only when all of them are
// written; a report that fails half-way leaves the old file whole and nothing beside it.
TEST_F(OutputFileTest, RegularFileIsReplacedWholeOrNotAtAll) {
  const std::string file = Path("report.txt");
  std::ofstream(file) << "old report";
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  {
    OutputFile out;
    ASSERT_EQ(out.Open(file), Err::kOk);
    EXPECT_EQ(out.Write("new "), Err::kOk);
    EXPECT_EQ(Slurp(file), "old report") << "replaced before it was complete";
    EXPECT_EQ(out.Write("report"), Err::kOk);
    EXPECT_EQ(out.Commit(), Err::kOk);
  }
  EXPECT_EQ(Slurp(file), "new report");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  {
    OutputFile out;
    ASSERT_EQ(out.Open(file), Err::kOk);
    EXPECT_EQ(out.Write("abandoned"), Err::kOk);
  }
  EXPECT_EQ(Slurp(file), "new report");
  {
    OutputFile out;
    ASSERT_EQ(out.Open(file, {.append = true}), Err::kOk);
    EXPECT_EQ(out.Write(" and more"), Err::kOk);
    EXPECT_EQ(out.Commit(), Err::kOk);
  }
  EXPECT_EQ(Slurp(file), "new report and more");

  // The disk fills up (a file size limit stands in for it, in a child process): the write
  // fails with the system's reason and the old file stays as it was.
  EXPECT_EQ(WithFilesOf4096Bytes([&] {
              OutputFile out;
              if (out.Open(file) != Err::kOk) return 2;
              Err e = out.Write(std::string(100000, 'x'));
              if (e == Err::kOk) e = out.Commit();
              return e == Err::kIoError && out.reason() == "File too large" ? 0 : 1;
            }),
            0);
  EXPECT_EQ(Slurp(file), "new report and more");
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

// A large report goes through the file's own threads: every byte arrives in order, and a write
// the disk refuses shows at a later Write or at Commit, with the system's reason, while the old
// file stays as it was and nothing is left beside it.
TEST_F(OutputFileTest, ALargeReportIsWrittenInOrderAndItsFailureShows) {
  const std::string file = Path("large.txt");
  std::ofstream(file) << "old report";
  // Pieces of many sizes, each byte telling where it stands, so that a block out of order or
  // lost shows.
  std::string expected;
  for (size_t i = 0; expected.size() < (size_t{5} << 20); ++i)
    expected += std::to_string(i) + std::string(i % 977, static_cast<char>('a' + i % 26)) + "\n";
  auto write_all = [&](OutputFile& out) {
    for (size_t at = 0, step = 1; at < expected.size(); at += step, step = step * 3 % 70001 + 1) {
      const Err e = out.Write(std::string_view(expected).substr(at, step));
      if (e != Err::kOk) return e;
    }
    return Err::kOk;
  };
  {
    OutputFile out;
    ASSERT_EQ(out.Open(file), Err::kOk);
    EXPECT_EQ(write_all(out), Err::kOk);
    EXPECT_EQ(out.Commit(), Err::kOk);
  }
  EXPECT_EQ(Slurp(file), expected);

  struct Case {
    const char* what;
    rlim_t limit;  // the largest file the process may write
  };
  const Case cases[] = {{"in the first block", 4096}, {"blocks later", 3u << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      int code = 2;
      {
        OutputFile out;
        if (out.Open(file) == Err::kOk) {
          Err e = write_all(out);
          const bool at_write = e != Err::kOk;
          if (e == Err::kOk) e = out.Commit();
          // Once failed, the file stays failed.
          const bool kept = !at_write || out.Write("more") == Err::kIoError;
          code = e == Err::kIoError && out.reason() == "File too large" && kept ? 0 : 1;
        }
      }
      ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Slurp(file), expected);
    for (const auto& e : fs::directory_iterator(dir_.path()))
      EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
  }

  // A report dropped half-way (the program cancelled it) stops its threads and leaves the old
  // file.
  {
    OutputFile out;
    ASSERT_EQ(out.Open(file), Err::kOk);
    EXPECT_EQ(out.Write(std::string(3u << 20, 'x')), Err::kOk);
    out.Abandon();
  }
  EXPECT_EQ(Slurp(file), expected);
}

}  // namespace
}  // namespace kestrand::testing
