// One battle damage sheet and one status sheet of a mech with 18 weapons to a disk file, from a
// mech file of one mech and from one of 100,000 mechs whose last (in key order) is printed: the
// menus' procedures on the headless screen, and the sheet run without a screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/scratch_dir.h"
#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "printing/sheets.h"
#include "runtime/headless.h"
#include "runtime/keys.h"

namespace {
namespace keys = kestrand::keys;
namespace data = kestrand::data;
using kestrand::Ok;
using kestrand::RecordFile;

constexpr const char* kWeapons[] = {"ERLL", "ERML", "ERSL", "LRM15", "SRM6", "A-LRM15"};

kestrand::RecordFile* const kFiles[] = {&data::WeaponsFile(), &data::InternalFile(),
                                        &data::MechFile(), &data::EnginesFile()};

void Check(kestrand::Err e) {
  if (!Ok(e)) std::abort();
}

// A Clan heavy with all 18 weapon entries, a slot label in every slot, named `name`.
data::MecRecord Mech(const char* name) {
  data::MechFile().ClearBuffer();
  MEC.MEC_TYPE = "N";
  MEC.TECH_BASE = "C";
  MEC.CLASS = "Heavy";
  MEC.TONNAGE = 75;
  MEC.MECH_NAME = name;
  MEC.ENGINE = 375;
  MEC.WALK = 5;
  MEC.RUN = 8;
  MEC.JUMP = 5;
  MEC.HEAT_SINK = 20;
  MEC.HEAT_POINT = 40;
  for (auto* a : {&MEC.A_HEAD, &MEC.A_CTF, &MEC.A_CTR, &MEC.A_LTF, &MEC.A_LTR, &MEC.A_RTF,
                  &MEC.A_RTR, &MEC.A_LA, &MEC.A_RA, &MEC.A_LL, &MEC.A_RL})
    *a = 20;
  for (int k = 1; k <= data::kWeaponEntries; ++k) {
    data::WeaponEntry w = data::MechWeapon(MEC, k);
    w.weapon = kWeapons[k % 6];
    w.loc = "RT";
    w.crt = 1;
    w.tons = 1;
    w.rear = k % 4 == 0 ? "r" : "";
  }
  for (int i = 0; i < data::kSlotLocations; ++i) {
    data::SlotArea area = data::MechSlots(MEC, i);
    for (int k = 1; k <= area.size; ++k) area[k] = "Engine";
  }
  return MEC;
}

// A folder with the four data files and `mechs` mechs, the 18-weapon one last in key order.
struct Scratch {
  kestrand::bench::ScratchDir dir{"sheets-bench"};
  explicit Scratch(int mechs) {
    dir.Enter();
    for (RecordFile* f : kFiles) Check(f->Create());
    INT.TOT_TONS = 75;
    INT.C_TORSO = 23;
    INT.LR_TORSO = 16;
    INT.EACH_ARM = 12;
    INT.EACH_LEG = 16;
    Check(data::InternalFile().Add());
    ENG.RATEING = 375;
    ENG.MAN = "Fusion";
    ENG.TONS = 57.5;
    Check(data::EnginesFile().Add());
    for (const char* shrt : kWeapons) {
      data::WeaponsFile().ClearBuffer();
      WEP.TECH = "C";
      WEP.SHORT = shrt;
      WEP.ITEM = shrt;
      WEP.HEAT = 5;
      WEP.DAM = "7";
      WEP.SHRT = "1-5";
      Check(data::WeaponsFile().Add());
    }
    // One transaction for the whole file: a commit per record would take minutes.
    std::vector<data::MecRecord> rows;
    rows.reserve(static_cast<size_t>(mechs));
    char name[32];
    for (int i = 1; i < mechs; ++i) {
      std::snprintf(name, sizeof name, "Mech %06d", i);
      rows.push_back(Mech(name));
    }
    rows.push_back(Mech("Zenith ZN-18"));
    Check(data::MechFile().AddBatch(rows.data(), rows.size()));
    Close();
  }
  void Open() const {
    dir.Enter();
    for (RecordFile* f : kFiles) Check(f->Open(kestrand::OpenMode::kShared));
  }
  static void Close() {
    for (RecordFile* f : kFiles) f->Close();
  }
  // The files are closed before their directory goes.
  ~Scratch() { Close(); }
};
// Each folder is built the first time a benchmark asks for it.
const Scratch& Folder(int mechs) {
  if (mechs == 1) {
    static Scratch one(1);
    return one;
  }
  static Scratch many(100000);
  return many;
}

// Both sheets from the file of one mech and from the file of 100,000.
void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"mechs", "status"})->Unit(benchmark::kMicrosecond);
  for (int mechs : {1, 100000})
    for (int status : {0, 1}) b->Args({mechs, status});
}

void Choose() {
  MEC.MEC_TYPE = "N";
  MEC.TECH_BASE = "C";
  MEC.CLASS = "Heavy";
  MEC.TONNAGE = 75;
  PRINT_MECH_NAME = "Zenith ZN-18";
}

// The menu's procedure: destination window, progress line, the sheet, to SHEET.TXT.
void BM_SheetFromTheMenu(benchmark::State& state) {
  const Scratch& folder = Folder(static_cast<int>(state.range(0)));
  folder.Open();
  void (*sheet)() = state.range(1) == 0 ? REP2 : STATUSRPT;
  for (auto _ : state) {
    auto& h = kestrand::screen::UseHeadless();
    h.Keys({'D', keys::kEnter});
    h.Type("SHEET.TXT");
    h.Keys({keys::kEnter, keys::kEnter});
    Choose();
    sheet();
  }
  state.counters["mechs"] = static_cast<double>(data::MechFile().Records());
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("SHEET.TXT"));
  Scratch::Close();
}
BENCHMARK(BM_SheetFromTheMenu)->Apply(Cases);

// The sheet run alone, as a command-line tool would call it.
void BM_PrintSheets(benchmark::State& state) {
  const Scratch& folder = Folder(static_cast<int>(state.range(0)));
  folder.Open();
  const auto& layout = kestrand::printing::LayoutFor(
      state.range(1) == 0 ? kestrand::printing::DamageSheet() : kestrand::printing::StatusSheet(),
      data::kStandard);
  for (auto _ : state) {
    Choose();
    MEC.MECH_NAME = PRINT_MECH_NAME;
    if (kestrand::printing::PrintSheets(layout, {.destination = "SHEET.TXT"}).printed != 1)
      std::abort();
  }
  Scratch::Close();
}
BENCHMARK(BM_PrintSheets)->Apply(Cases);

// The record count the progress line starts from: the part of the menu's run that grows with
// the file.
void BM_CountMechs(benchmark::State& state) {
  const Scratch& folder = Folder(static_cast<int>(state.range(0)));
  folder.Open();
  for (auto _ : state) benchmark::DoNotOptimize(data::MechFile().Records());
  Scratch::Close();
}
BENCHMARK(BM_CountMechs)->ArgName("mechs")->Arg(1)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
