// The batch commands of kestrand-data at 1,000, 10,000 and 100,000 mechs (and weapons), each
// against a plain baseline doing the same work, in turns in the same run: print both against `cp`
// of its output (and `cp` with the copy synced, since the command syncs its report), with the
// peak memory of the command's process; mtf-import against a plain read-and-split of the same
// files (in this program, and as a python3 script when there is one); mtf-export against `cp -r` of
// what it wrote; the mech list and the weapons list against a small program writing the same bytes
// with the sqlite3 API alone (this program, started as
// `--bare`). The figures are medians of the turns; `ratio` is ours over the baseline; `peak_MB`
// the command's peak memory, measured in a run of its own.
//
// The baselines' lists are checked to be the command's bytes. With KESTRAND_DATA_BEFORE naming
// another build of kestrand-data (the one before a change), every command's output is checked
// to be that build's too, in the set-up of each benchmark.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bare_lists.h"
#include "bench/scratch_dir.h"
#include "bench/tool_run.h"
#include "data/globals.h"
#include "data/records.h"
#include "exchange/mtf_import.h"
#include "exchange/mtf_names.h"

namespace {
namespace fs = std::filesystem;
using kestrand::bench::RunTool;
using kestrand::bench::ToolRun;
using kestrand::data::MecRecord;
using Clock = std::chrono::steady_clock;

std::string Self() {
  return fs::read_symlink("/proc/self/exe").string();
}

const char* Before() {
  const char* before = std::getenv("KESTRAND_DATA_BEFORE");
  return before != nullptr && *before != '\0' ? before : nullptr;
}

// The design file `i` of a collection: short names, so that 100,000 of them fit a command line.
std::string DesignName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "x%05x", i);
  return name;
}

// A folder per size: the shipped tables, `n` design files, MECH.DAT of `n` mechs (the designs
// built once and renamed), and in w/ a weapons file of `n` rows.
struct Collection {
  kestrand::bench::ScratchDir dir{"batch-bench", true};
  long n;

  explicit Collection(long count) : n(count) {
    dir.Enter();
    for (int i = 0; i < n; ++i)
      std::ofstream(DesignName(i), std::ios::binary) << kestrand::bench::Design(i);
    const kestrand::exchange::Tables tables = kestrand::bench::ReferenceTables();
    std::vector<MecRecord> built;
    for (int i = 0; i < 4; ++i) {
      kestrand::exchange::Built b;
      kestrand::exchange::mtf::Refusal refusal;
      if (!kestrand::exchange::ImportText(kestrand::bench::Design(i), tables,
                                          kestrand::exchange::mtf::Names::Builtin(), &b, &refusal))
        std::abort();
      built.push_back(b.mech);
    }
    {
      MecRecord buffer;
      kestrand::RecordFile file(kestrand::data::MecLayout(), &buffer);
      file.SetPath("MECH.DAT");
      if (!kestrand::Ok(file.Create())) std::abort();
      std::vector<MecRecord> batch;
      for (long i = 0; i < n; ++i) {
        MecRecord m = built[static_cast<size_t>(i % 4)];
        char name[32];
        std::snprintf(name, sizeof name, "%s %06ld", m.MECH_NAME.trimmed().substr(0, 12).c_str(),
                      i);
        m.MECH_NAME = name;
        batch.push_back(m);
        if (batch.size() == 10000 || i + 1 == n) {
          if (!kestrand::Ok(file.AddBatch(batch.data(), batch.size()))) std::abort();
          batch.clear();
        }
      }
      file.Close();
    }
    fs::create_directory("w");
    {
      kestrand::data::WepRecord w;
      kestrand::RecordFile file(kestrand::data::WepLayout(), &w);
      file.SetPath("w/WEP1.DAT");
      if (!kestrand::Ok(file.Create())) std::abort();
      std::vector<kestrand::data::WepRecord> rows;
      for (long i = 0; i < n; ++i) rows.push_back(kestrand::bench::ListWeapon(i));
      if (!kestrand::Ok(file.AddBatch(rows.data(), rows.size()))) std::abort();
      file.Close();
    }
  }

  std::vector<std::string> Designs() const {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(DesignName(i));
    return names;
  }
};

// One collection at a time: the sizes run in order, and 100,000 mechs take a lot of disk.
Collection& Of(long n) {
  static std::unique_ptr<Collection> current;
  if (!current || current->n != n) {
    current.reset();
    current = std::make_unique<Collection>(n);
  }
  current->dir.Enter();
  return *current;
}

std::string Tool() {
  return KESTRAND_DATA_TOOL;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool SameFiles(const std::string& a, const std::string& b) {
  return kestrand::bench::ReadAll(a) == kestrand::bench::ReadAll(b);
}

// Every file of the two folders, by name, has the same bytes.
bool SameFolders(const std::string& a, const std::string& b) {
  std::vector<std::string> left, right;
  for (const auto& e : fs::directory_iterator(a)) left.push_back(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(b)) right.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  if (left != right) return false;
  for (const std::string& name : left)
    if (!SameFiles(a + "/" + name, b + "/" + name)) return false;
  return true;
}

void Fail(benchmark::State& state, const std::string& what) {
  state.SkipWithError(what.c_str());
}

// The turns of one benchmark: ours and the baseline one after the other, their medians.
struct Turns {
  std::vector<double> ours, base, extra;
  long peak_kb = 0;
  // A run of the command, timed as the iteration's; false (the benchmark failed) when it failed.
  bool Took(benchmark::State& state, const ToolRun& run, const std::string& what) {
    if (!run.ok) {
      Fail(state, what + " failed");
      return false;
    }
    state.SetIterationTime(run.seconds);
    ours.push_back(run.seconds);
    return true;
  }
  void Report(benchmark::State& state, long n) const {
    state.counters["n"] = static_cast<double>(n);
    state.counters["ours_ms"] = Median(ours) * 1e3;
    state.counters["base_ms"] = Median(base) * 1e3;
    state.counters["ratio"] = Median(ours) / Median(base);
    if (!extra.empty()) {
      state.counters["base2_ms"] = Median(extra) * 1e3;
      state.counters["ratio2"] = Median(ours) / Median(extra);
    }
    if (peak_kb > 0) state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
  }
};

// ---- print both ----

void BM_PrintBoth(benchmark::State& state) {
  const long n = state.range(0);
  Of(n);
  const std::vector<std::string> args = {Tool(), "print", "MECH.DAT", "both", "sheets.txt"};
  if (const char* before = Before()) {
    std::vector<std::string> old = args;
    old[0] = before;
    old[4] = "before.txt";
    if (!RunTool(args).ok || !RunTool(old).ok || !SameFiles("sheets.txt", "before.txt"))
      return Fail(state, "print both writes other bytes than " + std::string(before));
    fs::remove("before.txt");
  }
  Turns t;
  for (auto _ : state) {
    if (!t.Took(state, RunTool(args), "print both")) return;
    t.base.push_back(RunTool({"cp", "sheets.txt", "copy.txt"}).seconds);
    t.extra.push_back(RunTool({"sh", "-c", "cp sheets.txt copy.txt && sync copy.txt"}).seconds);
  }
  t.peak_kb = kestrand::bench::PeakKb(args);
  t.Report(state, n);
  state.counters["file_MB"] = static_cast<double>(fs::file_size("sheets.txt")) / 1e6;
  fs::remove("sheets.txt");
  fs::remove("copy.txt");
}

// ---- mtf-import ----

// What any reader of the files does at least: reads each whole and splits it into lines and
// each line at its colon.
double ReadAndSplit(const std::vector<std::string>& files) {
  const auto start = Clock::now();
  std::string text;
  size_t pairs = 0;
  char buf[1 << 16];
  for (const std::string& f : files) {
    int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    text.clear();
    for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<size_t>(got));
    ::close(fd);
    std::string_view rest = text;
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      if (line.find(':') != std::string_view::npos) ++pairs;
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  benchmark::DoNotOptimize(pairs);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same as a script does it (the files named x* in the current folder), when python3 is
// there to run it.
constexpr const char* kSplitScript =
    "import glob\n"
    "n = 0\n"
    "for f in glob.glob('x*'):\n"
    "    for line in open(f, 'rb').read().split(b'\\n'):\n"
    "        n += len(line.split(b':', 1))\n";

void RemoveDataFile(const std::string& path) {
  for (const char* suffix : {"", "-lock", "-journal"}) fs::remove(path + suffix);
}

void BM_MtfImport(benchmark::State& state) {
  const long n = state.range(0);
  const Collection& c = Of(n);
  const std::vector<std::string> files = c.Designs();
  std::vector<std::string> args = {Tool(), "mtf-import", "IMPORT.DAT"};
  args.insert(args.end(), files.begin(), files.end());
  if (const char* before = Before()) {
    std::vector<std::string> old = args;
    old[0] = before;
    old[2] = "BEFORE.DAT";
    RemoveDataFile("IMPORT.DAT");
    RemoveDataFile("BEFORE.DAT");
    const bool ran =
        RunTool(args, "ours.out", "ours.err").ok && RunTool(old, "old.out", "old.err").ok;
    // The messages name the data file: the same name for both.
    RunTool({Tool(), "export", "MECH", "IMPORT.DAT", "ours.csv"});
    RunTool({Tool(), "export", "MECH", "BEFORE.DAT", "old.csv"});
    if (!ran || !SameFiles("ours.csv", "old.csv") || !SameFiles("ours.out", "old.out"))
      return Fail(state, "mtf-import builds other mechs than " + std::string(before));
    for (const char* f : {"ours.out", "ours.err", "old.out", "old.err", "ours.csv", "old.csv"})
      fs::remove(f);
    RemoveDataFile("BEFORE.DAT");
  }
  const bool python = RunTool({"python3", "-c", kSplitScript}).ok;
  Turns t;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDataFile("IMPORT.DAT");
    state.ResumeTiming();
    if (!t.Took(state, RunTool(args), "mtf-import")) return;
    t.base.push_back(ReadAndSplit(files));
    if (python) t.extra.push_back(RunTool({"python3", "-c", kSplitScript, "x"}).seconds);
  }
  RemoveDataFile("IMPORT.DAT");
  t.peak_kb = kestrand::bench::PeakKb(args);
  t.Report(state, n);
  RemoveDataFile("IMPORT.DAT");
}

// ---- mtf-export ----

void BM_MtfExport(benchmark::State& state) {
  const long n = state.range(0);
  Of(n);
  const std::vector<std::string> args = {Tool(), "mtf-export", "MECH.DAT", "exported"};
  if (const char* before = Before()) {
    fs::remove_all("exported");
    fs::remove_all("before");
    if (!RunTool(args).ok || !RunTool({before, "mtf-export", "MECH.DAT", "before"}).ok ||
        !SameFolders("exported", "before"))
      return Fail(state, "mtf-export writes other files than " + std::string(before));
    fs::remove_all("before");
  }
  Turns t;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all("exported");
    fs::remove_all("copied");
    state.ResumeTiming();
    if (!t.Took(state, RunTool(args), "mtf-export")) return;
    t.base.push_back(RunTool({"cp", "-r", "exported", "copied"}).seconds);
  }
  // Into an empty folder again: over the last turn's files, every design would be skipped and
  // the command fail.
  fs::remove_all("exported");
  t.peak_kb = kestrand::bench::PeakKb(args);
  t.Report(state, n);
  fs::remove_all("exported");
  fs::remove_all("copied");
}

// ---- the lists ----

// A list of the command against the bare program: `folder` is where both run.
void TimeList(benchmark::State& state, const char* what, const char* folder) {
  const long n = state.range(0);
  Of(n);
  fs::current_path(folder);
  const std::vector<std::string> args = {Tool(), "print", "MECH.DAT", what, "list.txt"};
  const std::vector<std::string> bare = {Self(), "--bare", what, "bare.txt"};
  if (!RunTool(args).ok || !RunTool(bare).ok) return Fail(state, std::string(what) + " failed");
  if (!SameFiles("list.txt", "bare.txt"))
    return Fail(state, std::string("the bare ") + what + " writes other bytes");
  if (const char* before = Before()) {
    std::vector<std::string> old = args;
    old[0] = before;
    old[4] = "before.txt";
    if (!RunTool(old).ok || !SameFiles("list.txt", "before.txt"))
      return Fail(state, std::string(what) + " writes other bytes than " + before);
  }
  Turns t;
  for (auto _ : state) {
    if (!t.Took(state, RunTool(args), what)) return;
    t.base.push_back(RunTool(bare).seconds);
  }
  t.peak_kb = kestrand::bench::PeakKb(args);
  t.Report(state, n);
  state.counters["file_MB"] = static_cast<double>(fs::file_size("list.txt")) / 1e6;
}

void BM_MechList(benchmark::State& state) {
  TimeList(state, "mechlist", ".");
}
void BM_WeaponsList(benchmark::State& state) {
  TimeList(state, "weaponlist", "w");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 100000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}
// A list of 1,000 or 10,000 rows, or the sheets of 1,000 or 10,000 mechs, take milliseconds, in
// which one slow sync of the disk (another program writing) shows: more turns, so that the median
// is the command's own.
void ShortSizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
}
void LargeSize(benchmark::internal::Benchmark* b) {
  b->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}
BENCHMARK(BM_PrintBoth)->Apply(ShortSizes);
BENCHMARK(BM_PrintBoth)->Apply(LargeSize);
BENCHMARK(BM_MechList)->Apply(ShortSizes);
BENCHMARK(BM_MechList)->Apply(LargeSize);
BENCHMARK(BM_WeaponsList)->Apply(ShortSizes);
BENCHMARK(BM_WeaponsList)->Apply(LargeSize);
BENCHMARK(BM_MtfExport)->Apply(Sizes);
BENCHMARK(BM_MtfImport)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  // The bare program: `--bare mechlist|weaponlist OUT`, run where the data files are.
  if (argc == 4 && std::strcmp(argv[1], "--bare") == 0) {
    if (std::strcmp(argv[2], "mechlist") == 0)
      kestrand::bench::BareMechList("MECH.DAT", argv[3]);
    else
      kestrand::bench::BareWeaponList(argv[3]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
