// The common message procedures: form message lines, the lose-changes question, one-line notices
// and the fatal-error path with its log.
#include <cstdint>
#include <iterator>
#include <string>

#include "common/block_art.h"
#include "common/colours.h"
#include "common/common.h"
#include "data/globals.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/text_file.h"

namespace kestrand::common {
namespace {

using screen::Attr;

constexpr const char* kErrorLog = "ERROR.LOG";

// The word STOP with an exclamation mark, for the error window.
constexpr std::string_view kStopArt[] = {
    " ###### ####### #####  ######  ##", "##        ###  ##   ## ##   ## ##",
    " #####    ###  ##   ## ######  ##", "     ##   ###  ##   ## ##        ",
    "######    ###   #####  ##      ##",
};

// One line of the error log: date (8), time (5), the code as a 16-bit little-endian number (2),
// the error text (40) and the context (15), trailing blanks removed. The code stays binary
// because logs already written hold it that way.
std::string ErrorLogLine(int code, std::string_view text, std::string_view context) {
  std::string line = Pad(kestrand::TodayText(), 8) + Pad(kestrand::NowText(), 5);
  const auto code16 = static_cast<uint16_t>(code);
  line += static_cast<char>(code16 & 0xFF);
  line += static_cast<char>(code16 >> 8);
  line += Pad(text, 40) + Pad(context, 15);
  return kestrand::Clip(line);
}

// Appends the line; when the log can be neither opened nor created the line is lost. A log made
// new is made as the data files are (the umask decides), so that the other accounts' stations
// sharing the directory can add to it; it is never written through a link.
void AppendToErrorLog(const std::string& line) {
  kestrand::TextFile log;
  if (log.OpenOrCreateForAppend(kErrorLog) != kestrand::Err::kOk) return;
  (void)log.Append(line);
}

// The data file an error concerns, by its name without the directory ("" when none).
std::string ErrorFileName() {
  const std::string& path = kestrand::LastErrorFile();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ShowErrorWindow(std::string_view text, std::string_view context) {
  screen::Window w({.rows = 23,
                    .cols = 48,
                    .row = 2,
                    .col = 18,
                    .attr = kErrorAttr,
                    .frame = screen::Frame::kDouble,
                    .shadow = true});
  w.HideCursor();
  for (size_t i = 0; i < std::size(kStopArt); ++i)
    w.Text(4 + static_cast<int>(i), 7, kestrand::common::BlockArt(kStopArt[i]), kStopAttr);

  struct Word {
    int row;
    int col;
    const char* text;
  };
  static constexpr Word kNotice[] = {
      {11, 4, "An unexpected error has occurred."},
      {11, 39, "Write"},
      {12, 4, "down the information"},
      {12, 25, "contained"},
      {12, 35, "in"},
      {12, 38, "the"},
      {13, 4, "box below and"},
      {13, 18, "call"},
      {13, 23, "your support"},
      {13, 36, "person"},
      {14, 4, "as soon"},
      {14, 12, "as possible."},
  };
  for (const Word& word : kNotice) w.Text(word.row, word.col, word.text, kErrorNoticeAttr);

  // A single-line box 34 columns wide; its two lines hold the error text and the context.
  constexpr int kBoxCol = 7, kBoxWidth = 34;
  const std::string rule(kBoxWidth - 2, static_cast<char>(0xC4));
  w.Text(16, kBoxCol, static_cast<char>(0xDA) + rule + static_cast<char>(0xBF));
  for (int row = 17; row <= 18; ++row) {
    w.Text(row, kBoxCol, std::string(1, static_cast<char>(0xB3)));
    w.Blank(row, kBoxCol + 1, 1, kBoxWidth - 2, kErrorBoxAttr);
    w.Text(row, kBoxCol + kBoxWidth - 1, std::string(1, static_cast<char>(0xB3)));
  }
  w.Text(19, kBoxCol, static_cast<char>(0xC0) + rule + static_cast<char>(0xD9));
  w.Text(17, 9, Pad(text, 30), kErrorBoxAttr);
  w.Text(18, 9, Pad(context, 30), kErrorBoxAttr);

  w.Text(21, 9, "Press any key to exit to DOS...");
  for (int i = 0; i < 3; ++i) screen::Beep();
  (void)screen::ReadKey();
}

std::string ActionMessage() {
  switch (ACTION) {
    case 1:
      return "Record will be Added";
    case 2:
      return "Record will be Changed";
    case 3:
      return "Press Enter to Delete";
    case 4:
      return "Press <Enter> to Continue";
    default:
      return "";
  }
}

char AskLoseChanges() {
  screen::Window w({.rows = 8,
                    .cols = 43,
                    .row = 18,
                    .col = 20,
                    .attr = kQuestionAttr,
                    .frame = screen::Frame::kDouble});
  w.HideCursor();
  w.Text(2, 16, "Lose Changes?");
  w.Text(4, 4, "Ctrl-Esc", kKeyNameAttr);
  w.Text(4, 16, "Quit (and Lose Changes)");
  w.Text(5, 4, "Ctrl-Enter", kKeyNameAttr);
  w.Text(5, 16, "Quit after Saving Changes");
  w.Text(7, 10, "Any other key to continue");
  for (;;) {
    switch (screen::ReadKey()) {
      case keys::kCtrlEsc:
        return 'Y';
      case keys::kCtrlEnter:
        return 'S';
      case keys::kEsc:
        continue;
      default:
        return 'N';
    }
  }
}

void PauseMessage(std::string_view text, int beep) {
  screen::Window w(
      {.rows = 1, .cols = screen::kCols, .row = screen::kRows, .col = 1, .attr = kNoticeAttr});
  w.HideCursor();
  w.Text(1, 1, kestrand::Centre(text.substr(0, 80), screen::kCols));
  if (beep != 0) screen::Beep();
  (void)screen::ReadKey();
}

void NoRecords() {
  PAUSEMSG_("No Records Available!", 1);
}

void CheckError(std::string_view context) {
  const kestrand::Err code = kestrand::LastError();
  if (code == kestrand::Err::kOk) return;
  const std::string text = kestrand::LastErrorText();
  // A caller that gives no context gets the data file the error concerns, so that the window and
  // the log say which file (and, for a bad record, the text says which record).
  const std::string label(context.empty() ? ErrorFileName().substr(0, 25) : context.substr(0, 25));
  AppendToErrorLog(ErrorLogLine(static_cast<int>(code), text, label.substr(0, 15)));
  ShowErrorWindow(text, label);
  GODOS(1);
}

}  // namespace
}  // namespace kestrand::common

std::string ACTIONMSG_() {
  return kestrand::common::ActionMessage();
}
char ABORTEDITYN_() {
  return kestrand::common::AskLoseChanges();
}
void PAUSEMSG_(std::string_view text, int beep) {
  kestrand::common::PauseMessage(text, beep);
}
void NORECS() {
  kestrand::common::NoRecords();
}
void CHKERR(std::string_view context) {
  kestrand::common::CheckError(context);
}
