// The real program in tmux, from an empty mech file: the list goes straight into the editor, a
// saved mech is listed and highlighted, Ctrl-V shows it, Del with its confirmation removes it, the
// standard and quad lists each show their own kind of one file, and two stations changing the same
// mech meet "Changed By Another Station!" at the second save.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "tests/e2e_design/program_fixture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;

class DesignE2eTest : public ProgramE2eTest {
 protected:
  // From the main menu through " Create Mech " to the list of one kind.
  static void OpenList(TmuxSession& s, bool quad) {
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Pick Mech Type", kLong)) << s.Capture();
    if (quad) s.SendKeys({"Down"});
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Mech List", kLong)) << s.Capture();
  }
  // As OpenList, on a list of no mech: it goes straight into the editor to add the first.
  static void OpenEmptyList(TmuxSession& s, bool quad) {
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor("Pick Mech Type", kLong)) << s.Capture();
    if (quad) s.SendKeys({"Down"});
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor(quad ? "Quad Mech Editor" : "Mech Name:", kLong)) << s.Capture();
    ASSERT_TRUE(s.WaitFor("Record will be Added", kLong)) << s.Capture();
  }
  // Back from a list to the main menu.
  static void CloseList(TmuxSession& s) {
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitFor("Pick Mech Type", kLong)) << s.Capture();
    ASSERT_TRUE(s.WaitGone("Mech List", kLong)) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitGone("Pick Mech Type", kLong)) << s.Capture();
  }
  // In an editor just opened to add: a 50-ton Inner Sphere mech with a 200 engine and no weapons,
  // saved.
  static void TypeNewMech(TmuxSession& s, const std::string& name) {
    ASSERT_TRUE(s.WaitFor("Mech Name:", kLong)) << s.Capture();
    s.SendText(name);
    s.SendKeys({"Enter", "Home", "Enter"});
    s.SendText("50");
    s.SendKeys({"Enter", "Home", "Enter"});
    s.SendText("200");
    s.SendKeys({"Enter"});
    Save(s);
    ASSERT_TRUE(s.WaitFor("Mech List", kLong)) << s.Capture();
    ASSERT_TRUE(s.WaitGone("Mech Name:", kLong)) << s.Capture();
  }
  // Ctrl-Enter (Ctrl-J) completes the fields up to weapon slot 1, whose pick opens the location
  // menu; leaving it returns to "Enter if Ok", F10 on slot 1 goes to the save prompt, and Enter
  // there saves.
  static void Save(TmuxSession& s) {
    s.SendKeys({"C-j"});
    ASSERT_TRUE(s.WaitFor("Add Weapons", kLong)) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitGone("Add Weapons", kLong)) << s.Capture();
    s.SendKeys({"Enter", "F10"});
    ASSERT_TRUE(s.WaitFor("Press ENTER to Add mech to File", kLong)) << s.Capture();
    s.SendKeys({"Enter"});
  }

  // The list rows on screen (window rows 6 to 18 of the centred 22x50 window) by name.
  static std::vector<std::string> ListedNames(TmuxSession& s) {
    std::vector<std::string> names;
    std::vector<std::string> lines = s.Lines();
    for (size_t row = 7; row <= 19 && row <= lines.size(); ++row) {
      std::string line = lines[row - 1];
      // Window column 5 is screen column 20; the name takes 25 columns. Box characters are
      // several bytes each in the capture, so the name is found after the frame's first "║".
      size_t frame = line.find("║");
      if (frame == std::string::npos) continue;
      std::string inside = line.substr(frame + std::string("║").size());
      std::string name = inside.substr(3, 25);
      name.erase(name.find_last_not_of(' ') + 1);
      if (!name.empty()) names.push_back(name);
    }
    return names;
  }
  // Whether the row showing `name` has the highlight bar: the background in force where the
  // name starts, from the colour sequences of its line, is light grey.
  static bool Highlighted(TmuxSession& s, const std::string& name) {
    std::string coloured = s.Capture(true);
    size_t at = coloured.find(name);
    if (at == std::string::npos) return false;
    size_t pos = coloured.rfind('\n', at);
    pos = pos == std::string::npos ? 0 : pos + 1;
    int background = 49;
    for (;;) {
      size_t esc = coloured.find("\x1b[", pos);
      if (esc == std::string::npos || esc > at) break;
      size_t end = coloured.find('m', esc);
      if (end == std::string::npos || end > at) break;
      std::string params = coloured.substr(esc + 2, end - esc - 2);
      size_t from = 0;
      while (from <= params.size()) {
        size_t semi = params.find(';', from);
        if (semi == std::string::npos) semi = params.size();
        int p = 0;
        for (size_t i = from; i < semi; ++i)
          if (params[i] >= '0' && params[i] <= '9') p = p * 10 + (params[i] - '0');
        if (p == 0 || p == 49 || (p >= 40 && p <= 47) || (p >= 100 && p <= 107)) background = p;
        if (p == 0) background = 49;
        from = semi + 1;
      }
      pos = end + 1;
    }
    return background == 47;
  }

  // Polls until the row showing `name` has the highlight bar.
  static bool WaitHighlighted(TmuxSession& s, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLong);
    while (!Highlighted(s, name)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return true;
  }
};

TEST_F(DesignE2eTest, AnEmptyFileGoesStraightIntoTheEditorAndCancellingItClosesTheList) {
  auto s = Station();
  OpenEmptyList(*s, false);
  s->SendKeys({"C-q"});  // Ctrl-Esc: nothing typed, the editor closes, and the list with it
  ASSERT_TRUE(s->WaitGone("Mech Name:", kLong)) << s->Capture();
  EXPECT_TRUE(s->WaitFor("Pick Mech Type", kLong)) << s->Capture();
  EXPECT_TRUE(s->WaitGone("Mech List", kLong)) << s->Capture();
}

TEST_F(DesignE2eTest, SavedMechIsListedHighlightedViewedAndDeleted) {
  auto s = Station();
  OpenEmptyList(*s, false);
  TypeNewMech(*s, "ALPHA");
  s->SendKeys({"Insert"});
  TypeNewMech(*s, "BRAVO");
  EXPECT_EQ(ListedNames(*s), (std::vector<std::string>{"ALPHA", "BRAVO"})) << s->Capture();
  EXPECT_TRUE(WaitHighlighted(*s, "BRAVO")) << s->Capture(true);
  EXPECT_FALSE(Highlighted(*s, "ALPHA"));

  // Ctrl-V shows the highlighted mech: a standard one has no "Quad" beside its class.
  s->SendKeys({"C-v"});
  ASSERT_TRUE(s->WaitFor("Medium", kLong)) << s->Capture();
  ASSERT_TRUE(s->WaitGone("Mech List", kLong)) << s->Capture();
  EXPECT_NE(s->Capture().find("BRAVO"), std::string::npos);
  EXPECT_EQ(s->Capture().find("Quad"), std::string::npos);
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Mech List", kLong)) << s->Capture();

  // Del asks on the editor's pause; Ctrl-Esc there keeps the mech, Enter deletes it.
  s->SendKeys({"Up", "DC"});
  ASSERT_TRUE(s->WaitFor("Press Enter to Delete", kLong)) << s->Capture();
  s->SendKeys({"C-q"});
  ASSERT_TRUE(s->WaitGone("Press Enter to Delete", kLong)) << s->Capture();
  EXPECT_EQ(ListedNames(*s), (std::vector<std::string>{"ALPHA", "BRAVO"})) << s->Capture();
  s->SendKeys({"Up", "DC"});
  ASSERT_TRUE(s->WaitFor("Press Enter to Delete", kLong)) << s->Capture();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitGone("Press Enter to Delete", kLong)) << s->Capture();
  ASSERT_TRUE(s->WaitFor("Mech List", kLong)) << s->Capture();
  EXPECT_EQ(ListedNames(*s), std::vector<std::string>{"BRAVO"}) << s->Capture();
  CloseList(*s);

  // A new run of the program finds the file as it was left.
  s->SendKeys({"Escape"});
  s.reset();
  auto again = Station();
  OpenList(*again, false);
  EXPECT_EQ(ListedNames(*again), std::vector<std::string>{"BRAVO"}) << again->Capture();
}

TEST_F(DesignE2eTest, EachListShowsOnlyItsKindOfOneFile) {
  auto s = Station();
  OpenEmptyList(*s, false);
  TypeNewMech(*s, "STANDARD ONE");
  CloseList(*s);
  OpenEmptyList(*s, true);  // a file of standard mechs only: the quad list is empty
  TypeNewMech(*s, "QUAD ONE");
  s->SendKeys({"Insert"});
  TypeNewMech(*s, "QUAD TWO");
  EXPECT_EQ(ListedNames(*s), (std::vector<std::string>{"QUAD ONE", "QUAD TWO"})) << s->Capture();
  // The standard mech comes before the quads in key order: Up on the first quad stays.
  s->SendKeys({"C-PPage"});
  ASSERT_TRUE(WaitHighlighted(*s, "QUAD ONE")) << s->Capture();
  s->SendKeys({"Up", "C-NPage"});
  ASSERT_TRUE(WaitHighlighted(*s, "QUAD TWO")) << s->Capture();
  s->SendKeys({"C-PPage", "Up"});
  ASSERT_TRUE(WaitHighlighted(*s, "QUAD ONE")) << s->Capture();
  EXPECT_EQ(ListedNames(*s), (std::vector<std::string>{"QUAD ONE", "QUAD TWO"})) << s->Capture();

  // Ctrl-V on a quad shows "Quad".
  s->SendKeys({"C-v"});
  ASSERT_TRUE(s->WaitGone("Mech List", kLong)) << s->Capture();
  EXPECT_TRUE(s->WaitFor("Mech Name: QUAD ONE", kLong)) << s->Capture();
  EXPECT_TRUE(s->WaitFor("Quad", kLong)) << s->Capture();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Mech List", kLong)) << s->Capture();
  CloseList(*s);

  // The quads follow the standard mech in key order: Down on it stays, and Del, Enter or Ctrl-V
  // on the list still reach it.
  OpenList(*s, false);
  EXPECT_EQ(ListedNames(*s), std::vector<std::string>{"STANDARD ONE"}) << s->Capture();
  s->SendKeys({"Down", "Down", "C-NPage", "Down", "C-v"});
  ASSERT_TRUE(s->WaitGone("Mech List", kLong)) << s->Capture();
  EXPECT_TRUE(s->WaitFor("STANDARD ONE", kLong)) << s->Capture();
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor("Mech List", kLong)) << s->Capture();
  EXPECT_EQ(ListedNames(*s), std::vector<std::string>{"STANDARD ONE"}) << s->Capture();
}

TEST_F(DesignE2eTest, TwoStationsChangingOneMechMeetAtTheSecondSave) {
  auto first = Station();
  OpenEmptyList(*first, false);
  TypeNewMech(*first, "SHARED");
  auto second = Station();
  OpenList(*second, false);
  ASSERT_EQ(ListedNames(*second), std::vector<std::string>{"SHARED"}) << second->Capture();

  // Both open the mech; the first changes its name and saves, then the second saves.
  for (TmuxSession* s : {first.get(), second.get()}) {
    s->SendKeys({"Enter"});
    ASSERT_TRUE(s->WaitFor("Record will be Changed", kLong)) << s->Capture();
  }
  first->SendKeys({"End", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  first->SendText("FIRST");
  Save(*first);
  ASSERT_TRUE(first->WaitFor("Mech List", kLong)) << first->Capture();
  ASSERT_TRUE(first->WaitGone("Record will be Changed", kLong)) << first->Capture();
  EXPECT_EQ(ListedNames(*first), std::vector<std::string>{"FIRST"}) << first->Capture();

  Save(*second);
  ASSERT_TRUE(second->WaitFor("Changed By Another Station!", kLong)) << second->Capture();
  EXPECT_TRUE(second->WaitFor("FIRST", kLong)) << "the other station's values are shown";
  second->SendKeys({"C-q"});
  ASSERT_TRUE(second->WaitFor("Mech List", kLong)) << second->Capture();
  // The list keeps its page when the editor was left; Ctrl-PgUp reads it again.
  second->SendKeys({"C-PPage"});
  EXPECT_TRUE(second->WaitFor("FIRST", kLong)) << second->Capture();
  EXPECT_EQ(ListedNames(*second), std::vector<std::string>{"FIRST"}) << second->Capture();
}

}  // namespace
}  // namespace kestrand::testing
