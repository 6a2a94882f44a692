// The six print selection lists and their "Please Wait" forms on the headless screen: which mechs
// each list shows, the locator, the refused keys, the empty list, printing the chosen mech (both
// sheets with a destination each), and another station deleting or changing the mech meanwhile.
#include "printing/selection.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/globals.h"
#include "data/records.h"
#include "runtime/headless.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "tests/printing/sheet_fixture.h"
#include "tests/support/notice.h"

namespace kestrand::testing {
namespace {
namespace keys = kestrand::keys;

constexpr uint8_t kHighlight = 0x70;

// Another station: a process of its own with its own connection to MECH.DAT, doing `body` with
// the mech record `recno` in its own buffer. Its exit code is 0 when every step worked.
pid_t Station(long recno, const std::function<bool(RecordFile&, data::MecRecord&)>& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 1;
  try {
    data::MecRecord buffer;
    RecordFile mech(data::MecLayout(), &buffer);
    mech.SetPath("MECH.DAT");
    if (mech.Open(OpenMode::kShared) == Err::kOk && mech.Hold(recno) == Err::kOk &&
        body(mech, buffer))
      code = 0;
  } catch (...) {
    code = 2;
  }
  _exit(code);
}
int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The headless screen that posts a notice the first time it shows `text`.
class NoticingScreen : public screen::HeadlessBackend {
 public:
  NoticingScreen(std::string text, const Notice& notice)
      : text_(std::move(text)), notice_(notice) {}
  void Present(const screen::Cell* cells, int row, int col, bool visible) override {
    HeadlessBackend::Present(cells, row, col, visible);
    if (!seen_ && Contains(text_)) {
      seen_ = true;
      notice_.Post();
    }
  }

 private:
  std::string text_;
  const Notice& notice_;
  bool seen_ = false;
};

class SelectionTest : public SheetsTest {
 protected:
  // The screen row of the list's highlight bar (0: none shown).
  int HighlightRow() {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        if (screen().AttrAt(row, col) == kHighlight) return row;
    return 0;
  }
  std::string Highlighted() {
    int row = HighlightRow();
    return row == 0 ? std::string() : screen().Row(row);
  }
  // The record number of the first mech of that name in record order.
  static long RecordOf(const char* name) {
    RecordFile& f = data::MechFile();
    for (Err e = f.SetStart(kRecordOrder); e == Err::kOk && f.Next() == Err::kOk;)
      if (MEC.MECH_NAME == name) return f.Pointer();
    return 0;
  }
};

struct ListCase {
  const char* name;
  void (*list)();
  const char* title;
  std::vector<const char*> shown;  // in this order
  std::vector<const char*> hidden;
};

TEST_F(SelectionTest, EachListShowsItsKindInKeyOrder) {
  AddGreyPilgrim(1);
  AddStoneCrab();
  AddIronHeron();
  const std::vector<const char*> standard = {"Iron Heron IH-9C", "Grey Pilgrim GP-2A"};
  const std::vector<const char*> quad = {"Stone Crab SC-4Q"};
  const ListCase cases[] = {
      {"REP1", REP1, "Print Both Mech Sheets", standard, quad},
      {"MECSTATBL", MECSTATBL, "Print Mech Status Sheet", standard, quad},
      {"BATDAMTBL", BATDAMTBL, "Print Battle Damage Sheet", standard, quad},
      {"REP1Q", REP1Q, "Print Both Mech Sheets", quad, standard},
      {"MECSTATBLQ", MECSTATBLQ, "Print Mech Status Sheet", quad, standard},
      {"BATDAMTBLQ", BATDAMTBLQ, "Print Battle Damage Sheet", quad, standard},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    screen().Then([&] {
      EXPECT_TRUE(screen().Contains(c.title));
      EXPECT_TRUE(screen().Contains("Locate:"));
      EXPECT_TRUE(screen().Contains("Press ENTER to Print"));
      size_t at = 0;
      const std::string text = screen().Text();
      for (const char* name : c.shown) {
        size_t found = text.find(name, at);
        EXPECT_NE(found, std::string::npos) << name << " in order\n" << text;
        at = found == std::string::npos ? at : found;
      }
      for (const char* name : c.hidden) EXPECT_FALSE(screen().Contains(name)) << name;
      EXPECT_NE(Highlighted().find(c.shown.front()), std::string::npos) << Highlighted();
    });
    screen().Keys({keys::kEsc});
    c.list();
    EXPECT_EQ(screen().pending(), 0u);
  }
  // The columns: the name, the class and the technology text.
  NewScreen();
  screen().Then([&] {
    const std::string row = Highlighted();
    EXPECT_NE(row.find("Iron Heron IH-9C           Heavy     Clan"), std::string::npos) << row;
  });
  screen().Keys({keys::kDown});
  screen().Then([&] {
    const std::string row = Highlighted();
    EXPECT_NE(row.find("Grey Pilgrim GP-2A         Medium    Inner"), std::string::npos) << row;
  });
  screen().Keys({keys::kEsc});
  BATDAMTBL();
}

TEST_F(SelectionTest, InsAndDelAreRefusedAndEnterOnNoMechGivesNoRecords) {
  AddGreyPilgrim(1);
  const long records = data::MechFile().Records();
  screen().Keys({keys::kIns});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("You may not add records!"));
    EXPECT_EQ(screen().beeps(), 1);
  });
  screen().Keys({keys::kDel});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("You may not delete records!"));
    EXPECT_FALSE(screen().Contains("You may not add records!"));
    EXPECT_EQ(screen().beeps(), 2);
  });
  screen().Keys({keys::kEsc});
  MECSTATBL();
  EXPECT_EQ(data::MechFile().Records(), records);

  // No quad in the file: the quad list stays open and Enter says so.
  screen().Then([&] { EXPECT_TRUE(screen().Contains("Print Battle Damage Sheet")); });
  screen().Keys({keys::kEnter});
  screen().Then([&] { EXPECT_TRUE(screen().Contains("No Records Available!")); });
  screen().Keys({keys::kEnter});
  screen().Then([&] { EXPECT_FALSE(screen().Contains("No Records Available!")); });
  screen().Keys({keys::kEsc});
  BATDAMTBLQ();
  EXPECT_EQ(screen().pending(), 0u);
  EXPECT_FALSE(std::filesystem::exists("SHEET.TXT"));
}

// The locator finds names within the technology base, class and tonnage of the highlighted
// mech; a text beyond every name of that group lands on the first mech of the next group.
TEST_F(SelectionTest, LocatorStaysWithinTheGroup) {
  for (const char* name : {"Charlie", "Alpha", "Bravo"}) {
    NewMech("N", "I", "Medium", 50, name);
    Add();
  }
  NewMech("N", "I", "Medium", 55, "Able");
  Add();
  NewMech("N", "I", "Heavy", 70, "Zulu");
  Add();
  NewMech("Q", "I", "Medium", 50, "Aardvark");
  Add();
  struct Step {
    std::vector<int> keys;
    const char* typed;
    const char* highlighted;
  };
  const Step steps[] = {
      {{}, "", "Zulu"},  // Heavy before Medium
      {{keys::kDown}, "", "Alpha"},
      {{}, "Ch", "Charlie"},  // as typed: names compare byte by byte
      {{keys::kBackspace, keys::kBackspace}, "", "Alpha"},
      {{}, "Zz", "Able"},  // past every name of Medium 50: the next tonnage
      {{keys::kEsc}, "", nullptr},
  };
  for (const Step& s : steps) {
    for (int k : s.keys) screen().Keys({k});
    if (*s.typed != '\0') screen().Type(s.typed);
    if (s.highlighted == nullptr) continue;
    screen().Then([this, &s] {
      EXPECT_NE(Highlighted().find(s.highlighted), std::string::npos)
          << s.highlighted << " / " << Highlighted();
      EXPECT_EQ(screen().Text().find("Aardvark"), std::string::npos);
    });
  }
  REP1();
  EXPECT_EQ(screen().pending(), 0u);
}

// Enter prints the highlighted mech (and every mech with its key fields); the list then shows
// the same row highlighted.
TEST_F(SelectionTest, EnterPrintsTheChosenMech) {
  AddTwinsAndNeighbours();
  int row_before = 0;
  screen().Keys({keys::kDown});
  screen().Then([&] {
    row_before = HighlightRow();
    EXPECT_NE(Highlighted().find("Grey Pilgrim GP-2A"), std::string::npos);
  });
  screen().Keys({keys::kEnter});
  screen().Then([&] {
    EXPECT_TRUE(screen().Contains("Please choose a destination for the report"));
    EXPECT_TRUE(MESSAGE.blank());
  });
  ToDisk("SHEET.TXT");
  screen().Then([&] {
    EXPECT_EQ(HighlightRow(), row_before);
    EXPECT_FALSE(screen().Contains("Please Wait"));
  });
  screen().Keys({keys::kEsc});
  BATDAMTBL();
  EXPECT_EQ(screen().pending(), 0u);
  ExpectFile("SHEET.TXT", "damage_twins.txt");
}

// Both sheets: the damage sheet, then the status sheet, each with its own destination window;
// leaving the first window still leads to the second.
TEST_F(SelectionTest, BothSheetsAskForTwoDestinations) {
  AddIronHeron();
  AddStoneCrab();
  struct Case {
    const char* name;
    void (*list)();
    const char* first;   // nullptr: the first window is left with Esc
    const char* second;  // nullptr: the second window is left with Esc
    std::vector<std::pair<const char*, std::string>> files;
  };
  const Case cases[] = {
      {"two files",
       REP1,
       "DAMAGE.TXT",
       "STATUS.TXT",
       {{"DAMAGE.TXT", Golden("damage_clan.txt")}, {"STATUS.TXT", Golden("status_clan.txt")}}},
      {"first left", REP1, nullptr, "STATUS.TXT", {{"STATUS.TXT", Golden("status_clan.txt")}}},
      {"second left", REP1, "DAMAGE.TXT", nullptr, {{"DAMAGE.TXT", Golden("damage_clan.txt")}}},
      // One name for both: the status sheet follows the damage sheet in it (it once started
      // the file afresh, keeping only itself).
      {"one file",
       REP1,
       "BOTH.TXT",
       "BOTH.TXT",
       {{"BOTH.TXT", Golden("damage_clan.txt") + Golden("status_clan.txt")}}},
      {"one file, the second appending",
       REP1,
       "BOTH.TXT",
       "+BOTH.TXT",
       {{"BOTH.TXT", Golden("damage_clan.txt") + Golden("status_clan.txt")}}},
      {"quad, one file",
       REP1Q,
       "BOTH.TXT",
       "BOTH.TXT",
       {{"BOTH.TXT", Golden("damage_quad.txt") + Golden("status_quad.txt")}}},
      {"one file, the first with \"+\"",
       REP1,
       "+BOTH.TXT",
       "BOTH.TXT",
       {{"BOTH.TXT", Golden("damage_clan.txt") + Golden("status_clan.txt")}}},
      {"quad, two files",
       REP1Q,
       "DAMAGE.TXT",
       "STATUS.TXT",
       {{"DAMAGE.TXT", Golden("damage_quad.txt")}, {"STATUS.TXT", Golden("status_quad.txt")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"DAMAGE.TXT", "STATUS.TXT", "BOTH.TXT"}) std::filesystem::remove(f);
    NewScreen();
    screen().Keys({keys::kEnter});
    for (const char* destination : {c.first, c.second}) {
      screen().Then([&] { EXPECT_TRUE(screen().Contains("Please choose a destination")); });
      if (destination != nullptr)
        ToDisk(destination);
      else
        screen().Keys({keys::kEsc});
    }
    screen().Then([&] { EXPECT_FALSE(screen().Contains("Please choose a destination")); });
    screen().Keys({keys::kEsc});
    c.list();
    EXPECT_EQ(screen().pending(), 0u);
    for (const auto& [file, bytes] : c.files) {
      const std::string got = ReadAll(file);
      EXPECT_TRUE(got == bytes) << file << ": " << FirstDifference(got, bytes);
    }
    size_t written = 0;
    for (const char* f : {"DAMAGE.TXT", "STATUS.TXT", "BOTH.TXT"})
      written += std::filesystem::exists(f) ? 1 : 0;
    EXPECT_EQ(written, c.files.size());
  }
}

// Both sheets to one PDF name: a PDF is a whole document that no sheet is added to, so the
// second sheet replaces the first, without an error (the first sheet alone goes to its own name).
TEST_F(SelectionTest, BothSheetsToOnePdfNameKeepTheSecond) {
  AddIronHeron();
  screen().Keys({keys::kEnter});
  ToDisk("BOTH.PDF");
  ToDisk("BOTH.PDF");
  screen().Then([&] { EXPECT_FALSE(screen().Contains("Cannot")) << screen().Text(); });
  screen().Keys({keys::kEsc});
  REP1();
  EXPECT_EQ(screen().pending(), 0u);
  const std::string both = ReadAll("BOTH.PDF");
  EXPECT_EQ(both.rfind("%PDF", 0), 0u) << "a PDF document";
  NewScreen();
  screen().Keys({keys::kEnter});
  ToDisk("STATUS.PDF");
  screen().Keys({keys::kEsc});
  MECSTATBL();
  EXPECT_EQ(ReadAll("STATUS.PDF"), both) << "the status sheet alone";
}

// The headless screen that keeps every text it was sent on one row.
class RowRecordingScreen : public screen::HeadlessBackend {
 public:
  explicit RowRecordingScreen(int row) : row_(row) {}
  void Present(const screen::Cell* cells, int row, int col, bool visible) override {
    HeadlessBackend::Present(cells, row, col, visible);
    if (shown_.empty() || shown_.back() != Row(row_)) shown_.push_back(Row(row_));
  }
  bool Sent(std::string_view text) const {
    for (const std::string& r : shown_)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  // The last text sent that holds `text` ("" when none).
  std::string LastSent(std::string_view text) const {
    for (auto r = shown_.rbegin(); r != shown_.rend(); ++r)
      if (r->find(text) != std::string::npos) return *r;
    return {};
  }

 private:
  int row_;
  std::vector<std::string> shown_;
};

// While a sheet prints, the "Please Wait" form with the mech's name stays in sight above the
// destination window and the progress line, and the progress line counts the sheet printed.
TEST_F(SelectionTest, PleaseWaitAndTheProgressLineWhileASheetPrints) {
  AddIronHeron();
  NewScreen();
  auto recording = std::make_unique<RowRecordingScreen>(13);  // the progress line
  RowRecordingScreen& s = *recording;
  screen::SetBackend(std::move(recording));
  s.Keys({keys::kEnter});
  s.Then([&] {
    EXPECT_TRUE(s.Contains("Please choose a destination")) << s.Text();
    int wait_row = 0;
    for (int row = 1; row <= 25 && wait_row == 0; ++row)
      if (s.Row(row).find("Please Wait") != std::string::npos) wait_row = row;
    ASSERT_NE(wait_row, 0) << "the form is not hidden: " << s.Text();
    EXPECT_NE(s.Row(wait_row - 1).find("For : Iron Heron"), std::string::npos) << s.Text();
  });
  s.Keys({'D', keys::kEnter});
  s.Type("SHEET.TXT");
  s.Keys({keys::kEnter, keys::kEnter, keys::kEsc});
  BATDAMTBL();
  EXPECT_EQ(s.pending(), 0u);
  EXPECT_TRUE(s.Sent("1 Processed, 1 Printed")) << "the sheet printed is counted";
  EXPECT_NE(s.LastSent("Processed").find(" 1 Printed"), std::string::npos)
      << "the line ends on the count of the printed sheet: " << s.LastSent("Processed");
}

// Another station deletes the highlighted mech before Enter: the notice, and nothing printed.
TEST_F(SelectionTest, MechDeletedMeanwhileIsNotPrinted) {
  AddGreyPilgrim(1);
  AddIronHeron();
  const long recno = RecordOf("Iron Heron IH-9C");
  screen().Then([&] {
    pid_t other =
        Station(recno, [](RecordFile& f, data::MecRecord&) { return f.Delete() == Err::kOk; });
    EXPECT_EQ(ExitCode(other), 0);
  });
  screen().Keys({keys::kEnter});
  screen().Then([&] { EXPECT_TRUE(screen().Contains("Record Was Deleted!")) << screen().Text(); });
  screen().Keys({keys::kEnter});
  screen().Then([&] {
    EXPECT_FALSE(screen().Contains("Iron Heron IH-9C"));
    EXPECT_NE(Highlighted().find("Grey Pilgrim GP-2A"), std::string::npos);
  });
  screen().Keys({keys::kEsc});
  BATDAMTBL();
  EXPECT_EQ(screen().pending(), 0u);
  EXPECT_EQ(data::MechFile().Records(), 1);
}

// Another station holds the chosen mech while the form waits for it, and changes it: the form
// says so, and the sheet shows the mech as the other station stored it.
TEST_F(SelectionTest, MechChangedMeanwhilePrintsTheStoredVersion) {
  AddIronHeron();
  const long recno = RecordOf("Iron Heron IH-9C");
  Notice held, waiting;
  // The other station takes the hold before the list opens and lets go once the form shows.
  pid_t other = Station(recno, [&](RecordFile& f, data::MecRecord& mec) {
    held.Post();
    if (!waiting.Wait()) return false;
    mec.WALK = 7;
    return f.Put() == Err::kOk;
  });
  ASSERT_TRUE(held.Wait());

  NewScreen();
  auto noticing = std::make_unique<NoticingScreen>("Please Wait", waiting);
  NoticingScreen& s = *noticing;
  screen::SetBackend(std::move(noticing));
  s.Keys({keys::kEnter});
  s.Then([&] {
    EXPECT_TRUE(s.Contains("Changed By Another Station!")) << s.Text();
    EXPECT_EQ(s.beeps(), 1);
  });
  s.Keys({'D', keys::kEnter});
  s.Type("SHEET.TXT");
  s.Keys({keys::kEnter, keys::kEnter, keys::kEsc});
  MECSTATBL();
  EXPECT_EQ(ExitCode(other), 0);
  EXPECT_EQ(s.pending(), 0u);
  const std::string sheet = ReadAll("SHEET.TXT");
  EXPECT_NE(sheet.find("Walking MP's:              7"), std::string::npos) << sheet;
  ASSERT_EQ(data::MechFile().GetByPos(recno), Err::kOk);
  EXPECT_EQ(MEC.WALK, 7);
  NewScreen();
}

// A station that may only read the mech file prints all the same: the form takes the stored
// record without holding it or writing it back.
TEST_F(SelectionTest, ReadOnlyMechFilePrints) {
  AddIronHeron();
  data::MechFile().Close();
  std::filesystem::permissions("MECH.DAT", std::filesystem::perms::owner_read);
  ASSERT_EQ(data::MechFile().Open(OpenMode::kShared), Err::kOk);
  ASSERT_TRUE(data::MechFile().read_only());
  screen().Keys({keys::kEnter});
  ToDisk("SHEET.TXT");
  screen().Keys({keys::kEsc});
  BATDAMTBL();
  EXPECT_EQ(screen().pending(), 0u);
  ExpectFile("SHEET.TXT", "damage_clan.txt");
  data::MechFile().Close();
  std::filesystem::permissions("MECH.DAT", std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace kestrand::testing
