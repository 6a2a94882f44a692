// Windows: placement, frames and dividers, shadows, and what they restore when closed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/headless.h"
#include "runtime/keys.h"
#include "runtime/screen.h"

namespace kestrand::screen {
namespace {

// Opens windows over a known screen and compares individual cells, rows or the whole buffer with
// what placement, drawing and closing should leave. Window coordinates start at 1 and are relative
// to the window, while the back-end is read in screen coordinates, so the expected positions add
// the window's origin. Closing happens through scope: an inner window must go before the one it
// covers, since each puts back what it found.
class WindowTest : public ::testing::Test {
 protected:
  // Fills the screen with a pattern, so that anything not restored shows.
  void Pattern() {
    // Adjacent cells differ in both character and attribute, so content put back one cell off is
    // noticed. Attributes run from 3 to 106, which leaves the blink bit clear.
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        CellAt(r, c) = Cell{static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                            static_cast<uint8_t>((r + c) % 0x7F + 1)};
  }
  std::vector<Cell> Snapshot() const { return std::vector<Cell>(Cells(), Cells() + kRows * kCols); }

  // Runs for every test, because the framework builds a new fixture object each time.
  HeadlessBackend& hb_ = UseHeadless();
};

TEST_F(WindowTest, PlacesCentredOrWhereAsked) {
  Window centred({.rows = 13, .cols = 26});
  // (25 - 13) / 2 + 1 = 7 for the row, and (80 - 26) / 2 + 1 = 28 for the column.
  EXPECT_EQ(centred.top(), 7);
  EXPECT_EQ(centred.left(), 28);
  Window placed({.rows = 5, .cols = 10, .row = 3, .col = 70});
  EXPECT_EQ(placed.top(), 3);
  EXPECT_EQ(placed.left(), 70);
  Window too_far({.rows = 5, .cols = 10, .row = 24, .col = 78});  // kept on the screen
  // The last row that fits 5 rows is 25 - 5 + 1 = 21, and the last column for 10 is 80 - 10 + 1 =
  // 71.
  EXPECT_EQ(too_far.top(), 21);
  EXPECT_EQ(too_far.left(), 71);
}

TEST_F(WindowTest, DrawsItsFrameAndDividersJoiningIt) {
  struct Case {
    Frame frame;
    Frame divider;
    const char* top;
    const char* row3;
  };
  const Case cases[] = {
      {Frame::kDouble, Frame::kDouble, "╔════╗", "╠════╣"},
      {Frame::kDouble, Frame::kSingle, "╔════╗", "╟────╢"},
      {Frame::kSingle, Frame::kSingle, "┌────┐", "├────┤"},
      {Frame::kSingle, Frame::kDouble, "┌────┐", "╞════╡"},
  };
  for (const Case& c : cases) {
    Window w({.rows = 5, .cols = 6, .row = 2, .col = 3, .frame = c.frame});
    w.Divider(3, c.divider);
    // The window starts at screen row 2, so its row 3, where the divider lies, is screen row 4.
    std::string top = hb_.Row(2), row3 = hb_.Row(4);
    EXPECT_NE(top.find(c.top), std::string::npos) << c.top << " in " << top;
    EXPECT_NE(row3.find(c.row3), std::string::npos) << c.row3 << " in " << row3;
    EXPECT_EQ(hb_.CharAt(5, 3), c.frame == Frame::kDouble ? 0xBA : 0xB3);
    // The bottom right corner: row 2 + 5 - 1 = 6, column 3 + 6 - 1 = 8.
    EXPECT_EQ(hb_.CharAt(6, 8), c.frame == Frame::kDouble ? 0xBC : 0xD9);
  }
}

TEST_F(WindowTest, ClipsDrawingToItself) {
  Window w({.rows = 4, .cols = 10, .row = 5, .col = 5, .frame = Frame::kSingle});
  // Window column 8 is screen column 12 and the window ends at 14, so only A, B and C fit, and C
  // replaces the frame.
  w.Text(2, 8, "ABCDEFG");
  EXPECT_EQ(hb_.Row(6).find("│      ABC"), 4u) << hb_.Row(6);  // over the frame, not beyond
  EXPECT_EQ(hb_.CharAt(6, 15), ' ');
  // Each pair is a cell count and a character: two of 0xB0, then three of 0xDB, starting just
  // inside the frame.
  w.RunRow(3, 2, {{2, 0xB0}, {3, 0xDB}});
  EXPECT_EQ(hb_.Row(7).find("│░░███   │"), 4u) << hb_.Row(7);
}

TEST_F(WindowTest, RestoresWhatLayUnderItAndItsShadow) {
  Pattern();
  const uint8_t kWindowAttr = Attr(kWhite, kBlue);
  auto before = Snapshot();
  {
    Window w({.rows = 6,
              .cols = 20,
              .row = 5,
              .col = 10,
              .attr = kWindowAttr,
              .frame = Frame::kDouble,
              .shadow = true});
    // The shadow darkens one column to the right and one row below, keeping the characters.
    for (int r = 6; r <= 11; ++r) {
      EXPECT_EQ(hb_.AttrAt(r, 30), Attr(kDarkGray, kBlack)) << "row " << r;
      EXPECT_EQ(hb_.CharAt(r, 30), before[(r - 1) * kCols + 29].ch) << "row " << r;
    }
    for (int c = 11; c <= 30; ++c) EXPECT_EQ(hb_.AttrAt(11, c), Attr(kDarkGray, kBlack));
    EXPECT_EQ(hb_.AttrAt(5, 30), before[4 * kCols + 29].attr);  // the corner above stays
    EXPECT_EQ(hb_.AttrAt(7, 12), kWindowAttr);
    w.Text(2, 2, "inside");
    {
      Window inner({.rows = 5, .cols = 30, .row = 8, .col = 20, .shadow = true});
      inner.Text(2, 2, "inner");
    }
    EXPECT_TRUE(hb_.Row(6).find("inside") != std::string::npos);
    // This cell lay under the inner window and belongs to the outer one; the next lay under the
    // inner one alone and must show the pattern again.
    EXPECT_EQ(hb_.AttrAt(9, 25), kWindowAttr);
    EXPECT_EQ(hb_.CharAt(12, 40), before[11 * kCols + 39].ch);
  }
  EXPECT_TRUE(Snapshot() == before);
}

TEST_F(WindowTest, ScrollsAndBlanksInsideTheWindow) {
  Window w({.rows = 6, .cols = 12, .row = 1, .col = 1});
  for (int r = 1; r <= 6; ++r) w.Text(r, 1, std::string(12, static_cast<char>('0' + r)));
  // The area is 4 rows by 10 columns from (2, 2), so columns 1 and 12 keep their old digits. Row 2
  // takes the 3s from below, and row 5 is blanked.
  w.Scroll(2, 2, 4, 10, 1);  // rows 2-5 up by one
  EXPECT_EQ(hb_.Row(2).substr(0, 12), "233333333332");
  EXPECT_EQ(hb_.Row(4).substr(0, 12), "455555555554");
  EXPECT_EQ(hb_.Row(5).substr(0, 12), "5          5");
  // The inside now holds 3s, 4s, 5s and a blank row; moving down by two blanks rows 2 and 3 and
  // brings the 3s to row 4.
  w.Scroll(2, 2, 4, 10, -2);  // down by two
  EXPECT_EQ(hb_.Row(2).substr(0, 12), "2          2");
  EXPECT_EQ(hb_.Row(4).substr(0, 12), "433333333334");
  EXPECT_EQ(hb_.Row(6).substr(0, 12), "666666666666");
  w.Blank(1, 1, 1, 3);
  EXPECT_EQ(hb_.Row(1).substr(0, 12), "   111111111");
}

TEST_F(WindowTest, OpeningClearsTheLastKeyAndClosingKeepsIt) {
  SetLastKey(keys::kEsc);
  {
    Window w({.rows = 5, .cols = 20});
    // A key left from before must not look like one pressed in this window, whereas the key that
    // ends it has to outlive it for the caller.
    EXPECT_EQ(LastKey(), 0);
    hb_.Keys({keys::kEsc});
    ReadKey();
  }
  EXPECT_EQ(LastKey(), keys::kEsc);
}

TEST_F(WindowTest, RestoresTheCursorOfTheScreenUnderIt) {
  SetCursor(3, 4);
  ShowCursor(true);
  {
    Window w({.rows = 5, .cols = 20});
    EXPECT_FALSE(hb_.cursor_visible());
    // Moves the cursor inside the window, so the checks after closing prove that both position and
    // visibility are put back.
    w.Cursor(2, 2);
    w.ShowCursor();
    EXPECT_EQ(hb_.cursor_row(), w.top() + 1);
  }
  EXPECT_TRUE(hb_.cursor_visible());
  EXPECT_EQ(hb_.cursor_row(), 3);
  EXPECT_EQ(hb_.cursor_col(), 4);
}

}  // namespace
}  // namespace kestrand::screen
