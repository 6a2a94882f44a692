// The CSV side of the table converter: splitting and quoting, checking every cell against its
// field, and records surviving a trip to CSV text and back, for every layout.
#include "exchange/table_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/records.h"

namespace kestrand::exchange {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Covers both results of a successful parse: the cells of each row and the line on which the row
// starts, which later messages depend on.
TEST(ParseCsv, SplitsQuotedAndPlainCells) {
  struct Case {
    const char* text;
    Rows rows;
    std::vector<int> lines;
  };
  // LF, CRLF and a lone CR each end a row, and the last row may lack its line end. A quote has
  // meaning only at the start of a cell: 12" gun keeps its quote as it stands, while inside a
  // quoted cell a doubled quote stands for one. Control bytes and bytes above 7F pass through
  // unchanged.
  const Case cases[] = {
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"a\r1\r", {{"a"}, {"1"}}, {1, 2}},
      {"\"x, y\",\"say \"\"hi\"\"\"\n", {{"x, y", "say \"hi\""}}, {1}},
      {"\"two\nlines\",b\nnext\n", {{"two\nlines", "b"}, {"next"}}, {1, 3}},
      {"a,\n,\n\n\nz\n", {{"a", ""}, {"", ""}, {"z"}}, {1, 2, 5}},
      {"\"\",x\n", {{"", "x"}}, {1}},
      {"12\" gun,b\n", {{"12\" gun", "b"}}, {1}},
      {"\xB0\xDB\xFE,\x01\n", {{"\xB0\xDB\xFE", "\x01"}}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<CsvRow> rows;
    std::string error;
    ASSERT_TRUE(ParseCsv(c.text, &rows, &error)) << error;
    // Must be fatal: the loop below indexes the expected rows and lines with the parsed count and
    // would run past their end.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].cells, c.rows[i]);
      EXPECT_EQ(rows[i].line, c.lines[i]);
    }
  }
}

TEST(ParseCsv, RefusesBrokenQuoting) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"a,b\n\"open,c\n", "line 2: a quoted cell is never closed"},
      {"a,\"b\"c\n", "line 1: text after the closing quote of a cell"},
  };
  for (const Case& c : cases) {
    std::vector<CsvRow> rows;
    std::string error;
    EXPECT_FALSE(ParseCsv(c.text, &rows, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(CsvLine, QuotesOnlyWhatNeedsIt) {
  // Hyphens, inner blanks and empty cells stay bare. A comma, a quote, a leading blank or a line
  // break forces quotes, since without them the cell would split or could lose its blank when read
  // back.
  EXPECT_EQ(CsvLine({"plain", "1-3", "ER PPC", ""}), "plain,1-3,ER PPC,\n");
  EXPECT_EQ(CsvLine({"a,b", "say \"hi\"", " lead", "x\ny"}),
            "\"a,b\",\"say \"\"hi\"\"\",\" lead\",\"x\ny\"\n");
}

TEST(CsvHeader, NamesArrayElements) {
  std::vector<std::string> header = CsvHeader(data::MecLayout());
  // Eight of the 163 fields are arrays and give way to their elements: one has 6 and seven have
  // 12, so 163 - 8 + 6 + 84 = 245 columns.
  ASSERT_EQ(header.size(), 163u - 8 + 6 + 7 * 12);
  EXPECT_EQ(header[0], "MECH_NAME");
  // Element numbers start at 1, so the six C_HD columns occupy positions 45 to 50.
  EXPECT_EQ(header[45], "C_HD[1]");
  EXPECT_EQ(header[50], "C_HD[6]");
  EXPECT_EQ(header.back(), "WEPR18");
  EXPECT_EQ(CsvHeader(data::EngLayout()), (std::vector<std::string>{"RATEING", "MAN", "TONS"}));
}

// The errors of an import, one per line. With `allow_missing` a header may leave fields out.
std::string Import(const RecordLayout& layout, const std::string& csv,
                   std::vector<std::vector<uint8_t>>* records, bool allow_missing = false,
                   std::vector<std::string>* missing = nullptr) {
  std::vector<std::string> errors;
  RecordsFromCsv(layout, csv, records, &errors, nullptr,
                 {.allow_missing = allow_missing, .missing = missing});
  std::string all;
  // Each error ends in a line break, which is why the expected texts below do too; an empty result
  // means that the import reported nothing.
  for (const std::string& e : errors) all += e + "\n";
  return all;
}

TEST(RecordsFromCsv, NamesRowAndColumnOfEveryBadCell) {
  struct Case {
    const RecordLayout& layout;
    std::string csv;
    std::string error;
  };
  // A full header for the INT layout. It is row 1, so the first record in a case is row 2.
  const std::string kInt = "TOT_TONS,IN_ST_TONS,C_TORSO,LR_TORSO,EACH_ARM,EACH_LEG\n";
  // The limits in the messages follow the field: three digits give -999 to 999, one decimal gives
  // -9999.9 to 9999.9, a 16-bit number -32768 to 32767 and a byte 0 to 255. Names match without
  // regard to case, so tot_tons repeats TOT_TONS. An array has no column under its bare name. The
  // ENDO_CRIT case has two bad rows and expects both reports, so an import goes on after the first
  // error.
  const Case cases[] = {
      {data::IntLayout(), kInt + "20,abc,6,5,3,4\n",
       "row 2, column 2 (IN_ST_TONS): \"abc\" is not a number\n"},
      {data::IntLayout(), kInt + "10,1,1,1,1,1\n20,1e3,6,5,3,4\n",
       "row 3, column 2 (IN_ST_TONS): \"1e3\" is not a number\n"},
      {data::IntLayout(), kInt + "20,2.05,6,5,3,4\n",
       "row 2, column 2 (IN_ST_TONS): \"2.05\" has more decimals than the field holds (1)\n"},
      {data::IntLayout(), kInt + "1000,2,6,5,3,4\n",
       "row 2, column 1 (TOT_TONS): \"1000\" is out of range (-999 to 999)\n"},
      {data::IntLayout(), kInt + "20,-10000,6,5,3,4\n",
       "row 2, column 2 (IN_ST_TONS): \"-10000\" is out of range (-9999.9 to 9999.9)\n"},
      {data::IntLayout(), kInt + "20,2,6,5,3\n", "row 2: 5 cells, the header has 6\n"},
      {data::IntLayout(), kInt + "20,2,6,5,3,4,7\n", "row 2: 7 cells, the header has 6\n"},
      {data::IntLayout(), "TOT_TONS,WEIGHT\n",
       "row 1, column 2: \"WEIGHT\" is not a field of INT\n"},
      {data::IntLayout(), "TOT_TONS,tot_tons\n", "row 1, column 2: \"tot_tons\" appears twice\n"},
      {data::IntLayout(), "", "the file is empty: the first row must name the columns\n"},
      {data::EngLayout(), "RATEING,MAN,TONS\n40000,Fusion,1\n",
       "row 2, column 1 (RATEING): \"40000\" is out of range (-32768 to 32767)\n"},
      {data::EngLayout(), "RATEING,MAN,TONS\n1.5,Fusion,1\n",
       "row 2, column 1 (RATEING): \"1.5\" is not a whole number\n"},
      {data::EngLayout(), "RATEING,MAN,TONS\n100,Fusion Plus,1\n",
       "row 2, column 2 (MAN): \"Fusion Plus\" is 11 characters long; the field holds 10\n"},
      {data::MecLayout(), "MECH_NAME,ENDO_CRIT\nA,256\nB,-1\n",
       "row 2, column 2 (ENDO_CRIT): \"256\" is out of range (0 to 255)\n"
       "row 3, column 2 (ENDO_CRIT): \"-1\" is out of range (0 to 255)\n"},
      {data::MecLayout(), "MECH_NAME,C_HD[7]\n",
       "row 1, column 2: \"C_HD[7]\" is not a field of MEC\n"},
      {data::MecLayout(), "MECH_NAME,C_HD\n", "row 1, column 2: \"C_HD\" is not a field of MEC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    std::vector<std::vector<uint8_t>> records;
    // Missing columns are allowed so that short headers such as MECH_NAME,ENDO_CRIT get as far as
    // the check under test instead of being refused for their gaps. The whole text is compared, so
    // an extra error fails too.
    EXPECT_EQ(Import(c.layout, c.csv, &records, /*allow_missing=*/true), c.error);
  }
}

// The header line without the columns whose names start with `prefix`.
std::string WithoutColumns(std::vector<std::string> header, const std::string& prefix) {
  // rfind from position 0 can match only at the start, which makes it a prefix test. The header is
  // taken by value, so the caller's list keeps its columns.
  std::erase_if(header, [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  return CsvLine(header);
}

// A header that leaves a field out would fill it with blanks or zeros in every record (a
// spreadsheet that dropped TONS makes every weapon weigh nothing): refused, naming what is
// missing, unless asked for; asked for, the missing columns are told.
TEST(RecordsFromCsv, AHeaderThatLeavesFieldsOutIsRefusedUnlessAllowed) {
  // Thirteen cells, one for each column of a full weapons header; the last two are empty.
  const std::string kWeapon = "Laser,Las,I,3,5,-,1,2,3,1.0,1,,\n";
  struct Case {
    const RecordLayout& layout;
    std::string csv;
    std::string named;  // the missing columns as the message names them
  };
  // The weapons case leaves out two neighbours, which are listed together; a whole array is folded
  // into one range, C_HD[1..6]. The last case has just one column and checks the start of a long
  // list.
  const Case cases[] = {
      {data::WepLayout(),
       "ITEM,SHORT,TECH,HEAT,DAM,MIN,SHRT,MED,LONG,AMMO,SPARE\nL,L,I,1,1,,,,,,\n", "TONS, CRT"},
      {data::EngLayout(), "rateing,man\n", "TONS"},
      {data::MecLayout(), WithoutColumns(CsvHeader(data::MecLayout()), "C_HD["), "C_HD[1..6]"},
      {data::MecLayout(), "MECH_NAME\n", "MEC_TYPE, TECH_BASE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    std::vector<std::vector<uint8_t>> records;
    std::string errors = Import(c.layout, c.csv, &records);
    EXPECT_EQ(errors.rfind("row 1: the header has no column for ", 0), 0u) << errors;
    EXPECT_NE(errors.find(c.named), std::string::npos) << errors;
    // The weapons case carries a data row, so an empty result there shows that a refused header
    // stores no record.
    EXPECT_TRUE(records.empty());
    std::vector<std::string> missing;
    // The same text with gaps allowed: no error, and the names go to the list instead. They are
    // joined with ", " below so that one expected string fits both the message and the list.
    EXPECT_EQ(Import(c.layout, c.csv, &records, true, &missing), "");
    std::string all;
    for (const std::string& m : missing) all += (all.empty() ? "" : ", ") + m;
    EXPECT_NE(all.find(c.named), std::string::npos) << all;
  }
  // One element of an array left out is named alone; a full header leaves nothing missing.
  std::vector<std::string> header = CsvHeader(data::MecLayout());
  // The name must be in the header, because erasing at end() is undefined.
  header.erase(std::find(header.begin(), header.end(), "C_HD[6]"));
  std::vector<std::vector<uint8_t>> records;
  std::vector<std::string> missing;
  EXPECT_EQ(Import(data::MecLayout(), CsvLine(header), &records, true, &missing), "");
  EXPECT_EQ(missing, std::vector<std::string>{"C_HD[6]"});
  // The list still holds C_HD[6] from the import above, so finding it empty afterwards shows that
  // an import clears it first.
  EXPECT_EQ(Import(data::WepLayout(), CsvLine(CsvHeader(data::WepLayout())) + kWeapon, &records,
                   false, &missing),
            "");
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(records.size(), 1u);
}

TEST(VisibleText, ControlAndForeignBytesAreShownAsEscapes) {
  // Well-formed UTF-8 is kept except for control characters, so C2 9B is escaped although it is a
  // valid sequence. A backslash is doubled so that literal text can't be mistaken for an escape.
  // The literal before 2J is split because a hex escape would otherwise take in the 2 as another
  // digit.
  const std::pair<std::string, std::string> cases[] = {
      {"plain TONS, 1-3", "plain TONS, 1-3"},
      {"\x1b[2J\x1b]0;title\a", "\\x1B[2J\\x1B]0;title\\x07"},
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"del\x7f", "del\\x7F"},
      {"caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x95\x94 \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},                        // the one-byte CSI of some terminals
      {"\xb0\xdb block", "\\xB0\\xDB block"},  // code page 437, not UTF-8
      {"\xc3", "\\xC3"},                       // cut short
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},     // a surrogate
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(VisibleText(in), out) << in;
}

TEST(RecordsFromCsv, StoresWhatTheCellsSay) {
  // Header names in any case and order; fields without a column stay blank or zero.
  std::vector<std::vector<uint8_t>> records;
  // The text starts with a UTF-8 byte order mark, which must not become part of the first column
  // name.
  ASSERT_EQ(Import(data::WepLayout(),
                   "\xEF\xBB\xBFtons, Item ,crt,HEAT,short\n"
                   "99.9,\" Gun, \"\"big\"\"\",+5,-999,GUN\n"
                   "3.50,\xB0\xDB,.0, 7 ,\n"
                   ",,,,\n"
                   ".5,x,5.,0,\n",
                   &records, /*allow_missing=*/true),
            "");
  // Four data rows give three records: the row of empty cells adds none, so index 2 below is the
  // row that starts with .5.
  ASSERT_EQ(records.size(), 3u);
  const RecordLayout& layout = data::WepLayout();
  auto text = [&](size_t r, int field) {
    return FieldText(layout.fields[field], records[r].data());
  };
  // fields: 0 ITEM, 1 SHORT, 2 TECH, 3 HEAT, 9 TONS, 10 CRT, 12 SPARE
  EXPECT_EQ(text(0, 0), " Gun, \"big\"");
  EXPECT_EQ(text(0, 1), "GUN");
  EXPECT_EQ(text(0, 3), "-999");
  EXPECT_EQ(text(0, 9), "99.9");
  // A plus sign, a missing leading digit and a bare trailing point are accepted: +5 and 5. both
  // read back as 5, and .5 as 0.5.
  EXPECT_EQ(text(0, 10), "5");
  EXPECT_EQ(text(1, 0), "\xB0\xDB");
  EXPECT_EQ(text(1, 3), "7");
  EXPECT_EQ(text(1, 9), "3.5");
  EXPECT_EQ(text(2, 9), "0.5");
  EXPECT_EQ(text(2, 10), "5");
  for (const std::vector<uint8_t>& r : records) {
    // Checked on the raw bytes, since an unset text must hold blanks and not zero bytes.
    EXPECT_EQ(r[28], ' ');  // TECH, no column
    EXPECT_EQ(r[60], ' ');  // SPARE
  }
}

// Fills every element of every field with a value that exercises its type: texts with commas,
// quotes, leading blanks and code page 437 bytes, numbers at their limits and negative.
std::vector<uint8_t> Sample(const RecordLayout& layout, int seed) {
  std::vector<uint8_t> record(layout.length);
  for (const FieldInfo& f : layout.fields) ClearField(f, record.data());
  const char* texts[] = {"a,b", "\"q\"", " lead", "\xB0\xB1\xDB", "Small Laser, big", "x"};
  // The counter runs on across fields, so neighbouring elements get different values and another
  // seed shifts the whole pattern.
  int n = seed;
  for (const FieldInfo& f : layout.fields) {
    for (int k = 1; k <= f.count; ++k, ++n) {
      if (f.kind == FieldKind::kString) {
        SetFieldText(f, record.data(), std::string(texts[n % 6]).substr(0, f.size), k);
      } else if (f.kind == FieldKind::kDecimal) {
        // Largest value of the field: 3 digits with 1 decimal give 999 / 10 = 99.9. The division
        // handles no more than one decimal.
        std::string nines(f.digits, '9');
        double max = std::stod(nines) / (f.decimals ? 10 : 1);
        double values[] = {max, -max, 0, 1.5, -2.5};
        SetFieldNumber(f, record.data(), values[n % 5], k);
      } else if (f.kind == FieldKind::kByte) {
        // 37 is odd, so 256 consecutive counts give 256 different bytes; a count of 7 gives 259 %
        // 256 = 3.
        SetFieldNumber(f, record.data(), (n * 37) % 256, k);
      } else {
        double values[] = {-32768, 32767, 0, 400};
        SetFieldNumber(f, record.data(), values[n % 4], k);
      }
    }
  }
  return record;
}

TEST(RecordsFromCsv, EveryLayoutSurvivesTheTripThroughCsv) {
  for (const data::DataFileInfo& file : data::DataFiles()) {
    SCOPED_TRACE(file.name);
    const RecordLayout& layout = file.layout();
    std::vector<std::vector<uint8_t>> records = {Sample(layout, 0), Sample(layout, 1),
                                                 Sample(layout, 4)};
    std::string csv = CsvFromRecords(layout, records);
    std::vector<std::vector<uint8_t>> back;
    // Gaps are not allowed here, so the export must write a column for each element of the layout.
    ASSERT_EQ(Import(layout, csv, &back), "");
    // Compares whole records byte by byte, then the text made from them, so a change in either
    // direction shows.
    EXPECT_EQ(back, records);
    EXPECT_EQ(CsvFromRecords(layout, back), csv);
  }
}

}  // namespace
}  // namespace kestrand::exchange
