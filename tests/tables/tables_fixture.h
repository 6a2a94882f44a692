// What the table tests share: the four data files open in a temporary directory, records put
// straight into them, another station on the same file, and the shown page of a list read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/globals.h"
#include "data/records.h"
#include "runtime/record_file.h"
#include "tests/support/procedure_test.h"
#include "ui/list_pattern.h"

namespace kestrand::testing {

// Where a list's rows stand on the screen: the window is centred, as the lists open it.
struct ListPlace {
  int rows;  // window size
  int cols;
  int first_row;  // window row of page row 1
  int page_rows;
  int bar_col;    // window column where the highlight bar starts
  int value_col;  // window column and width of the value that identifies a row
  int value_width;

  int Top() const { return (25 - rows) / 2 + 1; }
  int Left() const { return (80 - cols) / 2 + 1; }
};
// Weapons by ITEM, engines by rating, internal structure and tonnage rows by tonnage.
inline constexpr ListPlace kWeaponsPlace{20, 38, 5, 15, 4, 10, 20};
inline constexpr ListPlace kEnginesPlace{9, 28, 4, 5, 3, 4, 3};
inline constexpr ListPlace kInternalPlace{15, 43, 6, 9, 3, 4, 3};
inline constexpr ListPlace kTonnagePlace{11, 15, 6, 5, 2, 3, 3};

// Another station: its own connection and buffer on one of the data files.
template <class Record>
class OtherStation {
 public:
  OtherStation(const RecordLayout& layout, const std::string& path)
      : file_(std::make_unique<RecordFile>(layout, &rec)) {
    file_->SetPath(path);
    EXPECT_EQ(file_->Open(OpenMode::kShared), Err::kOk) << LastErrorText();
  }
  RecordFile& file() { return *file_; }
  Record rec{};

 private:
  std::unique_ptr<RecordFile> file_;
};

class TablesTest : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    OpenFiles();
  }

  // ---- Records put straight into the files; each returns its record number. ----
  static long AddWeapon(const std::string& item, const std::string& tech = "I", int crt = 1) {
    RecordFile& f = data::WeaponsFile();
    f.ClearBuffer();
    WEP.ITEM = item;
    WEP.SHORT = item.substr(0, 8);
    WEP.TECH = tech;
    WEP.CRT = crt;
    EXPECT_EQ(f.Add(), Err::kOk) << LastErrorText();
    return f.Pointer();
  }
  // "W01" .. "Wnn", tech base "I".
  static void AddWeapons(int n) {
    for (int i = 1; i <= n; ++i) AddWeapon(Numbered("W", i));
  }
  static std::string Numbered(const std::string& prefix, int i) {
    return prefix + (i < 10 ? "0" : "") + std::to_string(i);
  }
  static long AddEngine(int rating, double tons, const std::string& maker = "") {
    RecordFile& f = data::EnginesFile();
    f.ClearBuffer();
    ENG.RATEING = rating;
    ENG.TONS = tons;
    ENG.MAN = maker;
    EXPECT_EQ(f.Add(), Err::kOk) << LastErrorText();
    return f.Pointer();
  }
  static long AddInternal(int tons, double structure, int points = 0) {
    RecordFile& f = data::InternalFile();
    f.ClearBuffer();
    INT.TOT_TONS = tons;
    INT.IN_ST_TONS = structure;
    INT.C_TORSO = points;
    EXPECT_EQ(f.Add(), Err::kOk) << LastErrorText();
    return f.Pointer();
  }
  // The ITEM of every weapon in key order.
  static std::vector<std::string> WeaponItems() {
    std::vector<std::string> items;
    RecordFile& f = data::WeaponsFile();
    EXPECT_EQ(f.SetStart(data::WepRecord::TECH_KEY), Err::kOk);
    while (f.Next() == Err::kOk) items.push_back(WEP.ITEM.trimmed());
    return items;
  }

  // ---- The screen ----
  std::string TextAt(int row, int col, int len) {
    std::string s;
    for (int c = col; c < col + len; ++c) s += static_cast<char>(screen().CharAt(row, c));
    return s;
  }
  static std::string Trim(std::string s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
  }
  // The identifying value of page row `i` (1-based), "" for a blank row.
  static std::string RowValue(const screen::HeadlessBackend& s, const ListPlace& p, int i) {
    std::string v;
    int row = p.Top() + p.first_row - 2 + i, col = p.Left() + p.value_col - 1;
    for (int c = col; c < col + p.value_width; ++c) v += static_cast<char>(s.CharAt(row, c));
    return Trim(v);
  }
  std::vector<std::string> Page(const ListPlace& p) {
    std::vector<std::string> rows;
    for (int i = 1; i <= p.page_rows; ++i) rows.push_back(RowValue(screen(), p, i));
    return rows;
  }
  // The page row under the highlight bar (1-based), 0 when none is lit.
  int Highlight(const ListPlace& p) {
    for (int i = 0; i < p.page_rows; ++i)
      if (screen().AttrAt(p.Top() + p.first_row - 1 + i, p.Left() + p.bar_col - 1) == ui::kBarAttr)
        return i + 1;
    return 0;
  }
  std::string Highlighted(const ListPlace& p) {
    int h = Highlight(p);
    return h == 0 ? "" : Page(p)[static_cast<size_t>(h - 1)];
  }
  // Once the keys scripted so far are used up, the procedure must not wait again.
  void ExpectNoMoreWaits() {
    screen().Then([this] { ADD_FAILURE() << "waited for another key:\n" << screen().Text(); });
  }
};

}  // namespace kestrand::testing
