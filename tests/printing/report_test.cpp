// The report service: line rules, page overflow with header and footer, the page counter.
#include "runtime/report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kestrand {
namespace {

class ReportTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  testing::ChangeDir cd_{dir_.path()};
};

TEST_F(ReportTest, FieldsAreReadWhenPrintedAndPlacedAtTheirColumns) {
  std::string name = "first";
  double tons = 2.25;
  Section s({"\r", "\n"});
  s.Line()
      .Text(2, "Name:")
      .Field(8, 6, [&] { return name; })
      .Number(15, Picture::Number(5, 1), [&] { return tons; });
  s.Line().Text(4, "x").Text(2, "ab").Raw("\f");
  Report r;
  ASSERT_EQ(r.Open("OUT.TXT"), Err::kOk);
  ASSERT_EQ(r.Print(s), Err::kOk);
  name = "second-long";
  tons = -1;
  ASSERT_EQ(r.Print(s), Err::kOk);
  ASSERT_EQ(r.Close(), Err::kOk);
  EXPECT_EQ(testing::ReadAll("OUT.TXT"),
            "\r  Name: first    2.2\n\r  abx\n\f"
            "\r  Name: second  -1.0\n\r  abx\n\f");
}

// A 62-line sheet whose lines end with LF CR and whose last line ends with CR, on 63-line pages:
// one sheet a page, each page opened by its header and closed by its footer, whether the sheet
// comes as a section or as its bytes.
TEST_F(ReportTest, SectionsThatDoNotFitStartANewPage) {
  Section sheet({"", "\n\r"});
  for (int i = 0; i < 62; ++i) sheet.Line().Text(0, "L" + std::to_string(i));
  sheet.Ending("\r");
  Section header({"", ""}), footer({"", ""});
  header.Raw("\r");
  footer.Raw("\r\f\r");
  short page = 0;
  Report r;
  r.SetPageLength(63);
  r.SetPageNumber(&page);
  r.SetPageHeader(header);
  r.SetPageFooter(footer);
  ASSERT_EQ(r.Open("SHEETS.TXT"), Err::kOk);
  EXPECT_EQ(page, 1);
  const std::string one = sheet.Render();
  ASSERT_EQ(r.Print(sheet), Err::kOk);
  ASSERT_EQ(r.PrintRaw(one), Err::kOk);
  ASSERT_EQ(r.Print(sheet), Err::kOk);
  EXPECT_EQ(page, 3);
  ASSERT_EQ(r.Close(), Err::kOk);
  EXPECT_EQ(CountLines(one), 61);
  EXPECT_EQ(CountLines(""), 0);
  EXPECT_EQ(CountLines("\n\n\r\n"), 3);
  EXPECT_EQ(testing::ReadAll("SHEETS.TXT"),
            "\r" + one + "\r\f\r" + "\r" + one + "\r\f\r" + "\r" + one + "\r\f\r");
}

// A section longer than a page is printed on a page of its own rather than waiting forever.
TEST_F(ReportTest, SectionLongerThanAPageIsPrintedWhole) {
  Section big({"", "\n"});
  big.EmptyLines(10);
  Section small({"", "\n"});
  small.Line().Text(0, "s");
  Section footer({"", "\n"});
  footer.Raw("\f");
  Report r;
  r.SetPageLength(5);
  r.SetPageFooter(footer);
  ASSERT_EQ(r.Open("BIG.TXT"), Err::kOk);
  ASSERT_EQ(r.Print(small), Err::kOk);
  ASSERT_EQ(r.Print(big), Err::kOk);
  ASSERT_EQ(r.Print(small), Err::kOk);
  ASSERT_EQ(r.Close(), Err::kOk);
  EXPECT_EQ(testing::ReadAll("BIG.TXT"), "s\n\f" + std::string(10, '\n') + "\f" + "s\n\f");
}

TEST_F(ReportTest, PlusAppendsAndNothingIsWrittenWithoutASection) {
  { std::ofstream("A.TXT") << "kept"; }
  Report r;
  ASSERT_EQ(r.Open("+A.TXT"), Err::kOk);
  ASSERT_EQ(r.Close(), Err::kOk);
  EXPECT_EQ(testing::ReadAll("A.TXT"), "kept");
  ASSERT_EQ(r.Open("A.TXT"), Err::kOk);
  ASSERT_EQ(r.Close(), Err::kOk);
  EXPECT_EQ(testing::ReadAll("A.TXT"), "");
  EXPECT_EQ(r.Open("NO/SUCH/DIR.TXT"), Err::kFileNotFound);
}

TEST_F(ReportTest, TemporaryFilesAreNewAndRemoved) {
  std::string name;
  {
    TempFile a, b;
    ASSERT_EQ(a.Create(), Err::kOk);
    ASSERT_EQ(b.Create(), Err::kOk);
    name = a.name();
    ASSERT_EQ(name.size(), 12u);
    EXPECT_EQ(name.substr(0, 2), "$T");
    EXPECT_EQ(name.substr(8), ".TMP");
    EXPECT_NE(a.name(), b.name());
    EXPECT_EQ(testing::ReadAll(name), "");
  }
  std::ifstream gone(name);
  EXPECT_FALSE(gone.good());
}

}  // namespace
}  // namespace kestrand
