// The design-file and print commands of kestrand-data at the size of a large collection:
// importing 1,000 to 4,000 design files, exporting 2,500 to 10,000 mechs, printing both sheets
// of 2,500 to 10,000 mechs, and the damage sheets of 1,000 and 10,000 mechs as PDF with the
// command's peak memory. Each runs the real command, as a player would; the steps show whether
// the time grows linearly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/scratch_dir.h"
#include "data/globals.h"
#include "data/records.h"
#include "exchange/mtf_export.h"
#include "exchange/mtf_import.h"
#include "exchange/mtf_names.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using kestrand::data::MecRecord;

constexpr int kFiles = 4000;
constexpr int kMechs = 10000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A design of the test set, renamed to number `i`.
std::string Design(int i) {
  static const std::vector<std::string> designs = [] {
    std::vector<std::string> d;
    for (const char* f : {"light_biped.mtf", "assault_biped.mtf", "clan_xl_double.mtf", "quad.mtf"})
      d.push_back(ReadAll(std::string(KESTRAND_SOURCE_DIR) + "/tests/mtf/designs/" + f));
    return d;
  }();
  std::string text = designs[static_cast<size_t>(i) % designs.size()];
  size_t model = text.find('\n', text.find('\n') + 1) + 1;
  size_t end = text.find('\n', model);
  char name[16];
  std::snprintf(name, sizeof name, "N%05d", i);
  return text.replace(model, end - model, name);
}

// Runs the command; with `usage`, what it used (its peak memory).
bool Run(const std::vector<std::string>& argv, struct rusage* usage = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  struct rusage used {};
  wait4(pid, &status, 0, &used);
  if (usage != nullptr) *usage = used;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A data directory with the shipped tables, kFiles design files, and mech files of 1,000, 2,500,
// 5,000 and 10,000 mechs built from the designs. Removed when the benchmark ends.
struct Scratch {
  kestrand::bench::ScratchDir dir{"mtf-bench", true};
  Scratch() {
    dir.Enter();
    fs::create_directory("designs");
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "designs/%05d.mtf", i);
      std::ofstream(name, std::ios::binary) << Design(i);
    }
    for (kestrand::data::DataFileInfo info : kestrand::data::DataFiles())
      if (std::string(info.name) != "MECH" &&
          !kestrand::Ok(info.file().Open(kestrand::OpenMode::kShared)))
        std::abort();
    kestrand::exchange::Tables tables;
    std::string why;
    if (!tables.Load(&why)) std::abort();
    std::vector<MecRecord> mechs;
    for (int i = 0; i < kMechs; ++i) {
      kestrand::exchange::Built built;
      kestrand::exchange::mtf::Refusal refusal;
      if (!kestrand::exchange::ImportText(
              Design(i), tables, kestrand::exchange::mtf::Names::Builtin(), &built, &refusal))
        std::abort();
      mechs.push_back(built.mech);
    }
    for (int n : {1000, 2500, 5000, 10000}) {
      MecRecord buffer;
      kestrand::RecordFile file(kestrand::data::MecLayout(), &buffer);
      file.SetPath(MechFile(n));
      if (!kestrand::Ok(file.Create()) || !kestrand::Ok(file.AddBatch(mechs.data(), n)))
        std::abort();
      file.Close();
    }
    for (kestrand::data::DataFileInfo info : kestrand::data::DataFiles()) info.file().Close();
  }
  static std::string MechFile(long n) { return "M" + std::to_string(n) + ".DAT"; }
};
Scratch& S() {
  static Scratch s;
  return s;
}

// Times the command `args` per iteration; `before` runs untimed ahead of each one.
void TimeCommand(benchmark::State& state, const std::vector<std::string>& args,
                 const std::function<void()>& before) {
  for (auto _ : state) {
    state.PauseTiming();
    before();
    state.ResumeTiming();
    if (!Run(args)) state.SkipWithError(("the command failed: " + args[1]).c_str());
  }
}

void BM_ImportDesignFiles(benchmark::State& state) {
  S();
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> args = {KESTRAND_DATA_TOOL, "mtf-import", "IMPORT.DAT"};
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "designs/%05d.mtf", i);
    args.push_back(name);
  }
  TimeCommand(state, args, [] {
    for (const char* suffix : {"", "-lock", "-journal"})
      fs::remove(std::string("IMPORT.DAT") + suffix);
  });
  state.counters["files"] = n;
  state.counters["per_file_us"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExportMechs(benchmark::State& state) {
  S();
  const long n = state.range(0);
  TimeCommand(state, {KESTRAND_DATA_TOOL, "mtf-export", Scratch::MechFile(n), "exported"},
              [] { fs::remove_all("exported"); });
  state.counters["mechs"] = static_cast<double>(n);
}

void BM_PrintBothSheets(benchmark::State& state) {
  S();
  const long n = state.range(0);
  TimeCommand(state, {KESTRAND_DATA_TOOL, "print", Scratch::MechFile(n), "both", "sheets.txt"},
              [] {});
  state.counters["mechs"] = static_cast<double>(n);
  state.counters["file_MB"] = static_cast<double>(fs::file_size("sheets.txt")) / 1e6;
}

// The damage sheet of every mech as a PDF, a page a sheet: the time a page, and the command's
// peak memory, which stays the same from 1,000 sheets to 10,000 as the pages are written as they
// are made.
void BM_PrintDamageSheetsAsPdf(benchmark::State& state) {
  S();
  const long n = state.range(0);
  struct rusage used {};
  for (auto _ : state)
    if (!Run({KESTRAND_DATA_TOOL, "print", Scratch::MechFile(n), "damage", "sheets.pdf", "--paper",
              "a4"},
             &used))
      state.SkipWithError("the command failed: print");
  state.counters["pages"] = static_cast<double>(n);
  state.counters["ms_per_page"] = benchmark::Counter(
      static_cast<double>(n) / 1e3,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_MiB"] = static_cast<double>(used.ru_maxrss) / 1024;
  state.counters["file_MB"] = static_cast<double>(fs::file_size("sheets.pdf")) / 1e6;
}

// Three sizes of each, timed as the commands run (a few seconds each at most); the steps show
// whether the time grows linearly.
void Steps(benchmark::internal::Benchmark* b, std::initializer_list<int> sizes) {
  for (int n : sizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}
BENCHMARK(BM_ImportDesignFiles)->Apply([](auto* b) { Steps(b, {1000, 2000, 4000}); });
BENCHMARK(BM_ExportMechs)->Apply([](auto* b) { Steps(b, {2500, 5000, 10000}); });
BENCHMARK(BM_PrintBothSheets)->Apply([](auto* b) { Steps(b, {2500, 5000, 10000}); });
BENCHMARK(BM_PrintDamageSheetsAsPdf)->Apply([](auto* b) { Steps(b, {1000, 10000}); });

}  // namespace

BENCHMARK_MAIN();
