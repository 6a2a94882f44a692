// Speed of the keyed record files on mech-sized records (2181 bytes, a 5-component key): adding,
// rebuilding the keys, filling a 15-row page forward and backward at random key positions, and
// reading by record number, at 1,000, 10,000 and 100,000 records.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/fields.h"
#include "runtime/record_file.h"
#include "tests/runtime_records/mech_like.h"

namespace kestrand {
namespace {

using testing::MechLike;
using testing::RandomMech;
const RecordLayout& MechLayout() {
  return testing::MechLikeLayout();
}

std::string ScratchDir() {
  static std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "kestrand-bench-XXXXXX").string();
    if (!mkdtemp(t.data())) abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return t;
  }();
  return dir;
}

// One file of n records per size, built on first use and kept open.
struct Bench {
  MechLike buf{};
  RecordFile file{MechLayout(), &buf};
  long n = 0;
};

Bench& FileOf(long n) {
  static std::map<long, std::unique_ptr<Bench>> files;
  auto& b = files[n];
  if (!b) {
    b = std::make_unique<Bench>();
    b->n = n;
    b->file.SetPath(ScratchDir() + "/MECH" + std::to_string(n) + ".DAT");
    if (b->file.Create() != Err::kOk) abort();
    std::mt19937 rng(42);
    std::vector<MechLike> batch;
    for (long i = 0; i < n; ++i) batch.push_back(RandomMech(rng));
    if (b->file.AddBatch(batch.data(), batch.size()) != Err::kOk) abort();
  }
  return *b;
}

void BM_AddBatch(benchmark::State& state) {
  long n = state.range(0);
  std::mt19937 rng(7);
  std::vector<MechLike> batch;
  for (long i = 0; i < n; ++i) batch.push_back(RandomMech(rng));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MechLike buf;
    RecordFile f(MechLayout(), &buf);
    std::string path = ScratchDir() + "/ADD" + std::to_string(round++) + ".DAT";
    f.SetPath(path);
    if (f.Create() != Err::kOk) abort();
    state.ResumeTiming();
    if (f.AddBatch(batch.data(), batch.size()) != Err::kOk) abort();
    state.PauseTiming();
    f.Close();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// One Add with its own durable commit, into a file of n records.
void BM_AddOne(benchmark::State& state) {
  Bench& b = FileOf(state.range(0));
  std::mt19937 rng(9);
  for (auto _ : state) {
    b.buf = RandomMech(rng);
    if (b.file.Add() != Err::kOk) abort();
  }
}

void BM_BuildKeys(benchmark::State& state) {
  Bench& b = FileOf(state.range(0));
  for (auto _ : state)
    if (b.file.BuildKeys() != Err::kOk) abort();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PageFill(benchmark::State& state, bool forward) {
  Bench& b = FileOf(state.range(0));
  std::mt19937 rng(11);
  long rows = 0;
  for (auto _ : state) {
    b.buf = RandomMech(rng);
    if (b.file.SetKey(0) != Err::kOk) abort();
    for (int i = 0; i < 15; ++i) {
      if ((forward ? b.file.Next() : b.file.Previous()) != Err::kOk) break;
      ++rows;
    }
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows) / state.iterations());
}
void BM_PageForward(benchmark::State& state) {
  PageFill(state, true);
}
void BM_PageBackward(benchmark::State& state) {
  PageFill(state, false);
}

void BM_GetByPos(benchmark::State& state) {
  Bench& b = FileOf(state.range(0));
  std::mt19937 rng(13);
  for (auto _ : state)
    if (b.file.GetByPos(1 + static_cast<long>(rng() % b.n)) != Err::kOk) abort();
}

void BM_Records(benchmark::State& state) {
  Bench& b = FileOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(b.file.Records());
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_AddBatch) SIZES->Iterations(1);
BENCHMARK(BM_BuildKeys) SIZES->Iterations(3);
BENCHMARK(BM_PageForward) SIZES;
BENCHMARK(BM_PageBackward) SIZES;
BENCHMARK(BM_GetByPos) SIZES;
BENCHMARK(BM_Records) SIZES;
BENCHMARK(BM_AddOne) SIZES->Iterations(200);

}  // namespace
}  // namespace kestrand

BENCHMARK_MAIN();
