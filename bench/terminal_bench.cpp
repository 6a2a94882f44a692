// What the terminal back-end sends per keystroke, against the cells that actually changed, and
// the time from a key arriving to the screen being written: a 15-row browse list scrolling by one
// line, and the cursor moving between two entry fields of a form.
//
// Keys go through a pipe into the back-end's decoder and the field engine; the screen output goes
// to /dev/null, counted by the back-end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "runtime/screen.h"
#include "runtime/terminal.h"

namespace kestrand {
namespace {

using screen::Attr;
using screen::Cell;

// Forwards to the terminal back-end and counts the cells each Present really changes.
class CountingBackend : public screen::Backend {
 public:
  explicit CountingBackend(std::unique_ptr<terminal::TerminalBackend> inner)
      : inner_(std::move(inner)), last_(screen::kRows * screen::kCols) {}
  void Present(const Cell* cells, int row, int col, bool visible) override {
    for (size_t i = 0; i < last_.size(); ++i) {
      if (!(last_[i] == cells[i])) {
        ++changed_;
        last_[i] = cells[i];
      }
    }
    inner_->Present(cells, row, col, visible);
  }
  int ReadKey(int timeout_ms) override { return inner_->ReadKey(timeout_ms); }
  bool KeyWaiting() override { return inner_->KeyWaiting(); }
  int PeekKey() override { return inner_->PeekKey(); }
  void Beep() override { inner_->Beep(); }
  uint64_t bytes() const { return inner_->bytes_written(); }
  int64_t changed() const { return changed_; }

 private:
  std::unique_ptr<terminal::TerminalBackend> inner_;
  std::vector<Cell> last_;
  int64_t changed_ = 0;
};

class Rig {
 public:
  Rig() {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    key_read_ = fds[0];
    key_write_ = fds[1];
    null_ = open("/dev/null", O_WRONLY);
    terminal::Options o;
    o.in_fd = key_read_;
    o.out_fd = null_;
    o.raw_mode = false;
    o.handle_signals = false;
    o.rows = 25;
    o.cols = 80;
    auto backend = std::make_unique<CountingBackend>(terminal::OpenOn(o));
    counter_ = backend.get();
    screen::SetBackend(std::move(backend));
    screen::Clear();
    screen::Refresh();
  }
  ~Rig() {
    screen::SetBackend(nullptr);
    close(key_read_);
    close(key_write_);
    close(null_);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  void Type(std::string_view bytes) {
    if (write(key_write_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
  }
  uint64_t bytes() const { return counter_->bytes(); }
  int64_t cells() const { return counter_->changed(); }

 private:
  int key_read_ = -1;
  int key_write_ = -1;
  int null_ = -1;
  CountingBackend* counter_ = nullptr;
};

void Report(benchmark::State& state, uint64_t bytes, int64_t cells) {
  if (state.iterations() == 0) return;
  double keys = static_cast<double>(state.iterations());
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / keys;
  state.counters["changed_cells_per_key"] = static_cast<double>(cells) / keys;
  state.counters["bytes_per_changed_cell"] =
      cells > 0 ? static_cast<double>(bytes) / static_cast<double>(cells) : 0;
}

// A browse list of 15 rows in a framed window; Down on the last row scrolls the page by one
// record, as the table lists do.
void BM_ListScrollsOneLine(benchmark::State& state) {
  Rig rig;
  screen::Window w({.rows = 19,
                    .cols = 76,
                    .attr = Attr(screen::kWhite, screen::kBlue),
                    .frame = screen::Frame::kDouble,
                    .shadow = true});
  int top = 0;
  auto row_text = [&top](int i) {
    static const char* const kNames[] = {"Medium Laser", "AC/20",       "LRM 15",      "SRM 6",
                                         "PPC",          "Large Laser", "Machine Gun", "Flamer",
                                         "Gauss Rifle",  "Small Laser", "ER PPC"};
    int n = top + i;
    char buf[80];
    std::snprintf(buf, sizeof buf, " %05d  %-16s  %4.1f tons  %2d crits  %-12s ", n, kNames[n % 11],
                  (n * 7 % 150) / 10.0, n % 7 + 1, n % 2 ? "Inner Sphere" : "Clan");
    return std::string(buf);
  };
  w.Text(2, 3, "Item   Name              Weight      Slots  Tech");
  int list = w.AddList(3, 3, 15, 70, row_text,
                       {.highlight_attr = Attr(screen::kBlack, screen::kLightGray)});
  w.SetChoice(list, 15);
  screen::Refresh();
  uint64_t bytes = rig.bytes();
  int64_t cells = rig.cells();
  for (auto _ : state) {
    rig.Type("\x1b[B");
    w.Accept();  // Down on the last row completes the list field
    ++top;
    w.RedrawList(list);
    w.SetChoice(list, 15);
    screen::Refresh();
  }
  Report(state, rig.bytes() - bytes, rig.cells() - cells);
}
BENCHMARK(BM_ListScrollsOneLine);

// A form with two entry fields; Tab moves from one to the other, so the one left loses the edit
// colour, the one entered gains it and the cursor moves.
void BM_CursorMovesBetweenFields(benchmark::State& state) {
  Rig rig;
  screen::Window w({.rows = 12,
                    .cols = 60,
                    .attr = Attr(screen::kWhite, screen::kBlue),
                    .frame = screen::Frame::kSingle});
  std::string name = "Atlas AS7-D", model = "Assault";
  w.Text(3, 3, "Mech Name:");
  w.Text(5, 3, "Type     :");
  w.AddEntry(3, 15, Picture::Text(25), screen::Bind(name));
  w.AddEntry(5, 15, Picture::Text(25), screen::Bind(model));
  w.Display();
  screen::Refresh();
  uint64_t bytes = rig.bytes();
  int64_t cells = rig.cells();
  for (auto _ : state) {
    rig.Type("\t");
    if (w.Accept() == 2) w.Select(1);  // Tab completes the field; the other one is next
    screen::Refresh();
  }
  Report(state, rig.bytes() - bytes, rig.cells() - cells);
}
BENCHMARK(BM_CursorMovesBetweenFields);

// The decoder alone: a Ctrl-Enter in kitty form from the pipe to its key code.
void BM_KeyToCode(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    rig.Type("\x1b[13;5u");
    benchmark::DoNotOptimize(screen::ReadKey());
  }
}
BENCHMARK(BM_KeyToCode);

// A lone Esc: from the byte arriving to the key being reported (the wait that tells it from the
// start of a sequence).
void BM_LoneEscReported(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    rig.Type("\x1b");
    benchmark::DoNotOptimize(screen::ReadKey());
  }
}
BENCHMARK(BM_LoneEscReported)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace kestrand

BENCHMARK_MAIN();
