// The common message procedures: the form message line, the lose-changes question, one-line
// notices, and the fatal-error path with its log line.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/globals.h"
#include "runtime/errors.h"
#include "runtime/keys.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "shell/shell.h"
#include "tests/shell/shell_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

// Drives the message procedures against a scripted screen. A test queues its steps in the order
// the procedure will meet them, a Then callback that looks at the screen during a wait and the key
// that ends that wait, and calls the procedure last, since the call plays the script. Rows of a
// table share one fixture, so what an earlier row may leave behind, such as ERROR.LOG or the beep
// count, is removed or measured as a difference. After a failure CHKERR leaves by throwing
// ProgramExit, from which the tests read the exit code.
class MessagesTest : public ShellTest {};

TEST_F(MessagesTest, ActionMessageFollowsAction) {
  // ACTIONMSG_ takes no argument and reads the global ACTION. Only 1 to 4 have a text; -1, 0 and 5
  // check that values outside that range give an empty one.
  const std::pair<short, const char*> cases[] = {
      {0, ""},
      {1, "Record will be Added"},
      {2, "Record will be Changed"},
      {3, "Press Enter to Delete"},
      {4, "Press <Enter> to Continue"},
      {5, ""},
      {-1, ""},
  };
  for (const auto& [action, text] : cases) {
    ACTION = action;
    EXPECT_EQ(ACTIONMSG_(), text) << "ACTION " << action;
  }
}

TEST_F(MessagesTest, LoseChangesIgnoresEscAndGivesThreeAnswers) {
  struct Case {
    std::vector<int> keys;
    char answer;
  };
  const Case cases[] = {
      {{kCtrlEsc}, 'Y'},   {{kEsc, kCtrlEsc}, 'Y'},
      {{kCtrlEnter}, 'S'}, {{kEsc, kEsc, kCtrlEnter}, 'S'},
      {{'x'}, 'N'},        {{kEsc, kEnter}, 'N'},
      {{kF2}, 'N'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    NewScreen();
    screen().Then([this] {
      // The window stands at row 18, column 20; its texts at their own columns.
      EXPECT_EQ(TextAt(19, 35, 13), "Lose Changes?");
      EXPECT_EQ(TextAt(21, 23, 8), "Ctrl-Esc");
      EXPECT_EQ(TextAt(21, 35, 23), "Quit (and Lose Changes)");
      EXPECT_EQ(TextAt(22, 23, 10), "Ctrl-Enter");
      EXPECT_EQ(TextAt(22, 35, 25), "Quit after Saving Changes");
      EXPECT_EQ(TextAt(24, 29, 25), "Any other key to continue");
      EXPECT_EQ(screen().AttrAt(21, 23), screen::Attr(screen::kWhite, screen::kCyan));
    });
    // Each key is followed by a check that runs only if the procedure waits again. With {kEsc,
    // kCtrlEsc} the check after kEsc finds the window still up, while the one after kCtrlEsc is
    // not reached, because the answer has been given.
    for (int key : c.keys) {
      screen().Keys({key});
      // Still asking after an Esc.
      screen().Then([this] { EXPECT_TRUE(screen().Contains("Lose Changes?")); });
    }
    EXPECT_EQ(ABORTEDITYN_(), c.answer);
    // Nothing may be left unread: had the first kEsc already given an answer, the key after it
    // would still be pending.
    EXPECT_EQ(screen().pending(), 0u);
    EXPECT_FALSE(screen().Contains("Lose Changes?"));
  }
}

TEST_F(MessagesTest, PauseMessageCentresCutsAndBeepsOnlyWhenAsked) {
  const std::string long_text = std::string(50, 'a') + std::string(50, 'b');
  struct Case {
    const char* name;
    std::string text;
    int beep;
    std::string row;
  };
  // An odd remainder puts the extra blank on the right: the 19 characters of "Record Was Deleted!"
  // leave 61 blanks, 30 before and 31 after. The 100-character text keeps its first 80, all 50 a's
  // and 30 b's.
  const Case cases[] = {
      {"short", "Record Was Deleted!", 1,
       std::string(30, ' ') + "Record Was Deleted!" + std::string(31, ' ')},
      {"silent", "Record Was Deleted!", 0,
       std::string(30, ' ') + "Record Was Deleted!" + std::string(31, ' ')},
      {"cut to 80", long_text, 0, long_text.substr(0, 80)},
      {"any flag", "x", 7, std::string(39, ' ') + "x" + std::string(40, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    // Fills row 25 first, so that the check after the call can tell a restored row from one merely
    // blanked.
    screen::Show(25, 1, "what lies underneath", screen::kDefaultAttr);
    const int beeps = screen().beeps();
    screen().Then([this, &c, beeps] {
      EXPECT_EQ(TextAt(25, 1, 80), c.row);
      EXPECT_EQ(screen().AttrAt(25, 1), screen::Attr(screen::kBlack, screen::kLightGray));
      // The flag is a yes or no, not a count: 7 gives one beep, just as 1 does.
      EXPECT_EQ(screen().beeps() - beeps, c.beep != 0 ? 1 : 0);
    });
    screen().Keys({'k'});
    ExpectNoMoreWaits();
    PAUSEMSG_(c.text, c.beep);
    EXPECT_EQ(TextAt(25, 1, 20), "what lies underneath");
  }
  // Without the flag argument at all.
  NewScreen();
  const int beeps = screen().beeps();
  screen().Keys({kEnter});
  // Leaving the flag out must act like 0, so the beep count stays where it was.
  PAUSEMSG_("quiet");
  EXPECT_EQ(screen().beeps(), beeps);
}

TEST_F(MessagesTest, NoRecordsIsABeepingNotice) {
  screen().Then([this] {
    EXPECT_EQ(TextAt(25, 1, 80), kestrand::Centre("No Records Available!", 80));
    EXPECT_EQ(screen().beeps(), 1);
  });
  screen().Keys({kEsc});
  NORECS();
  EXPECT_EQ(screen().pending(), 0u);
}

TEST_F(MessagesTest, CheckErrorAfterSuccessDoesNothing) {
  screen::Show(10, 10, "unchanged", screen::kDefaultAttr);
  const std::string before = screen().Text();
  SetLastError(Err::kOk);
  // No key is scripted, so any wait at all inside the two calls is reported as a failure. The
  // second call shows that a label alone does not make an error.
  ExpectNoMoreWaits();
  CHKERR();
  CHKERR("with a label");
  EXPECT_EQ(screen().Text(), before);
  EXPECT_EQ(screen().beeps(), 0);
  EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
}

// Farewell has no other way to report that it ran. Each case of the logging test clears the flag
// before registering it.
bool farewell_ran = false;
void Farewell() {
  farewell_ran = true;
}

// The line CHKERR appends, for a date and time.
std::string LogLine(const std::string& date, const std::string& time, int code,
                    const std::string& text, const std::string& context) {
  // The code goes in as two raw bytes, low byte first: 300 (0x012C) would be written as 0x2C,
  // 0x01.
  std::string line = date + time;
  line += static_cast<char>(code & 0xFF);
  line += static_cast<char>((code >> 8) & 0xFF);
  // Fixed widths, then trailing blanks clipped: "MECH_UPD after the save" is cut to 15 characters,
  // the last of them a blank, and so ends the line as "MECH_UPD after". The error window has 30
  // columns for the context and shows it whole.
  line += Pad(text, 40) + Pad(context, 15);
  return Clip(line) + "\r\n";
}

TEST_F(MessagesTest, CheckErrorAfterFailureLogsShowsAndEndsWithOne) {
  struct Case {
    const char* name;
    Err code;
    std::string text;  // "" for the code's own text
    std::string context;
    std::string log_before;  // nullptr-like: "-" for no log at all
  };
  const Case cases[] = {
      {"first line creates the log", Err::kFileNotFound, "", "", "-"},
      {"appends, context cut to 15", Err::kSharingViolation, "", "MECH_UPD after the save",
       "an older line\r\n"},
      {"own text", Err::kIoError, "DISK FULL", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    std::filesystem::remove("ERROR.LOG");
    if (c.log_before != "-") {
      std::ofstream(std::string("ERROR.LOG"), std::ios::binary) << c.log_before;
    }
    farewell_ran = false;
    RegisterAtEnd(Farewell);
    SetLastError(c.code, c.text);
    // Read before CHKERR runs: the error's own text if one was set, otherwise the text of its
    // code. The window and the log line must both carry it.
    const std::string text = LastErrorText();
    const int beeps = screen().beeps();
    screen().Then([this, &text, &c, beeps] {
      // The window stands at row 2, column 18.
      EXPECT_EQ(TextAt(12, 21, 33), "An unexpected error has occurred.");
      EXPECT_EQ(TextAt(12, 56, 5), "Write");
      EXPECT_EQ(TextAt(15, 29, 12), "as possible.");
      EXPECT_EQ(TextAt(18, 26, 30), Pad(text, 30));
      EXPECT_EQ(TextAt(19, 26, 30), Pad(c.context, 30));
      EXPECT_EQ(TextAt(22, 26, 31), "Press any key to exit to DOS...");
      EXPECT_EQ(screen().AttrAt(12, 21), screen::Attr(screen::kYellow, screen::kRed));
      EXPECT_EQ(screen().beeps() - beeps, 3);
    });
    screen().Keys({'q'});
    ExpectNoMoreWaits();
    const std::string date = TodayText(), time = NowText();
    // Stays -1 if CHKERR returns, so that cannot be mistaken for the expected 1.
    int exit_code = -1;
    try {
      CHKERR(c.context);
      ADD_FAILURE() << "CHKERR returned";
    } catch (const ProgramExit& e) {
      exit_code = e.code;
    }
    EXPECT_EQ(exit_code, 1);
    const std::string log = ReadAll("ERROR.LOG");
    const std::string before = c.log_before == "-" ? "" : c.log_before;
    const std::string line = LogLine(date, time, static_cast<int>(c.code), text, c.context);
    // The clock may move on between taking the date and time above and the writing of the log, so
    // a line built after the call is accepted too.
    const std::string line_later =
        LogLine(TodayText(), NowText(), static_cast<int>(c.code), text, c.context);
    EXPECT_TRUE(log == before + line || log == before + line_later)
        << ::testing::PrintToString(log);
    // The end-of-program procedure does not run after a fatal error.
    try {
      // Asks for a normal end as well, so the check covers a later run of Farewell and not just
      // the exit made by CHKERR. The ProgramExit this throws is of no interest.
      EndNormally(0);
    } catch (const ProgramExit&) {
    }
    EXPECT_FALSE(farewell_ran);
  }
}

TEST_F(MessagesTest, CheckErrorStillShowsWhenTheLogCannotBeWritten) {
  // A directory under the log's name makes opening it for writing fail, whatever rights the
  // account running the test has.
  std::filesystem::create_directory("ERROR.LOG");
  SetLastError(Err::kAccessDenied);
  screen().Then([this] { EXPECT_TRUE(screen().Contains("ACCESS DENIED")); });
  screen().Keys({kEnter});
  ExpectNoMoreWaits();
  try {
    CHKERR();
    ADD_FAILURE() << "CHKERR returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_TRUE(std::filesystem::is_directory("ERROR.LOG"));
}

// The log is made as the data files are, the umask deciding, so that every account sharing the
// directory can add its lines; a log name that leads elsewhere (a link, a hard link to an open
// data file) gets no line, and the error window still shows.
TEST_F(MessagesTest, ErrorLogIsMadeAsTheDataFilesAndNeverWrittenThroughALink) {
  OpenFiles();
  // With this mask a file created with 0666 ends up as 0664, the mode expected in the first case:
  // the group may write, others only read.
  const mode_t old_mask = umask(002);
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* untouched;  // the file that must keep its bytes, "" for none
    mode_t mode;            // of a log made new, 0: none is made
  };
  const Case cases[] = {
      {"made new", [] {}, "", 0664},
      {"a link to another file",
       [] {
         std::ofstream("OTHER.TXT") << "other";
         std::filesystem::create_symlink("OTHER.TXT", "ERROR.LOG");
       },
       "OTHER.TXT", 0},
      {"a hard link to an open data file",
       [] { std::filesystem::create_hard_link("MECH.DAT", "ERROR.LOG"); }, "MECH.DAT", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    // Removes just the name. The target of a symbolic link and the other name of a hard link stay,
    // so MECH.DAT is not harmed between cases.
    std::filesystem::remove("ERROR.LOG");
    c.prepare();
    const std::string before = *c.untouched ? ReadAll(c.untouched) : "";
    SetLastError(Err::kIoError, "DISK FULL");
    screen().Then([this] { EXPECT_TRUE(screen().Contains("DISK FULL")); });
    screen().Keys({kEnter});
    ExpectNoMoreWaits();
    EXPECT_EQ(ExitCodeOf([] { CHKERR(); }), 1);
    if (*c.untouched) {
      EXPECT_EQ(ReadAll(c.untouched), before);
    }
    struct stat st;
    if (c.mode != 0) {
      // lstat examines the name itself and would not follow a link; the 0777 mask then drops the
      // file type bits from the mode.
      ASSERT_EQ(lstat("ERROR.LOG", &st), 0);
      EXPECT_EQ(st.st_mode & 0777, c.mode);
      EXPECT_NE(ReadAll("ERROR.LOG").find("DISK FULL"), std::string::npos);
    }
  }
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(old_mask);
}

}  // namespace
}  // namespace kestrand::testing
