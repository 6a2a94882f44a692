// Start-up time: from the start of the program to the main menu waiting for its first key, with
// the shipped data files. In-process on the headless screen, and the real program on a pty; and
// the start of kestrand-data (its usage text) against /bin/true.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/scratch_dir.h"
#include "bench/tool_run.h"
#include "runtime/headless.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A play directory holding the shipped files and the MECH.DAT a first start creates.
struct PlayDir : kestrand::bench::ScratchDir {
  PlayDir() : ScratchDir("startup-bench", true) {}
};

// KESTRAND on the headless screen: Enter leaves the splash; the time is taken when the main
// menu first waits, and Ctrl-Esc then closes it.
void BM_StartToMainMenuInProcess(benchmark::State& state) {
  PlayDir dir;
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  for (auto _ : state) {
    auto& screen = kestrand::screen::UseHeadless();
    Clock::time_point reached{};
    screen.Keys({kestrand::keys::kEnter});
    screen.Then([&reached] { reached = Clock::now(); });
    screen.Keys({kestrand::keys::kCtrlEsc});
    const Clock::time_point start = Clock::now();
    KESTRAND();
    state.SetIterationTime(std::chrono::duration<double>(reached - start).count());
    kestrand::RegisterAtEnd(nullptr);
  }
  fs::current_path(old);
}
BENCHMARK(BM_StartToMainMenuInProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reads the pty until `text` has appeared in what the program wrote since `seen`.
bool ReadUntil(int fd, std::string& out, const std::string& text, int timeout_ms = 5000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[8192];
  while (out.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// The real program on an 80x25 pty: from fork to the splash (the files are open then), and on
// to the main menu after Enter; the figure is the whole way to the main menu.
void BM_StartToMainMenuOnPty(benchmark::State& state) {
  PlayDir dir;
  double to_splash_ms = 0;
  for (auto _ : state) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const Clock::time_point start = Clock::now();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
      state.SkipWithError("forkpty failed");
      return;
    }
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      execl(KESTRAND_BINARY, KESTRAND_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string out;
    const bool splash = ReadUntil(master, out, "Press Any Key to Continue");
    const Clock::time_point splash_at = Clock::now();
    bool menu = false;
    if (splash && write(master, "\r", 1) == 1) menu = ReadUntil(master, out, "Kestrand Main Menu");
    const Clock::time_point menu_at = Clock::now();
    // Leave: Esc closes the menu, Enter the farewell screen.
    if (write(master, "\x1b", 1) == 1) {
      std::string rest;
      if (ReadUntil(master, rest, "Press Enter To Exit") && write(master, "\r", 1) == 1) {
        std::string drain;
        ReadUntil(master, drain, "\x01never", 2000);
      }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!splash || !menu) {
      state.SkipWithError("the program did not reach the main menu");
      return;
    }
    to_splash_ms += std::chrono::duration<double, std::milli>(splash_at - start).count();
    state.SetIterationTime(std::chrono::duration<double>(menu_at - start).count());
  }
  state.counters["to_splash_ms"] =
      benchmark::Counter(to_splash_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToMainMenuOnPty)->UseManualTime()->Unit(benchmark::kMillisecond);

// kestrand-data started for its usage text, and /bin/true, in turns: what the tool's start costs
// before any command (loading, binding and its own set-up). Medians; `ratio` is ours over true.
void BM_DataToolStart(benchmark::State& state) {
  std::vector<double> ours, base;
  for (auto _ : state) {
    const kestrand::bench::ToolRun run = kestrand::bench::RunTool({KESTRAND_DATA_TOOL, "help"});
    if (run.seconds <= 0) {
      state.SkipWithError("kestrand-data did not start");
      return;
    }
    state.SetIterationTime(run.seconds);
    ours.push_back(run.seconds);
    base.push_back(kestrand::bench::RunTool({"/bin/true"}).seconds);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["ours_ms"] = median(ours) * 1e3;
  state.counters["true_ms"] = median(base) * 1e3;
  state.counters["ratio"] = median(base) > 0 ? median(ours) / median(base) : 0;
}
BENCHMARK(BM_DataToolStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
