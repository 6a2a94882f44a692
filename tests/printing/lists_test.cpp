// The mech list and the weapons list, compared byte for byte with golden files written from the
// list layouts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/globals.h"
#include "data/records.h"
#include "printing/printing.h"
#include "printing/report_frame.h"
#include "runtime/keys.h"
#include "tests/printing/report_fixture.h"

namespace kestrand::testing {
namespace {
namespace keys = kestrand::keys;

class ListsTest : public ReportTest {
 protected:
  static void AddWeapon(const char* tech, const char* shrt, const char* item, double heat,
                        const char* dam, const char* min, const char* sr, const char* mr,
                        const char* lr, double tons, double crt, const char* ammo) {
    ReportTest::AddWeapon({tech, shrt, item, heat, dam, min, sr, mr, lr, tons, crt, ammo});
  }

  // A mech whose armour is spread so that it adds up to `armour`.
  static void AddMech(const char* type, const char* tech, const char* cls, double tons,
                      const char* name, int walk, int run, int jump, int heat, bool masc,
                      int armour) {
    data::MechFile().ClearBuffer();
    MEC.MEC_TYPE = type;
    MEC.TECH_BASE = tech;
    MEC.CLASS = cls;
    MEC.TONNAGE = tons;
    MEC.MECH_NAME = name;
    MEC.WALK = walk;
    MEC.RUN = run;
    MEC.JUMP = jump;
    MEC.HEAT_POINT = heat;
    MEC.MASC = masc ? "Y" : "N";
    // Every one of the eleven locations counts: 9 in the head, the rest spread over ten.
    int rest = armour - 9;
    MEC.A_HEAD = 9;
    Decimal<3, 0>* others[] = {&MEC.A_LTF, &MEC.A_LTR, &MEC.A_RTF, &MEC.A_RTR, &MEC.A_CTF,
                               &MEC.A_CTR, &MEC.A_RA,  &MEC.A_RL,  &MEC.A_LA,  &MEC.A_LL};
    for (int i = 0; i < 10; ++i) *others[i] = rest / 10 + (i < rest % 10 ? 1 : 0);
    ASSERT_EQ(data::MechFile().Add(), Err::kOk);
  }
};

TEST_F(ListsTest, EmptyWeaponsFileStillPrintsOnePage) {
  ToDisk("WEPS.TXT");
  PRTWEPLST();
  EXPECT_EQ(ACTION, 0);
  ExpectFile("WEPS.TXT", "weapons_empty.txt");
}

TEST_F(ListsTest, EmptyMechFileStillPrintsOnePage) {
  ToDisk("MECHS.TXT");
  PRTMECLST();
  ExpectFile("MECHS.TXT", "mechs_empty.txt");
}

// Two Clan items, then 53 Inner Sphere items: the Clan group ends its own page, and the long
// Inner Sphere group breaks after 59 lines without its heading again.
TEST_F(ListsTest, WeaponsListBreaksGroupsAndPages) {
  // Added out of key order: the list follows the short-name key.
  for (int i = 53; i >= 1; --i) {
    char shrt[16], item[24];
    std::snprintf(shrt, sizeof shrt, "I-W%02d", i);
    std::snprintf(item, sizeof item, "Weapon %02d", i);
    AddWeapon("I", shrt, item, i % 20, "5", "-", "1-3", "4-6", "7-9", i * 0.5, 1, "10");
  }
  AddWeapon("C", "C-LRM20", "LRM 20", 6, "1", "0", "1-7", "8-14", "15-21", 5, 4, "6");
  AddWeapon("C", "C-ERML", "ER Medium Laser", 5, "7", "0", "1-5", "6-10", "11-15", 1, 1, "");
  ToDisk("WEPS.TXT");
  PRTWEPLST();
  ExpectFile("WEPS.TXT", "weapons_pages.txt");
}

// A Clan heavy, an Inner Sphere light with MASC, and a standard and a quad Inner Sphere medium
// that share one group.
TEST_F(ListsTest, MechListBreaksOnTechnologyAndClass) {
  AddMech("Q", "I", "Medium", 55, "Delta", 4, 6, 0, 11, false, 161);
  AddMech("N", "I", "Medium", 50, "Charlie", 5, 8, 5, 13, false, 152);
  AddMech("N", "I", "Light", 20, "Bravo", 8, 12, 6, 10, true, 64);
  AddMech("N", "C", "Heavy", 70, "Alpha", 4, 6, 0, 20, false, 200);
  ToDisk("MECHS.TXT");
  PRTMECLST();
  ExpectFile("MECHS.TXT", "mechs_groups.txt");
}

TEST_F(ListsTest, AppendingDestinationKeepsWhatWasThere) {
  {
    std::ofstream out("KEEP.TXT", std::ios::binary);
    out << "before\r\n";
  }
  ToDisk("+KEEP.TXT");
  PRTWEPLST();
  EXPECT_EQ(ReadAll("KEEP.TXT"), "before\r\n" + Golden("weapons_empty.txt"));
}

// Ctrl-Esc while the list runs: the lines printed so far, the groups closed, then the banner.
TEST_F(ListsTest, CtrlEscEndsTheListWithTheCancelledBanner) {
  AddWeapon("I", "A", "Alpha", 1, "1", "0", "1", "2", "3", 1, 1, "");
  AddWeapon("I", "B", "Bravo", 1, "1", "0", "1", "2", "3", 1, 1, "");
  ToDisk("WEPS.TXT");
  // Waiting when the first record is read: the report ends before any detail line.
  screen().TypeAhead({keys::kCtrlEsc});
  PRTWEPLST();
  std::string got = ReadAll("WEPS.TXT");
  EXPECT_EQ(got.find("Alpha"), std::string::npos) << got;
  const std::string banner =
      "**********************\r\n*  REPORT CANCELLED  *\r\n**********************\r\n\f\r\n";
  ASSERT_GE(got.size(), banner.size());
  EXPECT_EQ(got.substr(got.size() - banner.size()), banner);
  EXPECT_EQ(ACTION, 0);
}

// Any other key pauses the report with a question; a key other than Ctrl-Esc goes on.
TEST_F(ListsTest, OtherKeyPausesAndTheReportGoesOn) {
  AddWeapon("I", "A", "Alpha", 1, "1", "0", "1", "2", "3", 1, 1, "");
  ToDisk("WEPS.TXT");
  screen().TypeAhead({'x'});
  screen().Then(
      [&] { EXPECT_TRUE(screen().Contains("[Ctrl-Esc] to abort.  Any other key to continue.")); });
  screen().Keys({'y'});
  PRTWEPLST();
  std::string got = ReadAll("WEPS.TXT");
  EXPECT_NE(got.find("Alpha"), std::string::npos);
  EXPECT_EQ(got.find("CANCELLED"), std::string::npos);
  EXPECT_EQ(screen().pending(), 0u);
}

TEST_F(ListsTest, OtherKeyThenCtrlEscCancels) {
  AddWeapon("I", "A", "Alpha", 1, "1", "0", "1", "2", "3", 1, 1, "");
  ToDisk("WEPS.TXT");
  screen().TypeAhead({'x'});
  screen().Keys({keys::kCtrlEsc});
  PRTWEPLST();
  EXPECT_NE(ReadAll("WEPS.TXT").find("*  REPORT CANCELLED  *"), std::string::npos);
}

// The progress line's count of the file is taken once the first record is printed (or read past
// unprinted), never before the first sheet, and only once.
TEST_F(ListsTest, TheFileIsCountedForTheProgressLineAfterTheFirstRecord) {
  struct Case {
    bool print_first;
    int reads_before_count;
  } cases[] = {{true, 1}, {false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.print_first ? "first record printed" : "first record read past");
    ToDisk("OUT.TXT");
    int counted = 0;
    printing::ReportFrame frame;
    ASSERT_TRUE(frame.Begin([&] {
      ++counted;
      return 1234L;
    }));
    EXPECT_TRUE(frame.RecordRead());
    EXPECT_EQ(counted, 0);
    if (c.print_first) frame.RecordPrinted();
    if (c.reads_before_count > 1) {
      EXPECT_TRUE(frame.RecordRead());
    }
    EXPECT_EQ(counted, 1);
    EXPECT_TRUE(screen().Contains(c.print_first ? "1,234 Records, 1 Processed, 1 Printed"
                                                : "1,234 Records, 2 Processed, 0 Printed"));
    EXPECT_TRUE(frame.RecordRead());
    frame.RecordPrinted();
    EXPECT_EQ(counted, 1);
    frame.Finish();
  }
}

TEST(ProgressTextTest, CountsWithThousandsSeparatorsCentred) {
  const std::string text = "1,234,567 Records, 1,000 Processed, 999 Printed,  [Ctrl-Esc] to Abort";
  const std::string line = printing::ProgressText(1234567, 1000, 999);
  ASSERT_EQ(line.size(), 80u);
  size_t lead = (80 - text.size()) / 2;
  EXPECT_EQ(line.substr(lead, text.size()), text);
  EXPECT_EQ(line.find_first_not_of(' '), lead);
}

}  // namespace
}  // namespace kestrand::testing
