// Start-up and shutdown: the main procedure, opening and repair of the data files, the splash
// screen and the farewell screen.
#include <algorithm>
#include <iterator>
#include <string>

#include "common/block_art.h"
#include "common/colours.h"
#include "common/common.h"
#include "common/station_wait.h"
#include "data/globals.h"
#include "data/records.h"
#include "data/settings.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/record_file.h"
#include "runtime/screen.h"
#include "shell/artwork.h"
#include "shell/shell.h"

namespace kestrand::shell {
namespace {

using screen::Attr;

constexpr uint8_t kOpeningAttr = screen::kDefaultAttr;
using common::kRebuildAttr;

constexpr uint8_t kSplashAttr = Attr(screen::kWhite, screen::kBlue);
constexpr uint8_t kSplashFrameAttr = Attr(screen::kLightCyan, screen::kBlue);
constexpr uint8_t kSplashNameAttr = Attr(screen::kYellow, screen::kBlue);
constexpr uint8_t kSplashVersionAttr = Attr(screen::kLightGreen, screen::kBlue);
constexpr uint8_t kSplashFreewareAttr = Attr(screen::kLightRed, screen::kBlue);
constexpr uint8_t kPromptAttr = Attr(screen::kYellow, screen::kGreen);

constexpr uint8_t kFarewellAttr = Attr(screen::kWhite, screen::kCyan);
constexpr uint8_t kFarewellTitleAttr = Attr(screen::kYellow, screen::kCyan);
constexpr uint8_t kFarewellPromptAttr = Attr(screen::kYellow, screen::kBlue);

// The data files in the order they are opened. Only WEP1.DAT comes with the program; the others
// are created empty when missing.
struct DataFile {
  RecordFile& (*file)();
  const char* short_name;
  bool supplied;
};
const DataFile kDataFiles[] = {
    {kestrand::data::WeaponsFile, "WEP1", true},
    {kestrand::data::InternalFile, "INTERNAL", false},
    {kestrand::data::MechFile, "MECH", false},
    {kestrand::data::EnginesFile, "ENGINES", false},
};

// A start-up message on row 25, sent at once: opening a file on a slow share may take a while.
void ShowProgress(screen::Window& w, const std::string& text, uint8_t attr) {
  w.Text(screen::kRows, 1, kestrand::Centre(text, screen::kCols), attr);
  screen::Refresh();
}

// After each step of opening a file. When the user gave up waiting for a station that has the
// file locked, the program cannot run without it, but that is no fault to log: it ends as the
// user asked. Any other error ends it through CHKERR.
void CheckOpening(const std::string& name) {
  if (kestrand::LastError() == Err::kWaitAbandoned) {
    PAUSEMSG_("Another station has " + name + " locked: start again when it is free", 1);
    GODOS(1);
  }
  CHKERR();
}

// Column at which `width` columns stand centred in a window `cols` wide.
int CentredCol(int cols, size_t width) {
  return std::max(1, (cols - static_cast<int>(width)) / 2 + 1);
}
void TextCentred(screen::Window& w, int row, std::string_view text, uint8_t attr = 0) {
  w.Text(row, CentredCol(w.cols(), text.size()), text, attr);
}
template <size_t N>
void ArtCentred(screen::Window& w, int first_row, const std::string_view (&rows)[N], uint8_t attr) {
  size_t width = 0;
  for (std::string_view r : rows) width = std::max(width, r.size());
  int col = CentredCol(w.cols(), width);
  for (size_t i = 0; i < N; ++i)
    w.Text(first_row + static_cast<int>(i), col, kestrand::common::BlockArt(rows[i]), attr);
}

// The splash and the farewell screen end on the same keys; every other key beeps.
void WaitOnPrompt(screen::Window& w, int row, int col, std::string_view prompt, uint8_t attr) {
  w.Text(row, col, prompt, attr);
  w.Cursor(row, col);
  w.ShowCursor();
  for (;;) {
    switch (screen::ReadKey()) {
      case keys::kEnter:
      case keys::kCtrlEnter:
      case keys::kEsc:
      case keys::kCtrlEsc:
        return;
      default:
        screen::Beep();
    }
  }
}

void Start() {
  screen::Clear(screen::kDefaultAttr);
  RecordFile::SetHoldInterval(kestrand::settings::kHoldSeconds);
  kestrand::common::InstallStationWait();
  G_OPENFILES();
  screen::Clear(screen::kDefaultAttr);
  MAIN();
}

void OpenFiles() {
  screen::Window w(
      {.rows = screen::kRows, .cols = screen::kCols, .row = 1, .col = 1, .attr = kOpeningAttr});
  const bool shared = NET_MODE == "M";
  const OpenMode mode = shared ? OpenMode::kShared : OpenMode::kThisStation;
  for (const DataFile& entry : kDataFiles) {
    RecordFile& file = entry.file();
    const std::string name = entry.short_name;
    file.Close();
    ShowProgress(w, (shared ? "Sharing File: " : "Opening File: ") + name, kOpeningAttr);
    const Err opened = file.Open(mode);
    if (opened == Err::kOk) continue;
    if (opened == Err::kRebuildKeys) {
      ShowProgress(w, "Rebuilding Key Files For " + name, kRebuildAttr);
      if (shared) {
        file.Close();
        (void)file.BuildKeys();
        CheckOpening(name);
        file.Close();
        CheckOpening(name);
        (void)file.Open(OpenMode::kShared);
        CheckOpening(name);
      } else {
        (void)file.BuildKeys();
        CheckOpening(name);
      }
      w.Blank(screen::kRows, 1, 1, screen::kCols, kOpeningAttr);
      continue;
    }
    if (opened == Err::kFileNotFound && !entry.supplied) {
      // The program must not go on with a file it could not open. A create refused because
      // another station created the file meanwhile is no error: that file is then opened.
      const Err created = file.Create();
      const std::string create_text = kestrand::LastErrorText();
      if (shared || created != Err::kOk) {
        file.Close();
        if (file.Open(mode) == Err::kFileNotFound && created != Err::kOk)
          kestrand::SetLastError(created, create_text);
      }
      CheckOpening(name);
      continue;
    }
    CheckOpening(name);
  }
}

void ShowSplash() {
  screen::Window w({.rows = screen::kRows,
                    .cols = screen::kCols,
                    .row = 1,
                    .col = 1,
                    .attr = kSplashAttr,
                    .frame = screen::Frame::kDouble,
                    .frame_attr = kSplashFrameAttr});
  w.HideCursor();
  ArtCentred(w, 3, kSplashName, kSplashNameAttr);
  ArtCentred(w, 10, kSplashVersion, kSplashVersionAttr);
  TextCentred(w, 15, kSplashFreeware, kSplashFreewareAttr);
  TextCentred(w, 18, "Design Clan or Inner Sphere Battle Mech's");
  TextCentred(w, 20, "Print Ready to Play Battle Damage & Mech Status Sheets");
  WaitOnPrompt(w, 24, 28, " Press Any Key to Continue ", kPromptAttr);
}

void ShowFarewell() {
  screen::Window w({.rows = 19,
                    .cols = 50,
                    .row = 4,
                    .col = 16,
                    .attr = kFarewellAttr,
                    .frame = screen::Frame::kSingle});
  w.HideCursor();
  TextCentred(w, 3, "Thank You For Trying Kestrand!", kFarewellTitleAttr);
  TextCentred(w, 5, "I hope that this program has provided you");
  TextCentred(w, 6, "a faster way to set up your Mech battles,");
  TextCentred(w, 7, "and an easier way to design new Mech's.");
  TextCentred(w, 9, "If you like this program and would like to");
  TextCentred(w, 10, "see it expanded, send a Donation, or");
  TextCentred(w, 11, "would just like to say Hi.");
  static_assert(std::size(kContactPostal) <= 3, "the contact block has five rows");
  int row = 13;
  TextCentred(w, row++, "Mail me a note to:");
  for (std::string_view line : kContactPostal) TextCentred(w, row++, line);
  TextCentred(w, row, "Or Email to: " + std::string(kContactEmail));
  WaitOnPrompt(w, 18, 12, " *** Press Enter To Exit *** ", kFarewellPromptAttr);
}

}  // namespace
}  // namespace kestrand::shell

void KESTRAND() {
  kestrand::shell::Start();
}
void G_OPENFILES() {
  kestrand::shell::OpenFiles();
}
void OPENING() {
  kestrand::shell::ShowSplash();
}
void THEEXIT() {
  kestrand::shell::ShowFarewell();
}
