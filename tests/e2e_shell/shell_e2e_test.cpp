// The real program in tmux: first start, the fatal start without WEP1.DAT, the repair of a
// dropped key index, the Esc chain through the menus and the keys that end the farewell screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "runtime/program.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;

// Polls `pred` until it holds or the deadline passes.
template <typename Pred>
bool Eventually(Pred pred, int timeout_ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return true;
}

class ShellE2eTest : public ::testing::Test {
 protected:
  void Ship(const std::string& name, const std::string& from = KESTRAND_SHIPPED_DIR) {
    fs::copy_file(fs::path(from) / name, fs::path(dir_.path()) / name);
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // Starts the program. A small shell around it keeps its exit status in a file, since tmux
  // does not always learn the status of a pane's process. With `record`, everything the program
  // writes to the terminal is kept as well: it then starts on one Enter, once tmux records.
  std::unique_ptr<TmuxSession> Start(bool record = false,
                                     const std::string& binary = KESTRAND_BINARY) {
    const std::string script = std::string(record ? "read go; " : "") +
                               "\"$0\"; echo $? > \"$1.new\"; mv \"$1.new\" \"$1\"";
    auto s = std::make_unique<TmuxSession>(
        std::vector<std::string>{"sh", "-c", script, binary, output_.File("status")},
        dir_.path());
    EXPECT_TRUE(s->started()) << s->error();
    if (record && s->started()) {
      EXPECT_EQ(
          s->Run({"pipe-pane", "-t", "e2e", "-o", "cat > '" + output_.File("out") + "'"}).status,
          0);
      s->SendKeys({"Enter"});
    }
    return s;
  }
  // The program's exit status once it has ended; -1 if it still runs at the deadline.
  int ExitStatus() {
    int status = -1;
    Eventually([&] {
      std::ifstream in(output_.File("status"));
      return static_cast<bool>(in >> status);
    });
    fs::remove(output_.File("status"));
    return status;
  }
  std::string Output() const { return ReadAll(output_.File("out")); }

  // The farewell screen rings on a key that does not end it; tmux flags the bell.
  static bool Rang(TmuxSession& s) {
    return Eventually([&] { return s.Query("#{window_bell_flag}") == "1"; });
  }

  TempDir dir_;
  TempDir output_;
};

TEST_F(ShellE2eTest, FirstStartCreatesTheMissingFilesAndShowsTheMainMenu) {
  Ship("WEP1.DAT");
  auto s = Start();
  ASSERT_TRUE(s->WaitFor("Press Any Key to Continue")) << s->Capture();
  for (const char* name : {"INTERNAL.DAT", "MECH.DAT", "ENGINES.DAT"})
    EXPECT_TRUE(fs::exists(File(name))) << name;
  s->SendKeys({"Enter"});
  EXPECT_TRUE(s->WaitFor("Kestrand Main Menu")) << s->Capture();
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitFor("Thank You For Trying Kestrand!")) << s->Capture();
  s->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_FALSE(fs::exists(File("ERROR.LOG")));
}

#ifdef KESTRAND_PLAY_BINARY
// The player's build, the one run.sh makes, on the data files that build ships: to the title
// screen, through the main menu and out through the farewell screen.
TEST_F(ShellE2eTest, ThePlayersBuildRunsFromTheTitleToTheFarewellScreen) {
  for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"})
    Ship(name, KESTRAND_PLAY_SHIPPED_DIR);
  auto s = Start(/*record=*/false, KESTRAND_PLAY_BINARY);
  ASSERT_TRUE(s->WaitFor("Press Any Key to Continue")) << s->Capture();
  EXPECT_EQ(s->Query("#{window_width}x#{window_height}"), "80x25");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Kestrand Main Menu")) << s->Capture();
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitFor("Thank You For Trying Kestrand!")) << s->Capture();
  s->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_TRUE(fs::exists(File("MECH.DAT")));
  EXPECT_FALSE(fs::exists(File("ERROR.LOG")));
}
#endif

TEST_F(ShellE2eTest, WithoutTheWeaponsFileTheErrorWindowEndsWithOne) {
  auto s = Start();
  ASSERT_TRUE(s->WaitFor("Press any key to exit to DOS...")) << s->Capture();
  EXPECT_TRUE(s->WaitFor("FILE NOT FOUND"));
  EXPECT_TRUE(s->WaitFor("An unexpected error has occurred."));
  // One line: date DD/MM/YY, time HH:MM, the code 2 as two bytes, the text in 40, the file it
  // concerns as the context, CR LF.
  const std::string log = ReadAll(File("ERROR.LOG"));
  ASSERT_EQ(log.size(), 65u) << ::testing::PrintToString(log);
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12}) EXPECT_TRUE(std::isdigit(log[i])) << i;
  EXPECT_EQ(log[2], '/');
  EXPECT_EQ(log[5], '/');
  EXPECT_EQ(log[10], ':');
  EXPECT_EQ(log.substr(13),
            std::string("\x02\x00", 2) + Pad("FILE NOT FOUND", 40) + "WEP1.DAT\r\n");
  EXPECT_FALSE(fs::exists(File("INTERNAL.DAT")));

  s->SendText("x");
  EXPECT_EQ(ExitStatus(), 1);
  EXPECT_EQ(s->Capture().find("Thank You For Trying"), std::string::npos) << s->Capture();
  EXPECT_EQ(ReadAll(File("ERROR.LOG")), log);
}

TEST_F(ShellE2eTest, ADroppedIndexOfTheMechFileIsRebuiltAtStart) {
  for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"}) Ship(name);
  {
    auto first = Start();
    ASSERT_TRUE(first->WaitFor("Press Any Key to Continue")) << first->Capture();
    first->SendKeys({"Escape"});
    ASSERT_TRUE(first->WaitFor("Thank You For Trying Kestrand!"));
    first->SendKeys({"Enter"});
    ASSERT_EQ(ExitStatus(), 0);
  }
  const std::string query =
      "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='records' AND sql IS NOT "
      "NULL ORDER BY name";
  const std::string indexes = Sqlite(File("MECH.DAT"), query);
  ASSERT_FALSE(indexes.empty());
  const std::string dropped = indexes.substr(0, indexes.find('\n'));
  Sqlite(File("MECH.DAT"), "DROP INDEX \\\"" + dropped + "\\\"");
  ASSERT_NE(Sqlite(File("MECH.DAT"), query), indexes);

  auto s = Start(/*record=*/true);
  ASSERT_TRUE(s->WaitFor("Press Any Key to Continue")) << s->Capture();
  EXPECT_NE(Output().find("Rebuilding Key Files For MECH"), std::string::npos);
  s->SendKeys({"Enter"});
  EXPECT_TRUE(s->WaitFor("Kestrand Main Menu"));
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitFor("Thank You For Trying Kestrand!"));
  s->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(Sqlite(File("MECH.DAT"), query), indexes);
  EXPECT_FALSE(fs::exists(File("ERROR.LOG")));
}

TEST_F(ShellE2eTest, EscWalksBackFromThePrintMenuToTheEnd) {
  for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"}) Ship(name);
  auto s = Start();
  ASSERT_TRUE(s->WaitFor("Press Any Key to Continue")) << s->Capture();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Kestrand Main Menu"));
  s->SendKeys({"Down", "Enter"});
  ASSERT_TRUE(s->WaitFor("Pick BattleMech Type")) << s->Capture();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Print Mech Menu")) << s->Capture();
  s->SendKeys({"Escape"});
  EXPECT_TRUE(s->WaitGone("Print Mech Menu")) << s->Capture();
  EXPECT_TRUE(s->WaitFor("Pick BattleMech Type"));
  s->SendKeys({"Escape"});
  EXPECT_TRUE(s->WaitGone("Pick BattleMech Type")) << s->Capture();
  EXPECT_TRUE(s->WaitFor("Kestrand Main Menu"));
  s->SendKeys({"Escape"});
  EXPECT_TRUE(s->WaitFor("Thank You For Trying Kestrand!")) << s->Capture();
  EXPECT_EQ(s->Capture().find("Kestrand Main Menu"), std::string::npos);
  s->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus(), 0);
}

// Esc on the splash ends the program through the farewell screen: the main menu, whose window
// the splash covers, is never sent to the terminal.
TEST_F(ShellE2eTest, EscOnTheSplashEndsWithoutShowingTheMainMenu) {
  for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"}) Ship(name);
  auto s = Start(/*record=*/true);
  ASSERT_TRUE(s->WaitFor("Press Any Key to Continue")) << s->Capture();
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitFor("Thank You For Trying Kestrand!")) << s->Capture();
  s->SendKeys({"Enter"});
  EXPECT_EQ(ExitStatus(), 0);
  const std::string out = Output();
  EXPECT_NE(out.find("Thank You For Trying Kestrand!"), std::string::npos);
  EXPECT_EQ(out.find("Kestrand Main Menu"), std::string::npos);
}

// Only Enter, Ctrl-Enter, Esc and Ctrl-Esc leave the farewell screen; another key rings.
TEST_F(ShellE2eTest, OnlyTheFourKeysEndTheFarewellScreen) {
  for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"}) Ship(name);
  for (const char* key : {"Enter", "C-Enter", "Escape", "C-Escape"}) {
    SCOPED_TRACE(key);
    auto s = Start();
    ASSERT_TRUE(s->WaitFor("Press Any Key to Continue")) << s->Capture();
    s->SendKeys({"Escape"});
    ASSERT_TRUE(s->WaitFor("Thank You For Trying Kestrand!")) << s->Capture();
    s->SendText("x");
    EXPECT_TRUE(Rang(*s));
    EXPECT_EQ(s->Query("#{pane_dead}"), "0");
    EXPECT_TRUE(s->WaitFor("Thank You For Trying Kestrand!"));
    s->SendKeys({key});
    EXPECT_EQ(ExitStatus(), 0);
  }
}

}  // namespace
}  // namespace kestrand::testing

namespace kestrand::testing {
namespace {

// Without a terminal the program says so and ends with 1, touching no file.
TEST_F(ShellE2eTest, WithoutATerminalTheProgramRefusesToStart) {
  Ship("WEP1.DAT");
  const std::string command = "cd '" + dir_.path() + "' && '" KESTRAND_BINARY "' </dev/null 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(out.find("terminal"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(File("MECH.DAT")));
}

}  // namespace
}  // namespace kestrand::testing
