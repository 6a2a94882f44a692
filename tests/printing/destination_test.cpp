// The destination window, the printer ports and the frame around a report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "data/globals.h"
#include "data/records.h"
#include "printing/printing.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/report.h"
#include "tests/printing/report_fixture.h"

namespace kestrand::testing {
namespace {
namespace keys = kestrand::keys;

// Names in the current directory other than the data files and their keys.
std::vector<std::string> OtherFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    std::string n = e.path().filename().string();
    if (n.find(".DAT") == std::string::npos) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DestinationTest : public ProcedureTest {
 protected:
  void TearDown() override {
    SetPrinterSetup(PrinterSetup{});
    ProcedureTest::TearDown();
  }
  uint8_t to_screen_ = 9;
};

TEST_F(DestinationTest, ChoicesGiveTheirDestinations) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* typed;
    const char* device;
    int to_screen;
  };
  const Case cases[] = {
      {"printer, port not moved", {keys::kEnter, keys::kEnter, keys::kEnter}, "", "LPT1", 0},
      {"printer, third port",
       {keys::kEnter, keys::kRight, keys::kRight, keys::kEnter, keys::kEnter},
       "",
       "LPT3",
       0},
      {"screen", {'S', keys::kEnter, keys::kEnter}, "", "CON", 1},
      {"disk", {'D', keys::kEnter}, "out.lst", "OUT.LST", 0},
      {"disk, .DAT inside the name", {'D', keys::kEnter}, "my.dat.txt", "MY.DAT.TXT", 0},
      {"Ctrl-Enter passes every field", {keys::kCtrlEnter}, "", "LPT1", 0},
      {"Tab completes", {keys::kTab, keys::kTab, keys::kEnter}, "", "LPT1", 0},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) screen().Keys({k});
    if (*c.typed != '\0') {
      screen().Type(c.typed);
      screen().Keys({keys::kEnter, keys::kEnter});
    }
    ACTION = 2;
    RPT_DEVICE.clear();
    GETDEVICE_(to_screen_);
    EXPECT_EQ(ACTION, 0) << c.name;
    EXPECT_EQ(RPT_DEVICE.trimmed(), c.device) << c.name;
    EXPECT_EQ(to_screen_, c.to_screen) << c.name;
    EXPECT_EQ(screen().pending(), 0u) << c.name;
  }
}

TEST_F(DestinationTest, DatNameIsRefusedWhateverItsCase) {
  screen().Keys({'D', keys::kEnter});
  screen().Type("mech.dat  ");
  screen().Keys({keys::kEnter});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("Cannot be end with \".DAT\""));
    EXPECT_EQ(screen().beeps(), 1);
  });
  // The entry is still the field: typing goes on in it; the message goes when it completes.
  screen().Keys({keys::kEnd, keys::kBackspace});
  screen().Type("X");
  screen().Keys({keys::kEnter});
  screen().Then([&] { EXPECT_FALSE(screen().Contains("Cannot be end")); });
  screen().Keys({'x'});  // any other key on the last field beeps and stays
  screen().Then([&] { EXPECT_EQ(screen().beeps(), 2); });
  screen().Keys({keys::kEnter});
  ACTION = 2;
  GETDEVICE_(to_screen_);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(RPT_DEVICE.trimmed(), "MECH.DAX");
  EXPECT_EQ(MESSAGE.trimmed(), "");
}

// A PDF or HTML document is written whole: a name asking to add to one is refused; without the
// "+" it is taken.
TEST_F(DestinationTest, NoAddingToAPdfOrHtmlFile) {
  for (const char* name : {"+sheets.pdf", "+list.htm", "+List.Html"}) {
    SCOPED_TRACE(name);
    screen().Keys({'D', keys::kEnter});
    screen().Type(name);
    screen().Keys({keys::kEnter});
    screen().Then([&] { EXPECT_TRUE(screen().Contains("Cannot add to a PDF or HTML")); });
    screen().Keys({keys::kHome});
    screen().Keys({keys::kDel});
    screen().Keys({keys::kEnter, keys::kEnter});
    ACTION = 2;
    RPT_DEVICE = "";
    GETDEVICE_(to_screen_);
    EXPECT_EQ(ACTION, 0);
    EXPECT_EQ(RPT_DEVICE.trimmed(), Upper(std::string(name).substr(1)));
  }
}

// A typed name longer than the device name holds is refused rather than cut to another file's
// name; the refusal of data-file names applies to the whole name and to its first 30 characters.
TEST_F(DestinationTest, LongFileNames) {
  struct Case {
    const char* typed;
    const char* device;   // nullptr: refused
    const char* refusal;  // the message when refused
  };
  const char* kDat = "Cannot be end with \".DAT\"";
  const char* kLong = "Name longer than 30 characters";
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxyz0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", nullptr},  // 30
      {"abcdefghijklmnopqrstuvwxyz0123.TXT", nullptr, kLong},
      {"+abcdefghijklmnopqrstuvwxyz0123", nullptr, kLong},  // the "+" is one of the 30
      {"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcd.dat", nullptr,
       kDat},  // all 80 places
      {"./././././././././././MECH.DATA", nullptr, kDat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NewScreen();
    screen().Keys({'D', keys::kEnter});
    screen().Type(c.typed);
    screen().Keys({keys::kEnter});
    if (c.device == nullptr) {
      screen().Then([&] {
        EXPECT_TRUE(screen().Contains(c.refusal)) << screen().Text();
        EXPECT_EQ(screen().beeps(), 1);
      });
      screen().Keys({keys::kEsc});
    } else {
      screen().Then([&] {
        std::string shown = std::string(c.device).substr(0, 28);
        EXPECT_TRUE(screen().Contains(":" + shown + " ")) << screen().Text();
      });
      screen().Keys({keys::kEnter});
    }
    ACTION = 2;
    RPT_DEVICE.clear();
    GETDEVICE_(to_screen_);
    EXPECT_EQ(ACTION, c.device ? 0 : 2);
    EXPECT_EQ(RPT_DEVICE.trimmed(), c.device ? c.device : "");
    EXPECT_EQ(screen().pending(), 0u);
  }
}

// A report name that leads elsewhere than a new or plain file of its own, a device or a FIFO: a
// link (to a data file or anywhere), a hard link to an open data file, a directory, a file that
// belongs to a data file. The window refuses it on the name; the service refuses it too, so that
// nothing is written through it whatever reaches the open. The data files stay as they were and
// open again.
TEST_F(DestinationTest, NamesThatLeadElsewhereAreRefused) {
  OpenFiles(true);
  const std::string mech = ReadAll("MECH.DAT"), weapons = ReadAll("WEP1.DAT");
  std::filesystem::create_symlink("MECH.DAT", "OUT");
  std::filesystem::create_symlink("WEP1.DAT", "WLINK");
  std::filesystem::create_symlink("NEW.TXT", "DANGLING");  // would create NEW.TXT
  std::filesystem::create_hard_link("MECH.DAT", "HARD");
  std::filesystem::create_directory("SUBDIR");
  struct Case {
    const char* name;
    const char* refusal;
  };
  const Case cases[] = {
      {"OUT", "NAME IS A LINK"},
      {"+WLINK", "NAME IS A LINK"},
      {"DANGLING", "NAME IS A LINK"},
      {"HARD", "NAME IS AN OPEN DATA FILE"},
      {"+HARD", "NAME IS AN OPEN DATA FILE"},
      {"SUBDIR", "NAME IS A DIRECTORY"},
      {"MECH.DAT-LOCK", "NAME IS A DATA FILE"},
      {"+WEP1.DAT-JOURNAL", "NAME IS A DATA FILE"},
      {"MECH.DAT-NEW-HOST-77", "NAME IS A DATA FILE"},
      {"MECH.DAT.IMPORT-77", "NAME IS A DATA FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    screen().Keys({'D', keys::kEnter});
    screen().Type(c.name);
    screen().Keys({keys::kEnter});
    screen().Then([&] { EXPECT_TRUE(screen().Contains(c.refusal)) << screen().Text(); });
    screen().Keys({keys::kEsc});
    ACTION = 7;
    PRTWEPLST();
    EXPECT_EQ(ACTION, 2);
    EXPECT_EQ(screen().pending(), 0u);

    ReportOutput out;
    EXPECT_EQ(out.Open(c.name), Err::kAccessDenied);
    EXPECT_EQ(LastErrorText(), c.refusal);
    EXPECT_FALSE(out.is_open());
  }
  EXPECT_FALSE(std::filesystem::exists("NEW.TXT"));
  EXPECT_FALSE(std::filesystem::exists("MECH.DAT-NEW-HOST-77"));
  EXPECT_EQ(ReadAll("MECH.DAT"), mech);
  EXPECT_EQ(ReadAll("WEP1.DAT"), weapons);
  for (RecordFile* f : {&data::MechFile(), &data::WeaponsFile()}) {
    f->Close();
    EXPECT_EQ(f->Open(OpenMode::kShared), Err::kOk) << f->path() << ": " << LastErrorText();
  }
}

// A device or FIFO named in the window is written into and stays what it is: the report goes to
// the device or to whoever reads the FIFO. A FIFO nobody reads is refused when the report opens.
TEST_F(DestinationTest, DevicesAndFifosAreWrittenInto) {
  OpenFiles(true);
  if (::mknod("PRN", S_IFCHR | 0666, makedev(1, 3)) != 0)
    std::filesystem::create_symlink("/dev/null", "PRN");
  ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
  // The reader is there before the report opens the FIFO, and reads until the report ends.
  const int read_end = ::open("FIFO", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(read_end, 0);
  ::fcntl(read_end, F_SETFL, 0);
  // A writer of the test's own keeps the reader from the end of file until the reports are done.
  const int held_open = ::open("FIFO", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(held_open, 0);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(read_end, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    ::close(read_end);
  });
  for (const char* name : {"PRN", "FIFO"}) {
    SCOPED_TRACE(name);
    NewScreen();
    screen().Keys({'D', keys::kEnter});
    screen().Type(name);
    screen().Keys({keys::kEnter, keys::kEnter});
    ACTION = 7;
    PRTWEPLST();
    EXPECT_EQ(ACTION, 0);
    EXPECT_EQ(screen().pending(), 0u);
  }
  ::close(held_open);
  reader.join();
  EXPECT_NE(got.find("Small Laser"), std::string::npos) << got.size() << ": " << got;
  struct stat st;
  ASSERT_EQ(::stat("PRN", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::lstat("FIFO", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ReportOutput nobody;
  EXPECT_EQ(nobody.Open("FIFO"), Err::kAccessDenied);
  EXPECT_EQ(LastErrorText(), "NO ONE READS THE FIFO");
}

// The refusal stays on the message line until the next key, whatever that key does.
TEST_F(DestinationTest, MessageGoesOnTheNextKey) {
  screen().Keys({'D', keys::kEnter});
  screen().Type("x.dat");
  screen().Keys({keys::kEnter});
  screen().Then([&] { EXPECT_TRUE(screen().Contains("Cannot be end with")); });
  screen().Keys({keys::kEnd});
  screen().Then([&] { EXPECT_FALSE(screen().Contains("Cannot be end with")) << screen().Text(); });
  screen().Keys({keys::kEsc});
  ACTION = 2;
  GETDEVICE_(to_screen_);
  EXPECT_EQ(ACTION, 2);
  EXPECT_EQ(screen().pending(), 0u);
}

// Back from the file name to the printer: the name is gone and the port is asked for.
TEST_F(DestinationTest, BackFromDiskToPrinter) {
  screen().Keys({'D', keys::kEnter});
  screen().Type("abcdefghij");
  screen().Keys({keys::kUp});
  screen().Then([&] { EXPECT_TRUE(screen().Contains("ABCDEFGHIJ")); });
  screen().Keys({keys::kHome, keys::kEnter});
  screen().Then([&] {
    EXPECT_FALSE(screen().Contains("FGH")) << screen().Text();
    EXPECT_TRUE(screen().Contains("LPT1 LPT2 LPT3 LPT4"));
  });
  screen().Keys({keys::kEnd, keys::kEnter, keys::kEnter});
  ACTION = 2;
  GETDEVICE_(to_screen_);
  EXPECT_EQ(ACTION, 0);
  EXPECT_EQ(RPT_DEVICE.trimmed(), "LPT4");
}

TEST_F(DestinationTest, EscLeavesActionAndTheReportPrintsNothing) {
  OpenFiles();
  for (const std::vector<int>& script : {std::vector<int>{keys::kEsc},
                                         {'D', keys::kEnter, keys::kEsc},
                                         {keys::kEnter, keys::kEnter, keys::kEsc},
                                         {keys::kCtrlEsc}}) {
    for (int k : script) screen().Keys({k});
    ACTION = 7;
    PRTWEPLST();
    EXPECT_EQ(ACTION, 2) << script.size();
    EXPECT_EQ(screen().pending(), 0u);
  }
  EXPECT_TRUE(OtherFiles().empty()) << OtherFiles().front();
}

// The weapons list to the screen: a temporary file shown in the viewer, gone afterwards.
TEST_F(DestinationTest, ScreenShowsTheListAndRemovesItsFiles) {
  OpenFiles(true);
  screen().Keys({'S', keys::kEnter, keys::kEnter});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("Tech Base: Clan"));
    EXPECT_EQ(OtherFiles().size(), 2u);  // the report and its line index
    for (const auto& n : OtherFiles()) {
      EXPECT_EQ(n.size(), 12u) << n;
      EXPECT_EQ(n.rfind("$T", 0), 0u) << n;
      EXPECT_EQ(n.substr(8), ".TMP") << n;
    }
  });
  screen().Keys({keys::kEsc});
  PRTWEPLST();
  EXPECT_EQ(ACTION, 0);
  EXPECT_TRUE(OtherFiles().empty()) << OtherFiles().front();
}

// Another account that may write to the directory swaps the report's temporary file for a link
// as soon as it appears: the report still goes into the file made for it, through the descriptor
// of its creation, and the viewer shows it; the link's target is never written.
TEST_F(DestinationTest, TemporaryFileSwappedForALinkIsNeverWrittenThrough) {
  OpenFiles(true);
  { std::ofstream("VICTIM.TXT") << "keep me"; }
  std::string swapped;
  screen().on_present = [&] {
    if (!swapped.empty()) return;
    for (const std::string& n : OtherFiles()) {
      if (n.rfind("$T", 0) != 0) continue;
      std::filesystem::remove(n);
      std::filesystem::create_symlink("VICTIM.TXT", n);
      swapped = n;
    }
  };
  screen().Keys({'S', keys::kEnter, keys::kEnter});
  screen().Then([&] { EXPECT_TRUE(screen().Contains("Tech Base: Clan")) << screen().Text(); });
  screen().Keys({keys::kEsc});
  PRTWEPLST();
  screen().on_present = nullptr;
  EXPECT_FALSE(swapped.empty()) << "the temporary file was never seen";
  EXPECT_EQ(ReadAll("VICTIM.TXT"), "keep me");
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"VICTIM.TXT"});
}

// A port whose device can be written gets the list directly, as one stream.
TEST_F(DestinationTest, PrinterDeviceGetsTheReport) {
  OpenFiles();
  PrinterSetup setup;
  setup.device_pattern = dir().path() + "/lp%d";
  setup.spoolers.clear();
  SetPrinterSetup(setup);
  { std::ofstream("lp1"); }  // LPT2's device
  screen().Keys({keys::kEnter, keys::kRight, keys::kEnter, keys::kEnter});
  PRTWEPLST();
  EXPECT_EQ(ReadAll("lp1"), Golden("weapons_empty.txt"));
}

// Without a device the spooler takes one job: the list and the banner after it stay together.
TEST_F(DestinationTest, SpoolerGetsOneJob) {
  OpenFiles();
  PrinterSetup setup;
  setup.device_pattern = dir().path() + "/none/lp%d";
  setup.spoolers = {{{"/nonexistent/lp"}, "-d"}, {{"cp", "/dev/stdin", "job.out"}, ""}};
  SetPrinterSetup(setup);
  screen().Keys({keys::kEnter, keys::kEnter, keys::kEnter});
  PRTWEPLST();
  EXPECT_EQ(ReadAll("job.out"), Golden("weapons_empty.txt"));
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"job.out"});
}

// No printer at all: the user is told, and the job is kept in a file that takes nothing else.
TEST_F(DestinationTest, NoPrinterKeepsTheJob) {
  OpenFiles();
  PrinterSetup setup;
  setup.device_pattern = dir().path() + "/none/lp%d";
  setup.spoolers = {{{"/nonexistent/lp"}, "-d"}};
  SetPrinterSetup(setup);
  { std::ofstream("LPT1.PRN") << "older"; }
  screen().Keys({keys::kEnter, keys::kEnter, keys::kEnter});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("No printer on LPT1: report kept in LPT1-2.PRN"))
        << screen().Text();
  });
  screen().Keys({keys::kEnter});
  PRTWEPLST();
  EXPECT_EQ(ReadAll("LPT1.PRN"), "older");
  EXPECT_EQ(ReadAll("LPT1-2.PRN"), Golden("weapons_empty.txt"));
  EXPECT_EQ(OtherFiles(), (std::vector<std::string>{"LPT1-2.PRN", "LPT1.PRN"}));
}

TEST_F(DestinationTest, UnwritableFileIsToldAndNothingIsLeft) {
  OpenFiles();
  screen().Keys({'D', keys::kEnter});
  screen().Type("nodir/x.txt");
  screen().Keys({keys::kEnter, keys::kEnter});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("Cannot write NODIR/X.TXT: FILE NOT FOUND")) << screen().Text();
  });
  screen().Keys({keys::kEnter});
  PRTWEPLST();
  EXPECT_EQ(screen().pending(), 0u);
  EXPECT_EQ(ACTION, 0);
  EXPECT_TRUE(OtherFiles().empty()) << OtherFiles().front();

  screen().Keys({'D', keys::kEnter, keys::kEnter, keys::kEnter});
  screen().Then([&] { EXPECT_TRUE(screen().Contains("No file name was given for the report")); });
  screen().Keys({keys::kEnter});
  PRTWEPLST();
  EXPECT_EQ(screen().pending(), 0u);
  EXPECT_TRUE(OtherFiles().empty()) << OtherFiles().front();
}

// CON typed as a file name is the console: for this program, the viewer.
TEST_F(DestinationTest, ConAsFileNameShowsTheViewer) {
  OpenFiles();
  screen().Keys({'D', keys::kEnter});
  screen().Type("con");
  screen().Keys({keys::kEnter, keys::kEnter});
  screen().Then([&] { EXPECT_TRUE(screen().Contains("Tech Base: Clan")); });
  screen().Keys({keys::kEsc});
  PRTWEPLST();
  EXPECT_EQ(screen().pending(), 0u);
  EXPECT_TRUE(OtherFiles().empty()) << OtherFiles().front();
}

// The destination window at every key of a few paths through it, character and colour of each
// cell, against the screens the hand-built window showed (golden/destination_window.txt holds
// the window's rows, its shadow's included, and one attribute byte in hex per cell of its
// columns), so that the form engine under it cannot change them unseen.
TEST_F(DestinationTest, WindowScreensStayAsTheyWere) {
  using K = std::vector<int>;
  K disk = {'D', keys::kEnter};
  for (char c : std::string("a.dat")) disk.push_back(c);
  disk.push_back(keys::kEnter);                         // refused
  for (char c : std::string("out")) disk.push_back(c);  // the first key typed replaces the name
  disk.insert(disk.end(), {keys::kEnter, 'x', keys::kEnter});
  const std::vector<std::pair<const char*, K>> cases = {
      {"printer, third port",
       {keys::kEnter, keys::kRight, keys::kRight, keys::kEnter, keys::kEnter}},
      {"disk, a refused name, then one taken", disk},
      {"printer, back to the choice, screen",
       {keys::kEnter, keys::kShiftTab, keys::kRight, keys::kEnter, keys::kEnter}},
      {"Ctrl-Enter passes every field", {keys::kCtrlEnter}},
      {"back out of the first field", {keys::kShiftTab}},
  };
  constexpr int kTop = 10, kLeft = 17, kRows = 7, kCols = 49;  // 6 x 48, centred, and its shadow
  std::string got;
  auto snap = [&](const std::string& title) {
    got += "== " + title + "\n";
    for (int r = kTop; r < kTop + kRows; ++r) {
      got += screen().Row(r) + "|";
      for (int c = kLeft; c < kLeft + kCols; ++c) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", screen().AttrAt(r, c));
        got += hex;
      }
      got += "\n";
    }
  };
  for (const auto& [name, script] : cases) {
    int step = 0;
    for (int key : script) {
      screen().Then(
          [&, name = std::string(name)] { snap(name + ", key " + std::to_string(++step)); });
      screen().Keys({key});
    }
    ACTION = 2;
    RPT_DEVICE = "";
    GETDEVICE_(to_screen_);
    got += "-> TO_SCREEN " + std::to_string(to_screen_) + ", RPT_DEVICE " + RPT_DEVICE.trimmed() +
           ", ACTION " + std::to_string(ACTION) + "\n";
  }
  EXPECT_EQ(screen().pending(), 0u);
  const std::string want = Golden("destination_window.txt");
  EXPECT_TRUE(got == want) << FirstDifference(got, want);
}

TEST_F(DestinationTest, ConsoleIsRefusedByTheService) {
  ReportOutput out;
  EXPECT_EQ(out.Open("CON"), Err::kNoDevice);
  EXPECT_EQ(out.Open("+con"), Err::kNoDevice);
  EXPECT_EQ(out.Open("   "), Err::kNoDevice);
  EXPECT_EQ(PrinterPort("+lpt4"), 4);
  EXPECT_EQ(PrinterPort("LPT5"), 0);
  EXPECT_EQ(PrinterPort("LPT1.TXT"), 0);
}

}  // namespace
}  // namespace kestrand::testing
