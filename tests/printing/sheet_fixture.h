// The mechs the sheet and selection tests print, written straight into the mech file, with
// the reference records they look up.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "data/globals.h"
#include "data/mech_kind.h"
#include "data/records.h"
#include "runtime/report.h"
#include "tests/printing/report_fixture.h"

namespace kestrand::testing {

// One weapon-list entry of a mech.
struct Entry {
  // The short name, looked up together with the tech base in the weapons table; "********" stands
  // for an entry that holds nothing.
  const char* name;
  const char* loc;
  // The number of slots one item takes: the AC/20 has 10 and fills ten labels of the right torso
  // in AddStoneCrab.
  int crt;
  double tons;
  // "r" marks a rear-mounted item; any other entry can leave the value out and stay empty here.
  const char* rear = "";
};

// A test adds its mechs first, then puts the key fields of one into MEC with a Choose function,
// then prints. The order matters: the Add functions build their records in that same buffer and
// would overwrite the choice. The helpers are static and mostly without parameters so that tables
// of test cases can hold them as plain function pointers.
class SheetsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    AddReferenceTables();
  }
  // The default setup replaces what a test may have set, as PrinterGetsTheSheet does, so that its
  // spooler is not used by the next test.
  void TearDown() override {
    SetPrinterSetup(PrinterSetup{});
    ReportTest::TearDown();
  }

  // Adds one internal-structure row, found by tonnage; side, arm and leg each hold for left and
  // right alike. A failing ASSERT returns from this helper only, so the test is marked as failed
  // but runs on.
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
  // What is absent counts too: MissingReferenceRecords needs tonnage 85 and rating 385 to have no
  // row, and the Iron Heron carries a Flamerx that is not in the list. Changed values here also
  // change what the golden files must hold.
  static void AddReferenceTables() {
    AddInternal(50, 16, 12, 8, 12);
    AddInternal(75, 23, 16, 12, 16);
    AddInternal(80, 25, 17, 13, 17);
    AddEngine(250, "Fusion", 12.5);
    AddEngine(320, "Fusion", 22.5);
    AddEngine(375, "Fusion", 57.5);
    // Each item starts with its tech base, "C" for Clan or "I" for Inner Sphere, and its short
    // name. ERML is there under both, with "7" and "5" as the fifth value, so a lookup by name
    // alone would show.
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
    // Drops the fields of the mech built before. What an Add function does not set keeps its
    // cleared value, such as JJ_TON of the quad.
    data::MechFile().ClearBuffer();
    MEC.MEC_TYPE = type;
    MEC.TECH_BASE = tech;
    MEC.CLASS = cls;
    MEC.TONNAGE = tons;
    MEC.MECH_NAME = name;
    // Has to follow ClearBuffer, which would wipe the marks. Weapons overwrites the first entries
    // and the rest stay marked as empty: the quad lists eight weapons, so its entries 9 to 15 keep
    // "********".
    for (int k = 1; k <= data::kWeaponEntries; ++k) MechWeapon(MEC, k).weapon = "********";
  }
  // Fills the entries from 1 upwards in list order. The number is not checked here, so a list must
  // not be longer than kWeaponEntries.
  static void Weapons(std::initializer_list<Entry> entries) {
    int k = 0;
    for (const Entry& e : entries) {
      // The local w gives access to entry k of MEC, so the assignments below write the record
      // buffer itself.
      data::WeaponEntry w = MechWeapon(MEC, ++k);
      w.weapon = e.name;
      w.loc = e.loc;
      w.crt = e.crt;
      w.tons = e.tons;
      w.rear = e.rear;
    }
  }
  // Labels go to slots 1, 2, 3 and on; slots past the end of the list keep what they hold. A list
  // must not be longer than the location's area.
  static void Slots(data::Location loc, std::initializer_list<const char*> labels) {
    data::SlotArea area = data::MechSlots(MEC, static_cast<int>(loc));
    int k = 0;
    for (const char* l : labels) area[++k] = l;
  }
  // Eleven plain numbers, so two swapped arguments still compile and show only on the sheet. The
  // total in A_POINTS is not computed here; each caller sets it.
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
  // Stores MEC as a new record and so comes last, after every field is set. The order of these
  // calls is the record order in which mechs with equal keys print.
  static void Add() { ASSERT_EQ(data::MechFile().Add(), Err::kOk); }
  // Goes back to the start after each deletion and takes the first record left, so it never reads
  // on from a deleted one. A failed deletion leaves the function instead of looping forever.
  static void ClearMechs() {
    RecordFile& f = data::MechFile();
    while (Ok(f.SetStart(kRecordOrder)) && Ok(f.Next())) ASSERT_EQ(f.Delete(), Err::kOk);
    // The loop also ends when a read fails, so the count proves that the file is really empty.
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
    // With double heat sinks each one counts twice: 26 give the 52 in HEAT_POINT. The other two
    // mechs have HEAT_TYPE "N" and equal numbers.
    MEC.HEAT_SINK = 26;
    MEC.HEAT_TYPE = "Y";
    MEC.HEAT_POINT = 52;
    MEC.MASC = "Y";
    MEC.LAM = "Y";
    MEC.TRIMYO = "Y";
    // One of the ratings in AddReferenceTables, so the status sheet finds the name and the tons of
    // the engine.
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
    // All 18 entries are listed, the last one as empty. The five jump jets of 1 ton agree with
    // JUMP and JJ_TON above and with the five Jump Jet labels below.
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
    // Any twin other than 1 gives the second form. With the default tons and name both forms have
    // the same key fields, so the file can hold two records that only the record order tells
    // apart.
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
    // The eleven values add up to 131 with a head of 9 and to 128 with a head of 6, so A_POINTS
    // has to follow the same condition.
    Armour(twin == 1 ? 9 : 6, 20, 6, 15, 5, 15, 5, 12, 12, 16, 16);
    MEC.A_POINTS = twin == 1 ? 131 : 128;
    for (auto* f : {&MEC.LAS, &MEC.LAU, &MEC.LAL, &MEC.LAH, &MEC.RAS, &MEC.RAU, &MEC.RAL, &MEC.RAH})
      *f = "Y";
    Weapons({{"ML", "RA", 1, 1},
             {"ML", "LA", 1, 1},
             {"SRM4", "LT", 1, 2},
             {"A-SRM4", "RT", 1, 1},
             {"Jump Jet", "LL", 1, 0.5}});
    // The label of a slot with nothing in it. The lists are filled up with it to 6 labels for the
    // head and legs and to 12 for the arms and torsos.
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
    // These add up to 259, more than the one-byte total can hold, which is why A_POINTS is set to
    // 255.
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
    // Written after the eight entries above and past the 15 a quad prints. A sheet that ran on to
    // 18 would show AC/20 and 14 tons three times and differ from the golden file.
    for (int k = 16; k <= 18; ++k) {
      MechWeapon(MEC, k).weapon = "AC/20";
      MechWeapon(MEC, k).tons = 14;
    }
    const char* f = "________";
    Slots(data::kHead, {"Life Support", "Sensors", "Cockpit", "Sensors", "Life Support", "ML"});
    // A quad's front legs use the arm areas, hence the Hip and Foot labels here.
    Slots(data::kLeftArm, {"ML", "Hip", "Upper Ac", "Lower Ac", "Foot", f, "Engine", "Engine",
                           "Engine", "Engine", "Engine", "Engine"});
    Slots(data::kRightArm, {"ML", "Hip", "Upper Ac", "Lower Ac", "Foot", f, "Engine", "Engine",
                            "Engine", "Engine", "Engine", "Engine"});
    Slots(data::kLeftTorso, {"SRM4", "A-SRM4", f, f, f, f, f, f, f, f, f, f});
    Slots(data::kCentreTorso, {"Engine", "Engine", "Engine", "Engine", "Engine", "Engine", "Gyro",
                               "Gyro", "Gyro", "Gyro", "ML", f});
    // Ten labels for the AC/20, one for its ammunition and one empty slot make the 12 of a torso.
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
    // Differs from every stored name on purpose: a sheet that took the name from here instead of
    // PRINT_MECH_NAME would find no mech and print an empty page.
    MEC.MECH_NAME = "(the buffer's own name)";
    PRINT_MECH_NAME = name;
  }
  // The values repeat the key fields in AddIronHeron and must change with them, or the sheet finds
  // nothing.
  static void ChooseIronHeron() { Choose("N", "C", "Heavy", 75, "Iron Heron IH-9C"); }
  static void ChooseGreyPilgrim() { Choose("N", "I", "Medium", 50, "Grey Pilgrim GP-2A"); }
  static void ChooseStoneCrab() { Choose("Q", "I", "Assault", 80, "Stone Crab SC-4Q"); }

  // The twins are the second and the fifth record, with the neighbours around and between them, so
  // a sheet has to pass over other mechs to reach the second twin and must still print twin 1
  // first.
  static void AddTwinsAndNeighbours() {
    AddGreyPilgrim(1, 55);
    AddGreyPilgrim(1);
    AddGreyPilgrim(2, 50, "Grey Pilgrim GP-2B");
    AddIronHeron();
    AddGreyPilgrim(2);
  }
  // Leaves the Iron Heron out, so that choosing it finds no record.
  static void AddOthers() {
    AddGreyPilgrim(1);
    AddStoneCrab();
  }
};

}  // namespace kestrand::testing
