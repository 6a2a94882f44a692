// Keyed record files in one process: key order, positioning, writes, rebuilding keys, bad files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "runtime/safe_files.h"
#include "tests/runtime_records/test_files.h"
#include "tests/support/files.h"

namespace kestrand::testing {
namespace {

// Exercises keyed record files on real files in a scratch directory, with one record buffer bound
// to each file object. Calls that add or look up take their values from that buffer, and
// successful reads fill it, so a test sets the buffer, calls, then checks buffer, position and
// last error. The fixture creates an empty file for each test; helpers add records and list record
// numbers in key order. Some tests close the file, alter it with the sqlite3 tool or by writing
// bytes, and open it again. Later tests compare page fills and walks with plain Next and Previous
// steps.
class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.SetPath(dir_.File("PARTS.DAT"));
    ASSERT_EQ(file_.Create(), Err::kOk) << LastErrorText();
  }

  // Add takes the record from the bound buffer, so whatever buf_ held is lost. Afterwards the
  // position stands on the new record, which is how its number is known.
  long AddPart(const Part& p) {
    buf_ = p;
    EXPECT_EQ(file_.Add(), Err::kOk) << LastErrorText();
    return file_.Pointer();
  }

  // Record numbers in the order Next visits them from the start of `key`.
  std::vector<long> Forward(KeyId key) {
    std::vector<long> out;
    EXPECT_EQ(file_.SetStart(key), Err::kOk);
    while (file_.Next() == Err::kOk) out.push_back(file_.Pointer());
    // The loop stops on any error, so this tells a normal end of the key from a failed read.
    EXPECT_EQ(LastError(), Err::kNoRecord);
    return out;
  }
  std::vector<long> Backward(KeyId key) {
    std::vector<long> out;
    EXPECT_EQ(file_.SetEnd(key), Err::kOk);
    while (file_.Previous() == Err::kOk) out.push_back(file_.Pointer());
    // Turned round so that callers can compare the result with the same list as Forward.
    std::reverse(out.begin(), out.end());
    return out;
  }

  // Order matters here: members are destroyed in reverse, so the file goes first, then the buffer
  // it points to, then the directory it lies in.
  ScratchDir dir_;
  Part buf_{};
  RecordFile file_{PartLayout(), &buf_};
};

TEST_F(RecordFileTest, KeysOrderStringsByBytesNumbersByValueTiesByRecordNumber) {
  // Values chosen to expose a wrong comparison: the code 0xF0 must sort after letters, negative
  // numbers before positive ones, and 255 before 256 although their little-endian bytes are FF 00
  // and 00 01. Records 2 and 4 share name and code, so their order by name rests on the record
  // number.
  std::vector<Part> parts = {
      MakePart("b", "IS", 10, 300),  MakePart("a", "CL", -5, -2),     MakePart("c", "IS", -100, 0),
      MakePart("a", "CL", 7, 32767), MakePart("d", "IS", 11, -32768), MakePart("e", "C", 999, 5),
      MakePart("f", "\xF0", 1, 1),   MakePart("g", "IS", 2, 256),     MakePart("h", "CL", -6, 255)};
  std::vector<long> recnos;
  for (const Part& p : parts) recnos.push_back(AddPart(p));

  struct Row {
    Part p;
    long recno;
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < parts.size(); ++i) rows.push_back({parts[i], recnos[i]});
  auto bytes = [](const auto& s) { return std::string(s.view()); };
  // Builds the expected order independently of the file by sorting on the key value and then the
  // record number.
  auto expect = [&](auto key_of) {
    std::vector<Row> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Row& a, const Row& b) {
      return std::make_tuple(key_of(a.p), a.recno) < std::make_tuple(key_of(b.p), b.recno);
    });
    std::vector<long> out;
    for (const Row& r : sorted) out.push_back(r.recno);
    return out;
  };
  // Unsigned elements make 0xF0 compare as 240 even where plain char is signed.
  auto unsigned_bytes = [&](const auto& s) {
    std::string b = bytes(s);
    return std::vector<unsigned char>(b.begin(), b.end());
  };
  struct Case {
    const char* name;
    KeyId key;
    std::vector<long> expected;
  } cases[] = {
      {"CODE_NUM", kByCodeNum, expect([&](const Part& p) {
         return std::make_tuple(unsigned_bytes(p.CODE), p.NUM.value());
       })},
      {"NUM", kByNum, expect([](const Part& p) { return p.NUM.value(); })},
      {"SHORT", kByShort, expect([](const Part& p) { return int(p.SHORT_VAL); })},
      {"NAME", kByName, expect([&](const Part& p) { return unsigned_bytes(p.NAME); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Forward(c.key), c.expected);
    EXPECT_EQ(Backward(c.key), c.expected);
  }
  std::vector<long> by_number = recnos;
  EXPECT_EQ(Forward(kRecordOrder), by_number);
  EXPECT_EQ(Backward(kRecordOrder), by_number);
  EXPECT_EQ(file_.Records(), static_cast<long>(parts.size()));
}

TEST_F(RecordFileTest, BlankOrZeroRecordsStayOutOfKeysUnlessTheKeyIncludesThem) {
  // Both records have a blank code and a zero number; only the second has a name. The key by short
  // value takes both although that value is zero.
  long blank = AddPart(MakePart("", "", 0, 0));
  long named = AddPart(MakePart("x", "", 0, 0));
  EXPECT_EQ(Forward(kByCodeNum), std::vector<long>{});
  EXPECT_EQ(Forward(kByName), std::vector<long>{named});
  EXPECT_EQ(Forward(kByShort), (std::vector<long>{blank, named}));
  EXPECT_EQ(Forward(kRecordOrder), (std::vector<long>{blank, named}));
  // A negative zero is zero too.
  buf_ = MakePart("", "", 0, 0);
  // Sets the sign bit over zero digits, bytes 80 00, which a plain assignment of zero would not
  // store.
  buf_.NUM.bytes[0] = 0x80;
  ASSERT_EQ(file_.Add(), Err::kOk);
  EXPECT_EQ(Forward(kByNum), std::vector<long>{});
  // A look-up of a blank key finds nothing, and such a record is not a duplicate.
  buf_ = MakePart("", "", 0, 0);
  EXPECT_EQ(file_.Get(kByCodeNum), Err::kRecordNotFound);
  EXPECT_FALSE(file_.Duplicate(kByNum));
  // The record exists but has no entry in this key, so there is no place in the key to stand on.
  EXPECT_EQ(file_.SetKeyAtPos(kByCodeNum, blank), Err::kRecordNotFound);
  EXPECT_EQ(file_.SetKeyAtPos(kByShort, blank), Err::kOk);
}

TEST_F(RecordFileTest, GetFindsTheFirstOfEqualKeysAndLeavesTheBufferWhenNotFound) {
  AddPart(MakePart("one", "IS", 3));
  long second = AddPart(MakePart("two", "CL", 4));
  AddPart(MakePart("thr", "CL", 5));
  AddPart(MakePart("two", "XX", 6));
  // Only the fields of the key matter to a look-up; the other fields stay blank here and are
  // filled from the record found.
  buf_ = MakePart("", "", 0);
  buf_.NAME = "two";
  ASSERT_EQ(file_.Get(kByName), Err::kOk);
  EXPECT_EQ(file_.Pointer(), second);
  EXPECT_EQ(buf_.CODE, "CL");
  // Next continues in the key after the record found.
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(buf_.CODE, "XX");

  Part probe = MakePart("none", "ZZ", 9);
  buf_ = probe;
  EXPECT_EQ(file_.Get(kByName), Err::kRecordNotFound);
  EXPECT_EQ(LastErrorText(), "RECORD NOT FOUND");
  // Checks the whole record, since a failed look-up must not leave even part of another record in
  // the buffer.
  EXPECT_EQ(std::memcmp(&buf_, &probe, sizeof probe), 0);
  EXPECT_EQ(file_.GetByPos(second), Err::kOk);
  EXPECT_EQ(buf_.NAME, "two");
  EXPECT_EQ(file_.GetByPos(999), Err::kRecordNotFound);
  // A Get that finds nothing leaves the position where it was, in its own key.
  buf_.NUM = 99;
  EXPECT_EQ(file_.Get(kByNum), Err::kRecordNotFound);
  ASSERT_EQ(file_.Next(), Err::kOk);
  // Record 4 follows record 2 by name, whereas record 3 follows it in record order. Getting XX
  // therefore shows that neither the reads by number nor the failed look-up by NUM changed the key
  // or the place in it.
  EXPECT_EQ(buf_.CODE, "XX");
}

TEST_F(RecordFileTest, UniqueKeyRefusesDuplicatesOnAddAndPut) {
  long a = AddPart(MakePart("a", "IS", 20));
  AddPart(MakePart("b", "IS", 30));
  buf_ = MakePart("c", "IS", 20);
  // Tests the buffer against the key without writing, so a caller can ask before Add refuses.
  EXPECT_TRUE(file_.Duplicate(kByNum));
  EXPECT_EQ(file_.Add(), Err::kDuplicateKey);
  EXPECT_EQ(LastErrorText(), "CREATES DUPLICATE KEY");
  EXPECT_EQ(file_.Records(), 2);
  // Changing the second record to the first's value is refused and changes nothing.
  buf_ = MakePart("", "", 30);
  // This read makes record 2 current, which both the duplicate check and Put depend on: the check
  // leaves the current record out, and Put writes to it.
  ASSERT_EQ(file_.Get(kByNum), Err::kOk);
  EXPECT_FALSE(file_.Duplicate(kByNum));  // the current record itself is no duplicate
  buf_.NUM = 20;
  EXPECT_TRUE(file_.Duplicate(kByNum));
  EXPECT_EQ(file_.Put(), Err::kDuplicateKey);
  // The old value must still find the record, which shows that the refused Put left the key entry
  // in place too.
  buf_ = MakePart("", "", 30);
  EXPECT_EQ(file_.Get(kByNum), Err::kOk);
  EXPECT_EQ(buf_.NAME, "b");
  // The non-unique key takes duplicates.
  buf_ = MakePart("a", "IS", 21);
  EXPECT_EQ(file_.Add(), Err::kOk);
  EXPECT_EQ(file_.GetByPos(a), Err::kOk);
}

TEST_F(RecordFileTest, PositioningNextPreviousSkipAndEnds) {
  // NUM 10, 20, ..., 60 in key kByNum; record numbers 1..6.
  std::vector<long> r;
  for (int i = 1; i <= 6; ++i) r.push_back(AddPart(MakePart("p", "IS", i * 10)));
  EXPECT_EQ(file_.SetStart(kByNum), Err::kOk);
  // The position is before the first record, so the beginning is reached but the end is not, and
  // stepping back finds nothing.
  EXPECT_TRUE(file_.Bof());
  EXPECT_FALSE(file_.Eof());
  EXPECT_EQ(file_.Previous(), Err::kNoRecord);

  buf_.NUM = 35;
  ASSERT_EQ(file_.SetKey(kByNum), Err::kOk);
  // No record has 35, so the position falls in the gap between 30 and 40. A pointer of 0 means
  // that no record is current, and from there Next gives 40.
  EXPECT_EQ(file_.Pointer(), 0);
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 40);
  ASSERT_EQ(file_.Previous(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 30);
  ASSERT_EQ(file_.Skip(2), Err::kOk);  // stands on 50 without reading it
  EXPECT_EQ(buf_.NUM.value(), 30);
  // Two steps from 30 lead to 50, the fifth record, while the buffer still holds 30. Code that
  // needs the record's contents after Skip has to read it.
  EXPECT_EQ(file_.Pointer(), r[4]);
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 60);
  // The end is already reported while standing on the last record, not only after a Next that
  // failed.
  EXPECT_TRUE(file_.Eof());
  EXPECT_FALSE(file_.Bof());
  EXPECT_EQ(file_.Next(), Err::kNoRecord);
  EXPECT_EQ(buf_.NUM.value(), 60);  // buffer unchanged

  // SetKey on an exact value stands before it; Previous then gives the one below.
  buf_.NUM = 20;
  ASSERT_EQ(file_.SetKey(kByNum), Err::kOk);
  ASSERT_EQ(file_.Previous(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 10);

  // The position is set just before the given record: Next returns that record, and Previous the
  // one below it.
  ASSERT_EQ(file_.SetKeyAtPos(kByNum, r[3]), Err::kOk);
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(file_.Pointer(), r[3]);
  ASSERT_EQ(file_.SetKeyAtPos(kByNum, r[3]), Err::kOk);
  ASSERT_EQ(file_.Previous(), Err::kOk);
  EXPECT_EQ(file_.Pointer(), r[2]);
  EXPECT_EQ(file_.SetKeyAtPos(kByNum, 999), Err::kRecordNotFound);

  // Skip stops at the ends.
  ASSERT_EQ(file_.SetStart(kByNum), Err::kOk);
  // Skipping too far reports no record but still moves past the last one, which is why Previous
  // gives 60 and not 50. The same holds at the beginning with a negative count.
  EXPECT_EQ(file_.Skip(10), Err::kNoRecord);
  EXPECT_TRUE(file_.Eof());
  ASSERT_EQ(file_.Previous(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 60);
  EXPECT_EQ(file_.Skip(-10), Err::kNoRecord);
  EXPECT_TRUE(file_.Bof());
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 10);

  // Lowest and highest values position before the first and after the last record.
  file_.SetKeyHighest(kByNum);
  ASSERT_EQ(file_.SetKey(kByNum), Err::kOk);
  EXPECT_TRUE(file_.Eof());
  ASSERT_EQ(file_.Previous(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 60);
  file_.SetKeyLowest(kByCodeNum);
  ASSERT_EQ(file_.SetKey(kByCodeNum), Err::kOk);
  EXPECT_TRUE(file_.Bof());
  EXPECT_FALSE(file_.Eof());
}

TEST_F(RecordFileTest, PutAndDeleteChangeTheCurrentRecordAndKeepThePosition) {
  std::vector<long> r;
  for (int i = 1; i <= 4; ++i) r.push_back(AddPart(MakePart("p", "IS", i)));
  ASSERT_EQ(file_.GetByPos(r[1]), Err::kOk);
  buf_.NAME = "new";
  ASSERT_EQ(file_.Put(), Err::kOk);
  ASSERT_EQ(file_.GetByPos(r[1]), Err::kOk);
  EXPECT_EQ(buf_.NAME, "new");

  buf_.NUM = 3;
  ASSERT_EQ(file_.Get(kByNum), Err::kOk);
  ASSERT_EQ(file_.Delete(), Err::kOk);
  // The current record is gone, but its place in the key remains as a gap between 2 and 4, so a
  // loop can delete and carry on with Next.
  EXPECT_EQ(file_.Pointer(), 0);
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 4);
  ASSERT_EQ(file_.Previous(), Err::kOk);
  EXPECT_EQ(buf_.NUM.value(), 2);
  EXPECT_EQ(file_.GetByPos(r[2]), Err::kRecordNotFound);
  EXPECT_EQ(file_.Records(), 3);

  // A deleted last record's number is not given again.
  ASSERT_EQ(file_.GetByPos(r[3]), Err::kOk);
  ASSERT_EQ(file_.Delete(), Err::kOk);
  EXPECT_EQ(file_.Delete(), Err::kRecordNotFound);  // no current record
  long next = AddPart(MakePart("q", "IS", 9));
  EXPECT_GT(next, r[3]);
}

TEST_F(RecordFileTest, ReopenedFileHasItsRecordsAndClosedFileRefusesCalls) {
  AddPart(MakePart("keep", "IS", 1));
  file_.Close();
  EXPECT_FALSE(file_.is_open());
  // A closed file reports its own error, so a caller can tell it from the end of the records.
  EXPECT_EQ(file_.Next(), Err::kFileNotOpen);
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
  EXPECT_EQ(file_.Records(), 1);
  ASSERT_EQ(file_.SetStart(kByName), Err::kOk);
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(buf_.NAME, "keep");
  // Creating over an existing file is refused.
  RecordFile other(PartLayout(), &buf_);
  other.SetPath(file_.path());
  // The existing file is refused rather than emptied, so its records stay.
  EXPECT_EQ(other.Create(), Err::kAccessDenied);
}

// Runs the sqlite3 tool on the file; the tool stands for any user's script.
void Sql(const std::string& path, const std::string& sql) {
  ASSERT_EQ(Shell("sqlite3 '" + path + "' \"" + sql + "\" >/dev/null 2>&1"), 0) << sql;
}

TEST_F(RecordFileTest, DroppedOrForeignIndexGives46AndRebuildFindsEveryRecordInKeyOrder) {
  // The numbers fall from 50 to 31 while record numbers rise, so key order differs from record
  // order and a wrong rebuild would show.
  for (int i = 0; i < 20; ++i) AddPart(MakePart("n", i % 2 ? "CL" : "IS", 50 - i));
  std::vector<long> before = Forward(kByCodeNum);
  file_.Close();
  const std::string path = file_.path();
  struct Case {
    const char* name;
    // The cases run one after another on the same file, so each depends on the rebuild before it
    // having restored the full set of keys.
    std::string sql;
  } cases[] = {
      {"dropped", "DROP INDEX key_CODE_NUM;"},
      {"other definition", "DROP INDEX key_NUM; CREATE INDEX key_NUM ON records(data);"},
      {"stray key", "CREATE INDEX key_OLD ON records(data);"},
      {"holds table gone", "DROP TABLE holds;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql(path, c.sql);
    EXPECT_EQ(file_.Open(OpenMode::kShared), Err::kRebuildKeys);
    EXPECT_EQ(LastErrorText(), "KEY FILE MUST BE REBUILT");
    // Rebuilding starts from a file that Open refused and leaves it open, since the records are
    // read straight afterwards.
    ASSERT_EQ(file_.BuildKeys(), Err::kOk) << LastErrorText();
    EXPECT_EQ(Forward(kByCodeNum), before);
    file_.Close();
    EXPECT_EQ(file_.Open(OpenMode::kShared), Err::kOk);
    file_.Close();
  }
}

TEST_F(RecordFileTest, PlainRecordsTableWrittenByAScriptBecomesADataFile) {
  file_.Close();
  const std::string path = dir_.File("SCRIPT.DAT");
  // Two records of 12 bytes: NAME "zz", CODE "IS", NUM 7 and NAME "aa", CODE "IS", NUM -3.
  Sql(path,
      "CREATE TABLE records(recno INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB);"
      "INSERT INTO records(data) VALUES(x'7A7A20204953000700000000'),"
      "(x'616120204953800300000000');");
  RecordFile f(PartLayout(), &buf_);
  f.SetPath(path);
  // The script made only the records table, with no key indexes, so opening asks for a rebuild
  // instead of calling the file invalid.
  EXPECT_EQ(f.Open(OpenMode::kShared), Err::kRebuildKeys);
  ASSERT_EQ(f.BuildKeys(), Err::kOk) << LastErrorText();
  ASSERT_EQ(f.SetStart(kByNum), Err::kOk);
  ASSERT_EQ(f.Next(), Err::kOk);
  EXPECT_EQ(buf_.NAME, "aa");
  // The number bytes 80 03 carry the sign bit and read as -3, so the second record written comes
  // first in the key.
  EXPECT_EQ(buf_.NUM.value(), -3);
  ASSERT_EQ(f.Next(), Err::kOk);
  EXPECT_EQ(buf_.NAME, "zz");
  EXPECT_EQ(f.Next(), Err::kNoRecord);
}

TEST_F(RecordFileTest, BadFilesGiveAClearErrorAndNeverCrash) {
  file_.Close();
  auto write = [&](const std::string& name, const std::string& bytes) {
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before the name is returned.
    std::ofstream(dir_.File(name), std::ios::binary) << bytes;
    return dir_.File(name);
  };
  // A real data file, truncated to half its size.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk);
    AddPart(MakePart("t", "IS", i));
    file_.Close();
  }
  std::string whole;
  {
    std::ifstream in(file_.path(), std::ios::binary);
    // Reads raw characters, so no byte of the binary file is skipped as white space.
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string noise(8192, '\0');
  // A fixed pattern rather than random numbers, so that every run tests the same bytes.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  // An SQLite database starts with a 100-byte header, so this file looks genuine at its start but
  // lacks even its first full page.
  std::string header_only = whole.substr(0, 100);

  const std::string other_db = dir_.File("OTHER.DAT");
  Sql(other_db, "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);");
  const std::string wrong_length = dir_.File("WRONG.DAT");
  // Two bytes of data where the layout has records of 12.
  Sql(wrong_length,
      "CREATE TABLE records(recno INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB);"
      "INSERT INTO records(data) VALUES(x'0102');");
  // The text is exactly 12 characters long, the right length for a record, so only its storage
  // type gives it away.
  const std::string text_data = dir_.File("TEXT.DAT");
  Sql(text_data,
      "CREATE TABLE records(recno INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB);"
      "INSERT INTO records(data) VALUES('hello world!');");

  struct Case {
    const char* name;
    std::string path;
    Err open;
    std::string text;
  } cases[] = {
      {"missing", dir_.File("NONE.DAT"), Err::kFileNotFound, "FILE NOT FOUND"},
      // 0 bytes hold nothing: such a file is created anew like a missing one.
      {"empty", write("EMPTY.DAT", ""), Err::kFileNotFound, "FILE NOT FOUND"},
      {"random bytes", write("NOISE.DAT", noise), Err::kInvalidFile, "NOT A DATA FILE"},
      {"text file", write("README.DAT", "just some text\n"), Err::kInvalidFile, "NOT A DATA FILE"},
      {"truncated", write("HALF.DAT", whole.substr(0, whole.size() / 2)), Err::kInvalidFile,
       "DATA FILE TRUNCATED"},
      {"header only", write("HEAD.DAT", header_only), Err::kInvalidFile, "DATA FILE TRUNCATED"},
      {"another program's database", other_db, Err::kInvalidFile, "NOT A DATA FILE"},
      {"record of the wrong length", wrong_length, Err::kInvalidFile, "RECORD 1 OF WRONG LENGTH"},
      {"record stored as text", text_data, Err::kInvalidFile, "RECORD 1 OF WRONG LENGTH"},
      {"a directory", dir_.path(), Err::kInvalidFile, "NOT A DATA FILE"},
  };
  // Beyond the error code, each case checks that the message and file name are reported, that the
  // object stays closed, and that rebuilding keys does not turn a bad file into an accepted one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordFile f(PartLayout(), &buf_);
    f.SetPath(c.path);
    EXPECT_EQ(f.Open(OpenMode::kShared), c.open);
    EXPECT_EQ(LastErrorText(), c.text);
    EXPECT_EQ(LastErrorFile(), c.path);
    EXPECT_FALSE(f.is_open());
    EXPECT_NE(f.BuildKeys(), Err::kOk);
    EXPECT_EQ(f.Next(), Err::kFileNotOpen);
  }
  // A bad record inside a good file: that read fails, the others work.
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk);
  file_.Close();
  Sql(file_.path(), "UPDATE records SET data=x'00' WHERE recno=3;");
  // Opening succeeds although record 3 is bad, unlike the files above whose first record is bad.
  // Damage further in shows only when that record is read.
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk);
  EXPECT_EQ(file_.GetByPos(3), Err::kInvalidFile);
  EXPECT_EQ(LastErrorText(), "RECORD 3 OF WRONG LENGTH");
  EXPECT_EQ(LastErrorFile(), file_.path());
  EXPECT_EQ(file_.GetByPos(4), Err::kOk);
  // A successful call clears the file name left by the earlier error.
  EXPECT_EQ(LastErrorFile(), "");
  // A walk reports the bad record and then goes on past it.
  ASSERT_EQ(file_.SetStart(kRecordOrder), Err::kOk);
  // Stands on record 1 without reading it; Next then gives 2, the bad 3 fails, and the Next after
  // it gives 4. A failed read still moves the position, so a loop cannot get stuck on one record.
  ASSERT_EQ(file_.Skip(1), Err::kOk);
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(file_.Next(), Err::kInvalidFile);
  EXPECT_EQ(LastErrorText(), "RECORD 3 OF WRONG LENGTH");
  EXPECT_EQ(LastErrorFile(), file_.path());
  ASSERT_EQ(file_.Next(), Err::kOk);
  EXPECT_EQ(file_.Pointer(), 4);
  file_.Close();
  // The rebuild stops at a record it cannot take and names it, rather than leaving it out of the
  // keys.
  EXPECT_EQ(file_.BuildKeys(), Err::kInvalidFile);
  EXPECT_EQ(LastErrorText(), "RECORD 3 OF WRONG LENGTH");
}

TEST_F(RecordFileTest, FileOfAnotherLayoutIsRefused) {
  file_.Close();
  // One string field of 5 bytes against parts of 12. The file holds no records yet, so the refusal
  // cannot come from the length of a record.
  static const RecordLayout other = {
      "OTH", 5, {{"A", FieldKind::kString, 0, 5, 0, 0, 1}}, {{"A", {0}, false, false}}};
  char small[5];
  RecordFile f(other, small);
  f.SetPath(file_.path());
  EXPECT_EQ(f.Open(OpenMode::kShared), Err::kInvalidFile);
  EXPECT_EQ(LastErrorText(), "NOT A DATA FILE OF THIS KIND");
}

// The companion lock file is never opened through a link: a link another account put in its
// place (to a file of its choosing, or to nowhere, which would create the file) is left alone.
TEST_F(RecordFileTest, LockFileNeverFollowsALink) {
  file_.Close();
  const std::string lock = file_.path() + "-lock", target = dir_.File("PLANTED.TXT");
  // The name must be free, because symlink fails if it exists. The result is ignored since there
  // may be nothing to remove.
  std::remove(lock.c_str());
  ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
  for (OpenMode mode : {OpenMode::kShared, OpenMode::kThisStation}) {
    ASSERT_EQ(file_.Open(mode), Err::kOk) << LastErrorText();
    file_.Close();
  }
  struct stat st;
  // The link points to a name that does not exist, so creating the lock file through it would have
  // made that file appear. Both open modes have been tried by now.
  EXPECT_NE(lstat(target.c_str(), &st), 0) << "the link's target was created";
}

// While a data file is open it cannot be written under another name by this process's reports
// or logs; closed, it is an ordinary file again.
TEST_F(RecordFileTest, AnOpenDataFileIsProtectedUnderEveryName) {
  const std::string other_name = dir_.File("ALIAS.TXT");
  // A hard link is a second name for the same file, so comparing paths would not find the match.
  ASSERT_EQ(link(file_.path().c_str(), other_name.c_str()), 0);
  EXPECT_EQ(CheckWriteTarget(other_name), Err::kAccessDenied);
  EXPECT_EQ(LastErrorText(), "NAME IS AN OPEN DATA FILE");
  EXPECT_EQ(CheckWriteTarget(file_.path() + "-lock"), Err::kAccessDenied);
  // Append mode is refused as well, though it would not empty the file; a negative descriptor
  // means failure.
  EXPECT_LT(OpenForWriting(other_name, O_WRONLY | O_APPEND, 0666), 0);
  file_.Close();
  EXPECT_EQ(CheckWriteTarget(other_name), Err::kOk);
}

TEST_F(RecordFileTest, FileNobodyMayWriteOpensReadOnly) {
  AddPart(MakePart("ro", "IS", 1));
  file_.Close();
  // Mode 0444 has no write bit for owner, group or others. Opening still succeeds, and the file
  // object becomes read-only.
  ASSERT_EQ(chmod(file_.path().c_str(), 0444), 0);
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
  EXPECT_TRUE(file_.read_only());
  ASSERT_EQ(file_.GetByPos(1), Err::kOk);
  EXPECT_EQ(buf_.NAME, "ro");
  EXPECT_EQ(file_.Put(), Err::kAccessDenied);
  EXPECT_EQ(file_.Add(), Err::kAccessDenied);
  // A hold is refused too, even though it changes no record.
  EXPECT_EQ(file_.Hold(1), Err::kAccessDenied);
  EXPECT_EQ(LastErrorText(), "ACCESS DENIED");
  file_.Close();
  chmod(file_.path().c_str(), 0644);
}

TEST_F(RecordFileTest, OpenedForThisStationOthersMayOnlyRead) {
  AddPart(MakePart("x", "IS", 1));  // Create left the file open for this station
  RecordFile shared(PartLayout(), &buf_);
  shared.SetPath(file_.path());
  ASSERT_EQ(shared.Open(OpenMode::kShared), Err::kOk);
  // While one station has the file for itself, a shared open succeeds but gives reading only, and
  // a second open for one station alone is refused.
  EXPECT_TRUE(shared.read_only());
  EXPECT_EQ(shared.Add(), Err::kAccessDenied);
  RecordFile mine(PartLayout(), &buf_);
  mine.SetPath(file_.path());
  EXPECT_EQ(mine.Open(OpenMode::kThisStation), Err::kSharingViolation);
  EXPECT_EQ(LastErrorText(), "SHARING VIOLATION");
  file_.Close();
  // Both must be closed first: the next open has to be the one that decides how the file is
  // shared.
  shared.Close();
  // Once shared by one station, the file cannot be taken for another alone.
  ASSERT_EQ(shared.Open(OpenMode::kShared), Err::kOk);
  EXPECT_FALSE(shared.read_only());
  EXPECT_EQ(mine.Open(OpenMode::kThisStation), Err::kSharingViolation);
  RecordFile second(PartLayout(), &buf_);
  second.SetPath(file_.path());
  EXPECT_EQ(second.Open(OpenMode::kShared), Err::kOk);
  // Two shared opens can both write; only the open for one station alone is kept out.
  EXPECT_FALSE(second.read_only());
}

}  // namespace
}  // namespace kestrand::testing

namespace kestrand::testing {
namespace {

// Output of the sqlite3 tool for one statement.
std::string SqlOutput(const std::string& path, const std::string& sql) {
  std::string out;
  FILE* p = popen(("sqlite3 '" + path + "' \"" + sql + "\" 2>&1").c_str(), "r");
  if (!p) return out;
  char line[256];
  while (fgets(line, sizeof line, p)) out += line;
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(RecordFileTest, DamagedIndexEntryGives46AndRebuildMendsIt) {
  // Record 5 is the only one named "e", so exactly one entry of the name key is affected below.
  for (int i = 0; i < 30; ++i) AddPart(MakePart(std::string(1, char('a' + i % 26)), "IS", i + 1));
  std::vector<long> before = Forward(kByName);
  file_.Close();
  // An imposter table over the index lets the tool remove one index entry behind SQLite's back.
  ASSERT_EQ(Shell("sqlite3 '" + file_.path() +
                  "' '.imposter key_NAME imp' 'DELETE FROM imp WHERE recno=5;' >/dev/null 2>&1"),
            0);
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk);  // the schema is as expected
  ASSERT_EQ(file_.GetByPos(5), Err::kOk);
  buf_.NAME = "zz";
  // Changing the name means replacing the old key entry, which is no longer there, so the damage
  // first shows at this write. Opening and reading by record number did not touch it.
  EXPECT_EQ(file_.Put(), Err::kRebuildKeys);
  file_.Close();
  ASSERT_EQ(file_.BuildKeys(), Err::kOk) << LastErrorText();
  // The same order as before also shows that the failed Put stored nothing: a record renamed "zz"
  // would now come last.
  EXPECT_EQ(Forward(kByName), before);
  // Reads the old record back into the buffer, which still held "zz"; the Put that follows writes
  // it unchanged.
  ASSERT_EQ(file_.GetByPos(5), Err::kOk);
  EXPECT_EQ(file_.Put(), Err::kOk);
  file_.Close();
  EXPECT_EQ(SqlOutput(file_.path(), "PRAGMA integrity_check"), "ok");
}

TEST_F(RecordFileTest, IndexPagesOverwrittenAreRebuiltByCopyingTheRecords) {
  for (int i = 0; i < 400; ++i) AddPart(MakePart("n" + std::to_string(i % 37), "IS", i % 999));
  std::vector<long> before = Forward(kByName);
  long records = file_.Records();
  file_.Close();
  long root = std::atol(
      SqlOutput(file_.path(), "SELECT rootpage FROM sqlite_master WHERE name='key_NAME'").c_str());
  long page = std::atol(SqlOutput(file_.path(), "PRAGMA page_size").c_str());
  ASSERT_GT(root, 1);
  {
    std::fstream f(file_.path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((root - 1) * page);
    std::string garbage(static_cast<size_t>(page), '\x5A');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  // Found when the file is opened, before any list reads through the key.
  EXPECT_EQ(file_.Open(OpenMode::kShared), Err::kRebuildKeys);
  file_.Close();
  ASSERT_EQ(file_.BuildKeys(), Err::kOk) << LastErrorText();
  EXPECT_EQ(file_.Records(), records);
  EXPECT_EQ(Forward(kByName), before);
  file_.Close();
  EXPECT_EQ(SqlOutput(file_.path(), "PRAGMA integrity_check"), "ok");
  // Record numbers go on after the highest one ever given.
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk);
  EXPECT_GT(AddPart(MakePart("new", "IS", 0)), records);
}

// Pages of a key's index zeroed or overwritten, every record intact: the open finds the damage
// (whichever page of the index it is), the rebuild copies the records into a fresh file, and
// every record keeps its bytes and its number. Damage to the records' own pages is the file's
// and stays its clear error; the file is left as it was. Opened without the page check, the
// file is mended by the first call that meets the damage, with the same outcome.
TEST_F(RecordFileTest, DamagedKeyPagesAreFoundAtOpenAndRebuiltFromTheRecords) {
  for (int i = 0; i < 600; ++i) AddPart(MakePart("n" + std::to_string(i % 53), "IS", i % 999));
  for (long recno : {7L, 300L}) {
    ASSERT_EQ(file_.GetByPos(recno), Err::kOk);
    ASSERT_EQ(file_.Delete(), Err::kOk);  // numbers that are not given again
  }
  const std::vector<long> by_name = Forward(kByName);
  file_.Close();
  const std::string good = ReadAll(file_.path());
  const std::string kRecords = "SELECT recno, hex(data) FROM records NOT INDEXED ORDER BY recno";
  const std::string records = SqlOutput(file_.path(), kRecords);
  const std::vector<long> index = PagesOf(file_.path(), "key_NAME"),
                          table = PagesOf(file_.path(), "records");
  ASSERT_GE(index.size(), 4u);
  ASSERT_GE(table.size(), 3u);
  struct Case {
    const char* what;
    std::vector<long> pages;
    char fill;
    bool records_damaged;
  };
  const Case cases[] = {
      {"the index's first page zeroed", {index[0]}, '\0', false},
      {"the index's first page overwritten", {index[0]}, '\x5A', false},
      {"inner pages of the index zeroed", {index[1], index[2]}, '\0', false},
      {"inner pages of the index overwritten", {index[1], index[3]}, '\xA5', false},
      {"the index's last page overwritten", {index.back()}, '\x5A', false},
      {"the records' first page zeroed", {table[0]}, '\0', true},
      {"the records' last page zeroed", {table.back()}, '\0', true},
  };
  std::vector<std::string> told;
  RecordFile::SetRebuildHook([&](const std::string& path) { told.push_back(path); });
  for (const Case& c : cases)
    for (const char* way : {"checked", "add first", "walk first"}) {
      const bool checked = way == std::string("checked");
      SCOPED_TRACE(std::string(c.what) + ", " + way);
      { std::ofstream(file_.path(), std::ios::binary | std::ios::trunc) << good; }
      FillPages(file_.path(), c.pages, c.fill);
      const std::string damaged = ReadAll(file_.path());
      told.clear();
      if (!checked) {
        // The open reads no key's pages; the first add, count or read through the key that meets
        // the damage rebuilds the keys (once, told to the hook) and goes on: a walk that meets it
        // in the middle of a chunk too. Damaged records are the same clear error, from the open
        // or the first read that meets them.
        const Err opened = file_.Open({.mode = OpenMode::kShared, .check_pages = false});
        auto walk = [&] {
          std::vector<long> recnos;
          EXPECT_EQ(file_.SetStart(kByName), Err::kOk);
          RecordWalk w(file_);
          while (w.Next() == Err::kOk) recnos.push_back(file_.Pointer());
          return recnos;
        };
        if (c.records_damaged) {
          if (opened == Err::kOk) {
            (void)walk();
            file_.Close();
          }
          EXPECT_EQ(LastError(), Err::kInvalidFile);
          EXPECT_EQ(LastErrorText(), "DATA FILE DAMAGED");
          EXPECT_TRUE(ReadAll(file_.path()) == damaged) << "the damaged file was changed";
          continue;
        }
        ASSERT_EQ(opened, Err::kOk) << LastErrorText();
        std::vector<long> walked;
        if (way == std::string("walk first")) {
          walked = walk();
          EXPECT_EQ(LastError(), Err::kNoRecord) << LastErrorText();
          EXPECT_EQ(walked, by_name);
        }
        EXPECT_EQ(AddPart(MakePart("new", "IS", 0)), 601);
        EXPECT_EQ(file_.Records(), 599);
        walked = Forward(kByName);
        EXPECT_EQ(std::count(walked.begin(), walked.end(), 601L), 1);
        walked.erase(std::remove(walked.begin(), walked.end(), 601L), walked.end());
        EXPECT_EQ(walked, by_name);
        EXPECT_EQ(told, std::vector<std::string>{file_.path()});
        file_.Close();
        EXPECT_EQ(SqlOutput(file_.path(), "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(SqlOutput(file_.path(), kRecords).rfind(records, 0), 0u) << "records changed";
        continue;
      }
      if (c.records_damaged) {
        EXPECT_EQ(file_.Open(OpenMode::kShared), Err::kInvalidFile);
        EXPECT_EQ(LastErrorText(), "DATA FILE DAMAGED");
        file_.Close();
        EXPECT_EQ(file_.BuildKeys(), Err::kInvalidFile);
        file_.Close();
        EXPECT_TRUE(ReadAll(file_.path()) == damaged) << "the damaged file was changed";
        continue;
      }
      EXPECT_EQ(file_.Open(OpenMode::kShared), Err::kRebuildKeys) << LastErrorText();
      file_.Close();
      ASSERT_EQ(file_.BuildKeys(), Err::kOk) << LastErrorText();
      file_.Close();
      EXPECT_EQ(SqlOutput(file_.path(), "PRAGMA integrity_check"), "ok");
      EXPECT_TRUE(SqlOutput(file_.path(), kRecords) == records) << "records or numbers changed";
      ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
      EXPECT_EQ(Forward(kByName), by_name);
      EXPECT_EQ(AddPart(MakePart("new", "IS", 0)), 601);
      file_.Close();
    }
  RecordFile::SetRebuildHook(nullptr);
}

// A running station whose read meets damaged key pages (damage done after the file was opened)
// rebuilds the keys there and then when it has the file alone, tells the rebuild hook, and the
// read goes on from where it stood; with another station on the file it leaves the file as it is
// and the read gives 46, which the next start mends.
TEST_F(RecordFileTest, KeysDamagedWhileRunningAreRebuiltByTheStationThatMeetsThem) {
  for (int i = 0; i < 600; ++i) AddPart(MakePart("n" + std::to_string(i % 53), "IS", i % 999));
  const std::vector<long> by_name = Forward(kByName);
  file_.Close();
  const std::string kRecords = "SELECT recno, hex(data) FROM records NOT INDEXED ORDER BY recno";
  const std::string records = SqlOutput(file_.path(), kRecords);
  const long page = std::atol(SqlOutput(file_.path(), "PRAGMA page_size").c_str());
  std::istringstream in(
      SqlOutput(file_.path(), "SELECT pageno FROM dbstat WHERE name='key_NAME' ORDER BY path"));
  std::vector<long> index;
  for (long p; in >> p;) index.push_back(p);
  ASSERT_GE(index.size(), 3u);
  const std::string good = ReadAll(file_.path());
  // Overwrites two of the index's pages and counts a change in the header, as a write by another
  // program would, so that the open connection reads the pages anew.
  auto damage = [&] {
    std::fstream f(file_.path(), std::ios::in | std::ios::out | std::ios::binary);
    for (long p : {index[1], index[2]}) {
      f.seekp((p - 1) * page);
      const std::string garbage(static_cast<size_t>(page), '\x5A');
      f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    f.seekp(24);
    const char counter[4] = {'\x7F', '\x01', '\x02', '\x03'};
    f.write(counter, 4);
  };
  std::vector<std::string> told;
  RecordFile::SetRebuildHook([&](const std::string& path) { told.push_back(path); });
  for (bool another_station : {false, true}) {
    SCOPED_TRACE(another_station ? "another station has the file" : "the file alone");
    { std::ofstream(file_.path(), std::ios::binary | std::ios::trunc) << good; }
    told.clear();
    ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
    Part other_buf{};
    RecordFile other(PartLayout(), &other_buf);
    other.SetPath(file_.path());
    if (another_station) {
      ASSERT_EQ(other.Open(OpenMode::kShared), Err::kOk);
    }
    ASSERT_EQ(file_.SetStart(kByName), Err::kOk);
    ASSERT_EQ(file_.Next(), Err::kOk);
    const long first = file_.Pointer();
    damage();
    if (another_station) {
      EXPECT_EQ(file_.Next(), Err::kRebuildKeys);
      EXPECT_TRUE(told.empty());
      other.Close();
      file_.Close();
      continue;
    }
    std::vector<long> rest = {first};
    while (file_.Next() == Err::kOk) rest.push_back(file_.Pointer());
    EXPECT_EQ(LastError(), Err::kNoRecord) << LastErrorText();
    EXPECT_EQ(rest, by_name);
    EXPECT_EQ(told, std::vector<std::string>{file_.path()});
    EXPECT_EQ(Forward(kByName), by_name);
    file_.Close();
    EXPECT_TRUE(SqlOutput(file_.path(), kRecords) == records) << "records or numbers changed";
    EXPECT_EQ(SqlOutput(file_.path(), "PRAGMA integrity_check"), "ok");
  }
  RecordFile::SetRebuildHook(nullptr);
}

// A station killed while committing a grown file can leave page 1, with the new page count,
// written before the pages that grow the file; its hot journal holds the page as it was. The
// state is made by hand: page 1 claims two more pages than the file has, and a journal holds
// the true page 1.
TEST_F(RecordFileTest, FileLeftMidCommitByAKilledStationIsRolledBackOnOpen) {
  for (int i = 0; i < 20; ++i) AddPart(MakePart("k" + std::to_string(i), "IS", i));
  std::vector<long> before = Forward(kByName);
  file_.Close();
  std::string page1;
  uint32_t page = 0, pages = 0;
  {
    std::ifstream in(file_.path(), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    // The page size is stored high byte first at offset 16: bytes 10 00 give 4096.
    page = (static_cast<uint8_t>(whole[16]) << 8) | static_cast<uint8_t>(whole[17]);
    ASSERT_GE(page, 512u);
    // The real page count, taken from the file's length before anything is altered.
    pages = static_cast<uint32_t>(whole.size() / page);
    page1 = whole.substr(0, page);
  }
  // Writes four bytes with the highest first, the byte order that the database header and the
  // journal both use.
  auto be32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  const uint32_t nonce = 0x1234567;
  // The journal header fills one sector of 512 bytes, and the saved page starts right after it.
  // The sector size written at offset 20 has to match this length.
  std::string journal(512, '\0');
  journal.replace(0, 8, "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  be32(journal, 8, 1);  // one page follows
  be32(journal, 12, nonce);
  // The page count before the broken commit, to which a rollback returns the file.
  be32(journal, 16, pages);
  be32(journal, 20, 512);
  be32(journal, 24, page);
  std::string entry(4, '\0');
  be32(entry, 0, 1);
  entry += page1;
  uint32_t sum = nonce;
  // The journal checksum is the nonce plus every 200th byte counted down from the page's end. A
  // page of 4096 bytes uses offsets 3896, 3696 and so on to 96. With a wrong sum the entry would
  // not be replayed.
  for (int i = static_cast<int>(page) - 200; i > 0; i -= 200) sum += static_cast<uint8_t>(page1[i]);
  entry += std::string(4, '\0');
  // An entry is the page number, the page and the checksum, so the sum goes at offset 4 plus the
  // page size.
  be32(entry, 4 + page, sum);
  std::ofstream(file_.path() + "-journal", std::ios::binary) << journal << entry;
  std::string grown = page1;
  // Offset 28 of the database header holds the page count, which now runs past the end of the
  // file.
  be32(grown, 28, pages + 2);
  {
    // Opening for both reading and writing keeps the old contents, so only the first page is
    // replaced.
    std::fstream f(file_.path(), std::ios::in | std::ios::out | std::ios::binary);
    f.write(grown.data(), static_cast<std::streamsize>(grown.size()));
  }

  // Opening has to roll the journal back before it judges the file's length. Otherwise the page
  // count would make the file look cut short, as in the test of bad files.
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk) << LastErrorText();
  EXPECT_EQ(Forward(kByName), before);
  file_.Close();
  struct stat st;
  // The journal must be gone after the rollback, or it would be replayed over later changes.
  EXPECT_NE(stat((file_.path() + "-journal").c_str(), &st), 0);
  EXPECT_EQ(SqlOutput(file_.path(), "PRAGMA integrity_check"), "ok");
}

// What builds of dead processes left beside a data file goes at the next open of that file for
// writing, whichever file of the folder was opened before and whenever the leftovers came; what
// a live process builds stays. The folder's listing may be kept between opens: these opens come
// after the folder's last change has left the clock's tick, where a kept listing is used.
TEST_F(RecordFileTest, EveryOpenForWritingRemovesWhatDeadBuildsOfItsFileLeft) {
  file_.Close();
  Part other_buf{};
  RecordFile other(PartLayout(), &other_buf);
  other.SetPath(dir_.File("OTHER.DAT"));
  ASSERT_EQ(other.Create(), Err::kOk) << LastErrorText();
  other.Close();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // The name a process numbered `pid` builds `f` under.
  auto build = [](const RecordFile& f, long pid) {
    const std::string own = RecordFile::BuildingName(f.path());
    return own.substr(0, own.size() - std::to_string(::getpid()).size()) + std::to_string(pid);
  };
  auto leave = [](const std::string& name) { std::ofstream(name) << "left"; };
  auto there = [](const std::string& name) { return ::access(name.c_str(), F_OK) == 0; };
  auto after_last_change = [this] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      struct stat st {};
      timespec now{};
      ASSERT_EQ(::stat(dir_.path().c_str(), &st), 0);
      ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
      const auto later = [&now](const timespec& t) {
        return now.tv_sec > t.tv_sec || (now.tv_sec == t.tv_sec && now.tv_nsec > t.tv_nsec);
      };
      if (later(st.st_mtim) && later(st.st_ctim)) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the clock does not move on";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  auto open = [](RecordFile& f) {
    f.Close();
    ASSERT_EQ(f.Open({.mode = OpenMode::kShared}), Err::kOk) << LastErrorText();
  };

  const std::string parts_dead = build(file_, child), parts_live = build(file_, ::getppid());
  const std::string other_dead = build(other, child) + "-journal";
  for (const std::string& name : {parts_dead, parts_live, other_dead}) leave(name);
  after_last_change();
  open(file_);
  EXPECT_FALSE(there(parts_dead));
  EXPECT_TRUE(there(other_dead));
  open(other);
  EXPECT_FALSE(there(other_dead));
  // Opens that find nothing to remove; then a build that died after them.
  after_last_change();
  open(other);
  open(file_);
  EXPECT_TRUE(there(parts_live));
  const std::string parts_later = build(file_, child) + "-lock";
  const std::string other_later = build(other, child);
  leave(parts_later);
  leave(other_later);
  open(other);
  EXPECT_FALSE(there(other_later));
  EXPECT_TRUE(there(parts_later));
  after_last_change();
  open(file_);
  EXPECT_FALSE(there(parts_later));
  EXPECT_TRUE(there(parts_live));
  // Right after a change, in the same tick of the clock.
  leave(parts_dead);
  open(file_);
  EXPECT_FALSE(there(parts_dead));
  other.Close();
}

}  // namespace
}  // namespace kestrand::testing

namespace kestrand::testing {
namespace {

TEST_F(RecordFileTest, HoldGuardsWritesOfOtherStationsUntilReleased) {
  long r = AddPart(MakePart("held", "IS", 1));
  Part other_buf{};
  RecordFile other(PartLayout(), &other_buf);  // a second station in this process
  // Create left the file open for this station alone, and a second station could then only read.
  // Reopening it as shared lets both write.
  file_.Close();
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk);
  other.SetPath(file_.path());
  ASSERT_EQ(other.Open(OpenMode::kShared), Err::kOk);

  EXPECT_EQ(file_.Hold(999), Err::kRecordNotFound);
  ASSERT_EQ(file_.Hold(r), Err::kOk);
  // Hold also reads the record and makes it current, so the caller edits fresh contents and not
  // what it read before.
  EXPECT_EQ(buf_.NAME, "held");
  EXPECT_EQ(file_.Pointer(), r);
  ASSERT_EQ(other.GetByPos(r), Err::kOk);  // reading a held record is allowed
  other_buf.NAME = "othr";
  EXPECT_EQ(other.Put(), Err::kRecordHeld);
  EXPECT_EQ(other.Delete(), Err::kRecordHeld);
  file_.Release();
  // The refused Put kept the other station's buffer and position, so the same call works once the
  // hold is released.
  EXPECT_EQ(other.Put(), Err::kOk);
  // Put releases the hold it wrote under.
  ASSERT_EQ(file_.Hold(r), Err::kOk);
  EXPECT_EQ(buf_.NAME, "othr");
  buf_.NAME = "mine";
  ASSERT_EQ(file_.Put(), Err::kOk);
  ASSERT_EQ(other.GetByPos(r), Err::kOk);
  EXPECT_EQ(other_buf.NAME, "mine");
  // Nothing released the second hold by name, so a successful Delete shows that Put ended it.
  ASSERT_EQ(other.Delete(), Err::kOk);
  EXPECT_EQ(file_.Hold(r), Err::kRecordNotFound);
}

}  // namespace
}  // namespace kestrand::testing

namespace kestrand::testing {
namespace {

// Reads of many records: every read is a seek on its key, the page fill reads what Next or
// Previous would, the walk hands what Next would across its chunks.
class RecordReadsTest : public RecordFileTest {
 protected:
  // Long runs of equal CODE_NUM keys (NUM 0) between single ones, names and numbers out of
  // record order.
  void AddRuns(int n) {
    // Only every 11th record has a number, falling from 500 so that the unique key holds no
    // duplicates; the rest have 0. Most "B" records thus share one key value. For example, i = 11
    // gives name "b", code "B" and number 499.
    std::vector<Part> parts;
    for (int i = 0; i < n; ++i) {
      const char* code = i % 7 == 0 ? "A" : (i % 3 == 0 ? "C" : "B");
      parts.push_back(MakePart(std::string(1, static_cast<char>('a' + i % 5)), code,
                               i % 11 == 0 ? 500 - i / 11 : 0, (i * 37) % 101));
    }
    ASSERT_EQ(file_.AddBatch(parts.data(), parts.size()), Err::kOk) << LastErrorText();
  }

  // Keeps copies of the records, because every read overwrites the one buffer.
  struct Seen {
    std::vector<long> recnos;
    std::vector<Part> parts;
  };
  // Up to `max` steps with Next or Previous from where the position stands.
  Seen Steps(Direction d, size_t max) {
    Seen s;
    // The count is tested first, so reaching the limit takes no extra step and the position stays
    // on the last record collected.
    while (s.recnos.size() < max &&
           (d == Direction::kForward ? file_.Next() : file_.Previous()) == Err::kOk) {
      s.recnos.push_back(file_.Pointer());
      s.parts.push_back(buf_);
    }
    return s;
  }
};

bool SameBytes(const Part& a, const Part& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(RecordReadsTest, EveryReadIsASeekOnItsKeyWithoutATemporaryBTree) {
  AddRuns(50);
  struct Case {
    KeyId key;
    const char* uses;  // what every read must seek with
  };
  for (const Case& c : std::vector<Case>{{kRecordOrder, "records"},
                                         {kByCodeNum, "SEARCH records USING INDEX key_CODE_NUM"},
                                         {kByNum, "SEARCH records USING INDEX key_NUM"},
                                         {kByShort, "SEARCH records USING INDEX key_SHORT"},
                                         {kByName, "SEARCH records USING INDEX key_NAME"}}) {
    std::string plans = file_.ReadPlans(c.key);
    SCOPED_TRACE(plans);
    std::vector<std::string> lines;
    // Every plan line has to end with a line break, since text after the last one is not
    // collected.
    for (size_t at = 0, end; (end = plans.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(plans.substr(at, end - at));
    ASSERT_EQ(lines.size(), 6u);  // one plain step for each read
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("TEMP B-TREE"), std::string::npos) << line;
      EXPECT_NE(line.find(c.uses), std::string::npos) << line;
    }
    // Equal keys are sought on key and record number together, so a long run costs one seek.
    bool unique = c.key == kByNum;
    const char* after = c.key == kRecordOrder ? "(rowid>?)" : unique ? "=?)" : "=? AND recno>?)";
    const char* before = c.key == kRecordOrder ? "(rowid<?)" : unique ? "=?)" : "=? AND recno<?)";
    EXPECT_NE(lines[0].find(after), std::string::npos) << lines[0];
    EXPECT_NE(lines[3].find(before), std::string::npos) << lines[3];
  }
  // A number that belongs to no key gives empty text instead of a failure.
  EXPECT_EQ(file_.ReadPlans(7), "");
}

TEST_F(RecordReadsTest, PageFillReadsWhatNextOrPreviousWouldAndStandsOnTheLastRecord) {
  AddRuns(120);
  // A record in the middle of the long run of "B" 0.
  buf_ = MakePart("", "B", 0);
  ASSERT_EQ(file_.SetKey(kByCodeNum), Err::kOk);
  // SetKey stands before the run, so 20 steps end on its 20th record, with equal keys on both
  // sides.
  ASSERT_EQ(file_.Skip(20), Err::kOk);
  const long mid = file_.Pointer();
  struct Case {
    const char* name;
    KeyId key;
    // Called twice per case, so that the single steps and the page fill start from the same place.
    std::function<Err()> place;
  };
  std::vector<Case> cases = {
      {"start", kByCodeNum, [&] { return file_.SetStart(kByCodeNum); }},
      {"end", kByCodeNum, [&] { return file_.SetEnd(kByCodeNum); }},
      {"key value", kByCodeNum,
       [&] {
         // Falls in a gap: the "B" records have number 0 or a number from 490 up, so none has 2.
         buf_ = MakePart("", "B", 2);
         return file_.SetKey(kByCodeNum);
       }},
      {"inside a run", kByCodeNum, [&] { return file_.SetKeyAtPos(kByCodeNum, mid); }},
      {"on a record", kByCodeNum,
       [&] {
         Err e = file_.SetKeyAtPos(kByCodeNum, mid);
         return e == Err::kOk ? file_.Next() : e;
       }},
      {"unique key", kByNum, [&] { return file_.SetStart(kByNum); }},
      {"names", kByName,
       [&] {
         buf_ = MakePart("c", "", 0);
         return file_.SetKey(kByName);
       }},
      {"record order", kRecordOrder, [&] { return file_.GetByPos(mid); }},
  };
  for (const Case& c : cases) {
    for (Direction d : {Direction::kForward, Direction::kBackward}) {
      // One record, a small page, and more than the 120 records in the file, so that a fill also
      // runs into the end of the key.
      for (size_t max : {1u, 7u, 500u}) {
        SCOPED_TRACE(std::string(c.name) + (d == Direction::kForward ? " forward " : " backward ") +
                     std::to_string(max));
        ASSERT_EQ(c.place(), Err::kOk);
        Seen steps = Steps(d, max);
        // Notes which record single steps would give next, to compare with the read after the page
        // fill.
        Seen further = Steps(d, 1);
        ASSERT_EQ(c.place(), Err::kOk);
        const long before = file_.Pointer();
        const Part sentinel = MakePart("zzzz", "ZZ", 999);
        // Set after placing, because placing can itself fill the buffer.
        buf_ = sentinel;
        std::vector<Part> page(max);
        std::vector<long> recnos(max);
        // Starts at a value no case expects, so a call that forgets to set it is noticed.
        size_t read = 99;
        Err e = file_.ReadPage(d, max, page.data(), recnos.data(), &read);
        EXPECT_TRUE(SameBytes(buf_, sentinel));  // the buffer is left as it is
        // Happens when reading backward from the start or forward from the end. Then nothing is
        // read and the position must not move.
        if (steps.recnos.empty()) {
          EXPECT_EQ(e, Err::kNoRecord);
          EXPECT_EQ(read, 0u);
          EXPECT_EQ(file_.Pointer(), before);
        } else {
          // A page that is only partly filled because the key ended still counts as success; the
          // count tells how much arrived.
          EXPECT_EQ(e, Err::kOk);
          ASSERT_EQ(read, steps.recnos.size());
          recnos.resize(read);
          EXPECT_EQ(recnos, steps.recnos);
          for (size_t i = 0; i < read; ++i) EXPECT_TRUE(SameBytes(page[i], steps.parts[i])) << i;
          EXPECT_EQ(file_.Pointer(), steps.recnos.back());
        }
        EXPECT_EQ(Steps(d, 1).recnos, further.recnos);  // the next read goes on from there
      }
    }
  }
}

TEST_F(RecordReadsTest, LongRunOfEqualKeysComesInRecordNumberOrderFromAnyPlaceInIt) {
  std::vector<Part> parts;
  // Gives 12 "A" records and 588 "B" records with the same key value. The short value differs in
  // each record, but is not part of this key.
  for (int i = 0; i < 600; ++i) parts.push_back(MakePart("r", i % 50 == 0 ? "A" : "B", 0, i));
  ASSERT_EQ(file_.AddBatch(parts.data(), parts.size()), Err::kOk);
  std::vector<long> run;  // the "B" records, in record-number order
  for (int i = 0; i < 600; ++i)
    if (i % 50 != 0) run.push_back(i + 1);
  size_t from = 417;
  // Index 417 of the run is record 427, well inside it. Forward from here come the remaining 171
  // records; backward come 417 of the run and then the 12 "A" records.
  ASSERT_EQ(file_.SetKeyAtPos(kByCodeNum, run[from]), Err::kOk);
  std::vector<long> got(600);
  std::vector<Part> page(600);
  size_t read = 0;
  ASSERT_EQ(file_.ReadPage(Direction::kForward, 600, page.data(), got.data(), &read), Err::kOk);
  got.resize(read);
  EXPECT_EQ(got, std::vector<long>(run.begin() + static_cast<long>(from), run.end()));
  ASSERT_EQ(file_.SetKeyAtPos(kByCodeNum, run[from]), Err::kOk);
  // The resize above shortened the list, so it needs its full length again before the next fill
  // writes into it.
  got.assign(600, 0);
  ASSERT_EQ(file_.ReadPage(Direction::kBackward, 600, page.data(), got.data(), &read), Err::kOk);
  got.resize(read);
  std::vector<long> back(run.begin(), run.begin() + static_cast<long>(from));
  std::reverse(back.begin(), back.end());
  back.insert(back.end(), {551, 501, 451, 401, 351, 301, 251, 201, 151, 101, 51, 1});  // the "A"s
  EXPECT_EQ(got, back);
}

TEST_F(RecordReadsTest, WalkHandsWhatNextWouldAcrossItsChunks) {
  AddRuns(700);  // more than several chunks
  struct Case {
    KeyId key;
    Direction direction;
    size_t first;  // 0: the walk's own first chunk
    bool ahead;    // each chunk read ahead on the walk's thread
  };
  for (const Case& c : std::vector<Case>{{kByCodeNum, Direction::kForward, 0, false},
                                         {kByShort, Direction::kForward, 0, false},
                                         {kRecordOrder, Direction::kForward, 0, false},
                                         {kByCodeNum, Direction::kBackward, 15, false},
                                         {kRecordOrder, Direction::kBackward, 1000, false},
                                         {kByCodeNum, Direction::kForward, 0, true},
                                         {kByShort, Direction::kForward, 1, true},
                                         {kRecordOrder, Direction::kForward, 0, true},
                                         {kByCodeNum, Direction::kBackward, 15, true},
                                         {kRecordOrder, Direction::kBackward, 700, true}}) {
    SCOPED_TRACE(std::to_string(c.key) +
                 (c.direction == Direction::kForward ? " forward " : " backward ") +
                 std::to_string(c.first) + (c.ahead ? " ahead" : ""));
    bool forward = c.direction == Direction::kForward;
    auto place = [&] { return forward ? file_.SetStart(c.key) : file_.SetEnd(c.key); };
    ASSERT_EQ(place(), Err::kOk);
    Seen steps = Steps(c.direction, 10000);
    ASSERT_EQ(steps.recnos.size(), 700u);
    ASSERT_EQ(place(), Err::kOk);
    std::unique_ptr<RecordWalk> walk =
        c.first == 0 ? std::make_unique<RecordWalk>(file_)
                     : std::make_unique<RecordWalk>(file_, c.direction, c.first);
    if (c.ahead) walk->ReadAhead();
    Seen walked;
    Err e;
    while ((e = walk->Next()) == Err::kOk) {
      walked.recnos.push_back(file_.Pointer());
      walked.parts.push_back(buf_);
    }
    EXPECT_EQ(e, Err::kNoRecord);
    EXPECT_EQ(walk->Next(), Err::kNoRecord);
    EXPECT_EQ(walked.recnos, steps.recnos);
    for (size_t i = 0; i < walked.parts.size(); ++i)
      ASSERT_TRUE(SameBytes(walked.parts[i], steps.parts[i])) << i;
    // The position stands on the last record handed.
    EXPECT_EQ(forward ? file_.Previous() : file_.Next(), Err::kOk);
    EXPECT_EQ(file_.Pointer(), steps.recnos[698]);
  }
}

TEST_F(RecordReadsTest, WalkEndsWhereItsConditionFailsAndFollowsAPositionMovedByTheCaller) {
  AddRuns(400);
  buf_ = MakePart("", "B", 0);
  ASSERT_EQ(file_.SetKey(kByCodeNum), Err::kOk);
  Seen bs = Steps(Direction::kForward, 1000);
  // The steps ran on into the "C" records. Key order puts all of those after the last "B", so
  // removing them from the back is enough.
  while (!bs.parts.empty() && bs.parts.back().CODE != "B") {
    bs.parts.pop_back();
    bs.recnos.pop_back();
  }
  ASSERT_GT(bs.recnos.size(), 100u);

  // While the condition holds.
  buf_ = MakePart("", "B", 0);
  ASSERT_EQ(file_.SetKey(kByCodeNum), Err::kOk);
  // The condition looks at the buffer, so a record has to be loaded before it can be tested. That
  // is why the first failing record stays in the buffer as the current one.
  RecordWalk walk(file_, [&] { return buf_.CODE == "B"; });
  std::vector<long> seen;
  while (walk.Next() == Err::kOk) seen.push_back(file_.Pointer());
  // Ending on the condition reports the same error as running out of records.
  EXPECT_EQ(LastError(), Err::kNoRecord);
  EXPECT_EQ(seen, bs.recnos);
  EXPECT_EQ(buf_.CODE, "C");  // the first record past them, with the position on it
  long past = file_.Pointer();
  EXPECT_EQ(walk.Next(), Err::kNoRecord);  // and the walk stays ended
  EXPECT_EQ(file_.Pointer(), past);

  // The caller moves the position: the walk goes on from there.
  buf_ = MakePart("", "B", 0);
  ASSERT_EQ(file_.SetKey(kByCodeNum), Err::kOk);
  RecordWalk moved(file_);
  ASSERT_EQ(moved.Next(), Err::kOk);
  ASSERT_EQ(moved.Next(), Err::kOk);
  // Moves to just before the 51st "B" record, far from the two already handed. The walk must drop
  // whatever it has read ahead and continue from the file's position.
  ASSERT_EQ(file_.SetKeyAtPos(kByCodeNum, bs.recnos[50]), Err::kOk);
  ASSERT_EQ(moved.Next(), Err::kOk);
  EXPECT_EQ(file_.Pointer(), bs.recnos[50]);
  ASSERT_EQ(moved.Next(), Err::kOk);
  EXPECT_EQ(file_.Pointer(), bs.recnos[51]);
  // A rewrite that moves the current record in the key: the walk follows it.
  buf_.CODE = "A";
  ASSERT_EQ(file_.Put(), Err::kOk);
  ASSERT_EQ(moved.Next(), Err::kOk);
  EXPECT_EQ(buf_.CODE, "A");
  EXPECT_GT(file_.Pointer(), bs.recnos[51]);  // the "A" after it, in record-number order
}

TEST_F(RecordReadsTest, BadRecordEndsAPageFillAndTheWalkGoesOnPastIt) {
  for (int i = 1; i <= 6; ++i) AddPart(MakePart("p", "IS", i));
  file_.Close();
  Sql(file_.path(), "UPDATE records SET data=x'00' WHERE recno=3;");
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk);
  {
    const KeyId key = kRecordOrder;
    std::vector<Part> page(10);
    std::vector<long> recnos(10);
    size_t read = 0;
    ASSERT_EQ(file_.SetStart(key), Err::kOk);
    EXPECT_EQ(file_.ReadPage(Direction::kForward, 10, page.data(), recnos.data(), &read),
              Err::kInvalidFile);
    EXPECT_EQ(LastErrorText(), "RECORD 3 OF WRONG LENGTH");
    ASSERT_EQ(read, 2u);
    EXPECT_EQ(recnos[1], 2);
    EXPECT_EQ(file_.Pointer(), 3);  // on the bad record
    ASSERT_EQ(file_.ReadPage(Direction::kForward, 10, page.data(), recnos.data(), &read), Err::kOk);
    ASSERT_EQ(read, 3u);
    EXPECT_EQ(recnos[0], 4);

    ASSERT_EQ(file_.SetStart(key), Err::kOk);
    RecordWalk walk(file_);
    std::vector<std::pair<Err, long>> walked;
    for (Err e; (e = walk.Next()) != Err::kNoRecord;) walked.push_back({e, file_.Pointer()});
    std::vector<std::pair<Err, long>> expected = {{Err::kOk, 1},          {Err::kOk, 2},
                                                  {Err::kInvalidFile, 3}, {Err::kOk, 4},
                                                  {Err::kOk, 5},          {Err::kOk, 6}};
    EXPECT_EQ(walked, expected);
  }
  // Bad records deep in a long walk, at a chunk's first record and inside chunks: the walk that
  // reads ahead meets them where the walk that does not does.
  for (int i = 7; i <= 500; ++i) AddPart(MakePart("p", "IS", i));
  file_.Close();
  Sql(file_.path(), "UPDATE records SET data=x'00' WHERE recno IN (41, 100, 169, 300);");
  ASSERT_EQ(file_.Open(OpenMode::kShared), Err::kOk);
  std::vector<std::vector<std::pair<Err, long>>> walks;
  for (bool ahead : {false, true}) {
    ASSERT_EQ(file_.SetStart(kRecordOrder), Err::kOk);
    RecordWalk walk(file_);
    if (ahead) walk.ReadAhead();
    walks.emplace_back();
    for (Err e; (e = walk.Next()) != Err::kNoRecord;) walks.back().push_back({e, file_.Pointer()});
  }
  ASSERT_EQ(walks[0].size(), 500u);
  for (long bad : {3, 41, 100, 169, 300})
    EXPECT_EQ(walks[0][static_cast<size_t>(bad - 1)], std::make_pair(Err::kInvalidFile, bad));
  EXPECT_EQ(walks[1], walks[0]);
}

}  // namespace
}  // namespace kestrand::testing
