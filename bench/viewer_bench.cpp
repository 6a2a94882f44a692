// The report viewer on a report of 1,000,000 lines: Ctrl-PgDn to the end, and a search for a text
// near the start, against `wc -l` and `cp` on the same file. Peak memory is printed too: the
// viewer's share stays bounded by its page cache, whatever the size of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/scratch_dir.h"
#include "printing/printing.h"
#include "runtime/headless.h"
#include "runtime/keys.h"

extern char** environ;

namespace {
namespace keys = kestrand::keys;
constexpr long kLines = 1000000;

// A scratch directory holding the report, made once and removed at exit.
struct Scratch {
  kestrand::bench::ScratchDir dir{"viewer-bench"};
  std::string report = dir / "REPORT.TXT";
  Scratch() {
    std::ofstream out(report, std::ios::binary);
    std::string line;
    char buf[128];
    for (long i = 1; i <= kLines; ++i) {
      // Lines as the weapons list writes them, with the odd run of empty lines.
      if (i % 1000 == 0) {
        out << "\r\n\r\n\r\n";
        continue;
      }
      std::snprintf(
          buf, sizeof buf,
          "\rW%07ld   Weapon %07ld        3  5    -    1-3   4-6   7-9     1.0    1  10  \n", i, i);
      out << buf;
    }
    dir.Enter();
  }
};
Scratch& S() {
  static Scratch s;
  return s;
}

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&fa);
}

void View(std::initializer_list<int> script, const char* typed = nullptr,
          std::initializer_list<int> after = {}) {
  auto& h = kestrand::screen::UseHeadless();
  h.Keys(script);
  if (typed != nullptr) h.Type(typed);
  h.Keys(after);
  h.Keys({keys::kEsc});
  VIEW_(S().report);
}

void BM_ViewerCtrlPgDnToTheEnd(benchmark::State& state) {
  S();
  for (auto _ : state) View({keys::kCtrlPgDn});
  state.counters["lines"] = kLines;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(S().report)) / 1e6;
  // The whole process, benchmark library included: far below the size of the file.
  state.counters["peak_rss_MB"] = static_cast<double>(MaxRssKb()) / 1e3;
}
BENCHMARK(BM_ViewerCtrlPgDnToTheEnd)->Unit(benchmark::kMillisecond);

void BM_ViewerEndThenSearchNearTheStart(benchmark::State& state) {
  S();
  for (auto _ : state)
    View({keys::kCtrlPgDn, keys::kCtrlPgUp, keys::kCtrlS}, "weapon 0000500", {keys::kEnter});
}
BENCHMARK(BM_ViewerEndThenSearchNearTheStart)->Unit(benchmark::kMillisecond);

// The worst case: a text that is nowhere, searched through the whole report, first while the
// lines are numbered and then again through the index.
void BM_ViewerSearchNotFoundTwice(benchmark::State& state) {
  S();
  for (auto _ : state) View({keys::kCtrlS}, "nowhere", {keys::kEnter, keys::kCtrlN});
}
BENCHMARK(BM_ViewerSearchNotFoundTwice)->Unit(benchmark::kMillisecond);

void BM_WcL(benchmark::State& state) {
  S();
  for (auto _ : state) Run({"wc", "-l", S().report});
}
BENCHMARK(BM_WcL)->Unit(benchmark::kMillisecond);

void BM_Cp(benchmark::State& state) {
  S();
  std::string copy = S().dir / "COPY.TXT";
  for (auto _ : state) Run({"cp", S().report, copy});
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
