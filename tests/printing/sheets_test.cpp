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
#include "tests/printing/report_fixture.h"

namespace kestrand::testing {
namespace {
namespace keys = kestrand::keys;
using data::Location;

struct Entry {
  const char* name;
  const char* loc;
  int crt;
  double tons;
  const char* rear = "";
};

class SheetsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    AddReferenceTables();
  }
  void TearDown() override {
    SetPrinterSetup(PrinterSetup{});
    ReportTest::TearDown();
  }

  static void AddInternal(double tons, double ct, double side, double arm, double leg) {
    data::InternalFile().ClearBuffer();
    INT.TOT_TONS = tons;
    INT.C_TORSO = ct;
    INT.LR_TORSO = side;
    INT.EACH_ARM = arm;
    INT.EACH_LEG = leg;
    ASSERT_EQ(data::InternalFile().Add(), Err::kOk);
  }
  static void AddEngine(int rating, const char* name, double tons) {
    data::EnginesFile().ClearBuffer();
    ENG.RATEING = rating;
    ENG.MAN = name;
    ENG.TONS = tons;
    ASSERT_EQ(data::EnginesFile().Add(), Err::kOk);
  }
  static void AddReferenceTables() {
    AddInternal(50, 16, 12, 8, 12);
    AddInternal(75, 23, 16, 12, 16);
    AddInternal(80, 25, 17, 13, 17);
    AddEngine(250, "Fusion", 12.5);
    AddEngine(320, "Fusion", 22.5);
    AddEngine(375, "Fusion", 57.5);
    for (const Weapon& w : std::initializer_list<Weapon>{
             {"C", "ERLL", "ER Large Laser", 12, "10", "0", "1-8", "9-15", "16-25", 4, 1, ""},
             {"C", "ERML", "ER Medium Laser", 5, "7", "0", "1-5", "6-10", "11-15", 1, 1, ""},
             {"C", "ERSL", "ER Small Laser", 2, "5", "0", "1-2", "3-4", "5-6", 0.5, 1, ""},
             {"C", "LRM15", "LRM 15", 5, "1*", "0", "1-7", "8-14", "15-21", 3.5, 2, "8"},
             // A last key component that is not blank does not hide the item.
             {"C", "SRM6", "SRM 6", 4, "2*", "0", "1-3", "4-6", "7-9", 1.5, 1, "15", "1"},
             {"C", "A-LRM15", "Ammo LRM 15", 0, "", "", "", "", "", 1, 1, "8"},
             {"C", "A-SRM6", "Ammo SRM 6", 0, "", "", "", "", "", 1, 1, "15"},
             {"C", "Jump Jet", "Jump Jet", 0, "", "", "", "", "", 1, 1, ""},
             // The Inner Sphere item of the same short name is not the Clan one.
             {"I", "ERML", "ER Medium Laser", 5, "5", "0", "1-4", "5-8", "9-12", 1, 1, ""},
             {"I", "ML", "Medium Laser", 3, "5", "0", "1-3", "4-6", "7-9", 1, 1, ""},
             {"I", "SRM4", "SRM 4", 3, "2*", "0", "1-3", "4-6", "7-9", 2, 1, "25"},
             {"I", "A-SRM4", "Ammo SRM 4", 0, "", "", "", "", "", 1, 1, "25"},
             {"I", "AC/20", "Autocannon/20", 7, "20", "0", "1-3", "4-6", "7-9", 14, 10, ""},
             {"I", "A-AC/20", "Ammo AC/20", 0, "", "", "", "", "", 1, 1, "5"},
             {"I", "Jump Jet", "Jump Jet", 0, "", "", "", "", "", 0.5, 1, ""},
         })
      AddWeapon(w);
  }

  // A cleared mech with its key fields; every weapon entry empty.
  static void NewMech(const char* type, const char* tech, const char* cls, double tons,
                      const char* name) {
    data::MechFile().ClearBuffer();
    MEC.MEC_TYPE = type;
    MEC.TECH_BASE = tech;
    MEC.CLASS = cls;
    MEC.TONNAGE = tons;
    MEC.MECH_NAME = name;
    for (int k = 1; k <= data::kWeaponEntries; ++k) MechWeapon(MEC, k).weapon = "********";
  }
  static void Weapons(std::initializer_list<Entry> entries) {
    int k = 0;
    for (const Entry& e : entries) {
      data::WeaponEntry w = MechWeapon(MEC, ++k);
      w.weapon = e.name;
      w.loc = e.loc;
      w.crt = e.crt;
      w.tons = e.tons;
      w.rear = e.rear;
    }
  }
  static void Slots(Location loc, std::initializer_list<const char*> labels) {
    data::SlotArea area = data::MechSlots(MEC, static_cast<int>(loc));
    int k = 0;
    for (const char* l : labels) area[++k] = l;
  }
  static void Armour(double head, double ctf, double ctr, double ltf, double ltr, double rtf,
                     double rtr, double la, double ra, double ll, double rl) {
    MEC.A_HEAD = head;
    MEC.A_CTF = ctf;
    MEC.A_CTR = ctr;
    MEC.A_LTF = ltf;
    MEC.A_LTR = ltr;
    MEC.A_RTF = rtf;
    MEC.A_RTR = rtr;
    MEC.A_LA = la;
    MEC.A_RA = ra;
    MEC.A_LL = ll;
    MEC.A_RL = rl;
  }
  static void Add() { ASSERT_EQ(data::MechFile().Add(), Err::kOk); }
  static void ClearMechs() {
    RecordFile& f = data::MechFile();
    while (Ok(f.SetStart(kRecordOrder)) && Ok(f.Next())) ASSERT_EQ(f.Delete(), Err::kOk);
    ASSERT_EQ(f.Records(), 0);
  }

  // A Clan heavy with everything the sheets print differently: MASC, L.A.M., myomer, X/L
  // engine, endo steel, ferro-fibrous armour, double heat sinks and 52 heat points, jump jets, 18
  // weapons (rear-mounted ones, one not in the weapons file, one entry empty), a hand on the left
  // only, armour at zero and beyond its diagram (257 points; the one-byte total holds 255), and
  // slot labels longer than 8 characters.
  static void AddIronHeron() {
    NewMech("N", "C", "Heavy", 75, "Iron Heron IH-9C");
    MEC.WALK = 5;
    MEC.RUN = 8;
    MEC.JUMP = 5;
    MEC.JJ_TON = 5;
    MEC.HEAT_SINK = 26;
    MEC.HEAT_TYPE = "Y";
    MEC.HEAT_POINT = 52;
    MEC.MASC = "Y";
    MEC.LAM = "Y";
    MEC.TRIMYO = "Y";
    MEC.ENGINE = 375;
    MEC.ENG_TYPE = "Y";
    MEC.INTERNAL_TYP = "Y";
    MEC.INTERNAL_TON = 3.8;
    MEC.GYRO_TON = 4;
    MEC.A_TYPE = "Y";
    MEC.A_TON = 14;
    MEC.A_POINTS = 257;  // saturates at 255
    Armour(12, 70, 0, 30, 10, 42, 1, 24, 35, 33, 0);
    for (auto* f : {&MEC.LAS, &MEC.LAU, &MEC.LAL, &MEC.LAH, &MEC.RAS, &MEC.RAU, &MEC.RAL}) *f = "Y";
    MEC.RAH = "N";
    Weapons({{"ERLL", "RA", 1, 4},
             {"ERLL", "LA", 1, 4},
             {"ERML", "CT", 1, 1, "r"},
             {"ERML", "CT", 1, 1},
             {"LRM15", "LT", 2, 3.5},
             {"LRM15", "RT", 2, 3.5},
             {"SRM6", "RT", 1, 1.5},
             {"A-LRM15", "LT", 1, 1},
             {"A-SRM6", "RT", 1, 1},
             {"Jump Jet", "LL", 1, 1},
             {"Jump Jet", "RL", 1, 1},
             {"Jump Jet", "LT", 1, 1},
             {"Jump Jet", "RT", 1, 1},
             {"Jump Jet", "LT", 1, 1},
             {"ERML", "HD", 1, 1, "r"},
             {"Flamerx", "LA", 1, 0.5},
             {"ERSL", "RA", 1, 0.5, "r"},
             {"********", "", 0, 0}});
    Slots(data::kHead, {"Life Support", "Sensors", "Cockpit", "Sensors", "Life Support", "ERML"});
    Slots(data::kLeftArm, {"ERLL", "Flamerx", "Shoulder", "Upper Ac", "Lower Ac", "Hand", "Endo",
                           "Endo", "Endo", "Endo", "Ferro", "Ferro"});
    Slots(data::kRightArm, {"ERLL", "ERSL", "Shoulder", "Upper Ac", "Lower Ac", "Endo", "Endo",
                            "Ferro", "Ferro", "Ferro", "TRIP MYO", "TRIP MYO"});
    Slots(data::kLeftTorso, {"LRM15", "LRM15", "A-LRM15", "Jump Jet", "Jump Jet", "Engine",
                             "Engine", "HeatSink", "HeatSink", "HeatSink", "HeatSink", "HeatSink"});
    Slots(data::kCentreTorso, {"Engine", "Engine", "Engine", "Engine", "Engine", "Engine", "Gyro",
                               "Gyro", "Gyro", "Gyro", "ERML", "ERML"});
    Slots(data::kRightTorso, {"LRM15", "LRM15", "SRM6", "A-SRM6", "Jump Jet", "Engine", "Engine",
                              "HeatSink", "HeatSink", "MASC", "MASC", "Endo"});
    // Leg slots 7 to 12 are not part of a leg; what they hold is not printed.
    Slots(data::kLeftLeg, {"Hip", "Upper Ac", "Lower Ac", "Foot Act", "Jump Jet", "HeatSink",
                           "Engine", "Engine", "Engine", "Engine", "Engine", "Engine"});
    Slots(data::kRightLeg,
          {"Hip", "Upper Ac", "Lower Ac", "Foot Act", "Jump Jet", "Triple Strength Myomer"});
    Add();
  }

  // An Inner Sphere medium without extras; `twin` 2 differs in movement and head armour only.
  static void AddGreyPilgrim(int twin, double tons = 50, const char* name = "Grey Pilgrim GP-2A") {
    NewMech("N", "I", "Medium", tons, name);
    MEC.WALK = twin == 1 ? 5 : 4;
    MEC.RUN = twin == 1 ? 8 : 6;
    MEC.JUMP = twin == 1 ? 5 : 4;
    MEC.JJ_TON = 2.5;
    MEC.HEAT_SINK = 10;
    MEC.HEAT_TYPE = "N";
    MEC.HEAT_POINT = 10;
    for (auto* f :
         {&MEC.MASC, &MEC.LAM, &MEC.TRIMYO, &MEC.ENG_TYPE, &MEC.INTERNAL_TYP, &MEC.A_TYPE})
      *f = "N";
    MEC.ENGINE = 250;
    MEC.INTERNAL_TON = 5;
    MEC.GYRO_TON = 3;
    MEC.A_TON = 8;
    Armour(twin == 1 ? 9 : 6, 20, 6, 15, 5, 15, 5, 12, 12, 16, 16);
    MEC.A_POINTS = twin == 1 ? 131 : 128;
    for (auto* f : {&MEC.LAS, &MEC.LAU, &MEC.LAL, &MEC.LAH, &MEC.RAS, &MEC.RAU, &MEC.RAL, &MEC.RAH})
      *f = "Y";
    Weapons({{"ML", "RA", 1, 1},
             {"ML", "LA", 1, 1},
             {"SRM4", "LT", 1, 2},
             {"A-SRM4", "RT", 1, 1},
             {"Jump Jet", "LL", 1, 0.5}});
    const char* f = "________";
    Slots(data::kHead, {"Life Support", "Sensors", "Cockpit", "Sensors", "Life Support", f});
    Slots(data::kLeftArm, {"ML", "Shoulder", "Upper Ac", "Lower Ac", "Hand", f, f, f, f, f, f, f});
    Slots(data::kRightArm, {"ML", "Shoulder", "Upper Ac", "Lower Ac", "Hand", f, f, f, f, f, f, f});
    Slots(data::kLeftTorso, {"SRM4", f, f, f, f, f, f, f, f, f, f, f});
    Slots(data::kCentreTorso, {"Engine", "Engine", "Engine", "Engine", "Engine", "Engine", "Gyro",
                               "Gyro", "Gyro", "Gyro", f, f});
    Slots(data::kRightTorso, {"A-SRM4", f, f, f, f, f, f, f, f, f, f, f});
    Slots(data::kLeftLeg, {"Hip", "Upper Ac", "Lower Ac", "Foot Act", "Jump Jet", f});
    Slots(data::kRightLeg, {"Hip", "Upper Ac", "Lower Ac", "Foot Act", f, f});
    Add();
  }

  // An Inner Sphere quad assault. Its record says MASC (which a quad does not have) and holds
  // weapon entries 16 to 18 and front-leg slots 7 to 12, none of which a quad sheet prints.
  static void AddStoneCrab() {
    NewMech("Q", "I", "Assault", 80, "Stone Crab SC-4Q");
    MEC.WALK = 4;
    MEC.RUN = 6;
    MEC.JUMP = 0;
    MEC.HEAT_SINK = 12;
    MEC.HEAT_TYPE = "N";
    MEC.HEAT_POINT = 12;
    MEC.MASC = "Y";
    MEC.ENGINE = 320;
    MEC.ENG_TYPE = "N";
    MEC.INTERNAL_TYP = "N";
    MEC.INTERNAL_TON = 8;
    MEC.GYRO_TON = 4;
    MEC.A_TYPE = "N";
    MEC.A_TON = 15;
    MEC.A_POINTS = 255;
    Armour(9, 40, 10, 28, 8, 28, 8, 34, 34, 30, 30);
    for (auto* f : {&MEC.LAS, &MEC.LAU, &MEC.LAL, &MEC.LAH, &MEC.RAS, &MEC.RAU, &MEC.RAL, &MEC.RAH})
      *f = "Y";
    Weapons({{"AC/20", "RT", 10, 14},
             {"A-AC/20", "RT", 1, 1},
             {"ML", "LA", 1, 1},
             {"ML", "RA", 1, 1},
             {"ML", "CT", 1, 1, "r"},
             {"SRM4", "LT", 1, 2},
             {"A-SRM4", "LT", 1, 1},
             {"ML", "HD", 1, 1}});
    for (int k = 16; k <= 18; ++k) {
      MechWeapon(MEC, k).weapon = "AC/20";
      MechWeapon(MEC, k).tons = 14;
    }
    const char* f = "________";
    Slots(data::kHead, {"Life Support", "Sensors", "Cockpit", "Sensors", "Life Support", "ML"});
    Slots(data::kLeftArm, {"ML", "Hip", "Upper Ac", "Lower Ac", "Foot", f, "Engine", "Engine",
                           "Engine", "Engine", "Engine", "Engine"});
    Slots(data::kRightArm, {"ML", "Hip", "Upper Ac", "Lower Ac", "Foot", f, "Engine", "Engine",
                            "Engine", "Engine", "Engine", "Engine"});
    Slots(data::kLeftTorso, {"SRM4", "A-SRM4", f, f, f, f, f, f, f, f, f, f});
    Slots(data::kCentreTorso, {"Engine", "Engine", "Engine", "Engine", "Engine", "Engine", "Gyro",
                               "Gyro", "Gyro", "Gyro", "ML", f});
    Slots(data::kRightTorso, {"AC/20", "AC/20", "AC/20", "AC/20", "AC/20", "AC/20", "AC/20",
                              "AC/20", "AC/20", "AC/20", "A-AC/20", f});
    Slots(data::kLeftLeg, {"Hip", "Upper", "Lower", "Foot", f, f});
    Slots(data::kRightLeg, {"Hip", "Upper", "Lower", "Foot", f, f});
    Add();
  }

  // The mech buffer as a print form leaves it for a sheet: the key fields, the name in
  // PRINT_MECH_NAME, the rest of the buffer whatever it was.
  static void Choose(const char* type, const char* tech, const char* cls, double tons,
                     const char* name) {
    MEC.MEC_TYPE = type;
    MEC.TECH_BASE = tech;
    MEC.CLASS = cls;
    MEC.TONNAGE = tons;
    MEC.MECH_NAME = "(the buffer's own name)";
    PRINT_MECH_NAME = name;
  }
  static void ChooseIronHeron() { Choose("N", "C", "Heavy", 75, "Iron Heron IH-9C"); }
  static void ChooseGreyPilgrim() { Choose("N", "I", "Medium", 50, "Grey Pilgrim GP-2A"); }
  static void ChooseStoneCrab() { Choose("Q", "I", "Assault", 80, "Stone Crab SC-4Q"); }

  static void AddTwinsAndNeighbours() {
    AddGreyPilgrim(1, 55);
    AddGreyPilgrim(1);
    AddGreyPilgrim(2, 50, "Grey Pilgrim GP-2B");
    AddIronHeron();
    AddGreyPilgrim(2);
  }
  static void AddOthers() {
    AddGreyPilgrim(1);
    AddStoneCrab();
  }
};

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
    const printing::SheetDescription& sheet;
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
        printing::PrintSheets(printing::LayoutFor(c.sheet, c.kind), "TOOL.TXT");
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
  const printing::SheetDescription& (*sheet)();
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
