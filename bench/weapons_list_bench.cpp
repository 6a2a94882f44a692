// The weapons list of 100,000 rows written to a disk file, against `cp` of the file it makes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/kestrand-list-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
    kestrand::RecordFile& f = kestrand::data::WeaponsFile();
    if (!kestrand::Ok(f.Create())) std::abort();
    // One transaction for the whole table: a commit per record would take minutes.
    std::vector<kestrand::data::WepRecord> rows(kRows);
    char name[32];
    for (int i = 0; i < kRows; ++i) {
      f.ClearBuffer();
      WEP.TECH = i % 3 == 0 ? "C" : "I";
      std::snprintf(name, sizeof name, "W%06d", i);
      WEP.SHORT = name;
      std::snprintf(name, sizeof name, "Weapon %06d", i);
      WEP.ITEM = name;
      WEP.HEAT = i % 20;
      WEP.DAM = "5";
      WEP.MIN = "-";
      WEP.SHRT = "1-3";
      WEP.MED = "4-6";
      WEP.LONG = "7-9";
      WEP.TONS = (i % 40) * 0.5;
      WEP.CRT = 1 + i % 5;
      WEP.AMMO = "10";
      rows[static_cast<size_t>(i)] = WEP;
    }
    if (!kestrand::Ok(f.AddBatch(rows.data(), rows.size()))) std::abort();
  }
  ~Scratch() {
    kestrand::data::WeaponsFile().Close();
    std::filesystem::remove_all(dir);
  }
};
Scratch& S() {
  static Scratch s;
  return s;
}

void Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
  }
}

void BM_WeaponsListToDisk(benchmark::State& state) {
  S();
  for (auto _ : state) {
    auto& h = kestrand::screen::UseHeadless();
    h.Keys({'D', keys::kEnter});
    h.Type("WEAPONS.LST");
    h.Keys({keys::kEnter, keys::kEnter});
    PRTWEPLST();
  }
  state.counters["rows"] = kRows;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size("WEAPONS.LST")) / 1e6;
}
BENCHMARK(BM_WeaponsListToDisk)->Unit(benchmark::kMillisecond);

// Reading the records alone in the list's key order: what the list costs beyond the report.
void BM_ReadAllInKeyOrder(benchmark::State& state) {
  S();
  kestrand::RecordFile& f = kestrand::data::WeaponsFile();
  for (auto _ : state) {
    f.ClearBuffer();
    f.SetKeyLowest(kestrand::data::WepRecord::SHORT_KEY);
    if (!kestrand::Ok(f.SetKey(kestrand::data::WepRecord::SHORT_KEY))) std::abort();
    long n = 0;
    while (kestrand::Ok(f.Next())) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadAllInKeyOrder)->Unit(benchmark::kMillisecond);

void BM_CpOfTheList(benchmark::State& state) {
  S();
  if (!std::filesystem::exists("WEAPONS.LST")) {
    state.SkipWithError("run with the list benchmark first");
    return;
  }
  for (auto _ : state) Run({"cp", "WEAPONS.LST", "COPY.LST"});
}
BENCHMARK(BM_CpOfTheList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
