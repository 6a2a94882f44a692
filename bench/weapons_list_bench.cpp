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

#include "bench/bare_sqlite.h"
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

// The weapons file stays open from here to the end of the process, and the bare names used below
// (WEP1.DAT, WEAPONS.LST, BARE.LST) count on the directory entered here.
struct Scratch {
  kestrand::bench::ScratchDir dir{"list-bench"};
  Scratch() {
    dir.Enter();
    kestrand::RecordFile& f = kestrand::data::WeaponsFile();
    if (!kestrand::Ok(f.Create())) std::abort();
    // One transaction for the whole table: a commit per record would take minutes.
    std::vector<kestrand::data::WepRecord> rows(kRows);
    char name[32];
    for (int i = 0; i < kRows; ++i) {
      // Each row is composed in the shared WEP buffer and then copied out, so the buffer is
      // cleared first to keep the last row's values from carrying over.
      f.ClearBuffer();
      WEP.TECH = i % 3 == 0 ? "C" : "I";
      // The zero padding makes text order agree with row order: row 42 becomes W000042.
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

// The same list as a small program would write it: the plain query in the key's order, each line
// formatted with snprintf, pages of 59 lines as the report service counts them.
class BareList {
 public:
  void Write(const char* path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("WEP1.DAT", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    sqlite3_stmt* s = nullptr;
    // SQLite uses an index on an expression only when the query repeats that expression, so it is
    // taken from the index itself; recno settles the order of equal keys.
    std::string key = kestrand::bench::IndexExpression(db, "key_SHORT_KEY");
    std::string sql = "SELECT data FROM records WHERE " + key + ">=x'' ORDER BY " + key + ",recno";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) std::abort();
    out_ = "\r";  // the list starts its destination afresh with a carriage return
    page_open_ = false;
    kestrand::data::WepRecord w, next;
    bool have = sqlite3_step(s) == SQLITE_ROW;
    // The blob's memory is valid only until the next step, so the record is copied out.
    if (have) std::memcpy(&w, sqlite3_column_blob(s, 0), sizeof w);
    Print(TechHeader(w), 7);
    char line[128];
    while (have) {
      // The precisions cut each field to its column. With the rows made above a line is 81 bytes:
      // the carriage return, 79 columns and the newline.
      int n =
          std::snprintf(line, sizeof line,
                        "\r%-8.8s  %-20.20s %2d  %-3.3s  %-2.2s   %-5.5s %-5.5s %-5.5s  %4.1f   "
                        "%2d  %-4.4s\n",
                        w.SHORT.bytes, w.ITEM.bytes, static_cast<int>(w.HEAT.value()), w.DAM.bytes,
                        w.MIN.bytes, w.SHRT.bytes, w.MED.bytes, w.LONG.bytes, w.TONS.value(),
                        static_cast<int>(w.CRT.value()), w.AMMO.bytes);
      Print(std::string_view(line, static_cast<size_t>(n)), 1);
      have = sqlite3_step(s) == SQLITE_ROW;
      if (!have) break;
      // One record is read ahead, so that a change of tech base is seen while the old page can
      // still be closed.
      std::memcpy(&next, sqlite3_column_blob(s, 0), sizeof next);
      if (std::memcmp(next.TECH.bytes, w.TECH.bytes, 1) != 0) {
        Print("\r\n", 1);
        NewPage();
        Print(TechHeader(next), 7);
      }
      w = next;
    }
    Print("\r\n", 1);
    // Counts no line, so it cannot open another page: the line before it leaves at most 58, and 58
    // + 0 + 1 still fits.
    Print("\r", 0);
    if (page_open_) Emit(kFooter, 1);
    // Emit writes only once 64 KiB have gathered, so the tail is still in memory here.
    Flush();
    ::close(fd_);
    // The statement goes first, as sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(s);
    sqlite3_close(db);
  }

 private:
  static constexpr int kPageLength = 59;
  static constexpr const char* kFooter = "\r\n\f";

  // Holds seven newlines, the count its callers pass to Print. The wording, spelling included,
  // must match what PRTWEPLST writes, or the byte comparison fails.
  static std::string TechHeader(const kestrand::data::WepRecord& w) {
    char line[128];
    std::snprintf(line, sizeof line, "\r\n\r\n\r%28sTech Base: %-15s\n\r\n\r\n", "",
                  w.TECH.bytes[0] == 'I' ? "Inner Shpere" : "Clan");
    return line +
           std::string("\rShort     Item                Heat Dam. Min  S.R.   M.R.  L.R.  ") +
           "Tons  Crt. Ammo\n\r" + std::string(79, '-') + "\n";
  }
  // The line count is the caller's word and is not taken from the bytes; a wrong one moves the
  // page breaks.
  void Emit(std::string_view bytes, int lines) {
    lines_ += lines;
    out_.append(bytes);
    if (out_.size() >= (1 << 16)) Flush();
  }
  void Flush() {
    if (::write(fd_, out_.data(), out_.size()) != static_cast<ssize_t>(out_.size())) std::abort();
    out_.clear();
  }
  void StartPage() {
    page_open_ = true;
    lines_ = 0;
    Emit("\r", 0);
  }
  void NewPage() {
    Emit(kFooter, 1);
    StartPage();
  }
  // The extra 1 keeps room for the footer. After a 7-line header 51 rows fit (7 + 51 + 1 = 59) and
  // the next one opens a new page; a page without a header takes 58. A block is never moved off an
  // empty page, which would only leave a blank one.
  void Print(std::string_view bytes, int lines) {
    if (!page_open_) StartPage();
    if (lines_ > 0 && lines_ + lines + 1 > kPageLength) NewPage();
    Emit(bytes, lines);
  }

  int fd_ = -1;
  std::string out_;
  bool page_open_ = false;
  int lines_ = 0;
};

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
    // The answers are queued before the call because PRTWEPLST asks for its destination and file
    // name as it runs.
    h.Keys({'D', keys::kEnter});
    h.Type("WEAPONS.LST");
    h.Keys({keys::kEnter, keys::kEnter});
    PRTWEPLST();
    auto t1 = Clock::now();
    BareList().Write("BARE.LST");
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    // Compared once, after both times are taken, so reading the files back costs neither side.
    if (!checked) {
      checked = true;
      std::string a = FileText("WEAPONS.LST"), b = FileText("BARE.LST");
      if (a != b) {
        // When one file is a prefix of the other, this gives the length of the shorter.
        size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
        state.SkipWithError(("the bare list differs at byte " + std::to_string(at)).c_str());
        return;
      }
    }
  }
  state.counters["rows"] = kRows;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size("WEAPONS.LST")) / 1e6;
  state.counters["bare_ms"] = bare / static_cast<double>(state.iterations()) * 1e3;
  // Above 1 the report is slower than the bare program.
  state.counters["ratio"] = ours / bare;
}
// Manual time reports only the span given to SetIterationTime, which leaves out the bare run and
// the comparison.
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
