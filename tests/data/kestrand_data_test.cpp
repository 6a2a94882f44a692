// The table converter as players and the build run it: import and export through real data
// files, refusals that leave nothing behind, and the shipped files built from seed/.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/records.h"
#include "exchange/table_csv.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kestrand::data {
namespace {

namespace fs = std::filesystem;

using kestrand::testing::ReadAll;

// Binary mode keeps line ends and bytes such as 0xB0 exactly as given. The stream is a temporary,
// so it is flushed and closed at the end of the statement, before a test starts the converter on
// the file.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The files in `dir`, leaving out the lock file the record-file services keep beside a data file.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // The suffix has five characters, so "W2.DAT-lock" is skipped when W2.DAT is there too. A lock
    // file without its data file stays in the result, and a test that expects an empty directory
    // then fails.
    if (name.ends_with("-lock") && fs::exists(dir + "/" + name.substr(0, name.size() - 5)))
      continue;
    names.push_back(name);
  }
  // A directory is walked in no fixed order; sorting lets tests compare the result with a
  // written-out list.
  std::sort(names.begin(), names.end());
  return names;
}

// Two directories keep the checks simple: whatever appears in dir_ was put there by the test
// itself or by the converter, while inputs and messages that must not count go to out_. GoogleTest
// builds a new fixture for each test, so no files carry over.
class KestrandData : public ::testing::Test {
 protected:
  // Runs the converter with `args`; its standard error goes to `err_`.
  int Run(std::vector<std::string> args) {
    // The program's own path goes first, ahead of the arguments, as RunProgram takes the whole
    // command in one vector.
    args.insert(args.begin(), KESTRAND_DATA_TOOL);
    testing::ProgramRun run = testing::RunProgram(args, out_.path(), /*capture_out=*/false);
    // Each run overwrites the text of the one before, so a test has to check err_ before it calls
    // Run again.
    err_ = run.err;
    return run.status;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

  testing::TempDir dir_;  // the player's directory
  testing::TempDir out_;  // the converter's messages
  std::string err_;
};

const std::string kWeapons =
    "ITEM,SHORT,TECH,HEAT,DAM,MIN,SHRT,MED,LONG,TONS,CRT,AMMO,SPARE\n"
    "\"Gun, \"\"big\"\"\",BigGun,I,-12,2*,-,1-3,4-6,7-9,9999.9,999,200,\n"
    "\xB0\xDB block,Blk,C,0,,,,,,0.0,0,,x\n"
    "\" Lead\",Lead,I,3,**,3,1,2,3,0.5,1,,\n"
    ",,,0,,,,,,0.0,0,,\n";  // a blank record: kept, though no key shows it

TEST_F(KestrandData, ImportThenExportGivesTheInputBack) {
  WriteFile(File("in.csv"), kWeapons);
  ASSERT_EQ(Run({"import", "WEP1", File("in.csv"), File("WEP1.DAT")}), 0) << err_;
  ASSERT_EQ(Run({"export", "wep1", File("WEP1.DAT"), File("out.csv")}), 0) << err_;
  EXPECT_EQ(ReadAll(File("out.csv")), kWeapons);

  // A whole mech record, arrays included, the same way.
  const RecordLayout& layout = MecLayout();
  std::vector<uint8_t> mech(layout.length);
  for (const FieldInfo& f : layout.fields) ClearField(f, mech.data());
  SetFieldText(layout.fields[0], mech.data(), "Hunter, \"HNT-1\"");
  for (const FieldInfo& f : layout.fields)
    for (int k = 1; k <= f.count; ++k)
      if (f.kind != FieldKind::kString) SetFieldNumber(f, mech.data(), k + 0.5, k);
  std::vector<std::vector<uint8_t>> records = {mech, mech};
  SetFieldText(layout.fields[0], records[1].data(), "Second");
  std::string csv = exchange::CsvFromRecords(layout, records);
  WriteFile(File("mech.csv"), csv);
  ASSERT_EQ(Run({"import", "MECH", File("mech.csv"), File("MECH.DAT")}), 0) << err_;
  ASSERT_EQ(Run({"export", "MECH", File("MECH.DAT"), File("mech-out.csv")}), 0) << err_;
  EXPECT_EQ(ReadAll(File("mech-out.csv")), csv);
}

TEST_F(KestrandData, BadTableWritesNothing) {
  struct Case {
    const char* file;
    std::string csv;
    std::string message;
  };
  // The header counts as row 1 and the good record as row 2, so a fault in the line added by a
  // case is reported for row 3. The good row also shows that records ahead of a bad one are not
  // left behind in a file.
  const std::string kInt = "TOT_TONS,IN_ST_TONS,C_TORSO,LR_TORSO,EACH_ARM,EACH_LEG\n10,1,4,3,1,2\n";
  // C_TORSO holds three digits, so 6000 cannot fit. The duplicate case repeats TOT_TONS 10, the
  // whole of the unique INT_TONNS key. The last case has no records at all: the header alone is
  // enough for the refusal.
  const Case cases[] = {
      {"INTERNAL", kInt + "20,two,6,5,3,4\n",
       "row 3, column 2 (IN_ST_TONS): \"two\" is not a number"},
      {"INTERNAL", kInt + "20,2,6000,5,3,4\n",
       "row 3, column 3 (C_TORSO): \"6000\" is out of range"},
      {"INTERNAL", kInt + "20,2,6,5,3\n", "row 3: 5 cells, the header has 6"},
      {"INTERNAL", kInt + "10,1,4,3,1,2\n", "row 3: CREATES DUPLICATE KEY"},
      {"ENGINES", "RATEING,MAN,TONS,COST\n", "\"COST\" is not a field of ENG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    // The input is written to out_, so that dir_ must still be empty after the refusal.
    WriteFile(out_.File("bad.csv"), c.csv);
    EXPECT_EQ(Run({"import", c.file, out_.File("bad.csv"), File("T.DAT")}), 1);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_TRUE(Names(dir_.path()).empty());
  }
}

// What the converter is given instead of a table: it ends with a clear refusal, reads no more
// than a table can hold, writes nothing, and every byte of the input it quotes is shown as a
// visible escape, so that nothing of it acts on the terminal.
TEST_F(KestrandData, WhatIsNoTableIsRefusedClearly) {
  struct Case {
    const char* name;
    std::string csv_path;
    std::string message;
  };
  // The two bad column names share one file and are expected from the same input, so the converter
  // must go on to the second after reporting the first.
  WriteFile(out_.File("controls.csv"), "ITEM,\x1b[2J\x1b]0;owned\a,\x9b\n");
  WriteFile(out_.File("utf16.csv"), std::string("I\0T\0E\0M\0", 8));
  // /dev/zero never ends, so a converter that read its whole input before looking at it would not
  // come back from the first case.
  const Case cases[] = {
      {"endless zeros", "/dev/zero", "/dev/zero: holds a NUL byte at byte 1: not a CSV text"},
      {"a directory", out_.path(), out_.path() + ": is a directory, not a CSV table"},
      {"control bytes in the header", out_.File("controls.csv"),
       "\"\\x1B[2J\\x1B]0;owned\\x07\" is not a field of WEP\n"},
      {"not UTF-8 either", out_.File("controls.csv"), "\"\\x9B\" is not a field of WEP"},
      {"a UTF-16 file", out_.File("utf16.csv"), "holds a NUL byte at byte 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run({"import", "WEP1", c.csv_path, File("WEP1.DAT")}), 1);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_NE(err_.find("nothing imported"), std::string::npos) << err_;
    // Newline and printable ASCII are the whole permitted set. A raw 0x9B fails whether char is
    // signed, where it is -101, or unsigned, where it is 155.
    for (char ch : err_)
      EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << static_cast<int>(ch);
    EXPECT_TRUE(Names(dir_.path()).empty());
  }
}

// A spreadsheet that dropped the TONS column would make every weapon weigh nothing: the import is
// refused, naming the column, unless --allow-missing asks for it; the success says what was made.
TEST_F(KestrandData, AMissingColumnIsRefusedUnlessAllowed) {
  WriteFile(File("in.csv"),
            "ITEM,SHORT,TECH,HEAT,DAM,MIN,SHRT,MED,LONG,CRT,AMMO,SPARE\n"
            "Small Laser,SmLaser,I,1,3,-,1,2,3,1,,\n"
            "Large Laser,LgLaser,I,8,8,-,5,10,15,2,,\n");
  EXPECT_EQ(Run({"import", "WEP1", File("in.csv"), File("WEP1.DAT")}), 1);
  EXPECT_NE(err_.find("the header has no column for TONS"), std::string::npos) << err_;
  EXPECT_NE(err_.find("--allow-missing"), std::string::npos) << err_;
  // The refused run must leave the input as the sole file, with neither a data file nor a partial
  // one beside it.
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"in.csv"});

  ASSERT_EQ(Run({"import", "WEP1", File("in.csv"), File("WEP1.DAT"), "--allow-missing"}), 0)
      << err_;
  EXPECT_NE(err_.find("2 records of WEP1 written to " + File("WEP1.DAT") + " from " +
                      File("in.csv") + "; left blank or zero: TONS"),
            std::string::npos)
      << err_;

  // Both options are accepted together, and --replace is no error when W2.DAT does not exist yet.
  ASSERT_EQ(Run({"import", "WEP1", File("in.csv"), File("W2.DAT"), "--allow-missing", "--replace"}),
            0);
  WriteFile(File("full.csv"), kWeapons);
  ASSERT_EQ(Run({"import", "WEP1", File("full.csv"), File("W3.DAT")}), 0) << err_;
  // The newline directly after the input path is part of the expected text: with a full header the
  // message must end there, without the note on blank columns. The count of 4 includes the blank
  // record.
  EXPECT_NE(err_.find("4 records of WEP1 written to " + File("W3.DAT") + " from " +
                      File("full.csv") + "\n"),
            std::string::npos)
      << err_;
}

TEST_F(KestrandData, ExistingFileIsReplacedOnlyWhenAsked) {
  const std::string kHeader = "RATEING,MAN,TONS\n";
  WriteFile(File("a.csv"), kHeader + "100,Fusion,3.0\n");
  WriteFile(File("b.csv"), kHeader + "200,Fusion,8.5\n300,Fusion,19.0\n");
  WriteFile(File("bad.csv"), kHeader + "400,Fusion,x\n");
  ASSERT_EQ(Run({"import", "ENGINES", File("a.csv"), File("ENGINES.DAT")}), 0) << err_;
  // The file's bytes are kept so that the two refused imports can be shown to change nothing in
  // it.
  std::string before = ReadAll(File("ENGINES.DAT"));

  EXPECT_EQ(Run({"import", "ENGINES", File("b.csv"), File("ENGINES.DAT")}), 1);
  EXPECT_NE(err_.find("--replace"), std::string::npos) << err_;
  EXPECT_EQ(ReadAll(File("ENGINES.DAT")), before);
  // Permission to replace is not enough: the input must also be good. An import that removed the
  // old file before it had checked the new table would fail here.
  EXPECT_EQ(Run({"import", "ENGINES", File("bad.csv"), File("ENGINES.DAT"), "--replace"}), 1);
  EXPECT_EQ(ReadAll(File("ENGINES.DAT")), before);

  ASSERT_EQ(Run({"import", "ENGINES", File("b.csv"), File("ENGINES.DAT"), "--replace"}), 0);
  ASSERT_EQ(Run({"export", "ENGINES", File("ENGINES.DAT"), File("out.csv")}), 0) << err_;
  EXPECT_EQ(ReadAll(File("out.csv")), ReadAll(File("b.csv")));
  // Capitals sort before small letters, so ENGINES.DAT comes first. The exact list also shows that
  // no temporary file is left after the replacement.
  EXPECT_EQ(Names(dir_.path()),
            (std::vector<std::string>{"ENGINES.DAT", "a.csv", "b.csv", "bad.csv", "out.csv"}));
}

// The files a killed import leaves beside its destination: its building name (the services')
// and the older DATAFILE.import-PID with their journals and lock files.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& n : Names(dir))
    if (n.find(".DAT-new-") != std::string::npos || n.find(".import-") != std::string::npos)
      names.push_back(n);
  return names;
}

// A pid that no process has (one that ended and was reaped).
pid_t DeadPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// An import killed while it builds the file leaves its work files; the next import, and every
// opening of the data file for writing, removes them (and those older imports left under
// DATAFILE.import-PID), while the data file itself stays as it was.
TEST_F(KestrandData, WhatAKilledImportLeftIsRemoved) {
  std::string table = "ITEM,SHORT,TECH,HEAT,DAM,MIN,SHRT,MED,LONG,TONS,CRT,AMMO,SPARE\n";
  for (int i = 0; i < 4000; ++i) table += "Gun " + std::to_string(i) + ",G,I,1,2,-,1,2,3,1.0,1,,\n";
  WriteFile(File("big.csv"), table);
  WriteFile(File("small.csv"), kWeapons);
  ASSERT_EQ(Run({"import", "WEP1", File("small.csv"), File("WEP1.DAT")}), 0) << err_;
  const std::string before = ReadAll(File("WEP1.DAT"));
  struct Cleaner {
    const char* what;
    std::vector<std::string> args;
  };
  const Cleaner cleaners[] = {
      {"the next import", {"import", "WEP1", File("small.csv"), File("WEP1.DAT"), "--replace"}},
      {"an export, which opens the file", {"export", "WEP1", File("WEP1.DAT"), File("out.csv")}},
  };
  int killed = 0;
  for (const Cleaner& c : cleaners) {
    SCOPED_TRACE(c.what);
    const std::string legacy = File("WEP1.DAT.import-" + std::to_string(DeadPid()));
    WriteFile(legacy, "half a file");
    WriteFile(legacy + "-journal", "its journal");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::execl(KESTRAND_DATA_TOOL, KESTRAND_DATA_TOOL, "import", "WEP1", File("big.csv").c_str(),
              File("WEP1.DAT").c_str(), "--replace", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Killed once its work file holds records (polled, with a deadline).
    bool building = false;
    for (int i = 0; i < 2000 && !building; ++i) {
      for (const std::string& n : Leftovers(dir_.path())) {
        std::error_code gone;  // the building file may take its name meanwhile
        if (n.find("-new-") != std::string::npos && !n.ends_with("-lock") &&
            fs::file_size(File(n), gone) > 20000 && !gone)
          building = true;
      }
      if (!building) ::usleep(5000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(building) << "the import never began building";
    if (WIFSIGNALED(status)) ++killed;
    EXPECT_FALSE(Leftovers(dir_.path()).empty());
    EXPECT_EQ(ReadAll(File("WEP1.DAT")), before);

    ASSERT_EQ(Run(c.args), 0) << err_;
    EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>{});
    EXPECT_EQ(ReadAll(File("WEP1.DAT")).size(), before.size());
  }
  EXPECT_EQ(killed, 2);
}

// A disk that fills up during an import (a file size limit stands in for it): the message names
// the system's reason, nothing is imported and nothing is left behind.
TEST_F(KestrandData, AFullDiskIsNamedAsTheSystemNamesIt) {
  std::string table = "ITEM,SHORT,TECH,HEAT,DAM,MIN,SHRT,MED,LONG,TONS,CRT,AMMO,SPARE\n";
  for (int i = 0; i < 3000; ++i) table += "Gun " + std::to_string(i) + ",G,I,1,2,-,1,2,3,1.0,1,,\n";
  WriteFile(File("big.csv"), table);
  const std::string messages = out_.File("import.err");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {60 * 1024, 60 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int err = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::execl(KESTRAND_DATA_TOOL, KESTRAND_DATA_TOOL, "import", "WEP1", File("big.csv").c_str(),
            File("WEP1.DAT").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string said = ReadAll(messages);
  EXPECT_NE(said.find("File too large"), std::string::npos) << said;
  EXPECT_NE(said.find("nothing imported"), std::string::npos) << said;
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"big.csv"});
}

TEST_F(KestrandData, RefusesWhatIsNotADataFile) {
  WriteFile(File("junk.dat"), "not a database at all");
  EXPECT_EQ(Run({"export", "WEP1", File("junk.dat"), File("out.csv")}), 1);
  EXPECT_NE(err_.find("junk.dat"), std::string::npos) << err_;
  // No output path is given here; the missing input has to be reported all the same.
  EXPECT_EQ(Run({"export", "WEP1", File("missing.dat")}), 1);
  EXPECT_NE(err_.find("FILE NOT FOUND"), std::string::npos) << err_;
  // An unknown table name is answered with the names that are accepted.
  EXPECT_EQ(Run({"export", "ARMOR", File("junk.dat")}), 1);
  EXPECT_NE(err_.find("WEP1, INTERNAL, MECH or ENGINES"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(File("out.csv")));
}

TEST_F(KestrandData, ShippedFilesHoldTheSeedTables) {
  struct Case {
    const char* name;
    const char* seed;
  };
  const Case cases[] = {
      {"WEP1", "weapons.csv"}, {"ENGINES", "engines.csv"}, {"INTERNAL", "internal.csv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataFileInfo* info = FindDataFile(c.name);
    ASSERT_NE(info, nullptr);
    std::string seed = ReadAll(std::string(KESTRAND_SOURCE_DIR) + "/seed/" + c.seed);
    std::string shipped = std::string(KESTRAND_SHIPPED_DIR) + "/" + info->path;
    // One newline belongs to the header, so a seed of 11 lines has 10 records. This holds as long
    // as the seed ends in a newline and no quoted cell contains one.
    long rows = std::count(seed.begin(), seed.end(), '\n') - 1;
    ASSERT_GT(rows, 0);

    // The record file works on this buffer, so it has the full record length and is declared
    // first, which makes it outlive the file object.
    std::vector<uint8_t> buffer(info->layout().length);
    RecordFile file(info->layout(), buffer.data());
    file.SetPath(shipped);
    ASSERT_EQ(file.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
    EXPECT_EQ(file.Records(), rows);
    // Closed here so that the converter, a separate process, reads the file without this one still
    // holding it open.
    file.Close();

    testing::TempDir out;
    std::vector<std::string> exported;
    std::string out_csv = out.File("out.csv");
    std::string cmd =
        std::string(KESTRAND_DATA_TOOL) + " export " + c.name + " " + shipped + " " + out_csv;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The comparison is exact, so the seed tables themselves must be kept in the exporter's
    // format, down to quoting and decimals such as 3.0.
    EXPECT_EQ(ReadAll(out_csv), seed);
  }
}

}  // namespace
}  // namespace kestrand::data
