// Speed of the keyed record files on mech-sized records (2181 bytes, a 5-component key): adding,
// rebuilding the keys, page fills forward and backward at random key positions, walks in key
// order, reads by record number and opening a file (its page check included), at 1,000, 10,000 and
// 100,000 records. The page fills and the walk are timed against the bare SQLite baseline in the
// same run: the same file and index through a connection of their own, with the best plain query;
// "ratio" is ours / bare.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bare_sqlite.h"
#include "bench/scratch_dir.h"
#include "runtime/fields.h"
#include "runtime/record_file.h"
#include "tests/runtime_records/mech_like.h"

namespace kestrand {
namespace {

using testing::MechLike;
using testing::RandomMech;
using Clock = std::chrono::steady_clock;
constexpr size_t kPageRows = 15;

const RecordLayout& MechLayout() {
  return testing::MechLikeLayout();
}

// One file of n records per size, built on first use and kept open.
struct Bench {
  MechLike buf{};
  RecordFile file{MechLayout(), &buf};
  long n = 0;
};

// The scratch directory with the benchmark's files, removed with them when the program ends.
class Scratch {
 public:
  // The files are closed before their directory goes.
  ~Scratch() { files_.clear(); }
  std::string dir() const { return dir_.path().string(); }

  Bench& FileOf(long n) {
    auto& b = files_[n];
    if (!b) {
      b = std::make_unique<Bench>();
      b->n = n;
      b->file.SetPath(dir_ / ("MECH" + std::to_string(n) + ".DAT"));
      if (b->file.Create() != Err::kOk) abort();
      std::mt19937 rng(42);
      std::vector<MechLike> batch;
      for (long i = 0; i < n; ++i) batch.push_back(RandomMech(rng));
      if (b->file.AddBatch(batch.data(), batch.size()) != Err::kOk) abort();
    }
    return *b;
  }

 private:
  kestrand::bench::ScratchDir dir_{"record-bench"};
  std::map<long, std::unique_ptr<Bench>> files_;
};

Scratch& S() {
  static Scratch s;
  return s;
}

Bench& FileOf(long n) {
  return S().FileOf(n);
}

// The bare baseline: its own connection to the same file, plain SQL on the same key index.
class Bare {
 public:
  explicit Bare(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) abort();
    // The key index's expression over the record bytes, and the same over a bound buffer.
    key_ = bench::IndexExpression(db_, "key_MECH_TONNS");
    param_key_ = key_;
    for (size_t at = 0; (at = param_key_.find("data", at)) != std::string::npos; at += 2)
      param_key_.replace(at, 4, "?1");
  }
  ~Bare() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) abort();
    return s;
  }
  // A statement kept for the whole run.
  sqlite3_stmt* Keep(const std::string& sql) {
    statements_.push_back(Prepare(sql));
    return statements_.back();
  }
  const std::string& key() const { return key_; }
  const std::string& param_key() const { return param_key_; }

  // Steps `s` to its end, copying every record as a caller would; returns the rows.
  static size_t Drain(sqlite3_stmt* s, MechLike* out) {
    size_t rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::memcpy(out, sqlite3_column_blob(s, 1), sizeof *out);
      benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
      ++rows;
    }
    sqlite3_reset(s);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string key_, param_key_;
  std::vector<sqlite3_stmt*> statements_;
};

Bare& BareOf(long n) {
  static std::map<long, std::unique_ptr<Bare>> bares;
  auto& b = bares[n];
  if (!b) b = std::make_unique<Bare>(FileOf(n).file.path());
  return *b;
}

// Times `ours` and `bare` in turns (which goes first alternates), reports ours as the
// iteration's time and both per `per` (a page, a record) with their ratio.
template <class Ours, class Baseline>
void Compare(benchmark::State& state, Ours ours, Baseline bare, const char* per) {
  double ours_s = 0, bare_s = 0, units = 0;
  bool bare_first = false;
  for (auto _ : state) {
    double o = 0, b = 0, u = 0;
    for (int turn = 0; turn < 2; ++turn) {
      bool run_bare = (turn == 0) == bare_first;
      auto t0 = Clock::now();
      double done = run_bare ? bare() : ours();
      double s = std::chrono::duration<double>(Clock::now() - t0).count();
      (run_bare ? b : o) = s;
      if (!run_bare) u = done;
    }
    bare_first = !bare_first;
    state.SetIterationTime(o);
    ours_s += o;
    bare_s += b;
    units += u;
  }
  state.counters[std::string("ours_us_") + per] = ours_s / units * 1e6;
  state.counters[std::string("bare_us_") + per] = bare_s / units * 1e6;
  state.counters["ratio"] = ours_s / bare_s;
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
    std::string path = S().dir() + "/ADD" + std::to_string(round++) + ".DAT";
    f.SetPath(path);
    if (f.Create() != Err::kOk) abort();
    state.ResumeTiming();
    if (f.AddBatch(batch.data(), batch.size()) != Err::kOk) abort();
    state.PauseTiming();
    f.Close();
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-lock");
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

// A list's page: 15 records from a random key position, as one page fill, against the plain
// query from the same key value.
void PageFill(benchmark::State& state, Direction d) {
  long n = state.range(0);
  Bench& b = FileOf(n);
  Bare& bare = BareOf(n);
  const std::string& k = bare.key();
  sqlite3_stmt* q = bare.Keep(
      "SELECT recno,data FROM records WHERE " + k +
      (d == Direction::kForward ? ">=" + bare.param_key() + " ORDER BY " + k + ",recno"
                                : "<" + bare.param_key() + " ORDER BY " + k + " DESC,recno DESC") +
      " LIMIT 15");
  std::mt19937 rng(11);
  MechLike at{};
  std::vector<MechLike> page(kPageRows);
  std::vector<long> recnos(kPageRows);
  long rows = 0;
  Compare(
      state,
      [&] {
        at = RandomMech(rng);  // the same position for both
        b.buf = at;
        if (b.file.SetKey(0) != Err::kOk) abort();
        size_t read = 0;
        Err e = b.file.ReadPage(d, kPageRows, page.data(), recnos.data(), &read);
        if (e != Err::kOk && e != Err::kNoRecord) abort();
        rows += static_cast<long>(read);
        return 1.0;
      },
      [&] {
        sqlite3_bind_blob(q, 1, &at, sizeof at, SQLITE_STATIC);
        Bare::Drain(q, page.data());
        return 1.0;
      },
      "page");
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
void BM_PageFillForward(benchmark::State& state) {
  PageFill(state, Direction::kForward);
}
void BM_PageFillBackward(benchmark::State& state) {
  PageFill(state, Direction::kBackward);
}

// Every record in key order: our walk (and, for the cost of one step, Next after Next) against
// the plain query over the whole key.
void KeyOrder(benchmark::State& state, bool walk) {
  long n = state.range(0);
  Bench& b = FileOf(n);
  Bare& bare = BareOf(n);
  sqlite3_stmt* q = bare.Keep("SELECT recno,data FROM records WHERE " + bare.key() +
                              ">=x'' ORDER BY " + bare.key() + ",recno");
  MechLike out{};
  Compare(
      state,
      [&] {
        if (b.file.SetStart(0) != Err::kOk) abort();
        long got = 0;
        if (walk) {
          RecordWalk w(b.file);
          while (w.Next() == Err::kOk) ++got;
        } else {
          while (b.file.Next() == Err::kOk) ++got;
        }
        if (got != n) abort();
        return static_cast<double>(got);
      },
      [&] { return static_cast<double>(Bare::Drain(q, &out)); }, "record");
}
void BM_KeyOrderWalk(benchmark::State& state) {
  KeyOrder(state, true);
}
void BM_KeyOrderNextByNext(benchmark::State& state) {
  KeyOrder(state, false);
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

// Opening a file for shared use as a station's start does, its page check included (every page
// read once, from the system's cache here).
void BM_OpenShared(benchmark::State& state) {
  Bench& b = FileOf(state.range(0));
  for (auto _ : state) {
    b.file.Close();
    if (b.file.Open(OpenMode::kShared) != Err::kOk) abort();
  }
  state.counters["MB"] =
      static_cast<double>(std::filesystem::file_size(b.file.path())) / (1024.0 * 1024.0);
}

// The same open as a command of the tool makes it: no page check, a few pages read.
void BM_OpenSharedUnchecked(benchmark::State& state) {
  Bench& b = FileOf(state.range(0));
  for (auto _ : state) {
    b.file.Close();
    if (b.file.Open({.mode = OpenMode::kShared, .check_pages = false}) != Err::kOk) abort();
  }
  state.counters["MB"] =
      static_cast<double>(std::filesystem::file_size(b.file.path())) / (1024.0 * 1024.0);
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_AddBatch) SIZES->Iterations(1);
BENCHMARK(BM_BuildKeys) SIZES->Iterations(3);
BENCHMARK(BM_PageFillForward) SIZES->UseManualTime();
BENCHMARK(BM_PageFillBackward) SIZES->UseManualTime();
BENCHMARK(BM_KeyOrderWalk) SIZES->UseManualTime();
BENCHMARK(BM_KeyOrderNextByNext) SIZES->UseManualTime();
BENCHMARK(BM_GetByPos) SIZES;
BENCHMARK(BM_Records) SIZES;
BENCHMARK(BM_OpenShared) SIZES->Iterations(5);
BENCHMARK(BM_OpenSharedUnchecked) SIZES->Iterations(5);
// Last: it adds records to the files the others read.
BENCHMARK(BM_AddOne) SIZES->Iterations(200);

}  // namespace
}  // namespace kestrand

BENCHMARK_MAIN();
