// Battle damage sheets drawn as PDF pages: 1,000 sheets written to a file (time a page), and the
// peak memory of a process that draws 1,000 and one that draws 10,000 (pages are written as they
// are made, so the two should match). The sheet is the laid-out damage sheet of the reports'
// reference files; laying sheets out is measured by sheets_bench.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/scratch_dir.h"
#include "runtime/errors.h"
#include "runtime/page_writer.h"
#include "runtime/replacing_file.h"

namespace {

using kestrand::Err;
using kestrand::Ok;

const std::string& Sheet() {
  static const std::string sheet = [] {
    std::ifstream in(std::string(KESTRAND_SOURCE_DIR) + "/tests/printing/golden/damage_clan.txt",
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find('\f') == std::string::npos) std::abort();  // not a sheet
    return s.str();
  }();
  return sheet;
}

// Draws `sheets` damage sheets into a PDF on `sink`; aborts on failure.
void Draw(int sheets, kestrand::ReportSink sink) {
  auto writer = kestrand::OpenPdfPages(std::move(sink), kestrand::Paper::kA4);
  if (!writer) std::abort();
  kestrand::PageCutter cutter(*writer);
  for (int i = 0; i < sheets; ++i)
    if (!Ok(cutter.Write(Sheet()))) std::abort();
  if (!Ok(cutter.Finish())) std::abort();
}

void BM_DamageSheetsToPdfFile(benchmark::State& state) {
  const int sheets = static_cast<int>(state.range(0));
  kestrand::bench::ScratchDir dir("pdf-bench");
  size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    kestrand::ReplacingFile file;
    if (!Ok(file.Open(dir / "SHEETS.PDF"))) std::abort();
    bytes = 0;
    Draw(sheets, [&](std::string_view b) {
      bytes += b.size();
      return file.Write(b);
    });
    if (!Ok(file.Commit())) std::abort();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(state.iterations() * sheets);
  state.counters["ms_per_page"] =
      benchmark::Counter(static_cast<double>(state.iterations() * sheets) * 1e-3,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / sheets;
}
BENCHMARK(BM_DamageSheetsToPdfFile)->Arg(1000)->Unit(benchmark::kMillisecond);

// The peak resident memory of a child process that draws `sheets` sheets, bytes discarded.
void BM_PeakMemory(benchmark::State& state) {
  const int sheets = static_cast<int>(state.range(0));
  (void)Sheet();
  long peak_kib = 0;
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      Draw(sheets, [](std::string_view) { return kestrand::SetLastError(Err::kOk); });
      ::_exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::abort();
    peak_kib = usage.ru_maxrss;
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024;
  state.counters["pages"] = sheets;
}
BENCHMARK(BM_PeakMemory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
