// The real program in tmux: the weapons list sent to the screen, paged, searched and closed,
// leaving no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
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

// From the splash screen to the weapons list in the viewer: Tables, the list, Screen, begin.
::testing::AssertionResult ShowWeaponsListOnScreen(e2e::TmuxSession& s) {
  struct Step {
    const char* wait;  // shown before the keys go
    std::vector<std::string> keys;
  };
  const Step steps[] = {
      {"Press Any Key to Continue", {"Enter"}},
      {"Kestrand Main Menu", {"Down", "Down", "Down", "Enter"}},
      {"Edit Tables", {"Down", "Down", "Down", "Enter"}},
      {"Please choose a destination for the report", {"S", "Enter"}},
      {"Press <Enter> to begin", {"Enter"}},
  };
  for (const Step& step : steps) {
    if (!s.WaitFor(step.wait)) return ::testing::AssertionFailure() << s.Capture();
    for (const std::string& key : step.keys) s.Run({"send-keys", "-t", "e2e", key});
  }
  return ::testing::AssertionSuccess();
}

TEST(WeaponsListE2eTest, ScreenListIsPagedSearchedAndRemoved) {
  TempDir dir;
  ShipTables(dir);
  e2e::TmuxSession s({KESTRAND_BINARY}, dir.path());
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(ShowWeaponsListOnScreen(s));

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
    ASSERT_TRUE(ShowWeaponsListOnScreen(s));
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

}  // namespace
}  // namespace kestrand::testing
