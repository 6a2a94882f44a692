// Opening the data files at start-up: the progress messages, creating the missing files, the
// fatal cases and rebuilding a dropped key index.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/station_wait.h"
#include "data/globals.h"
#include "data/records.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "shell/shell.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/locker.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// Keeps every distinct state of row 25 that was sent to the screen, with its colour, since the
// start-up messages are gone by the time anything waits for a key.
class Row25Recorder : public screen::Backend {
 public:
  struct Shown {
    std::string text;  // trimmed
    uint8_t attr;      // of its first non-blank cell
  };
  explicit Row25Recorder(std::vector<Shown>* log) : log_(log) {}
  void Present(const screen::Cell* cells, int, int, bool) override {
    const screen::Cell* row = cells + (screen::kRows - 1) * screen::kCols;
    std::string text;
    uint8_t attr = row[0].attr;
    bool seen = false;
    for (int c = 0; c < screen::kCols; ++c) {
      text += static_cast<char>(row[c].ch);
      if (!seen && row[c].ch != ' ') {
        seen = true;
        attr = row[c].attr;
      }
    }
    Shown s{Clip(LeftJustify(text, text.size())), attr};
    if (log_->empty() || log_->back().text != s.text || log_->back().attr != s.attr)
      log_->push_back(s);
  }
  int ReadKey(int) override { return kEnter; }
  bool KeyWaiting() override { return false; }
  int PeekKey() override { return 0; }
  void Beep() override {}

 private:
  std::vector<Shown>* log_;
};

RecordFile* const kFiles[] = {&data::WeaponsFile(), &data::InternalFile(), &data::MechFile(),
                              &data::EnginesFile()};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class OpenFilesTest : public ShellTest {
 protected:
  // Replaces the headless screen: screen() must not be used afterwards.
  void RecordRow25() { screen::SetBackend(std::make_unique<Row25Recorder>(&shown_)); }
  std::vector<std::string> ShownTexts() const {
    std::vector<std::string> t;
    for (const auto& s : shown_)
      if (!s.text.empty()) t.push_back(s.text);
    return t;
  }
  std::vector<Row25Recorder::Shown> shown_;
};

TEST_F(OpenFilesTest, FirstStartCreatesTheThreeMissingFiles) {
  struct Case {
    const char* net_mode;
    const char* prefix;
  };
  for (const Case& c : {Case{"M", "Sharing File: "}, Case{"S", "Opening File: "}}) {
    SCOPED_TRACE(c.net_mode);
    for (const char* name : {"INTERNAL.DAT", "MECH.DAT", "ENGINES.DAT"})
      std::filesystem::remove(name);
    CopyShipped("WEP1.DAT");
    for (RecordFile* f : kFiles) f->Close();
    NET_MODE = c.net_mode;
    shown_.clear();
    RecordRow25();
    G_OPENFILES();
    for (RecordFile* f : kFiles) {
      EXPECT_TRUE(f->is_open()) << f->path();
      EXPECT_TRUE(std::filesystem::exists(f->path())) << f->path();
    }
    EXPECT_GT(data::WeaponsFile().Records(), 0);
    EXPECT_EQ(data::MechFile().Records(), 0);
    const std::string p = c.prefix;
    EXPECT_EQ(ShownTexts(),
              (std::vector<std::string>{p + "WEP1", p + "INTERNAL", p + "MECH", p + "ENGINES"}));
    for (const auto& s : shown_) {
      if (!s.text.empty()) {
        EXPECT_EQ(s.attr, screen::kDefaultAttr) << s.text;
      }
    }
    EXPECT_EQ(screen::CellAt(25, 1).ch, ' ') << "the message window is closed again";
  }
}

TEST_F(OpenFilesTest, AnUnusableWeaponsFileEndsTheProgram) {
  struct Case {
    const char* name;
    const char* contents;  // nullptr: no WEP1.DAT
    Err code;
  };
  const Case cases[] = {
      {"missing", nullptr, Err::kFileNotFound},
      {"not a data file", "this is not a database of weapons", Err::kInvalidFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    std::filesystem::remove("WEP1.DAT");
    std::filesystem::remove("ERROR.LOG");
    if (c.contents) std::ofstream("WEP1.DAT") << c.contents;
    std::string error_window;
    screen().Then([this, &error_window] { error_window = screen().Text(); });
    screen().Keys({kEnter});
    ExpectNoMoreWaits();
    EXPECT_EQ(ExitCodeOf(G_OPENFILES), 1);
    // One log line: the code in two bytes, then the services' text, which the window shows, and
    // the file it concerns as the context.
    const std::string log = ReadAll("ERROR.LOG");
    ASSERT_GE(log.size(), 57u);
    EXPECT_EQ(log.substr(13, 2), std::string({static_cast<char>(c.code), '\0'}));
    ASSERT_EQ(log.substr(log.size() - 2), "\r\n");
    const std::string text = Clip(log.substr(15, 40));
    EXPECT_EQ(log.substr(55, log.size() - 57), "WEP1.DAT");
    EXPECT_EQ(log.find('\n'), log.size() - 1);
    EXPECT_NE(error_window.find(text), std::string::npos) << text << "\n" << error_window;
    EXPECT_NE(error_window.find("WEP1.DAT"), std::string::npos) << error_window;
    if (c.code == Err::kFileNotFound) {
      EXPECT_EQ(text, "FILE NOT FOUND");
    }
    EXPECT_FALSE(std::filesystem::exists("INTERNAL.DAT")) << "nothing is opened after WEP1";
  }
}

TEST_F(OpenFilesTest, ADroppedKeyIndexIsRebuilt) {
  CopyShipped("WEP1.DAT");
  OpenFiles();
  data::MechFile().ClearBuffer();
  ASSERT_EQ(data::MechFile().Add(), Err::kOk);
  for (RecordFile* f : kFiles) f->Close();

  const auto indexes = [] {
    return Lines(Sqlite("MECH.DAT",
                        "SELECT name FROM sqlite_master WHERE type='index' AND "
                        "tbl_name='records' AND sql IS NOT NULL ORDER BY name"));
  };
  const std::vector<std::string> before = indexes();
  ASSERT_FALSE(before.empty());
  // Shared opening rebuilds, closes and reopens; opening for this station only rebuilds.
  for (const char* net_mode : {"M", "S"}) {
    SCOPED_TRACE(net_mode);
    for (RecordFile* f : kFiles) f->Close();
    Sqlite("MECH.DAT", "DROP INDEX \\\"" + before.front() + "\\\"");
    ASSERT_NE(indexes(), before);

    NET_MODE = net_mode;
    shown_.clear();
    RecordRow25();
    G_OPENFILES();
    for (RecordFile* f : kFiles) EXPECT_TRUE(f->is_open()) << f->path();
    EXPECT_EQ(indexes(), before);
    EXPECT_EQ(data::MechFile().Records(), 1);
    bool rebuilt_shown = false;
    for (const auto& s : shown_) {
      if (s.text == "Rebuilding Key Files For MECH") {
        rebuilt_shown = true;
        EXPECT_EQ(s.attr, screen::Attr(screen::kBlack, screen::kLightGray));
      }
    }
    EXPECT_TRUE(rebuilt_shown);
    EXPECT_EQ(ShownTexts().back(),
              std::string(NET_MODE == "M" ? "Sharing" : "Opening") + " File: ENGINES");
  }
}

// Pages of MECH.DAT's key overwritten, every record intact (sqlite3 still counts them all): the
// start finds the damage, shows the rebuild's notice and rebuilds the keys from the records; the
// mechs keep their record numbers and the list reads them in key order.
TEST_F(OpenFilesTest, DamagedKeyPagesAreRebuiltAtStartAndWhileRunning) {
  CopyShipped("WEP1.DAT");
  OpenFiles();
  std::vector<data::MecRecord> mechs(800);
  for (size_t i = 0; i < mechs.size(); ++i) {
    mechs[i].MECH_NAME = "Mech " + std::to_string(1000 + i);
    mechs[i].TONNAGE = static_cast<double>(20 + i % 81);
  }
  ASSERT_EQ(data::MechFile().AddBatch(mechs.data(), mechs.size()), Err::kOk) << LastErrorText();
  for (RecordFile* f : kFiles) f->Close();
  const std::string kRecords = "SELECT recno, hex(data) FROM records NOT INDEXED ORDER BY recno";
  const std::string records = Sqlite("MECH.DAT", kRecords);
  const std::vector<std::string> pages = Lines(
      Sqlite("MECH.DAT", "SELECT pageno FROM dbstat WHERE name='key_MECH_TONNS' ORDER BY path"));
  ASSERT_GE(pages.size(), 3u);
  const long page_size = std::stol(Sqlite("MECH.DAT", "PRAGMA page_size"));
  // Overwrites pages of the key; while the file is open, the header counts a change too, as
  // another program's write would, so that the station reads the pages anew.
  auto damage = [&](const std::vector<std::string>& damaged, bool open) {
    std::fstream f("MECH.DAT", std::ios::in | std::ios::out | std::ios::binary);
    for (const std::string& p : damaged) {
      f.seekp((std::stol(p) - 1) * page_size);
      const std::string garbage(static_cast<size_t>(page_size), '\x5A');
      f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    if (open) {
      f.seekp(24);
      f.write("\x7F\x01\x02\x03", 4);
    }
  };
  // The mech list's read through the key finds every mech; the rebuild's notice was shown.
  auto every_mech_read_and_rebuild_shown = [&] {
    RecordFile& file = data::MechFile();
    EXPECT_EQ(file.SetStart(data::MecRecord::MECH_TONNS), Err::kOk);
    std::set<std::string> names;
    while (file.Next() == Err::kOk) names.insert(MEC.MECH_NAME.trimmed());
    EXPECT_EQ(LastError(), Err::kNoRecord) << LastErrorText();
    EXPECT_EQ(names.size(), mechs.size());
    const std::vector<std::string> texts = ShownTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Rebuilding Key Files For MECH"), texts.end());
    for (const auto& shown : shown_) {
      if (shown.text == "Rebuilding Key Files For MECH") {
        EXPECT_EQ(shown.attr, screen::Attr(screen::kBlack, screen::kLightGray));
      }
    }
    EXPECT_EQ(Sqlite("MECH.DAT", kRecords), records);
  };
  for (const std::vector<std::string>& damaged :
       {std::vector<std::string>{pages[1], pages[2]}, std::vector<std::string>{pages[0]}}) {
    SCOPED_TRACE("at start, page " + damaged.front());
    for (RecordFile* f : kFiles) f->Close();
    damage(damaged, false);
    ASSERT_NE(Sqlite("MECH.DAT", "PRAGMA quick_check(1)"), "ok\n");
    ASSERT_EQ(Sqlite("MECH.DAT", kRecords), records);
    shown_.clear();
    RecordRow25();
    G_OPENFILES();
    for (RecordFile* f : kFiles) EXPECT_TRUE(f->is_open()) << f->path();
    every_mech_read_and_rebuild_shown();
  }
  {
    SCOPED_TRACE("while running");
    common::InstallStationWait();
    const std::vector<std::string> now = Lines(
        Sqlite("MECH.DAT", "SELECT pageno FROM dbstat WHERE name='key_MECH_TONNS' ORDER BY path"));
    ASSERT_GE(now.size(), 3u);
    shown_.clear();
    damage({now[1], now[2]}, true);
    every_mech_read_and_rebuild_shown();
    RecordFile::SetWaitHook(nullptr);
    RecordFile::SetRebuildHook(nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
}

}  // namespace
}  // namespace kestrand::testing

namespace kestrand::testing {
namespace {

// A missing file that cannot be created must not leave the program running without it.
TEST_F(OpenFilesTest, AFileThatCannotBeCreatedEndsTheProgram) {
  CopyShipped("WEP1.DAT");
  std::filesystem::create_symlink("no-such-directory/INTERNAL.DAT", "INTERNAL.DAT");
  std::string error_window;
  screen().Then([this, &error_window] { error_window = screen().Text(); });
  screen().Keys({kEnter});
  ExpectNoMoreWaits();
  EXPECT_EQ(ExitCodeOf(G_OPENFILES), 1);
  EXPECT_FALSE(data::InternalFile().is_open());
  EXPECT_FALSE(std::filesystem::exists("MECH.DAT")) << "start-up stops at the failed file";
  const std::string log = ReadAll("ERROR.LOG");
  ASSERT_GE(log.size(), 18u);
  EXPECT_NE(error_window.find(log.substr(15, log.size() - 17)), std::string::npos);
}

// A data file that another station keeps locked at start-up (a tool writing it, a station
// paused in a write): the start waits with the notice, however long; given up, the program says
// which file is locked and ends, and that is no error to log.
TEST_F(OpenFilesTest, AFileLockedAtStartIsWaitedForOrGivenUp) {
  CopyShipped("WEP1.DAT");
  OpenFiles();
  for (RecordFile* f : kFiles) f->Close();
  common::InstallStationWait();
  for (bool give_up : {false, true}) {
    SCOPED_TRACE(give_up ? "given up" : "waited for");
    NewScreen();
    Locker locker("MECH.DAT");
    ASSERT_TRUE(locker.Lock("BEGIN EXCLUSIVE;"));
    bool seen = false, unlocked = false;
    screen().on_present = [&] {
      if (screen().PresentedText().find("Waiting for another station...") == std::string::npos)
        return;
      seen = true;
      if (!give_up && !unlocked && locker.HeldFor(0.5)) {
        unlocked = true;
        EXPECT_TRUE(locker.Unlock());
      }
    };
    if (give_up) {
      screen().TypeAhead({kEsc});
      screen().Then([&] {
        EXPECT_TRUE(screen().Contains("Another station has MECH locked")) << screen().Text();
      });
      screen().Keys({kEnter});
    }
    ExpectNoMoreWaits();
    EXPECT_EQ(ExitCodeOf(G_OPENFILES), give_up ? 1 : -1);
    screen().on_present = nullptr;
    EXPECT_TRUE(seen);
    EXPECT_EQ(data::MechFile().is_open(), !give_up);
    EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
    for (RecordFile* f : kFiles) f->Close();
  }
  RecordFile::SetWaitHook(nullptr);
}

}  // namespace
}  // namespace kestrand::testing
