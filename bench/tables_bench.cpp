// The table lists on files of 1,000, 10,000 and 100,000 rows: opening the weapons list, PgDn,
// Ctrl-PgDn and the engine locator, each timed from the list's wait for a key to its next wait.
// The figures should stay flat as the file grows: one page in memory, reads by key position.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/list_timing.h"
#include "bench/scratch_dir.h"
#include "data/globals.h"
#include "data/records.h"
#include "runtime/keys.h"
#include "tables/tables.h"

namespace {
namespace keys = kestrand::keys;
using kestrand::bench::TimeKeys;
using kestrand::bench::TimeOpen;

// A directory holding a weapons file and an engine file of `rows` records each.
class Tables {
 public:
  explicit Tables(int rows) {
    dir_.Enter();
    std::vector<kestrand::data::WepRecord> weapons(static_cast<size_t>(rows));
    std::vector<kestrand::data::EngRecord> engines(static_cast<size_t>(rows));
    kestrand::RecordFile& w = kestrand::data::WeaponsFile();
    kestrand::RecordFile& e = kestrand::data::EnginesFile();
    char name[32];
    for (int i = 0; i < rows; ++i) {
      w.ClearBuffer();
      WEP.TECH = i % 3 == 0 ? "C" : "I";
      std::snprintf(name, sizeof name, "Weapon %06d", i);
      WEP.ITEM = name;
      WEP.CRT = 1 + i % 5;
      weapons[static_cast<size_t>(i)] = WEP;
      e.ClearBuffer();
      ENG.RATEING = 10 + (i * 7) % 391;
      ENG.TONS = i % 50;
      engines[static_cast<size_t>(i)] = ENG;
    }
    if (!kestrand::Ok(w.Create()) || !kestrand::Ok(w.AddBatch(weapons.data(), weapons.size())) ||
        !kestrand::Ok(e.Create()) || !kestrand::Ok(e.AddBatch(engines.data(), engines.size())))
      std::abort();
    w.Close();
    e.Close();
  }
  // Makes this directory's files the open ones.
  void Use() {
    dir_.Enter();
    for (kestrand::RecordFile* f :
         {&kestrand::data::WeaponsFile(), &kestrand::data::EnginesFile()}) {
      f->Close();
      if (!kestrand::Ok(f->Open(kestrand::OpenMode::kShared))) std::abort();
    }
  }

 private:
  kestrand::bench::ScratchDir dir_{"tables-bench"};
};

constexpr int kSizes[] = {1000, 10000, 100000};

// All sizes are made before the first figure, so that no run pays for the others' set-up (the
// large imports also leave the allocator's heap grown, as in a program that has run a while).
Tables& TablesOf(int rows) {
  static std::map<int, std::unique_ptr<Tables>> made = [] {
    std::map<int, std::unique_ptr<Tables>> m;
    for (int n : kSizes) m[n] = std::make_unique<Tables>(n);
    return m;
  }();
  auto& t = made[rows];
  if (!t) t = std::make_unique<Tables>(rows);
  t->Use();
  return *t;
}

void BM_OpenWeaponsList(benchmark::State& state) {
  TablesOf(static_cast<int>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(TimeOpen(WEAPONS_TBL));
}

void BM_PgDn(benchmark::State& state) {
  TablesOf(static_cast<int>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(TimeKeys(WEAPONS_TBL, {keys::kPgDn}, {keys::kPgDn}));
}

void BM_CtrlPgDn(benchmark::State& state) {
  TablesOf(static_cast<int>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(TimeKeys(WEAPONS_TBL, {}, {keys::kCtrlPgDn}));
}

// "250" typed, the last two digits already waiting: one jump of the engine list.
void BM_EngineLocator(benchmark::State& state) {
  TablesOf(static_cast<int>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(TimeKeys(ENGINE_TBL, {}, {'2'}, {'5', '0'}));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_OpenWeaponsList)->Apply(Sizes);
BENCHMARK(BM_PgDn)->Apply(Sizes);
BENCHMARK(BM_CtrlPgDn)->Apply(Sizes);
BENCHMARK(BM_EngineLocator)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
