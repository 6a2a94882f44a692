// The real program in tmux: the weapons list sent to the screen, paged, searched and closed,
// leaving no temporary file behind; and sent to a disk file named .PDF, which holds its pages.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "tests/support/poppler.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> TempFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.rfind("$T", 0) == 0) names.push_back(n);
  }
  return names;
}

// Waits until the program has ended; its exit status as tmux tells it ("" when tmux lost it: at
// times the pane dies before tmux has reaped the process), or nullopt when it still runs.
std::optional<std::string> EndStatus(e2e::TmuxSession& s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::string q = s.Query("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}");
    if (q.rfind("1:", 0) == 0) {
      std::string status = q.substr(2, q.find(':', 2) - 2);
      std::string signal = q.substr(q.find(':', 2) + 1);
      if (!signal.empty()) return "signal " + signal;
      if (!status.empty() || std::chrono::steady_clock::now() >= deadline) return status;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

std::string Row(e2e::TmuxSession& s, size_t row) {
  std::vector<std::string> lines = s.Lines();
  return row <= lines.size() ? lines[row - 1] : std::string();
}

// The three tables the program ships, in `dir`.
void ShipTables(const TempDir& dir) {
  for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"})
    fs::copy_file(fs::path(KESTRAND_SHIPPED_DIR) / name, fs::path(dir.path()) / name);
}

// From the splash screen to the weapons list: Tables, the list, then the destination: Screen, or
// Disk and the name `file`; begin.
::testing::AssertionResult PrintWeaponsList(e2e::TmuxSession& s, const std::string& file = {}) {
  struct Step {
    const char* wait;  // shown before the keys go
    std::vector<std::string> keys;
    std::string text = {};  // typed after the keys
    std::vector<std::string> then = {};
  };
  const Step steps[] = {
      {"Press Any Key to Continue", {"Enter"}},
      {"Kestrand Main Menu", {"Down", "Down", "Down", "Enter"}},
      {"Edit Tables", {"Down", "Down", "Down", "Enter"}},
      file.empty()
          ? Step{"Please choose a destination for the report", {"S", "Enter"}}
          : Step{"Please choose a destination for the report", {"D", "Enter"}, file, {"Enter"}},
      {"Press <Enter> to begin", {"Enter"}},
  };
  for (const Step& step : steps) {
    if (!s.WaitFor(step.wait)) return ::testing::AssertionFailure() << s.Capture();
    for (const std::string& key : step.keys) s.Run({"send-keys", "-t", "e2e", key});
    if (!step.text.empty()) s.SendText(step.text);
    for (const std::string& key : step.then) s.Run({"send-keys", "-t", "e2e", key});
  }
  return ::testing::AssertionSuccess();
}

TEST(WeaponsListE2eTest, ScreenListIsPagedSearchedAndRemoved) {
  TempDir dir;
  ShipTables(dir);
  e2e::TmuxSession s({KESTRAND_BINARY}, dir.path());
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(PrintWeaponsList(s));

  ASSERT_TRUE(s.WaitFor("Tech Base: Clan")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Rows 1-23")) << s.Capture();
  EXPECT_EQ(TempFiles(dir.path()).size(), 2u);  // the report and the viewer's line index

  s.SendKeys({"PageDown"});
  EXPECT_TRUE(s.WaitFor("Rows 24-46")) << s.Capture();
  s.SendKeys({"C-NPage"});
  EXPECT_TRUE(s.WaitFor("*** End of Report ***")) << s.Capture();
  s.SendKeys({"C-PPage"});
  EXPECT_TRUE(s.WaitFor("*** Start of Report ***")) << s.Capture();

  s.SendKeys({"C-s"});
  ASSERT_TRUE(s.WaitFor("Search for:")) << s.Capture();
  s.SendText("inner shpere");
  EXPECT_TRUE(s.WaitFor("Search for:INNER SHPERE")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("*** Found ***")) << s.Capture();
  EXPECT_NE(Row(s, 2).find("Tech Base: Inner Shpere"), std::string::npos) << s.Capture();

  s.SendKeys({"C-s"});
  ASSERT_TRUE(s.WaitFor("Search for:")) << s.Capture();
  s.SendText("no such weapon");
  s.SendKeys({"Enter"});
  EXPECT_TRUE(s.WaitFor("*** Not Found ***")) << s.Capture();

  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitFor("Edit Tables")) << s.Capture();
  EXPECT_TRUE(s.WaitGone("Rows ")) << s.Capture();
  EXPECT_TRUE(TempFiles(dir.path()).empty());

  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitFor("Kestrand Main Menu")) << s.Capture();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitFor("Thank You For Trying Kestrand!")) << s.Capture();
  // The farewell screen may not yet be waiting for its key when the first Enter arrives.
  for (int i = 0; i < 10 && !s.WaitExit(500); ++i) s.SendKeys({"Enter"});
  std::optional<std::string> status = EndStatus(s);
  ASSERT_TRUE(status.has_value()) << s.Capture();
  if (!status->empty()) {
    EXPECT_EQ(*status, "0");
  }
  EXPECT_TRUE(TempFiles(dir.path()).empty());
}

// Closing the terminal (SIGHUP) or ending the program (SIGTERM) while the viewer is open: the
// report and its line index go with the program, as the terminal is restored.
TEST(WeaponsListE2eTest, EndedBySignalWhileViewingLeavesNoTemporaryFile) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    ShipTables(dir);
    e2e::TmuxSession s({KESTRAND_BINARY}, dir.path());
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(PrintWeaponsList(s));
    ASSERT_TRUE(s.WaitFor("Rows 1-23")) << s.Capture();
    ASSERT_EQ(TempFiles(dir.path()).size(), 2u);

    const pid_t pid = static_cast<pid_t>(std::stol(s.Query("#{pane_pid}")));
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(pid, sig), 0);
    std::optional<std::string> status = EndStatus(s);
    ASSERT_TRUE(status.has_value()) << s.Capture();
    EXPECT_TRUE(TempFiles(dir.path()).empty()) << TempFiles(dir.path()).front();
  }
}

// A disk file named .PDF: the program draws the list's pages into it (on the machine's paper,
// here Letter), and leaves no temporary file.
TEST(WeaponsListE2eTest, ADiskFileNamedPdfGetsTheListsPages) {
  TempDir dir;
  ShipTables(dir);
  e2e::TmuxSession s({"env", "PAPERSIZE=letter", KESTRAND_BINARY}, dir.path());
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(PrintWeaponsList(s, "weapons.pdf"));
  ASSERT_TRUE(s.WaitGone("Press <Enter> to begin")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Edit Tables")) << s.Capture();
  const std::string pdf = dir.File("WEAPONS.PDF");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(pdf) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(pdf)) << s.Capture();
  EXPECT_TRUE(TempFiles(dir.path()).empty());

  // The pages are those of the list as text.
  ChangeDir cd(dir.path());
  ProgramRun text =
      RunProgram({KESTRAND_DATA_TOOL, "print", "MECH.DAT", "weaponlist", "-"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  const auto pages = TextPages(text.out);
  ASSERT_GT(pages.size(), 1u);
  EXPECT_EQ(PdfInfo(pdf, "Pages"), std::to_string(pages.size()));
  EXPECT_NE(PdfInfo(pdf, "Page size").find("(letter)"), std::string::npos);
  for (size_t p = 0; p < pages.size(); ++p)
    EXPECT_EQ(PdfPageText(pdf, static_cast<int>(p + 1), Paper::kLetter), pages[p]) << p + 1;
  s.SendKeys({"Escape"});
}

}  // namespace
}  // namespace kestrand::testing
