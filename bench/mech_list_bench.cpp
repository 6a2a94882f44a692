// The mech list and the mech editor on mech files of 1,000, 10,000 and 100,000 designs: opening
// the list, PgDn, Ctrl-PgDn, and in the editor one key from one field to the next (the
// recalculation included), each timed from one wait for a key to the next. The figures should
// stay flat as the file grows: the list keeps one page and reads by key position, the editor
// works on one record.
#include <benchmark/benchmark.h>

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
#include "data/mech_kind.h"
#include "data/records.h"
#include "design/design.h"
#include "equipment/slots.h"
#include "equipment/weapon_list.h"
#include "runtime/keys.h"

namespace {
namespace keys = kestrand::keys;
using kestrand::bench::Clock;
using kestrand::bench::Screen;
using kestrand::bench::TimeKeys;
using kestrand::bench::TimeOpen;

// One design of the file: every fifth a quad, the tech bases and tonnages spread over the key.
kestrand::data::MecRecord Design(int i) {
  const kestrand::data::MechKind& kind =
      i % 5 == 4 ? kestrand::data::kQuad : kestrand::data::kStandard;
  kestrand::data::MechFile().ClearBuffer();
  char name[32];
  std::snprintf(name, sizeof name, "Mech %06d", i);
  MEC.MECH_NAME = name;
  MEC.MEC_TYPE = std::string(1, kind.type);
  MEC.TECH_BASE = i % 3 == 0 ? "C" : "I";
  const int tonnage = 20 + 5 * (i % 17);
  MEC.TONNAGE = tonnage;
  MEC.ENGINE = tonnage * 4;
  MEC.HEAT_SINK = 10;
  for (kestrand::String<1>* flag : {&MEC.INTERNAL_TYP, &MEC.HEAT_TYPE, &MEC.A_TYPE, &MEC.ENG_TYPE,
                                    &MEC.MASC, &MEC.LAM, &MEC.TRIMYO})
    *flag = "N";
  MEC.A_HEAD = 9;
  MEC.A_CTF = 20;
  MEC.A_CTR = 5;
  kestrand::equipment::BlankNewRecord(MEC, kind);
  kestrand::equipment::PreFill(MEC, kind);
  kestrand::equipment::InitWeaponList(MEC, kind);
  kestrand::equipment::BuildAtSave(MEC, kind);
  return MEC;
}

// A directory with the shipped tables and a mech file of `mechs` designs.
class MechFiles {
 public:
  explicit MechFiles(int mechs) : dir_("mech-bench", true) {
    dir_.Enter();
    std::vector<kestrand::data::MecRecord> designs;
    designs.reserve(static_cast<size_t>(mechs));
    for (int i = 0; i < mechs; ++i) designs.push_back(Design(i));
    kestrand::RecordFile& m = kestrand::data::MechFile();
    if (!kestrand::Ok(m.Create()) || !kestrand::Ok(m.AddBatch(designs.data(), designs.size())))
      std::abort();
    m.Close();
  }
  // Makes this directory's files the open ones.
  void Use() {
    dir_.Enter();
    for (const kestrand::data::DataFileInfo& info : kestrand::data::DataFiles()) {
      info.file().Close();
      if (!kestrand::Ok(info.file().Open(kestrand::OpenMode::kShared))) std::abort();
    }
  }

 private:
  kestrand::bench::ScratchDir dir_;
};

constexpr int kSizes[] = {1000, 10000, 100000};

// All sizes are made before the first figure, so that no run pays for the others' set-up.
void Use(int mechs) {
  static std::map<int, std::unique_ptr<MechFiles>> made = [] {
    std::map<int, std::unique_ptr<MechFiles>> m;
    for (int n : kSizes) m[n] = std::make_unique<MechFiles>(n);
    return m;
  }();
  auto& f = made[mechs];
  if (!f) f = std::make_unique<MechFiles>(mechs);
  f->Use();
}

void BM_OpenMechList(benchmark::State& state) {
  Use(static_cast<int>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(TimeOpen(M_EDIT_TBL));
}

void BM_PgDn(benchmark::State& state) {
  Use(static_cast<int>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(TimeKeys(M_EDIT_TBL, {keys::kPgDn}, {keys::kPgDn}));
}

void BM_CtrlPgDn(benchmark::State& state) {
  Use(static_cast<int>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(TimeKeys(M_EDIT_TBL, {}, {keys::kCtrlPgDn}));
}

// Enter on the name field of a stored standard mech opened for a change: the field check, the
// recalculation before the next field and the redraw, up to the wait on the tech-base menu.
void BM_EditorNextField(benchmark::State& state) {
  const int mechs = static_cast<int>(state.range(0));
  Use(mechs);
  auto& s = Screen();
  // Ctrl-Esc once the keys are used up: the editor closes, nothing was changed.
  s.on_exhausted = [] {};
  for (auto _ : state) {
    // The second-last record is a standard mech (every fifth one is a quad).
    if (!kestrand::Ok(kestrand::data::MechFile().GetByPos(mechs - 1))) std::abort();
    Clock::time_point start, stop;
    s.Then([&] { start = Clock::now(); });
    s.Keys({keys::kEnter});
    s.Then([&] { stop = Clock::now(); });
    ACTION = 2;
    MECH_UPD();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_OpenMechList)->Apply(Sizes);
BENCHMARK(BM_PgDn)->Apply(Sizes);
BENCHMARK(BM_CtrlPgDn)->Apply(Sizes);
BENCHMARK(BM_EditorNextField)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
