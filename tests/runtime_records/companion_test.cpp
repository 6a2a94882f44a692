// Companion texts beside records: the add that skips values already stored (inside its own
// transaction), the texts read back, kept by a rewrite, removed with the record and carried
// by both ways of rebuilding the keys.
#include <sqlite3.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/runtime_records/test_files.h"

namespace kestrand::testing {
namespace {

constexpr int kName = 0, kCode = 1;  // field indexes of PartLayout()

class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.SetPath(dir_.File("PARTS.DAT"));
    ASSERT_EQ(file_.Create(), Err::kOk) << LastErrorText();
  }

  // Adds `parts` with `texts` distinct by NAME and CODE; which were added.
  std::vector<bool> Add(const std::vector<Part>& parts, const std::vector<std::string>& texts) {
    std::vector<bool> added;
    EXPECT_EQ(file_.AddDistinct(parts.data(), texts.data(), parts.size(), {kName, kCode}, &added),
              Err::kOk)
        << LastErrorText();
    return added;
  }
  std::string Text(long recno) {
    std::string text = "unread";
    EXPECT_EQ(file_.Companion(recno, &text), Err::kOk) << LastErrorText();
    return text;
  }
  // Record numbers and names in record order.
  std::vector<std::pair<long, std::string>> Stored() {
    std::vector<std::pair<long, std::string>> out;
    EXPECT_EQ(file_.SetStart(kRecordOrder), Err::kOk);
    while (file_.Next() == Err::kOk) out.push_back({file_.Pointer(), buf_.NAME.trimmed()});
    return out;
  }
  // Rows of the companions table, read past the service.
  int CompanionRows() {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(file_.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM companions", -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        rows = sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
  }

  ScratchDir dir_;
  Part buf_{};
  RecordFile file_{PartLayout(), &buf_};
};

TEST_F(CompanionTest, AddsOnlyValuesNotStoredYetEachWithItsText) {
  EXPECT_EQ(Add({MakePart("a", "IS", 1), MakePart("b", "IS", 2)}, {"text a", ""}),
            (std::vector<bool>{true, true}));
  struct Case {
    const char* what;
    Part part;
    std::string text;
    bool added;
  };
  const Case batch[] = {
      {"same name and code as a stored one", MakePart("a", "IS", 9), "lost", false},
      {"same name, other code", MakePart("a", "CL", 3), "text a/CL", true},
      {"a new name", MakePart("c", "IS", 4), "", true},
      {"same as one earlier in the batch", MakePart("c", "IS", 5), "lost too", false},
      {"the other field alike only", MakePart("d", "IS", 6), "text d\nline 2", true},
  };
  std::vector<Part> parts;
  std::vector<std::string> texts;
  for (const Case& c : batch) {
    parts.push_back(c.part);
    texts.push_back(c.text);
  }
  const std::vector<bool> added = Add(parts, texts);
  for (size_t i = 0; i < std::size(batch); ++i)
    EXPECT_EQ(added[i], batch[i].added) << batch[i].what;

  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {
      {"a", "text a"}, {"b", ""}, {"a", "text a/CL"}, {"c", ""}, {"d", "text d\nline 2"}};
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].second, expected[i].first);
    EXPECT_EQ(Text(stored[i].first), expected[i].second) << stored[i].second;
  }
  EXPECT_EQ(Text(999), "");
  std::map<long, std::string> by_recno;
  ASSERT_EQ(file_.Companions(&by_recno), Err::kOk);
  EXPECT_EQ(by_recno, (std::map<long, std::string>{{stored[0].first, "text a"},
                                                   {stored[2].first, "text a/CL"},
                                                   {stored[4].first, "text d\nline 2"}}));
  // A unique key broken: all or nothing.
  std::vector<bool> none;
  const Part clash[] = {MakePart("e", "IS", 7), MakePart("f", "IS", 1)};
  const std::string clash_texts[] = {"e", "f"};
  EXPECT_EQ(file_.AddDistinct(clash, clash_texts, 2, {kName, kCode}, &none), Err::kDuplicateKey);
  EXPECT_EQ(none, (std::vector<bool>{false, false}));
  EXPECT_EQ(Stored().size(), 5u);
  // No field to compare: every record is added.
  std::vector<bool> all;
  const Part twice[] = {MakePart("a", "IS", 11), MakePart("a", "IS", 12)};
  ASSERT_EQ(file_.AddDistinct(twice, nullptr, 2, {}, &all), Err::kOk);
  EXPECT_EQ(all, (std::vector<bool>{true, true}));
}

// The values kept from one add to the next are read again once another station wrote: its
// add, its rename and its delete all count.
TEST_F(CompanionTest, ValuesKeptBetweenAddsFollowOtherStations) {
  RecordFile::DistinctSeen seen;
  auto add = [&](const Part& p) -> bool {
    std::vector<bool> added;
    EXPECT_EQ(file_.AddDistinct(&p, nullptr, 1, {kName, kCode}, &added, &seen), Err::kOk)
        << LastErrorText();
    return added.at(0);
  };
  file_.Close();  // made for this station alone: shared now
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
  Part other_buf{};
  RecordFile other(PartLayout(), &other_buf);  // another station
  other.SetPath(file_.path());
  ASSERT_EQ(other.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
  EXPECT_TRUE(add(MakePart("a", "IS", 1)));
  EXPECT_FALSE(add(MakePart("a", "IS", 2)));  // from the values kept
  other_buf = MakePart("b", "IS", 3);
  ASSERT_EQ(other.Add(), Err::kOk);
  EXPECT_FALSE(add(MakePart("b", "IS", 4)));  // the other station's add is seen
  ASSERT_EQ(other.GetByPos(2), Err::kOk);
  ASSERT_EQ(other.Hold(2), Err::kOk);
  other_buf.NAME = "c";
  ASSERT_EQ(other.Put(), Err::kOk);
  EXPECT_TRUE(add(MakePart("b", "IS", 5)));   // "b" is gone by its rename
  EXPECT_FALSE(add(MakePart("c", "IS", 6)));  // and "c" is there
  ASSERT_EQ(other.GetByPos(1), Err::kOk);
  ASSERT_EQ(other.Hold(1), Err::kOk);
  ASSERT_EQ(other.Delete(), Err::kOk);
  EXPECT_TRUE(add(MakePart("a", "IS", 7)));  // and "a" by its delete
  std::vector<std::string> names;
  for (const auto& [recno, name] : Stored()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(CompanionTest, ARewriteKeepsTheTextADeleteRemovesIt) {
  Add({MakePart("a", "IS", 1), MakePart("b", "IS", 2)}, {"kept", "gone"});
  ASSERT_EQ(file_.GetByPos(1), Err::kOk);
  buf_.NUM = 42;
  ASSERT_EQ(file_.Put(), Err::kOk) << LastErrorText();
  EXPECT_EQ(Text(1), "kept");
  ASSERT_EQ(file_.GetByPos(2), Err::kOk);
  ASSERT_EQ(file_.Delete(), Err::kOk) << LastErrorText();
  EXPECT_EQ(Text(2), "");
  EXPECT_EQ(CompanionRows(), 1);
  // A record added afterwards never meets the deleted one's text: numbers are not reused.
  Add({MakePart("b", "IS", 2)}, {""});
  EXPECT_EQ(Text(3), "");
}

TEST_F(CompanionTest, RebuildingTheKeysCarriesTheTexts) {
  std::vector<Part> parts;
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    parts.push_back(MakePart(std::to_string(i), "IS", i));
    texts.push_back(i % 3 == 0 ? "" : "text " + std::to_string(i));
  }
  Add(parts, texts);
  file_.Close();
  auto expect_texts = [&] {
    for (long recno : {1L, 2L, 3L, 150L, 299L, 300L})
      EXPECT_EQ(Text(recno), texts[static_cast<size_t>(recno - 1)]) << recno;
  };
  // In place: a dropped index.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.path().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP INDEX key_NAME", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(file_.Open(OpenMode::kShared), Err::kRebuildKeys);
  ASSERT_EQ(file_.BuildKeys(), Err::kOk) << LastErrorText();
  expect_texts();
  file_.Close();
  // By copy into a fresh file: an index whose pages are damaged.
  long long root = 0, page_size = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name='key_NUM'", -1,
                                 &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    root = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    page_size = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  struct stat before;
  ASSERT_EQ(::stat(file_.path().c_str(), &before), 0);
  {
    FILE* f = std::fopen(file_.path().c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, static_cast<long>((root - 1) * page_size), SEEK_SET);
    const std::string garbage(static_cast<size_t>(page_size), '\x5A');
    std::fwrite(garbage.data(), 1, garbage.size(), f);
    std::fclose(f);
  }
  // The open finds the damaged key and leaves the file open for the rebuild.
  ASSERT_EQ(file_.Open(OpenMode::kThisStation), Err::kRebuildKeys) << LastErrorText();
  ASSERT_EQ(file_.BuildKeys(), Err::kOk) << LastErrorText();
  struct stat after;
  ASSERT_EQ(::stat(file_.path().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the keys were rebuilt in place, not by copy";
  expect_texts();
  EXPECT_EQ(CompanionRows(), 200);
  // And the trigger came along: a delete still takes the text.
  ASSERT_EQ(file_.GetByPos(2), Err::kOk);
  ASSERT_EQ(file_.Delete(), Err::kOk);
  EXPECT_EQ(CompanionRows(), 199);
}

}  // namespace
}  // namespace kestrand::testing
