// kestrand-data's design-file and print commands as a player runs them in the data directory:
// imports that take a file whole or not at all, exports that import back to the same records,
// and printed sheets and lists byte for byte the program's own through its menus.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/globals.h"
#include "data/records.h"
#include "printing/printing.h"
#include "printing/sheets.h"
#include "runtime/cp437.h"
#include "runtime/keys.h"
#include "runtime/page_writer.h"
#include "tests/mtf/mtf_fixture.h"
#include "tests/support/files.h"
#include "tests/support/poppler.h"
#include "tests/support/run_program.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;
using data::MecRecord;

class MtfTool : public MtfTest {
 protected:
  // Runs kestrand-data with `args` in the current directory; its output goes to out_, err_.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), KESTRAND_DATA_TOOL);
    ProgramRun run = RunProgram(args, logs_.path());
    out_ = run.out;
    err_ = run.err;
    return run.status;
  }

  // Writes the hand-written designs into the current directory; their names.
  std::vector<std::string> WriteDesigns() {
    std::vector<std::string> files;
    for (const char* f :
         {"light_biped.mtf", "assault_biped.mtf", "clan_xl_double.mtf", "quad.mtf"}) {
      std::ofstream(f, std::ios::binary) << DesignFile(f);
      files.push_back(f);
    }
    return files;
  }

  // The mechs of MECH.DAT in record order.
  std::vector<MecRecord> Mechs(const std::string& path = "MECH.DAT") {
    MecRecord buffer;
    RecordFile file(data::MecLayout(), &buffer);
    file.SetPath(path);
    std::vector<MecRecord> out;
    EXPECT_EQ(file.Open(OpenMode::kShared), Err::kOk) << path << ": " << LastErrorText();
    EXPECT_EQ(file.SetStart(kRecordOrder), Err::kOk);
    while (Ok(file.Next())) out.push_back(buffer);
    file.Close();
    return out;
  }

  // Prints through the program's menus: `procedure` with the destination window answered
  // Disk and `name`.
  void PrintThroughMenus(void (*procedure)(), const std::string& name) {
    screen().Keys({'D', keys::kEnter});
    screen().Type(name);
    screen().Keys({keys::kEnter, keys::kEnter});
    procedure();
    EXPECT_EQ(ACTION, 0);
  }

  TempDir logs_;
  std::string out_, err_;
};

TEST_F(MtfTool, ImportsEachFileWholeOrRefusesIt) {
  std::vector<std::string> files = WriteDesigns();
  {
    std::string light = DesignFile("light_biped.mtf");
    light.replace(light.find("Small Laser\nHeat"), 11, "Plasma Rifle");
    std::ofstream("bad.mtf", std::ios::binary) << light;
  }
  files.insert(files.begin() + 2, "bad.mtf");
  EXPECT_EQ(Run([&] {
              std::vector<std::string> a = {"mtf-import", "MECH.DAT"};
              a.insert(a.end(), files.begin(), files.end());
              return a;
            }()),
            1);
  EXPECT_EQ(out_,
            "light_biped.mtf: imported \"Sparrow SP-1\"; heat-sink slots 5 (the file has 6)\n"
            "assault_biped.mtf: imported \"Bulwark BLW-3R\"\n"
            "clan_xl_double.mtf: imported \"Kestrel Prime\"; weight 49.75 of 50 tons\n"
            "quad.mtf: imported \"Tortoise TRT-2Q\"\n");
  const std::string light = DesignFile("light_biped.mtf");
  const int line = 1 + static_cast<int>(std::count(
                           light.begin(), light.begin() + light.find("Small Laser\nHeat"), '\n'));
  EXPECT_EQ(err_, "bad.mtf: line " + std::to_string(line) +
                      ": refused: unknown item \"Plasma Rifle\" in Left Arm\n"
                      "kestrand-data: 1 of 5 files refused; none of them was written\n");
  std::vector<MecRecord> mechs = Mechs();
  ASSERT_EQ(mechs.size(), 4u);
  EXPECT_EQ(mechs[3].MEC_TYPE.str(), "Q");

  // A design already there, and files that are none, are refused; nothing is added.
  mkfifo("pipe.mtf", 0600);
  EXPECT_EQ(Run({"mtf-import", "MECH.DAT", "quad.mtf", ".", "/dev/zero", "pipe.mtf", "none.mtf"}),
            1);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_,
            "quad.mtf: refused: \"Tortoise TRT-2Q\" is in MECH.DAT already\n"
            ".: refused: a directory, not a design file\n"
            "/dev/zero: refused: not a regular file\n"
            "pipe.mtf: refused: not a regular file\n"
            "none.mtf: refused: No such file or directory\n"
            "kestrand-data: 5 of 5 files refused; none of them was written\n");
  EXPECT_EQ(Mechs().size(), 4u);
}

// Many files, read and built by as many threads as the command may use processors (one when it
// may use one): the messages, refusals and records come in the files' order either way, across
// the batches the adds are written in.
TEST_F(MtfTool, ManyFilesAreReportedInTheirOrderOnOneProcessorOrMore) {
  const std::string light = DesignFile("light_biped.mtf");
  const int item_line =
      1 + static_cast<int>(
              std::count(light.begin(), light.begin() + light.find("Small Laser\nHeat"), '\n'));
  auto named = [&](size_t i) {
    std::string text = light;
    return text.replace(text.find("SP-1"), 4, "SP-" + std::to_string(i));
  };
  constexpr size_t kFiles = 2600;  // more than the adds' batches and the results waiting
  std::vector<std::string> args = {"mtf-import"};
  std::string out, err;
  std::vector<std::string> names;
  for (size_t i = 0; i < kFiles; ++i) {
    const std::string file = "f" + std::to_string(i) + ".mtf";
    args.push_back(file);
    switch (i % 5) {
      case 0:
      case 1:
        std::ofstream(file, std::ios::binary) << named(i);
        out += file + ": imported \"Sparrow SP-" + std::to_string(i) +
               "\"; heat-sink slots 5 (the file has 6)\n";
        names.push_back("Sparrow SP-" + std::to_string(i));
        break;
      case 2: {
        std::string text = named(i);
        std::ofstream(file, std::ios::binary)
            << text.replace(text.find("Small Laser\nHeat"), 11, "Plasma Rifle");
        err += file + ": line " + std::to_string(item_line) +
               ": refused: unknown item \"Plasma Rifle\" in Left Arm\n";
        break;
      }
      case 3:  // the design of three files before
        std::ofstream(file, std::ios::binary) << named(i - 3);
        err += file + ": refused: \"Sparrow SP-" + std::to_string(i - 3) + "\" is in " +
               "MECH.DAT already\n";
        break;
      default:  // no such file
        err += file + ": refused: No such file or directory\n";
    }
  }
  err += "kestrand-data: " + std::to_string(kFiles / 5 * 3) + " of " + std::to_string(kFiles) +
         " files refused; none of them was written\n";
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  for (bool one : {false, true}) {
    SCOPED_TRACE(one ? "one processor" : "every processor");
    const std::string mech = one ? "ONE.DAT" : "ALL.DAT";
    std::vector<std::string> a = args;
    a.insert(a.begin() + 1, mech);
    // The command runs where this thread may: on one processor, or on all of this process's.
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(first, &only);
    if (one) {
      ASSERT_EQ(sched_setaffinity(0, sizeof only, &only), 0);
    }
    const int status = Run(a);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out_, out);
    std::string expected = err;
    for (size_t at = 0; (at = expected.find("MECH.DAT", at)) != std::string::npos;)
      expected.replace(at, 8, mech);
    EXPECT_EQ(err_, expected);
    std::vector<std::string> stored;
    for (const MecRecord& m : Mechs(mech)) stored.push_back(m.MECH_NAME.trimmed());
    EXPECT_EQ(stored, names);
  }
}

TEST_F(MtfTool, ImportCreatesTheMechFileAndNeedsTheTables) {
  WriteDesigns();
  EXPECT_EQ(Run({"mtf-import", "NEW.DAT", "quad.mtf"}), 0) << err_;
  EXPECT_EQ(Mechs("NEW.DAT").size(), 1u);
  EXPECT_FALSE(fs::exists("NEW.DAT-lock") && fs::exists("NEW.DAT.new-lock"));
  TempDir elsewhere;
  ChangeDir cd(elsewhere.path());
  EXPECT_EQ(Run({"mtf-import", "MECH.DAT", dir().File("quad.mtf")}), 1);
  EXPECT_NE(err_.find("WEP1.DAT: FILE NOT FOUND"), std::string::npos) << err_;
  EXPECT_NE(err_.find("run the command in the directory of the data files"), std::string::npos);
  EXPECT_FALSE(fs::exists("MECH.DAT"));
}

// Export, then import into a fresh directory: the same records, byte for byte.
TEST_F(MtfTool, ExportThenImportGivesTheSameRecords) {
  std::vector<std::string> files = WriteDesigns();
  files.insert(files.begin(), {"mtf-import", "MECH.DAT"});
  ASSERT_EQ(Run(files), 0) << err_;
  ASSERT_EQ(Run({"mtf-export", "MECH.DAT", "designs"}), 0) << err_;
  EXPECT_EQ(err_, "kestrand-data: 4 designs written to designs\n");
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator("designs")) written.push_back(e.path().filename());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"Bulwark BLW-3R.mtf", "Kestrel Prime.mtf",
                                               "Sparrow SP-1.mtf", "Tortoise TRT-2Q.mtf"}));

  TempDir other;
  for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"})
    fs::copy_file(name, other.File(name));
  std::vector<std::string> back = {"mtf-import", other.File("MECH.DAT")};
  for (const std::string& f : written) back.push_back("designs/" + f);
  {
    ChangeDir cd(other.path());
    for (std::string& f : back)
      if (f.starts_with("designs/")) f = dir().File(f);
    ASSERT_EQ(Run(back), 0) << err_;
  }
  std::vector<MecRecord> a = Mechs(), b = Mechs(other.File("MECH.DAT"));
  ASSERT_EQ(a.size(), b.size());
  auto by_name = [](const MecRecord& x, const MecRecord& y) {
    return x.MECH_NAME.str() < y.MECH_NAME.str();
  };
  std::sort(a.begin(), a.end(), by_name);
  std::sort(b.begin(), b.end(), by_name);
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof a[i]), 0) << a[i].MECH_NAME.trimmed();
}

TEST_F(MtfTool, ExportOfNamedMechs) {
  std::vector<std::string> files = WriteDesigns();
  files.insert(files.begin(), {"mtf-import", "MECH.DAT"});
  ASSERT_EQ(Run(files), 0) << err_;
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "one", "Kestrel Prime"}), 0) << err_;
  EXPECT_EQ(ReadAll("one/Kestrel Prime.mtf").substr(0, 28), "chassis:Kestrel\nmodel:Prime\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("one"), fs::directory_iterator()), 1);
  // A name that names no mech: nothing is written.
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "two", "Kestrel Prime", "Nobody"}), 1);
  EXPECT_EQ(err_, "kestrand-data: no mech named \"Nobody\" in MECH.DAT\n");
  EXPECT_FALSE(fs::exists("two"));
}

// An export with --replace over an earlier one: each design replaces the file of its name
// whole, and nothing is left beside the designs.
TEST_F(MtfTool, ExportReplacesTheFilesOfItsNamesWhole) {
  std::vector<std::string> files = WriteDesigns();
  files.insert(files.begin(), {"mtf-import", "MECH.DAT"});
  ASSERT_EQ(Run(files), 0) << err_;
  ASSERT_EQ(Run({"mtf-export", "MECH.DAT", "first"}), 0) << err_;
  fs::create_directory("again");
  std::ofstream("again/Sparrow SP-1.mtf") << "an older design";
  ASSERT_EQ(Run({"mtf-export", "MECH.DAT", "again", "--replace"}), 0) << err_;
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator("again")) {
    written.push_back(e.path().filename());
    EXPECT_EQ(ReadAll(e.path().string()), ReadAll("first/" + e.path().filename().string()))
        << e.path();
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"Bulwark BLW-3R.mtf", "Kestrel Prime.mtf",
                                               "Sparrow SP-1.mtf", "Tortoise TRT-2Q.mtf"}));
}

// Names in the directory that are no design file: without --replace each is skipped and left
// as it is (a FIFO is not opened); with it, a directory and a link are refused in the words of
// every command that writes, and nothing is written through the link.
TEST_F(MtfTool, ExportLeavesNamesThatAreNoDesignFile) {
  std::vector<std::string> files = WriteDesigns();
  files.insert(files.begin(), {"mtf-import", "MECH.DAT"});
  ASSERT_EQ(Run(files), 0) << err_;
  fs::create_directory("out");
  std::ofstream("elsewhere.txt") << "keep\n";
  fs::create_directory("out/Sparrow SP-1.mtf");
  fs::create_symlink("../nowhere.txt", "out/Tortoise TRT-2Q.mtf");
  fs::create_symlink("../elsewhere.txt", "out/Kestrel Prime.mtf");
  ASSERT_EQ(::mkfifo("out/Bulwark BLW-3R.mtf", 0600), 0);
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "out"}), 1);
  for (const char* name : {"Sparrow SP-1", "Tortoise TRT-2Q", "Kestrel Prime", "Bulwark BLW-3R"})
    EXPECT_NE(err_.find(std::string("\"") + name + "\": skipped: out/" + name +
                        ".mtf is there already (--replace writes over it)\n"),
              std::string::npos)
        << name << "\n"
        << err_;
  EXPECT_TRUE(err_.ends_with("kestrand-data: 0 designs written to out, 4 skipped\n")) << err_;
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "out", "Sparrow SP-1", "Tortoise TRT-2Q",
                 "Kestrel Prime", "--replace"}),
            1);
  EXPECT_EQ(err_,
            "kestrand-data: \"Sparrow SP-1\": not exported: out/Sparrow SP-1.mtf: a directory\n"
            "kestrand-data: \"Tortoise TRT-2Q\": not exported: out/Tortoise TRT-2Q.mtf: a link: "
            "nothing is written through one (\"-\" is standard output)\n"
            "kestrand-data: \"Kestrel Prime\": not exported: out/Kestrel Prime.mtf: a link: "
            "nothing is written through one (\"-\" is standard output)\n"
            "kestrand-data: 0 designs written to out\n"
            "kestrand-data: 3 not exported\n");
  EXPECT_EQ(ReadAll("elsewhere.txt"), "keep\n");
  EXPECT_FALSE(fs::exists("nowhere.txt"));
  EXPECT_TRUE(fs::is_empty("out/Sparrow SP-1.mtf"));
  EXPECT_TRUE(fs::is_fifo("out/Bulwark BLW-3R.mtf"));
  EXPECT_EQ(std::distance(fs::directory_iterator("out"), fs::directory_iterator()), 4);
}

// An export of many more designs than are made ahead of the writing: every file in key order,
// each name's message in that order, every file the same as when the names were free.
TEST_F(MtfTool, ExportOfManyDesignsKeepsTheirOrder) {
  const std::string light = DesignFile("light_biped.mtf");
  std::vector<std::string> args = {"mtf-import", "MECH.DAT"};
  constexpr int kDesigns = 700;
  for (int i = 0; i < kDesigns; ++i) {
    const std::string name = "m" + std::to_string(i) + ".mtf";
    std::string text = light;
    text.replace(text.find("SP-1"), 4, "SP-" + std::to_string(1000 + i));
    std::ofstream(name, std::ios::binary) << text;
    args.push_back(name);
  }
  ASSERT_EQ(Run(args), 0) << err_.substr(0, 300);
  ASSERT_EQ(Run({"mtf-export", "MECH.DAT", "all"}), 0) << err_.substr(0, 300);
  EXPECT_EQ(err_, "kestrand-data: 700 designs written to all\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("all"), fs::directory_iterator()), kDesigns);
  // Names taken here and there: each skipped in turn, the others written as before.
  fs::create_directory("some");
  std::string expected;
  for (int i = 0; i < kDesigns; i += 97) {
    const std::string name = "Sparrow SP-" + std::to_string(1000 + i);
    std::ofstream("some/" + name + ".mtf") << "mine";
    expected += "kestrand-data: \"" + name + "\": skipped: some/" + name +
                ".mtf is there already (--replace writes over it)\n";
  }
  expected += "kestrand-data: 692 designs written to some, 8 skipped\n";
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "some"}), 1);
  EXPECT_EQ(err_, expected);
  for (int i = 0; i < kDesigns; ++i) {
    const std::string name = "Sparrow SP-" + std::to_string(1000 + i) + ".mtf";
    const std::string text = ReadAll("all/" + name);
    ASSERT_NE(text.find("model:SP-" + std::to_string(1000 + i) + "\n"), std::string::npos) << name;
    EXPECT_EQ(ReadAll("some/" + name), i % 97 == 0 ? "mine" : text) << name;
  }
}

// Imports at the same moment on one MECH.DAT: every design once, whichever run added it.
TEST_F(MtfTool, ConcurrentImportsAddEachDesignOnce) {
  const std::string light = DesignFile("light_biped.mtf");
  std::vector<std::string> files;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "c" + std::to_string(i) + ".mtf";
    std::string text = light;
    text.replace(text.find("SP-1"), 4, "SP-" + std::to_string(1000 + i));
    std::ofstream(name, std::ios::binary) << text;
    files.push_back(name);
  }
  for (int runs : {2, 8}) {
    SCOPED_TRACE(std::to_string(runs) + " runs");
    const std::string mech = "C" + std::to_string(runs) + ".DAT";
    std::vector<std::unique_ptr<TempDir>> logs;
    std::vector<ProgramRun> results(static_cast<size_t>(runs));
    std::vector<std::thread> threads;
    // Every run's folder is made before the first run starts: the threads read the list.
    for (int r = 0; r < runs; ++r) logs.push_back(std::make_unique<TempDir>());
    for (int r = 0; r < runs; ++r) {
      std::vector<std::string> args = {KESTRAND_DATA_TOOL, "mtf-import", mech};
      args.insert(args.end(), files.begin(), files.end());
      threads.emplace_back([&, r, args] {
        results[static_cast<size_t>(r)] = RunProgram(args, logs[static_cast<size_t>(r)]->path());
      });
    }
    for (std::thread& t : threads) t.join();
    size_t imported = 0, already = 0;
    for (const ProgramRun& run : results) {
      EXPECT_NE(run.status, -1);
      for (size_t at = 0; (at = run.out.find(": imported ", at)) != std::string::npos; ++at)
        ++imported;
      for (size_t at = 0; (at = run.err.find(" already\n", at)) != std::string::npos; ++at)
        ++already;
    }
    EXPECT_EQ(imported, 1000u);
    EXPECT_EQ(already, static_cast<size_t>(runs - 1) * 1000u) << results[0].err.substr(0, 300);
    std::vector<MecRecord> mechs = Mechs(mech);
    std::set<std::string> names;
    for (const MecRecord& m : mechs) names.insert(m.MECH_NAME.trimmed());
    EXPECT_EQ(mechs.size(), 1000u);
    EXPECT_EQ(names.size(), 1000u);
  }
}

// What an import kept goes back out with the export, from MECH.DAT.
TEST_F(MtfTool, ExportWritesBackWhatTheImportKept) {
  std::ofstream("harrier.mtf", std::ios::binary) << DesignFile("current_biped.mtf");
  ASSERT_EQ(Run({"mtf-import", "MECH.DAT", "harrier.mtf"}), 0) << err_;
  ASSERT_EQ(Run({"mtf-export", "MECH.DAT", "out"}), 0) << err_;
  const std::string out = ReadAll("out/Harrier HR-5K.mtf");
  for (const char* line :
       {"mul id:4417\n", "era:3039\n", "source:Field Notes 3039\n", "quirk:imp_com\n",
        "weaponquirk:accurate:RT:1:ISLBXAC10\n", "systemmode:COMMUNICATIONS:Beacon 4\n",
        "ISLBXAC10, Right Torso, Ammo:20\n", "ISLBXAC10 CL Ammo\n", "IS Ammo MG - Full\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_EQ(out.find("Era:3050"), std::string::npos);
}

// An export replaces no file without --replace and says what it skipped; no target is written
// through a link.
TEST_F(MtfTool, ExportReplacesNoFileUnlessAsked) {
  std::vector<std::string> files = WriteDesigns();
  files.insert(files.begin(), {"mtf-import", "MECH.DAT"});
  ASSERT_EQ(Run(files), 0) << err_;
  ASSERT_EQ(Run({"mtf-export", "MECH.DAT", "out"}), 0) << err_;
  const std::string original = ReadAll("out/Sparrow SP-1.mtf");
  std::ofstream("out/Sparrow SP-1.mtf", std::ios::binary) << "mine\n";
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "out", "Sparrow SP-1", "Tortoise TRT-2Q"}), 1);
  EXPECT_EQ(err_,
            "kestrand-data: \"Sparrow SP-1\": skipped: out/Sparrow SP-1.mtf is there already "
            "(--replace writes over it)\n"
            "kestrand-data: \"Tortoise TRT-2Q\": skipped: out/Tortoise TRT-2Q.mtf is there "
            "already (--replace writes over it)\n"
            "kestrand-data: 0 designs written to out, 2 skipped\n");
  EXPECT_EQ(ReadAll("out/Sparrow SP-1.mtf"), "mine\n");
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "out", "Sparrow SP-1", "--replace"}), 0) << err_;
  EXPECT_EQ(ReadAll("out/Sparrow SP-1.mtf"), original);
  // A link in the directory is not written through, even when asked to replace.
  std::ofstream("elsewhere.txt") << "keep\n";
  fs::remove("out/Bulwark BLW-3R.mtf");
  fs::create_symlink(fs::absolute("elsewhere.txt"), "out/Bulwark BLW-3R.mtf");
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "out", "Bulwark BLW-3R", "--replace"}), 1);
  EXPECT_NE(err_.find("a link: nothing is written through"), std::string::npos) << err_;
  EXPECT_EQ(ReadAll("elsewhere.txt"), "keep\n");
  for (const auto& e : fs::directory_iterator("out"))
    EXPECT_EQ(e.path().string().find(".part-"), std::string::npos) << e.path();
}

// check: one line per broken rule, naming the design, the place and the figures.
TEST_F(MtfTool, CheckFindsEachBrokenRuleOnce) {
  std::vector<std::string> files = WriteDesigns();
  files.insert(files.begin(), {"mtf-import", "MECH.DAT"});
  ASSERT_EQ(Run(files), 0) << err_;
  EXPECT_EQ(Run({"check", "MECH.DAT"}), 0) << out_ << err_;
  EXPECT_EQ(out_, "");
  std::map<std::string, MecRecord> base;
  for (const MecRecord& m : Mechs()) base[m.MECH_NAME.trimmed()] = m;
  struct Fault {
    const char* name;
    const char* from;
    void (*spoil)(MecRecord&);
    const char* line;
  };
  const Fault faults[] = {
      {"Heavy", "Sparrow SP-1", [](MecRecord& m) { data::MechWeapon(m, 1).tons = 5; },
       "\"Heavy\": weight 24 tons, over the tonnage of 20"},
      {"Crowded", "Bulwark BLW-3R", [](MecRecord& m) { m.C_LA_USED = 9; },
       "\"Crowded\": Left Arm: 13 slots used, the location holds 12"},
      // The armour faults take their points from the legs: the same weight.
      {"Thick Head", "Sparrow SP-1",
       [](MecRecord& m) {
         m.A_LL = m.A_LL.value() - (12 - m.A_HEAD.value());
         m.A_HEAD = 12;
       },
       "\"Thick Head\": Head: armour 12 above the maximum of 9"},
      {"Thick Back", "Sparrow SP-1",
       [](MecRecord& m) {
         const double more = 9 - m.A_CTR.value();
         m.A_CTR = 9;
         m.A_LL = m.A_LL.value() - std::ceil(more / 2);
         m.A_RL = m.A_RL.value() - std::floor(more / 2);
       },
       "\"Thick Back\": Center Torso: rear armour 9 above the maximum of 4 (12 less the front "
       "8)"},
      {"Thin Leg", "Sparrow SP-1", [](MecRecord& m) { m.A_RL = -1; },
       "\"Thin Leg\": Right Leg: armour -1 below 0"},
      {"Cold", "Sparrow SP-1", [](MecRecord& m) { m.HEAT_SINK = 8; },
       "\"Cold\": 8 heat sinks, fewer than the 10 the rules ask"},
      {"Odd Tons", "Sparrow SP-1", [](MecRecord& m) { m.TONNAGE = 23; },
       "\"Odd Tons\": no row for 23 tons in INTERNAL.DAT"},
      {"Odd Engine", "Sparrow SP-1", [](MecRecord& m) { m.ENGINE = 123; },
       "\"Odd Engine\": no engine of rating 123 in ENGINES.DAT"},
      {"Unknown", "Sparrow SP-1", [](MecRecord& m) { data::MechWeapon(m, 1).weapon = "PlasmaGn"; },
       "\"Unknown\": Right Arm: \"PlasmaGn\" is not in WEP1.DAT"},
      {"Mixed", "Kestrel Prime", [](MecRecord& m) { data::MechWeapon(m, 2).weapon = "MedLaser"; },
       "\"Mixed\": Left Arm: \"MedLaser\" is an item of the Inner Sphere on a Clan design"},
      {"Fast", "Sparrow SP-1", [](MecRecord& m) { m.WALK = 9; },
       "\"Fast\": walk 9, the engine rating 120 on 20 tons gives 6"},
  };
  {
    MecRecord buffer;
    RecordFile file(data::MecLayout(), &buffer);
    file.SetPath("MECH.DAT");
    ASSERT_EQ(file.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
    for (const Fault& f : faults) {
      buffer = base.at(f.from);
      f.spoil(buffer);
      buffer.MECH_NAME = f.name;
      ASSERT_EQ(file.Add(), Err::kOk) << LastErrorText();
    }
  }
  std::vector<std::string> args = {"check", "MECH.DAT"};
  for (const Fault& f : faults) args.push_back(f.name);
  args.push_back("Sparrow SP-1");
  EXPECT_EQ(Run(args), 1) << err_;
  std::string expected;
  for (const Fault& f : faults) expected += std::string(f.line) + "\n";
  EXPECT_EQ(out_, expected);
  EXPECT_EQ(Run({"check", "MECH.DAT", "Sparrow SP-1", "Tortoise TRT-2Q"}), 0) << out_;
  EXPECT_EQ(out_, "");

  // Design files: one that passes, one our rules refuse (with its line), one that is no design.
  // The head's armour takes its points from the legs: the same weight.
  std::string light = DesignFile("light_biped.mtf");
  std::string thick = light;
  thick.replace(thick.find("HD Armor:6"), 10, "HD Armor:12");
  thick.replace(thick.find("LL Armor:6"), 10, "LL Armor:3");
  thick.replace(thick.find("RL Armor:6"), 10, "RL Armor:3");
  std::ofstream("thick.mtf", std::ios::binary) << thick;
  std::ofstream("junk.mtf", std::ios::binary) << "hello\n";
  EXPECT_EQ(Run({"check", "light_biped.mtf", "quad.mtf"}), 0) << out_ << err_;
  EXPECT_EQ(out_, "");
  EXPECT_EQ(Run({"check", "light_biped.mtf", "thick.mtf"}), 1);
  const int line =
      1 + static_cast<int>(std::count(thick.begin(), thick.begin() + thick.find("HD Armor"), '\n'));
  EXPECT_EQ(out_, "thick.mtf: line " + std::to_string(line) +
                      ": HD Armor:12 is above the limit of 9 for 20 tons\n");
  EXPECT_EQ(Run({"check", "thick.mtf", "junk.mtf"}), 2);
  EXPECT_NE(err_.find("junk.mtf: cannot be read: not a design file"), std::string::npos) << err_;
  EXPECT_EQ(Run({"check", "NONE.DAT"}), 2);
}

// check of a design file that breaks several rules: one line for each, in the order of the file
// lines, none twice (the refusal the build meets and the built record's own finding are one),
// while the import still refuses the file at its first refusal.
TEST_F(MtfTool, CheckListsEveryRuleADesignFileBreaks) {
  WriteDesigns();
  struct Fault {
    std::vector<std::pair<const char*, const char*>> edits;  // each text once in the file
    const char* at;                                          // the line the finding names
    const char* text;
  };
  // In the order of their lines; each keeps the line count, so that the lines hold together.
  const Fault faults[] = {
      {{{"Right Torso:\nHeat Sink\nHeat Sink\n-Empty-\n-Empty-\n-Empty-\n-Empty-\n",
         "Right Torso:\nHeat Sink\nHeat Sink\nAC/5\nAC/5\nAC/5\nAC/5\n"}},
       "Mass:",
       "over weight: 28 tons on 20"},
      {{{"Walk MP:6", "Walk MP:7"}},
       "Walk MP:",
       "walk 7, the engine rating 120 on 20 tons gives 6"},
      // The head's armour takes its points from the legs: the same weight.
      {{{"HD Armor:6", "HD Armor:12"}, {"LL Armor:6", "LL Armor:3"}, {"RL Armor:6", "RL Armor:3"}},
       "HD Armor:",
       "HD Armor:12 is above the limit of 9 for 20 tons"},
      {{{"Cockpit\n-Empty-\nSensors\n", "Cockpit\nLarge Laser\nLarge Laser\n"}},
       "Large Laser",
       "no room for \"Large Laser\" in Head: 1 slots free there"},
  };
  auto spoil = [](std::string text, const Fault& f) {
    for (auto [from, to] : f.edits) {
      const size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, std::strlen(from), to);
    }
    return text;
  };
  auto finding = [](const std::string& file, const std::string& text, const Fault& f) {
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(text.find(f.at));
    return file + ": line " + std::to_string(1 + std::count(text.begin(), end, '\n')) + ": " +
           f.text + "\n";
  };
  std::string all = DesignFile("light_biped.mtf"), expected;
  for (const Fault& f : faults) {
    const std::string one = spoil(DesignFile("light_biped.mtf"), f);
    std::ofstream("one.mtf", std::ios::binary) << one;
    EXPECT_EQ(Run({"check", "one.mtf"}), 1) << f.text << err_;
    EXPECT_EQ(out_, finding("one.mtf", one, f));
    all = spoil(all, f);
  }
  for (const Fault& f : faults) expected += finding("all.mtf", all, f);
  std::ofstream("all.mtf", std::ios::binary) << all;
  EXPECT_EQ(Run({"check", "light_biped.mtf", "all.mtf", "quad.mtf"}), 1) << err_;
  EXPECT_EQ(out_, expected);

  EXPECT_EQ(Run({"mtf-import", "MECH.DAT", "all.mtf"}), 1);
  EXPECT_EQ(out_, "");
  // The build meets the armour before the items and the save; the walk is only noted.
  const Fault& first = faults[2];
  std::string refusal = finding("all.mtf", all, first);
  refusal.insert(refusal.find(first.text), "refused: ");
  EXPECT_EQ(err_, refusal + "kestrand-data: 1 of 1 files refused; none of them was written\n");
  EXPECT_FALSE(fs::exists("MECH.DAT") && !Mechs().empty());
}

// ---- print: one implementation, two doors ----

class MtfPrint : public MtfTool {
 protected:
  void SetUp() override {
    MtfTool::SetUp();
    std::vector<std::string> files = WriteDesigns();
    // A name with a character outside ASCII, as a UTF-8 file writes it.
    std::string light = DesignFile("light_biped.mtf");
    light.replace(light.find("Sparrow"), 7, "Kr\xC3\xA4he");
    std::ofstream("umlaut.mtf", std::ios::binary) << light;
    files.push_back("umlaut.mtf");
    files.insert(files.begin(), {"mtf-import", "MECH.DAT"});
    ASSERT_EQ(Run(files), 0) << err_;
  }
  // Positions the buffer on the mech named `name` as the print selection leaves it.
  void Choose(const std::string& name) {
    for (const MecRecord& m : Mechs())
      if (m.MECH_NAME.trimmed() == name) {
        MEC = m;
        PRINT_MECH_NAME = m.MECH_NAME;
        return;
      }
    ADD_FAILURE() << "no mech " << name;
  }
};

TEST_F(MtfPrint, SheetsAreThoseOfTheMenus) {
  struct Case {
    const char* name;
    void (*damage)();
    void (*status)();
  };
  const Case cases[] = {{"Sparrow SP-1", REP2, STATUSRPT},
                        {"Bulwark BLW-3R", REP2, STATUSRPT},
                        {"Kestrel Prime", REP2, STATUSRPT},
                        {"Tortoise TRT-2Q", REP2Q, STATUSRPTQ}};
  std::string unit;  // what printing every sheet, one mech after the other, appends
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each to a file of its own: the quad sheets append to what a file holds.
    const std::string d = std::string("D") + c.name[0] + ".TXT", s = "S" + d.substr(1);
    Choose(c.name);
    PrintThroughMenus(c.damage, d);
    Choose(c.name);
    PrintThroughMenus(c.status, s);
    const std::string damage = ReadAll(d), status = ReadAll(s);
    ASSERT_GT(damage.size(), 1000u);
    ASSERT_GT(status.size(), 1000u);
    EXPECT_NE(damage.find(c.name), std::string::npos);
    ASSERT_EQ(Run({"print", "MECH.DAT", "damage", "out.txt", c.name}), 0) << err_;
    EXPECT_TRUE(ReadAll("out.txt") == damage);
    ASSERT_EQ(Run({"print", "MECH.DAT", "status", "-", c.name}), 0) << err_;
    EXPECT_TRUE(out_ == status);
    ASSERT_EQ(Run({"print", "MECH.DAT", "both", "-", c.name}), 0) << err_;
    EXPECT_TRUE(out_ == damage + status);
    unit += damage + status;
  }
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "unit.txt", "Sparrow SP-1", "Bulwark BLW-3R",
                 "Kestrel Prime", "Tortoise TRT-2Q"}),
            0)
      << err_;
  EXPECT_TRUE(ReadAll("unit.txt") == unit);
}

// Mechs with the same key fields print together, one report for them, from the menus and from
// the command line alike: a twin of a design beside it, and a name asked twice.
TEST_F(MtfPrint, MechsWithTheSameKeyFieldsPrintTogether) {
  Choose("Bulwark BLW-3R");
  MEC.A_HEAD = 5;  // the twin differs in a value both sheets show
  ASSERT_EQ(data::MechFile().Add(), Err::kOk);
  std::string menus;
  for (const char* name : {"Kestrel Prime", "Bulwark BLW-3R"})
    for (void (*sheet)() : {REP2, STATUSRPT}) {
      Choose(name);
      PrintThroughMenus(sheet, "M.TXT");
      const std::string report = ReadAll("M.TXT");
      size_t sheets = 0;
      for (size_t at = report.find(name); at != std::string::npos; at = report.find(name, at + 1))
        ++sheets;
      EXPECT_EQ(sheets, name[0] == 'B' ? 2u : 1u) << name;
      menus += report;
    }
  ASSERT_EQ(
      Run({"print", "MECH.DAT", "both", "-", "Kestrel Prime", "Bulwark BLW-3R", "Kestrel Prime"}),
      0)
      << err_;
  EXPECT_TRUE(out_ == menus);
}

TEST_F(MtfPrint, ListsAreThoseOfTheMenus) {
  PrintThroughMenus(PRTMECLST, "M.TXT");
  ASSERT_EQ(Run({"print", "MECH.DAT", "mechlist", "-"}), 0) << err_;
  EXPECT_TRUE(out_ == ReadAll("M.TXT"));
  EXPECT_NE(out_.find("Tortoise TRT-2Q"), std::string::npos);
  PrintThroughMenus(PRTWEPLST, "W.TXT");
  ASSERT_EQ(Run({"print", "MECH.DAT", "weaponlist", "w.txt"}), 0) << err_;
  EXPECT_TRUE(ReadAll("w.txt") == ReadAll("W.TXT"));
  EXPECT_EQ(Run({"print", "MECH.DAT", "weaponlist", "-", "Kestrel Prime"}), 1);
  EXPECT_EQ(err_, "kestrand-data: the weapons list takes no mech names\n");

  // The mech list of named mechs is the list of a file holding only those.
  ASSERT_EQ(Run({"print", "MECH.DAT", "mechlist", "-", "Tortoise TRT-2Q", "Kestrel Prime"}), 0);
  const std::string named = out_;
  TempDir other;
  for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"})
    fs::copy_file(name, other.File(name));
  const std::string quad = dir().File("quad.mtf"), clan = dir().File("clan_xl_double.mtf");
  ChangeDir cd(other.path());
  ASSERT_EQ(Run({"mtf-import", "MECH.DAT", quad, clan}), 0) << err_;
  ASSERT_EQ(Run({"print", "MECH.DAT", "mechlist", "-"}), 0) << err_;
  EXPECT_TRUE(out_ == named);
}

TEST_F(MtfPrint, Utf8IsTheSameReportInUnicode) {
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "-", "Krähe SP-1"}), 0) << err_;
  const std::string cp437 = out_;
  EXPECT_NE(cp437.find("Kr\x84he SP-1"), std::string::npos);
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "-", "Krähe SP-1", "--utf8"}), 0) << err_;
  EXPECT_TRUE(out_ == Cp437TextToUtf8(cp437));
  for (const char* shown : {"Krähe SP-1", "┌", "■", "│", "\r\n", "\f"})
    EXPECT_NE(out_.find(shown), std::string::npos) << shown;
}

TEST_F(MtfPrint, RefusalsWriteNothing) {
  std::ofstream("keep.txt") << "kept";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  fs::create_symlink("MECH.DAT", "link.txt");
  const Case cases[] = {
      {{"print", "MECH.DAT", "both", "keep.txt", "Nobody"}, "no mech named \"Nobody\""},
      {{"print", "MECH.DAT", "sheet", "keep.txt"}, "\"sheet\" is none of"},
      {{"print", "MECH.DAT", "mechlist", "OUT.dat"}, "is not written over a data file"},
      {{"print", "MECH.DAT", "mechlist", "link.txt"}, "a link: nothing is written through"},
      {{"print", "NONE.DAT", "mechlist", "keep.txt"}, "NONE.DAT: FILE NOT FOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[3]);
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
  EXPECT_EQ(ReadAll("keep.txt"), "kept");
  EXPECT_FALSE(fs::exists("OUT.dat"));
  EXPECT_EQ(Mechs().size(), 5u);
}

// ---- print as pages: PDF and HTML ----

// The files of the current directory that a print may have left beside its output.
std::vector<std::string> PartFiles() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().find(".part-") != std::string::npos ||
        e.path().filename().string().rfind("$T", 0) == 0)
      names.push_back(e.path().filename());
  return names;
}

TEST_F(MtfPrint, EveryReportComesBackFromItsPdfLineForLine) {
  struct Case {
    std::vector<std::string> what;  // the report and its mechs
    Paper paper;
  };
  const Case cases[] = {
      {{"damage", "Kestrel Prime"}, Paper::kA4},
      {{"damage", "Tortoise TRT-2Q"}, Paper::kLetter},
      {{"status", "Sparrow SP-1"}, Paper::kLetter},
      {{"status", "Tortoise TRT-2Q"}, Paper::kA4},
      {{"both", "Bulwark BLW-3R", "Tortoise TRT-2Q", "Krähe SP-1"}, Paper::kA4},
      {{"mechlist"}, Paper::kLetter},
      {{"weaponlist"}, Paper::kA4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what[0] + (c.what.size() > 1 ? " " + c.what[1] : std::string()));
    std::vector<std::string> text_args = {"print", "MECH.DAT", c.what[0], "-"};
    text_args.insert(text_args.end(), c.what.begin() + 1, c.what.end());
    ASSERT_EQ(Run(text_args), 0) << err_;
    const auto pages = TextPages(out_);
    ASSERT_GE(pages.size(), 1u);
    std::vector<std::string> pdf_args = text_args;
    pdf_args[3] = "report.pdf";
    pdf_args.insert(pdf_args.end(),
                    {"--paper", c.paper == Paper::kA4 ? std::string("a4") : std::string("letter")});
    ASSERT_EQ(Run(pdf_args), 0) << err_;
    EXPECT_EQ(PdfInfo("report.pdf", "Pages"), std::to_string(pages.size()));
    EXPECT_NE(PdfInfo("report.pdf", "Page size").find(c.paper == Paper::kA4 ? "(A4)" : "(letter)"),
              std::string::npos);
    for (size_t p = 0; p < pages.size(); ++p)
      EXPECT_EQ(PdfPageText("report.pdf", static_cast<int>(p + 1), c.paper), pages[p])
          << "page " << p + 1;
  }
  // One page a sheet: two sheets for each of three mechs.
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "three.pdf", "Bulwark BLW-3R", "Tortoise TRT-2Q",
                 "Krähe SP-1", "--paper", "a4"}),
            0);
  EXPECT_EQ(PdfInfo("three.pdf", "Pages"), "6");
  EXPECT_TRUE(PartFiles().empty());
}

TEST_F(MtfPrint, TheDamageSheetsArmourDiagramIsOneConnectedFrame) {
  ASSERT_EQ(Run({"print", "MECH.DAT", "damage", "-", "Kestrel Prime"}), 0) << err_;
  const std::vector<std::string> text = TextPages(out_)[0];
  ASSERT_EQ(Run({"print", "MECH.DAT", "damage", "d.pdf", "Kestrel Prime", "--paper", "a4"}), 0);
  const int dpi = 72;
  const Gray image = Render("d.pdf", 1, dpi);
  ASSERT_GT(image.width, 0);
  const PageGeometry g = GeometryOf(Paper::kA4, kPageColumns, kDejaVuSansMono);
  // The text's first line is the sheet's first: where the frame stands in the grid.
  auto cell = [&](int row, int col) {
    const std::string line = Utf8ToCp437(text[static_cast<size_t>(row)]);
    return static_cast<size_t>(col) < line.size()
               ? static_cast<int>(static_cast<uint8_t>(line[static_cast<size_t>(col)]))
               : ' ';
  };
  struct Case {
    const char* what;
    CellRun run;
  };
  const Case cases[] = {
      {"its top", {.at = 14, .from = 0, .to = 29}},
      {"the right arm's outer side", {.down = true, .at = 0, .from = 14, .to = 26}},
      {"the right leg's inner side", {.down = true, .at = 6, .from = 22, .to = 33}},
      {"the rear's top", {.at = 14, .from = 31, .to = 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cells of the run are box-drawing characters (CP437 0xB3-0xDA) ...
    for (int k = c.run.from; k <= c.run.to; ++k) {
      const int code = c.run.down ? cell(k, c.run.at) : cell(c.run.at, k);
      EXPECT_TRUE(code >= 0xB3 && code <= 0xDA) << k << ": " << code;
    }
    // ... and drawn, they make one line.
    EXPECT_TRUE(UnbrokenLine(image, g, dpi, c.run));
  }
  // Where the sheet has letters between the frame's sides there is no line.
  EXPECT_FALSE(UnbrokenLine(image, g, dpi, {.at = 15, .from = 1, .to = 3}));
}

TEST_F(MtfPrint, ThePdfIsTheSameEveryTimeOnAnyOutput) {
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "a.pdf", "--paper", "letter"}), 0) << err_;
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "b.pdf", "--paper", "letter"}), 0) << err_;
  const std::string pdf = ReadAll("a.pdf");
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_TRUE(ReadAll("b.pdf") == pdf);
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "-", "--pdf", "--paper", "letter"}), 0) << err_;
  EXPECT_TRUE(out_ == pdf);
  // --pdf whatever the name; the extension alone otherwise, in any case.
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "sheets.txt", "--pdf", "--paper", "letter"}), 0);
  EXPECT_TRUE(ReadAll("sheets.txt") == pdf);
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "SHEETS.PDF", "--paper", "letter"}), 0);
  EXPECT_TRUE(ReadAll("SHEETS.PDF") == pdf);
  std::string fonts = ToolOutput({"pdffonts", "a.pdf"});
  EXPECT_NE(fonts.find("+DejaVuSansMono"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;  // every font embedded
}

TEST_F(MtfPrint, HtmlIsOnePreASheetEscaped) {
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "-", "Kestrel Prime", "Tortoise TRT-2Q"}), 0);
  const auto pages = TextPages(out_);
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "sheets.htm", "Kestrel Prime", "Tortoise TRT-2Q"}), 0)
      << err_;
  const std::string html = ReadAll("sheets.htm");
  ASSERT_EQ(Run({"print", "MECH.DAT", "both", "-", "Kestrel Prime", "Tortoise TRT-2Q", "--html"}),
            0);
  EXPECT_TRUE(out_ == html);
  size_t pres = 0;
  for (size_t at = html.find("<pre"); at != std::string::npos; at = html.find("<pre", at + 1))
    ++pres;
  EXPECT_EQ(pres, pages.size());
  EXPECT_EQ(pres, 4u);
  EXPECT_NE(html.find("Weapons &amp; Equipment"), std::string::npos);
  EXPECT_EQ(html.find("Weapons & Equipment"), std::string::npos);
  EXPECT_NE(html.find("┌──"), std::string::npos);
  EXPECT_NE(html.find("Tortoise TRT-2Q"), std::string::npos);
}

TEST_F(MtfPrint, APrintThatCannotBeDoneLeavesNothing) {
  std::ofstream("keep.pdf") << "kept";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"print", "MECH.DAT", "both", "keep.pdf", "Nobody"}, "no mech named \"Nobody\""},
      {{"print", "MECH.DAT", "both", "keep.pdf", "--pdf", "--html"}, "one format at a time"},
      {{"print", "MECH.DAT", "both", "keep.pdf", "--paper", "a5"}, "--paper takes a4 or letter"},
      {{"print", "MECH.DAT", "both", "keep.pdf", "--paper"}, "--paper takes a4 or letter"},
      {{"print", "MECH.DAT", "both", "nodir/x.pdf"}, "nodir/x.pdf: No such file or directory"},
      {{"print", "MECH.DAT", "both", "x.pdf", "--pdf", "--utf8"}, "--utf8 is for text"},
      {{"print", "MECH.DAT", "both", "x.pdf", "--utf8"}, "--utf8 is for text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[3] + " " + c.args.back());
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
  EXPECT_EQ(ReadAll("keep.pdf"), "kept");
  EXPECT_FALSE(fs::exists("x.pdf"));
  EXPECT_TRUE(PartFiles().empty());
}

// The sheets' four files are opened together; a file missing is told as when they were opened one
// after the other: the first in the order MECH.DAT, WEP1.DAT, ENGINES.DAT, INTERNAL.DAT.
TEST_F(MtfPrint, TheFirstMissingDataFileIsTheOneTold) {
  std::ofstream("keep.txt") << "kept";
  struct Case {
    std::string mech;
    std::vector<std::string> away;
    std::string told;
  };
  const Case cases[] = {
      {"NONE.DAT", {"ENGINES.DAT", "INTERNAL.DAT"}, "NONE.DAT: FILE NOT FOUND"},
      {"MECH.DAT", {"INTERNAL.DAT", "WEP1.DAT"}, "WEP1.DAT: FILE NOT FOUND"},
      {"MECH.DAT", {"INTERNAL.DAT", "ENGINES.DAT"}, "ENGINES.DAT: FILE NOT FOUND"},
      {"MECH.DAT", {"INTERNAL.DAT"}, "INTERNAL.DAT: FILE NOT FOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    for (const std::string& f : c.away) fs::rename(f, f + ".away");
    EXPECT_EQ(Run({"print", c.mech, "both", "keep.txt"}), 1);
    EXPECT_EQ(err_, "kestrand-data: " + c.told +
                        " (2); run the command in the directory of the data files\n");
    for (const std::string& f : c.away) fs::rename(f + ".away", f);
  }
  EXPECT_EQ(ReadAll("keep.txt"), "kept");
  EXPECT_EQ(Run({"print", "MECH.DAT", "both", "keep.txt"}), 0) << err_;
}

// MECH.DAT with the pages of its keys zeroed or overwritten and every record intact: print,
// export, mtf-export and mtf-import work as on the sound file (the commands do not read the whole
// file at the open; the first read or add that meets the damage rebuilds the keys), the records
// keep their bytes and numbers, and a file whose records are damaged is each command's clear
// error, the file left as it was.
TEST_F(MtfPrint, CommandsWorkOnAFileWithDamagedKeys) {
  data::MechFile().Close();  // the commands are alone on the file, as a player runs them
  const std::string kRecords = "SELECT recno, hex(data) FROM records NOT INDEXED ORDER BY recno";
  const std::string records = Sqlite("MECH.DAT", kRecords);
  std::string light = DesignFile("light_biped.mtf");
  light.replace(light.find("Sparrow"), 7, "Finch");
  std::ofstream("new.mtf", std::ios::binary) << light;
  struct Command {
    std::vector<std::string> args;
    std::string output;  // a file; empty: standard output
  };
  const Command commands[] = {
      {{"print", "MECH.DAT", "both", "-"}, ""},
      {{"print", "MECH.DAT", "mechlist", "-"}, ""},
      {{"print", "MECH.DAT", "both", "-", "Tortoise TRT-2Q"}, ""},
      {{"export", "MECH", "MECH.DAT", "-"}, ""},
      {{"mtf-export", "MECH.DAT", "out", "Kestrel Prime"}, "out/Kestrel Prime.mtf"},
      {{"mtf-import", "MECH.DAT", "new.mtf"}, ""},
  };
  const std::string good = ReadAll("MECH.DAT");
  auto run = [&](const Command& c) {
    fs::remove_all("out");
    fs::create_directory("out");
    const int status = Run(c.args);
    return std::make_pair(status, c.output.empty() ? out_ : ReadAll(c.output));
  };
  std::vector<std::pair<int, std::string>> expected;
  for (const Command& c : commands) {
    expected.push_back(run(c));
    ASSERT_EQ(expected.back().first, 0) << c.args[0] << ": " << err_;
    ASSERT_FALSE(expected.back().second.empty()) << c.args[0];
    { std::ofstream("MECH.DAT", std::ios::binary | std::ios::trunc) << good; }
  }
  const std::vector<long> keys = PagesOf("MECH.DAT", "key_%"),
                          table = PagesOf("MECH.DAT", "records");
  ASSERT_GE(keys.size(), 1u);
  ASSERT_GE(table.size(), 2u);
  struct Damage {
    const char* what;
    std::vector<long> pages;
    char fill;
    bool records_damaged;
  };
  const Damage damages[] = {
      {"every key's pages zeroed", keys, '\0', false},
      {"every key's pages overwritten", keys, '\x5A', false},
      {"the records' first page zeroed", {table[0]}, '\0', true},
  };
  for (const Damage& d : damages)
    for (size_t i = 0; i < std::size(commands); ++i) {
      const Command& c = commands[i];
      SCOPED_TRACE(std::string(d.what) + ": " + c.args[0] + " " + c.args[2]);
      { std::ofstream("MECH.DAT", std::ios::binary | std::ios::trunc) << good; }
      FillPages("MECH.DAT", d.pages, d.fill);
      const std::string damaged = ReadAll("MECH.DAT");
      const auto [status, output] = run(c);
      if (d.records_damaged) {
        EXPECT_EQ(status, 1);
        EXPECT_NE(err_.find("DATA FILE DAMAGED"), std::string::npos) << err_;
        EXPECT_TRUE(ReadAll("MECH.DAT") == damaged) << "the damaged file was changed";
        continue;
      }
      EXPECT_EQ(status, 0) << err_;
      EXPECT_TRUE(output == expected[i].second) << output;
      const std::string now = Sqlite("MECH.DAT", kRecords);
      EXPECT_EQ(now.rfind(records, 0), 0u) << "records or their numbers changed";
      EXPECT_EQ(now.size() > records.size(), c.args[0] == "mtf-import");
    }
}

// The program's Disk destination: a name ending in .PDF or .HTM writes pages of the very report
// the text file holds.
TEST_F(MtfPrint, ADiskFileNamedPdfOrHtmHoldsTheReportAsPages) {
  setenv("PAPERSIZE", "a4", 1);
  Choose("Tortoise TRT-2Q");
  PrintThroughMenus(REP2Q, "q.txt");
  Choose("Tortoise TRT-2Q");
  PrintThroughMenus(REP2Q, "q.pdf");
  const auto pages = TextPages(ReadAll("Q.TXT"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(PdfInfo("Q.PDF", "Pages"), "1");
  EXPECT_EQ(PdfPageText("Q.PDF", 1, Paper::kA4), pages[0]);

  PrintThroughMenus(PRTWEPLST, "w.txt");
  PrintThroughMenus(PRTWEPLST, "w.htm");
  const std::string html = ReadAll("W.HTM");
  EXPECT_EQ(html.substr(0, 15), "<!DOCTYPE html>");
  size_t pres = 0;
  for (size_t at = html.find("<pre"); at != std::string::npos; at = html.find("<pre", at + 1))
    ++pres;
  EXPECT_EQ(pres, TextPages(ReadAll("W.TXT")).size());
  EXPECT_TRUE(PartFiles().empty());

  // Letter where the machine's paper is Letter.
  setenv("PAPERSIZE", "letter", 1);
  PrintThroughMenus(PRTMECLST, "m.pdf");
  unsetenv("PAPERSIZE");
  EXPECT_NE(PdfInfo("M.PDF", "Page size").find("(letter)"), std::string::npos);
}

TEST_F(MtfPrint, AMissingFontOrLibraryIsToldAndTheOldFileKept) {
  const std::string font = PageFontFile();
  const std::string library = PdfLibrary();
  struct Case {
    std::string font, library;
    const char* message;
  };
  const Case cases[] = {
      {dir().File("none.ttf"), library, "Cannot write Q.PDF: FONT FILE MISSING"},
      {font, "libkestrand-none.so.2", "Cannot write Q.PDF: PDF LIBRARY MISSING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::ofstream("Q.PDF") << "older";
    SetPageFontFile(c.font);
    SetPdfLibrary(c.library);
    Choose("Tortoise TRT-2Q");
    screen().Keys({'D', keys::kEnter});
    screen().Type("q.pdf");
    screen().Keys({keys::kEnter, keys::kEnter});
    screen().Then([&] { EXPECT_TRUE(screen().Contains(c.message)) << screen().Text(); });
    screen().Keys({keys::kEnter});
    REP2Q();
    SetPageFontFile(font);
    SetPdfLibrary(library);
    EXPECT_EQ(ACTION, 0);
    EXPECT_EQ(screen().pending(), 0u);
    EXPECT_EQ(ReadAll("Q.PDF"), "older");
    EXPECT_TRUE(PartFiles().empty());
  }
}

// Every command that writes a file follows one rule: a data file and every file that belongs to
// it is refused, and so is a link; a device or FIFO is written into and stays one; "-" is
// standard output.
TEST_F(MtfPrint, EveryWritingCommandFollowsTheOneRule) {
  ASSERT_EQ(Run({"print", "MECH.DAT", "mechlist", "-"}), 0) << err_;
  const std::string list = out_;
  ASSERT_EQ(Run({"export", "WEP1", "WEP1.DAT", "-"}), 0) << err_;
  const std::string table = out_;
  EXPECT_FALSE(fs::exists("-"));
  ASSERT_NE(table.find("ITEM,SHORT"), std::string::npos);
  ASSERT_EQ(Run({"export", "WEP1", "WEP1.DAT"}), 0) << err_;
  EXPECT_EQ(out_, table);

  // Files that belong to the data files, as they stand beside them while the program runs.
  for (const char* f : {"WEP1.DAT-new-host-4242", "MECH.DAT.import-4242"})
    std::ofstream(f) << "belongs to a data file";
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator("."))
    if (e.is_regular_file()) before[e.path().filename().string()] = ReadAll(e.path().string());
  fs::create_symlink("nowhere.txt", "dangling");
  const std::vector<std::string> refused = {"MECH.DAT",
                                            "ENGINES.DAT",
                                            "MECH.DAT-lock",
                                            "MECH.DAT-journal",
                                            "WEP1.DAT-new-host-4242",
                                            "MECH.DAT.import-4242",
                                            "dangling"};
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"print", "MECH.DAT", "mechlist", name},
          std::vector<std::string>{"export", "WEP1", "WEP1.DAT", name}}) {
      EXPECT_EQ(Run(args), 1) << args[0];
      EXPECT_NE(err_.find(name + ": "), std::string::npos) << err_;
    }
  }
  // mtf-export writes its designs by the same rule: a design's name taken by a link is refused,
  // even when asked to replace what is there.
  fs::create_directory("designs");
  fs::create_symlink("../MECH.DAT-lock", "designs/Kestrel Prime.mtf");
  EXPECT_EQ(Run({"mtf-export", "MECH.DAT", "designs", "Kestrel Prime", "--replace"}), 1);
  EXPECT_NE(err_.find("a link"), std::string::npos) << err_;
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadAll(name), bytes) << name;
  EXPECT_FALSE(fs::exists("nowhere.txt"));

  // A character device (a node of its own, as a printer's would be) and a FIFO: written into.
  if (::mknod("mynull", S_IFCHR | 0666, makedev(1, 3)) != 0)
    fs::create_symlink("/dev/null", "mynull");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"print", "MECH.DAT", "mechlist", "OUT"},
        std::vector<std::string>{"export", "WEP1", "WEP1.DAT", "OUT"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> to_device = args;
    to_device.back() = "mynull";
    EXPECT_EQ(Run(to_device), 0) << err_;
    struct stat st;
    ASSERT_EQ(::stat("mynull", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // The process's own standard output by name (where nothing can be made beside it).
    std::vector<std::string> to_stdout = args;
    to_stdout.back() = "/dev/fd/1";
    EXPECT_EQ(Run(to_stdout), 0) << err_;
    EXPECT_EQ(out_, args[0] == "print" ? list : table);
    std::string got;
    std::thread reader([&] {
      std::ifstream in("fifo", std::ios::binary);
      got.assign(std::istreambuf_iterator<char>(in), {});
    });
    std::vector<std::string> to_fifo = args;
    to_fifo.back() = "fifo";
    EXPECT_EQ(Run(to_fifo), 0) << err_;
    reader.join();
    EXPECT_EQ(got, args[0] == "print" ? list : table);
    ASSERT_EQ(::lstat("fifo", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

// The tool says the system's reason: a full disk, a directory that is a file.
TEST_F(MtfPrint, MessagesNameTheSystemsReason) {
  // A device that is always full: a node of its own, or a link to the system's.
  if (::mknod("full", S_IFCHR | 0666, makedev(1, 7)) != 0) fs::create_symlink("/dev/full", "full");
  std::ofstream("plain") << "a file";
  fs::create_directory("dir");
  fs::create_symlink("dir", "dirlink");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"export", "WEP1", "WEP1.DAT", "full"}, "full: No space left on device"},
      {{"print", "MECH.DAT", "mechlist", "full"}, "full: No space left on device"},
      {{"export", "WEP1", "WEP1.DAT", "dirlink"}, "dirlink: a link"},
      {{"export", "WEP1", "WEP1.DAT", "dir"}, "dir: a directory"},
      {{"export", "WEP1", "WEP1.DAT", "nodir/m.csv"}, "nodir/m.csv: No such file or directory"},
      {{"export", "WEP1", "WEP1.DAT", "plain/m.csv"}, "plain/m.csv: Not a directory"},
      {{"mtf-export", "MECH.DAT", "plain"}, "plain: Not a directory"},
      {{"mtf-export", "MECH.DAT", "-"}, "- is none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(err_.find("File exists"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("FILE INPUT/OUTPUT ERROR"), std::string::npos) << err_;
  }
  EXPECT_EQ(ReadAll("plain"), "a file");
  struct stat st;
  ASSERT_EQ(::stat("full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace kestrand::testing
