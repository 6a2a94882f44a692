// The real program in tmux printing record sheets: Print Mech → either kind → each of the three
// choices → Disk, Screen and Printer (a spooler of the test's own on the PATH), both sheets each
// to its own destination, and a second station changing the mech while it is being printed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "tests/printing/sheet_fixture.h"
#include "tests/support/notice.h"

namespace kestrand::testing {
namespace {
namespace fs = std::filesystem;

enum class To { kDisk, kScreen, kPrinter };

class SheetsE2eTest : public SheetsTest {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    bin_ = dir().path() + "/bin";
    jobs_ = dir().path() + "/jobs";
    fs::create_directories(bin_);
    fs::create_directories(jobs_);
    // The spooler: every job it is given becomes a file of its own.
    const std::string lp = bin_ + "/lp";
    std::ofstream(lp) << "#!/bin/sh\ncat > \"$(mktemp '" << jobs_ << "/job.XXXXXX')\"\n";
    fs::permissions(lp, fs::perms::owner_all);
  }
  // The program sees the files only once this process has let go of them.
  static void CloseFiles() {
    for (RecordFile* f :
         {&data::WeaponsFile(), &data::InternalFile(), &data::MechFile(), &data::EnginesFile()})
      f->Close();
  }
  std::unique_ptr<e2e::TmuxSession> Start() {
    CloseFiles();
    e2e::TmuxOptions options;
    const char* path = std::getenv("PATH");
    options.env = {"PATH=" + bin_ + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    auto s = std::make_unique<e2e::TmuxSession>(std::vector<std::string>{KESTRAND_BINARY},
                                                dir().path(), options);
    if (!s->started()) return s;
    EXPECT_TRUE(s->WaitFor("Press Any Key to Continue")) << s->Capture();
    s->SendKeys({"Enter"});
    EXPECT_TRUE(s->WaitFor("Kestrand Main Menu")) << s->Capture();
    return s;
  }
  void Quit(e2e::TmuxSession& s) {
    for (int i = 0; i < 4 && !s.WaitFor("Thank You For Trying Kestrand!", 300); ++i)
      s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitFor("Thank You For Trying Kestrand!")) << s.Capture();
    std::optional<int> code;
    for (int i = 0; i < 10 && !(code = s.WaitExit(500)); ++i) s.SendKeys({"Enter"});
    ASSERT_TRUE(code.has_value()) << s.Capture();
    // -1: tmux saw the pane die before it learnt the status, as it sometimes does.
    EXPECT_TRUE(*code == 0 || *code == -1) << *code;
  }

  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir().path())) {
      std::string n = e.path().filename().string();
      if (n.rfind("$T", 0) == 0) names.push_back(n);
    }
    return names;
  }
  std::vector<std::string> Jobs() const {
    std::vector<std::string> jobs;
    for (const auto& e : fs::directory_iterator(jobs_)) jobs.push_back(e.path().string());
    return jobs;
  }
  // Waits for `path` to hold `bytes` (the program writes it while the test polls).
  static bool WaitForBytes(const std::string& path, const std::string& bytes) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      if (ReadAll(path) == bytes) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

  // Answers the destination window for one sheet of the golden file `golden` whose screen shows
  // `title`, and checks what the destination got.
  void Deliver(e2e::TmuxSession& s, To to, const std::string& golden, const char* title) {
    ASSERT_TRUE(s.WaitFor("Please choose a destination for the report")) << s.Capture();
    const std::string want = Golden(golden);
    switch (to) {
      case To::kDisk: {
        const std::string name = "SHEET" + std::to_string(++files_) + ".TXT";
        s.SendText("D");
        s.SendKeys({"Enter"});
        s.SendText(name);
        s.SendKeys({"Enter", "Enter"});
        EXPECT_TRUE(WaitForBytes(dir().File(name), want))
            << golden << ": " << FirstDifference(ReadAll(dir().File(name)), want);
        break;
      }
      case To::kScreen:
        s.SendText("S");
        s.SendKeys({"Enter", "Enter"});
        ASSERT_TRUE(s.WaitFor("Rows 1-23")) << s.Capture();
        EXPECT_TRUE(s.WaitFor(title)) << s.Capture();
        EXPECT_EQ(TempFiles().size(), 2u);  // the sheet and the viewer's line index
        s.SendKeys({"Escape"});
        EXPECT_TRUE(s.WaitGone("Rows 1-23")) << s.Capture();
        break;
      case To::kPrinter: {
        const size_t before = Jobs().size();
        s.SendKeys({"Enter", "Enter", "Enter"});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Jobs().size() == before && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(15));
        std::vector<std::string> jobs = Jobs();
        ASSERT_EQ(jobs.size(), before + 1);
        std::string job;
        for (const std::string& j : jobs)
          if (std::find(printed_.begin(), printed_.end(), j) == printed_.end()) job = j;
        printed_.push_back(job);
        EXPECT_TRUE(WaitForBytes(job, want))
            << golden << ": " << FirstDifference(ReadAll(job), want);
        break;
      }
    }
  }

  std::string bin_;
  std::string jobs_;
  int files_ = 0;
  std::vector<std::string> printed_;
};

struct Kind {
  const char* name;
  int menu_downs;  // "Pick BattleMech Type": Standard, Quad
  const char* damage;
  const char* status;
  const char* status_title;
};

TEST_F(SheetsE2eTest, EveryChoiceToEveryDestination) {
  AddIronHeron();
  AddStoneCrab();
  std::unique_ptr<e2e::TmuxSession> session = Start();
  ASSERT_TRUE(session->started()) << session->error();
  e2e::TmuxSession& s = *session;
  s.SendKeys({"Down", "Enter"});
  const Kind kinds[] = {
      {"standard", 0, "damage_clan.txt", "status_clan.txt", "Battle Mech Status Sheet"},
      {"quad", 1, "damage_quad.txt", "status_quad.txt", "Quad Battle Mech Status Sheet"},
  };
  const char* kDamageTitle = "Battle Dammaage Sheet";
  struct Choice {
    int downs;  // in the Print Mech Menu
    const char* list;
    std::vector<To> destinations;  // one per sheet
  };
  const Choice choices[] = {
      {0, "Print Battle Damage Sheet", {To::kDisk}},
      {0, "Print Battle Damage Sheet", {To::kScreen}},
      {0, "Print Battle Damage Sheet", {To::kPrinter}},
      {1, "Print Mech Status Sheet", {To::kDisk}},
      {1, "Print Mech Status Sheet", {To::kScreen}},
      {1, "Print Mech Status Sheet", {To::kPrinter}},
      {2, "Print Both Mech Sheets", {To::kDisk, To::kScreen}},
      {2, "Print Both Mech Sheets", {To::kScreen, To::kPrinter}},
      {2, "Print Both Mech Sheets", {To::kPrinter, To::kDisk}},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(s.WaitFor("Pick BattleMech Type")) << s.Capture();
    s.SendKeys({"Home"});
    for (int i = 0; i < k.menu_downs; ++i) s.SendKeys({"Down"});
    s.SendKeys({"Enter"});
    for (const Choice& c : choices) {
      SCOPED_TRACE(c.list);
      ASSERT_TRUE(s.WaitFor("Print Mech Menu")) << s.Capture();
      s.SendKeys({"Home"});
      for (int i = 0; i < c.downs; ++i) s.SendKeys({"Down"});
      s.SendKeys({"Enter"});
      ASSERT_TRUE(s.WaitFor("Press ENTER to Print")) << s.Capture();
      ASSERT_TRUE(s.WaitFor(c.list)) << s.Capture();
      s.SendKeys({"Enter"});
      const bool both = c.destinations.size() == 2;
      Deliver(s, c.destinations[0], c.downs == 1 ? k.status : k.damage,
              c.downs == 1 ? k.status_title : kDamageTitle);
      if (both) Deliver(s, c.destinations[1], k.status, k.status_title);
      ASSERT_TRUE(s.WaitGone("Please Wait")) << s.Capture();
      ASSERT_TRUE(s.WaitFor("Press ENTER to Print")) << s.Capture();
      EXPECT_TRUE(TempFiles().empty());
      s.SendKeys({"Escape"});
      ASSERT_TRUE(s.WaitGone("Press ENTER to Print")) << s.Capture();
    }
    s.SendKeys({"Escape"});
  }
  Quit(s);
  EXPECT_TRUE(TempFiles().empty());
}

// "Print Both Sheets" to one disk name: the file holds the damage sheet and then the status
// sheet. While each destination is asked for, the "Please Wait" form with the mech's name is in
// sight. A spooler that takes its time keeps the progress line on the screen after the sheet:
// it counts the sheet printed.
TEST_F(SheetsE2eTest, BothSheetsToOneNameAndWhatTheScreenShowsMeanwhile) {
  AddIronHeron();
  const std::string release = dir().File("release");
  {
    const std::string lp = bin_ + "/lp";
    std::ofstream(lp) << "#!/bin/sh\ncat > \"$(mktemp '" << jobs_ << "/job.XXXXXX')\"\n"
                      << "i=0\nwhile [ ! -e '" << release << "' ] && [ $i -lt 400 ]; do "
                      << "sleep 0.05; i=$((i+1)); done\n";
    fs::permissions(lp, fs::perms::owner_all);
  }
  std::unique_ptr<e2e::TmuxSession> session = Start();
  ASSERT_TRUE(session->started()) << session->error();
  e2e::TmuxSession& s = *session;
  s.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(s.WaitFor("Pick BattleMech Type")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Print Mech Menu")) << s.Capture();
  s.SendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(s.WaitFor("Print Both Mech Sheets")) << s.Capture();
  s.SendKeys({"Enter"});
  for (int sheet = 1; sheet <= 2; ++sheet) {
    SCOPED_TRACE(sheet);
    ASSERT_TRUE(s.WaitFor("Please choose a destination for the report")) << s.Capture();
    const std::string shown = s.Capture();
    EXPECT_NE(shown.find("Please Wait"), std::string::npos) << shown;
    EXPECT_NE(shown.find("For : Iron Heron IH-9C"), std::string::npos) << shown;
    s.SendText("D");
    s.SendKeys({"Enter"});
    s.SendText("BOTH.TXT");
    s.SendKeys({"Enter", "Enter"});
    // The first sheet is in the file before the second destination window opens.
    if (sheet == 1) {
      ASSERT_TRUE(WaitForBytes(dir().File("BOTH.TXT"), Golden("damage_clan.txt")));
    }
  }
  ASSERT_TRUE(s.WaitGone("Please Wait")) << s.Capture();
  const std::string both = Golden("damage_clan.txt") + Golden("status_clan.txt");
  EXPECT_TRUE(WaitForBytes(dir().File("BOTH.TXT"), both))
      << FirstDifference(ReadAll(dir().File("BOTH.TXT")), both);

  // The damage sheet alone to the printer: the spooler holds the program at the end of the
  // report, with its progress line up.
  ASSERT_TRUE(s.WaitFor("Press ENTER to Print")) << s.Capture();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitFor("Print Mech Menu")) << s.Capture();
  s.SendKeys({"Home", "Enter"});
  ASSERT_TRUE(s.WaitFor("Print Battle Damage Sheet")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Please choose a destination for the report")) << s.Capture();
  s.SendKeys({"Enter", "Enter", "Enter"});
  EXPECT_TRUE(s.WaitFor(" 1 Printed,")) << s.Capture();
  EXPECT_EQ(s.Capture().find(" 0 Printed,"), std::string::npos) << s.Capture();
  std::ofstream(release) << "";
  ASSERT_TRUE(s.WaitGone("Please Wait")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Press ENTER to Print")) << s.Capture();
  s.SendKeys({"Escape"});
  Quit(s);
}

// A second station holds the mech while this one chooses it, and stores a change: the form says
// so in the destination window, and the sheet shows the stored version.
TEST_F(SheetsE2eTest, ChangedByAnotherStationWhileBeingChosen) {
  AddIronHeron();
  const long recno = data::MechFile().Pointer();
  std::unique_ptr<e2e::TmuxSession> session = Start();
  ASSERT_TRUE(session->started()) << session->error();
  e2e::TmuxSession& s = *session;

  Notice held, go;
  std::fflush(nullptr);
  pid_t other = fork();
  if (other == 0) {
    int code = 1;
    data::MecRecord buffer;
    RecordFile mech(data::MecLayout(), &buffer);
    mech.SetPath(dir().File("MECH.DAT"));
    if (mech.Open(OpenMode::kShared) == Err::kOk && mech.Hold(recno) == Err::kOk) {
      held.Post();
      if (go.Wait()) {
        buffer.WALK = 7;
        buffer.RUN = 11;
        if (mech.Put() == Err::kOk) code = 0;
      }
    }
    _exit(code);
  }
  ASSERT_TRUE(held.Wait());
  s.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(s.WaitFor("Pick BattleMech Type")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Print Mech Menu")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Iron Heron IH-9C")) << s.Capture();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor("Please Wait")) << s.Capture();
  go.Post();
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(s.WaitFor("Changed By Another Station!")) << s.Capture();
  ASSERT_TRUE(s.WaitFor("Please choose a destination for the report")) << s.Capture();
  s.SendText("D");
  s.SendKeys({"Enter"});
  s.SendText("FRESH.TXT");
  s.SendKeys({"Enter", "Enter"});
  ASSERT_TRUE(s.WaitFor("Press ENTER to Print")) << s.Capture();
  std::string golden = Golden("damage_clan.txt");
  for (auto [from, to] :
       {std::pair<std::string, std::string>{"Walking MP's:  5", "Walking MP's:  7"},
        {"Running MP's:  8", "Running MP's: 11"}})
    golden.replace(golden.find(from), from.size(), to);
  EXPECT_TRUE(WaitForBytes(dir().File("FRESH.TXT"), golden))
      << FirstDifference(ReadAll(dir().File("FRESH.TXT")), golden);
  Quit(s);
}

}  // namespace
}  // namespace kestrand::testing
