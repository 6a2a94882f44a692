// The battle damage sheet and the mech status sheet of both kinds, compared byte for byte with
// golden files written from the sheet layouts; the sheet descriptions themselves checked
// against their templates.
#include "printing/sheets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "runtime/keys.h"
#include "runtime/report.h"
#include "tests/printing/sheet_fixture.h"

namespace kestrand::testing {
namespace {
namespace keys = kestrand::keys;

// Each case: the mechs in the file, the one chosen, the sheet, what it prints.
struct SheetCase {
  const char* name;
  void (*file)();
  void (*choose)();
  void (*sheet)();
  const char* golden;
};

TEST_F(SheetsTest, SheetsPrintAsTheirLayouts) {
  const SheetCase cases[] = {
      {"every feature, damage",
       [] {
         AddGreyPilgrim(1);
         AddIronHeron();
       },
       ChooseIronHeron, REP2, "damage_clan.txt"},
      {"every feature, status",
       [] {
         AddGreyPilgrim(1);
         AddIronHeron();
       },
       ChooseIronHeron, STATUSRPT, "status_clan.txt"},
      // Every mech with the chosen key fields, in record order; the neighbours in key order
      // (another tonnage, a later name, an earlier class) are not printed.
      {"same key fields, damage", AddTwinsAndNeighbours, ChooseGreyPilgrim, REP2,
       "damage_twins.txt"},
      {"same key fields, status", AddTwinsAndNeighbours, ChooseGreyPilgrim, STATUSRPT,
       "status_twins.txt"},
      {"quad, damage",
       [] {
         AddStoneCrab();
         AddGreyPilgrim(1);
       },
       ChooseStoneCrab, REP2Q, "damage_quad.txt"},
      {"quad, status",
       [] {
         AddStoneCrab();
         AddGreyPilgrim(1);
       },
       ChooseStoneCrab, STATUSRPTQ, "status_quad.txt"},
      // The chosen mech is no longer in the file (another station deleted it): an empty page.
      {"gone, damage", AddOthers, ChooseIronHeron, REP2, "damage_empty.txt"},
      {"gone, status", AddOthers, ChooseIronHeron, STATUSRPT, "status_empty.txt"},
      {"gone, quad damage", AddOthers, ChooseIronHeron, REP2Q, "damage_empty.txt"},
      {"gone, quad status", AddOthers, ChooseIronHeron, STATUSRPTQ, "status_empty.txt"},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMechs();
    c.file();
    c.choose();
    std::filesystem::remove("SHEET.TXT");
    ToDisk("SHEET.TXT");
    c.sheet();
    EXPECT_EQ(ACTION, 0);
    ExpectFile("SHEET.TXT", c.golden);
  }
}

// A quad damage sheet appends to a file of that name; the standard one and both status sheets
// start it afresh.
TEST_F(SheetsTest, WhatAnExistingFileKeeps) {
  AddIronHeron();
  AddStoneCrab();
  struct Case {
    void (*choose)();
    void (*sheet)();
    const char* golden;
    bool appends;
  };
  const Case cases[] = {{ChooseStoneCrab, REP2Q, "damage_quad.txt", true},
                        {ChooseStoneCrab, STATUSRPTQ, "status_quad.txt", false},
                        {ChooseIronHeron, REP2, "damage_clan.txt", false},
                        {ChooseIronHeron, STATUSRPT, "status_clan.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string before = "earlier report\r\n";
    std::ofstream("OLD.TXT", std::ios::binary) << before;
    c.choose();
    ToDisk("OLD.TXT");
    c.sheet();
    EXPECT_EQ(ReadAll("OLD.TXT"), (c.appends ? before : "") + Golden(c.golden));
  }
}

// The sheet without any screen, as a command-line tool prints it: the same bytes.
TEST_F(SheetsTest, PrintSheetsNeedsNoScreen) {
  AddIronHeron();
  AddStoneCrab();
  struct Case {
    const printing::SheetSpec& sheet;
    const data::MechKind& kind;
    void (*choose)();
    const char* golden;
  };
  const Case cases[] = {
      {printing::DamageSheet(), data::kStandard, ChooseIronHeron, "damage_clan.txt"},
      {printing::StatusSheet(), data::kStandard, ChooseIronHeron, "status_clan.txt"},
      {printing::DamageSheet(), data::kQuad, ChooseStoneCrab, "damage_quad.txt"},
      {printing::StatusSheet(), data::kQuad, ChooseStoneCrab, "status_quad.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::filesystem::remove("TOOL.TXT");
    c.choose();
    MEC.MECH_NAME = PRINT_MECH_NAME;
    printing::SheetRunResult r =
        printing::PrintSheets(printing::LayoutFor(c.sheet, c.kind), {.destination = "TOOL.TXT"});
    EXPECT_EQ(r.write, Err::kOk);
    EXPECT_EQ(r.printed, 1);
    ExpectFile("TOOL.TXT", c.golden);
  }
  EXPECT_EQ(screen().presents(), 0);
}

// No internal-structure row for the tonnage: the structure diagrams stay empty and the status
// sheet prints 0; no engine row: blank name and 0.0.
TEST_F(SheetsTest, MissingReferenceRecords) {
  AddIronHeron();
  MEC.TONNAGE = 85;
  MEC.ENGINE = 385;
  const printing::SheetLayout& damage =
      printing::LayoutFor(printing::DamageSheet(), data::kStandard);
  const std::string sheet = printing::FillSheet(damage);
  std::vector<std::string> lines;
  for (size_t at = 0, next; at < sheet.size(); at = next + 2) {
    next = sheet.find("\n\r", at);
    if (next == std::string::npos) next = sheet.size();
    lines.push_back(sheet.substr(at, next - at));
  }
  ASSERT_EQ(lines.size(), 62u);
  for (int line = 15; line <= 27; ++line)
    EXPECT_EQ(lines[line].substr(53).find('O'), std::string::npos) << line << ": " << lines[line];
  EXPECT_EQ(lines[15].substr(1, 3), "OOO");  // the armour is there all the same

  const std::string status =
      printing::FillSheet(printing::LayoutFor(printing::StatusSheet(), data::kStandard));
  const std::string engine = std::string(9, ' ') + "Engine:" + std::string(25, ' ') + "385XL" +
                             std::string(13, ' ') + "  0.0";
  const std::string centre = std::string(14, ' ') + "Center Torso:" + std::string(10, ' ') + " 0" +
                             std::string(13, ' ') + "70/ 0";
  EXPECT_NE(status.find("\r" + engine + "\n"), std::string::npos) << status;
  EXPECT_NE(status.find("\r" + centre + "\n"), std::string::npos) << status;
}

// What a run keeps of its reads: a record found and a record that is not there are read once
// per key value; an error is not kept, so the next sheet reads again. A miss or an error clears
// the buffer, a record kept fills it whatever it held.
TEST_F(SheetsTest, ARunKeepsWhatItRead) {
  struct Step {
    const char* what;
    int rating;
    Err fails;  // kOk: the read goes to the file
    bool found;
    int reads;  // reads of the file so far
    const char* name;
  };
  const Step steps[] = {
      {"read", 375, Err::kOk, true, 1, "Fusion"},
      {"kept", 375, Err::kIoError, true, 1, "Fusion"},
      {"not there", 385, Err::kOk, false, 2, ""},
      {"not there, kept", 385, Err::kOk, false, 2, ""},
      {"an error", 320, Err::kBusy, false, 3, ""},
      {"read after the error", 320, Err::kOk, true, 4, "Fusion"},
      {"kept after the error", 320, Err::kOk, true, 4, "Fusion"},
  };
  printing::SheetReads reads;
  RecordFile& file = data::EnginesFile();
  int count = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    file.ClearBuffer();
    ENG.RATEING = s.rating;
    ENG.MAN = "stale";
    const bool found = reads.Read(file, &ENG, data::EngRecord::POWER, [&] {
      ++count;
      return Ok(s.fails) ? file.Get(data::EngRecord::POWER) : s.fails;
    });
    EXPECT_EQ(found, s.found);
    EXPECT_EQ(count, s.reads);
    EXPECT_EQ(ENG.MAN.trimmed(), s.name);
    EXPECT_EQ(static_cast<int>(ENG.RATEING), s.found ? s.rating : 0);
  }
}

// A weapon a run read is known by its alias from then on, as the same record, whichever weapon
// was looked up in between; one whose read failed is not known, and the next look-up reads it.
TEST_F(SheetsTest, AWeaponReadIsKnownByItsAliasAndAFailedOneIsNot) {
  printing::SheetReads reads;
  RecordFile& file = data::WeaponsFile();
  int count = 0;
  auto look_up = [&](const char* name, Err result) {
    bool found = false;
    WEP.TECH = "I";
    WEP.SHORT = name;
    const std::string alias = std::string("I") + WEP.SHORT.str();
    const data::WepRecord& w = reads.Weapon(
        alias,
        [&] {
          return reads.Read(file, &WEP, data::WepRecord::SHORT_KEY, [&] {
            ++count;
            return result;
          });
        },
        &found);
    return std::make_pair(&w, alias);
  };
  bool found = false;
  const auto [laser, laser_alias] = look_up("MEDLAS", Err::kOk);
  EXPECT_EQ(reads.Known(laser_alias, &found), laser);
  EXPECT_TRUE(found);
  const auto [none, none_alias] = look_up("NOSUCH", Err::kRecordNotFound);
  EXPECT_EQ(reads.Known(none_alias, &found), none);
  EXPECT_FALSE(found);
  EXPECT_EQ(reads.Known(laser_alias, &found), laser);  // not the last one known
  EXPECT_TRUE(found);
  EXPECT_EQ(reads.Known(laser_alias, &found), laser);  // the last one
  EXPECT_EQ(count, 2);
  const auto [failed, failed_alias] = look_up("BUSY", Err::kBusy);
  EXPECT_EQ(reads.Known(failed_alias, &found), nullptr);
  EXPECT_EQ(reads.Known("IUNREAD", &found), nullptr);
  look_up("BUSY", Err::kOk);
  EXPECT_EQ(count, 4);
  EXPECT_NE(reads.Known(failed_alias, &found), nullptr);
  EXPECT_TRUE(found);
}

// The sheets of one run show a reference record as the run first read it; the next run reads it
// again and shows what another station changed meanwhile.
TEST_F(SheetsTest, TheNextRunReadsTheReferenceRecordsAgain) {
  AddIronHeron();
  const printing::SheetLayout& status =
      printing::LayoutFor(printing::StatusSheet(), data::kStandard);
  auto print = [&](const char* file, printing::SheetReads* reads) {
    std::filesystem::remove(file);
    ChooseIronHeron();
    MEC.MECH_NAME = PRINT_MECH_NAME;
    EXPECT_EQ(printing::PrintSheets(status, {.destination = file}, {}, reads).printed, 1);
  };
  printing::SheetReads reads;
  print("FIRST.TXT", &reads);
  ExpectFile("FIRST.TXT", "status_clan.txt");

  ENG.RATEING = 375;
  ASSERT_EQ(data::EnginesFile().Get(data::EngRecord::POWER), Err::kOk);
  ENG.MAN = "Renewed";
  ASSERT_EQ(data::EnginesFile().Put(), Err::kOk);
  print("SAME.TXT", &reads);
  ExpectFile("SAME.TXT", "status_clan.txt");
  print("NEXT.TXT", nullptr);
  std::string changed = Golden("status_clan.txt");
  const size_t at = changed.find("Fusion     375XL");
  ASSERT_NE(at, std::string::npos);
  changed.replace(at, 7, "Renewed");
  EXPECT_EQ(ReadAll("NEXT.TXT"), changed);
}

TEST_F(SheetsTest, ScreenShowsTheSheetAndLeavesNoFile) {
  AddIronHeron();
  ChooseIronHeron();
  screen().Keys({'S', keys::kEnter, keys::kEnter});
  screen().Then(
      [&] { EXPECT_TRUE(screen().Contains("Battle Dammaage Sheet")) << screen().Text(); });
  screen().Keys({keys::kEsc});
  REP2();
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(screen().pending(), 0u);
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().rfind("$T", 0), std::string::npos) << e.path();
}

// LPT1 without a device: the spooler takes the sheet as one job.
TEST_F(SheetsTest, PrinterGetsTheSheet) {
  AddStoneCrab();
  PrinterSetup setup;
  setup.device_pattern = dir().path() + "/none/lp%d";
  setup.spoolers = {{{"cp", "/dev/stdin", "job.out"}, ""}};
  SetPrinterSetup(setup);
  ChooseStoneCrab();
  screen().Keys({keys::kEnter, keys::kEnter, keys::kEnter});
  STATUSRPTQ();
  ExpectFile("job.out", "status_quad.txt");
}

TEST_F(SheetsTest, DestinationNotConfirmedWritesNothing) {
  AddIronHeron();
  for (void (*sheet)() : {REP2, REP2Q, STATUSRPT, STATUSRPTQ}) {
    ChooseIronHeron();
    screen().Keys({'D', keys::kEnter, keys::kEsc});
    ACTION = 7;
    sheet();
    EXPECT_EQ(ACTION, 2);
    EXPECT_EQ(screen().pending(), 0u);
  }
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_NE(e.path().extension(), ".TXT") << e.path();
}

// Ctrl-Esc waiting when the first mech is read: nothing of it is printed, the page is closed and
// the banner follows.
TEST_F(SheetsTest, CtrlEscEndsTheSheetWithTheBanner) {
  AddIronHeron();
  ChooseIronHeron();
  ToDisk("SHEET.TXT");
  screen().TypeAhead({keys::kCtrlEsc});
  REP2();
  const std::string banner =
      "**********************\r\n*  REPORT CANCELLED  *\r\n**********************\r\n\f\r\n";
  EXPECT_EQ(ReadAll("SHEET.TXT"), Golden("damage_empty.txt") + banner);
  EXPECT_EQ(ACTION, 0);
}

// ---- The descriptions ----

struct Laid {
  const char* name;
  const printing::SheetSpec& (*sheet)();
  const data::MechKind& kind;
  size_t lines;
};
const Laid kLaid[] = {{"damage", printing::DamageSheet, data::kStandard, 62},
                      {"quad damage", printing::DamageSheet, data::kQuad, 62},
                      {"status", printing::StatusSheet, data::kStandard, 63},
                      {"quad status", printing::StatusSheet, data::kQuad, 62}};

// Every box cell stands on an empty box of the template, and the template has no other; the
// diagrams hold the 650 cells of the sheet.
TEST(SheetLayoutTest, BoxCellsAreTheTemplatesBoxes) {
  for (const Laid& c : kLaid) {
    SCOPED_TRACE(c.name);
    const printing::SheetLayout& l = printing::LayoutFor(c.sheet(), c.kind);
    EXPECT_EQ(l.lines.size(), c.lines);
    size_t cells = 0;
    std::set<std::pair<int, int>> boxes;
    for (const auto& b : l.boxes) {
      for (const auto& at : b.cells) {
        ++cells;
        EXPECT_EQ(l.lines[static_cast<size_t>(at.line)][static_cast<size_t>(at.col)], '\xFE')
            << at.line << "," << at.col;
        boxes.insert({at.line, at.col});
      }
    }
    size_t template_boxes = 0;
    for (const std::string& line : l.lines)
      template_boxes += std::count(line.begin(), line.end(), '\xFE');
    EXPECT_EQ(boxes.size(), cells) << "a cell in two diagrams";
    EXPECT_EQ(template_boxes, cells);
    EXPECT_EQ(cells, c.sheet == printing::DamageSheet ? 650u : 0u);
  }
}

// No two values share a place, and a value covers only blanks of the template (the hand marks
// stand on the frame line they replace).
TEST(SheetLayoutTest, ValuesStandOnBlanks) {
  for (const Laid& c : kLaid) {
    SCOPED_TRACE(c.name);
    const printing::SheetLayout& l = printing::LayoutFor(c.sheet(), c.kind);
    std::set<std::pair<int, int>> taken;
    auto claim = [&](printing::SheetLayout::Place at, int width, const char* what) {
      for (int col = at.col; col < at.col + width; ++col) {
        EXPECT_TRUE(taken.insert({at.line, col}).second) << what << " at " << at.line << "," << col;
        const std::string& text = l.lines[static_cast<size_t>(at.line)];
        char under = static_cast<size_t>(col) < text.size() ? text[static_cast<size_t>(col)] : ' ';
        if (under != ' ' && under != '\xC4')
          ADD_FAILURE() << what << " over template text at " << at.line << "," << col;
      }
    };
    for (const auto& f : l.fields) claim(f.at, f.pic.width, "field");
    for (const auto& s : l.slots) claim(s.at, l.slot_width, "slot");
    for (const auto& w : l.weapons) claim(w.at, w.column->pic.width, "weapon");
  }
}

// A sheet prints a location's slots up to its capacity for the kind, every one of them, and
// as many weapons as the kind has.
TEST(SheetLayoutTest, SlotsAndWeaponsFollowTheKind) {
  for (const Laid& c : kLaid) {
    SCOPED_TRACE(c.name);
    const printing::SheetLayout& l = printing::LayoutFor(c.sheet(), c.kind);
    std::set<int> weapons;
    for (const auto& w : l.weapons) weapons.insert(w.k);
    EXPECT_EQ(weapons.size(), static_cast<size_t>(c.kind.weapon_entries));
    if (c.sheet != printing::DamageSheet) continue;
    std::array<std::set<int>, data::kSlotLocations> slots;
    for (const auto& s : l.slots) slots[static_cast<size_t>(s.location)].insert(s.slot);
    for (int loc = 0; loc < data::kSlotLocations; ++loc) {
      const int capacity = c.kind.capacity[static_cast<size_t>(loc)];
      EXPECT_EQ(slots[static_cast<size_t>(loc)].size(), static_cast<size_t>(capacity)) << loc;
      EXPECT_EQ(*slots[static_cast<size_t>(loc)].rbegin(), capacity) << loc;
    }
  }
}

}  // namespace
}  // namespace kestrand::testing

namespace kestrand::testing {
namespace {

// The runs of a batch, printed by its threads, are the bytes of the same runs printed one by one,
// whatever the number of threads and however the runs fall across the batches; a write that
// fails stops the batch (nothing more reaches the target), and a batch dropped unfinished prints
// no more than what it printed.
TEST_F(SheetsTest, ABatchPrintsWhatTheRunsPrintOneByOne) {
  AddIronHeron();
  const data::MecRecord heron = MEC;
  AddStoneCrab();
  const data::MecRecord crab = MEC;
  AddGreyPilgrim(1);
  const data::MecRecord first_twin = MEC;
  AddGreyPilgrim(2);
  const data::MecRecord second_twin = MEC;
  // Sets as the tool hands them over: one mech, or several with the same key fields.
  std::vector<std::vector<data::MecRecord>> sets;
  // Many more batches than the batch holds at once, so that a failure a third of the way in
  // reaches the caller while it still adds runs.
  for (int i = 0; i < 400; ++i) {
    sets.push_back({heron});
    sets.push_back({crab});
    if (i % 7 == 0) sets.push_back({first_twin, second_twin, first_twin});
  }
  auto layouts = [](const data::MecRecord& m) {
    const data::MechKind& kind = data::KindOf(m);
    return std::array{&printing::LayoutFor(printing::DamageSheet(), kind),
                      &printing::LayoutFor(printing::StatusSheet(), kind)};
  };

  std::string expected;
  const printing::ReportTarget one_by_one{.destination = {}, .sink = [&](std::string_view b) {
                                            expected.append(b);
                                            return SetLastError(Err::kOk);
                                          }};
  printing::SheetReads reads;
  long sheets = 0;
  for (const auto& set : sets) {
    for (const printing::SheetLayout* l : layouts(set.front())) {
      size_t at = 0;
      const auto r = printing::PrintSheetsOf(
          *l, one_by_one,
          [&] {
            if (at == set.size()) return false;
            MEC = set[at++];
            return true;
          },
          &reads);
      ASSERT_EQ(r.write, Err::kOk);
      sheets += r.printed;
    }
  }
  ASSERT_GT(sheets, 1800);  // fifteen batches

  struct Case {
    const char* what;
    int threads;
    size_t fail_after;  // bytes the target takes before its writes fail (0: never)
    bool finish;
  };
  const Case cases[] = {
      {"filled by the caller", 0, 0, true}, {"one thread", 1, 0, true},
      {"three threads", 3, 0, true},        {"the target fails", 3, expected.size() / 3, true},
      {"dropped unfinished", 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string got;
    bool failed = false;
    int calls_after_failure = 0;
    const printing::ReportTarget target{
        .destination = {}, .sink = [&](std::string_view b) {
          if (failed) ++calls_after_failure;
          if (c.fail_after > 0 && got.size() + b.size() > c.fail_after) {
            failed = true;
            return SetLastError(Err::kIoError, "DISK FULL");
          }
          got.append(b);
          return SetLastError(Err::kOk);
        }};
    printing::SheetReads batch_reads;
    bool added = true;
    {
      printing::SheetBatch batch(target, &batch_reads, c.threads);
      for (const auto& set : sets)
        for (const printing::SheetLayout* l : layouts(set.front()))
          if (added) added = batch.Add(*l, set);
      if (c.finish) {
        const printing::SheetRunResult r = batch.Finish();
        if (c.fail_after == 0) {
          EXPECT_TRUE(added);
          EXPECT_EQ(r.write, Err::kOk);
          EXPECT_EQ(r.printed, sheets);
        } else {
          EXPECT_FALSE(added);
          EXPECT_EQ(r.write, Err::kIoError);
          EXPECT_EQ(LastErrorText(), "DISK FULL");
          EXPECT_LT(r.printed, sheets);
        }
      }
    }
    EXPECT_EQ(calls_after_failure, 0);
    if (c.fail_after == 0 && c.finish) {
      EXPECT_TRUE(got == expected) << got.size() << " bytes of " << expected.size();
    } else {
      EXPECT_LT(got.size(), expected.size());
      EXPECT_TRUE(expected.starts_with(got)) << "not the runs' bytes in order";
    }
  }
}

}  // namespace
}  // namespace kestrand::testing
