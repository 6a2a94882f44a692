// The weapons list of 100,000 rows written to a disk file, against the bare baseline that writes
// the same bytes from the plain SQLite query on the same file and key index (checked byte for
// byte), and against `cp` of the file it makes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bare_lists.h"
#include "bench/scratch_dir.h"
#include "data/globals.h"
#include "data/records.h"
#include "printing/printing.h"
#include "runtime/headless.h"
#include "runtime/keys.h"

extern char** environ;

namespace {
namespace keys = kestrand::keys;
constexpr int kRows = 100000;

struct Scratch {
  kestrand::bench::ScratchDir dir{"list-bench"};
  Scratch() {
    dir.Enter();
    kestrand::RecordFile& f = kestrand::data::WeaponsFile();
    if (!kestrand::Ok(f.Create())) std::abort();
    // One transaction for the whole table: a commit per record would take minutes.
    std::vector<kestrand::data::WepRecord> rows(kRows);
    for (int i = 0; i < kRows; ++i) rows[static_cast<size_t>(i)] = kestrand::bench::ListWeapon(i);
    if (!kestrand::Ok(f.AddBatch(rows.data(), rows.size()))) std::abort();
  }
  // The file is closed before its directory goes.
  ~Scratch() { kestrand::data::WeaponsFile().Close(); }
};
// Built on the first call. The benchmarks call this ahead of their loops, so that filling the
// table stays out of the figures.
Scratch& S() {
  static Scratch s;
  return s;
}

void Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the wait below; the null that follows ends the
  // list for posix_spawnp.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
  }
}

std::string FileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The list to a disk file, timed in turns with the bare program writing the same bytes.
void BM_WeaponsListToDisk(benchmark::State& state) {
  S();
  using Clock = std::chrono::steady_clock;
  double ours = 0, bare = 0;
  bool checked = false;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto& h = kestrand::screen::UseHeadless();
    h.Keys({'D', keys::kEnter});
    h.Type("WEAPONS.LST");
    h.Keys({keys::kEnter, keys::kEnter});
    PRTWEPLST();
    auto t1 = Clock::now();
    kestrand::bench::BareWeaponList("BARE.LST");
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    if (!checked) {
      checked = true;
      std::string a = FileText("WEAPONS.LST"), b = FileText("BARE.LST");
      if (a != b) {
        size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
        state.SkipWithError(("the bare list differs at byte " + std::to_string(at)).c_str());
        return;
      }
    }
  }
  state.counters["rows"] = kRows;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size("WEAPONS.LST")) / 1e6;
  state.counters["bare_ms"] = bare / static_cast<double>(state.iterations()) * 1e3;
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_WeaponsListToDisk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Reading the records alone in the list's key order: what the list costs beyond the report.
void BM_ReadAllInKeyOrder(benchmark::State& state) {
  S();
  kestrand::RecordFile& f = kestrand::data::WeaponsFile();
  for (auto _ : state) {
    f.ClearBuffer();
    f.SetKeyLowest(kestrand::data::WepRecord::SHORT_KEY);
    if (!kestrand::Ok(f.SetKey(kestrand::data::WepRecord::SHORT_KEY))) std::abort();
    kestrand::RecordWalk walk(f);
    long n = 0;
    while (kestrand::Ok(walk.Next())) ++n;
    // A walk that stops early would pass for a fast one, so the count must be exact.
    if (n != kRows) std::abort();
  }
}
BENCHMARK(BM_ReadAllInKeyOrder)->Unit(benchmark::kMillisecond);

void BM_CpOfTheList(benchmark::State& state) {
  S();
  // The list is left behind by BM_WeaponsListToDisk, so a filter that picks only this benchmark
  // ends here.
  if (!std::filesystem::exists("WEAPONS.LST")) {
    state.SkipWithError("run with the list benchmark first");
    return;
  }
  for (auto _ : state) Run({"cp", "WEAPONS.LST", "COPY.LST"});
}
BENCHMARK(BM_CpOfTheList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
