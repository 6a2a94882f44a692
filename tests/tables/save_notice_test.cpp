// The notice shown after a mech is saved: it compares the record just written with the file
// and rewrites it, whatever another station did to it in between.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tables/tables.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {
namespace {

class SaveNoticeTest : public TablesTest {
 protected:
  // Every mech in the file as (name, tonnage).
  static std::vector<std::pair<std::string, int>> Mechs() {
    std::vector<std::pair<std::string, int>> mechs;
    RecordFile& f = data::MechFile();
    EXPECT_EQ(f.SetStart(kRecordOrder), Err::kOk);
    while (f.Next() == Err::kOk) mechs.emplace_back(MEC.MECH_NAME.trimmed(), MEC.TONNAGE);
    return mechs;
  }
};

TEST_F(SaveNoticeTest, RewritesTheRecordWhateverHappenedMeanwhile) {
  struct Case {
    const char* name;
    // What another station does between the editor's write and the notice.
    std::function<void(OtherStation<data::MecRecord>&, long recno)> meanwhile;
    int tonnage;  // of the one record in the file afterwards
  };
  const Case cases[] = {
      {"unchanged", [](OtherStation<data::MecRecord>&, long) {}, 100},
      {"deleted meanwhile",
       [](OtherStation<data::MecRecord>& o, long recno) {
         ASSERT_EQ(o.file().Hold(recno), Err::kOk);
         ASSERT_EQ(o.file().Delete(), Err::kOk);
       },
       100},
      {"changed meanwhile",
       [](OtherStation<data::MecRecord>& o, long recno) {
         ASSERT_EQ(o.file().Hold(recno), Err::kOk);
         o.rec.TONNAGE = 95;
         ASSERT_EQ(o.file().Put(), Err::kOk);
       },
       95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScreen();
    OtherStation<data::MecRecord> other(data::MecLayout(), "MECH.DAT");
    RecordFile& f = data::MechFile();
    f.ClearBuffer();
    MEC.MECH_NAME = "ATLAS";
    MEC.MEC_TYPE = "N";
    MEC.TECH_BASE = "I";
    MEC.TONNAGE = 100;
    ASSERT_EQ(f.Add(), Err::kOk);
    long recno = f.Pointer();
    c.meanwhile(other, recno);

    ExpectNoMoreWaits();
    ACTION = 2;
    TESTTT();
    EXPECT_EQ(ACTION, 0);
    EXPECT_EQ(static_cast<int>(MEC.TONNAGE), c.tonnage) << "the buffer holds what was written";
    EXPECT_EQ(Mechs(), (std::vector<std::pair<std::string, int>>{{"ATLAS", c.tonnage}}));
    EXPECT_FALSE(screen().Contains("Adding Mech To File")) << "the notice closes";
    EXPECT_TRUE(MESSAGE.blank());

    ASSERT_EQ(f.Hold(f.Pointer()), Err::kOk);
    ASSERT_EQ(f.Delete(), Err::kOk);
  }
}

// The notice reads no key: it must still reach the terminal, before the record is written, and
// it must be the notice that is sent, not the screen under it.
TEST_F(SaveNoticeTest, TheNoticeIsSentThoughNoKeyIsRead) {
  RecordFile& f = data::MechFile();
  f.ClearBuffer();
  MEC.MECH_NAME = "ATLAS";
  MEC.MEC_TYPE = "N";
  ASSERT_EQ(f.Add(), Err::kOk);
  bool sent = false;
  screen().on_present = [&] {
    const std::string shown = screen().PresentedText();
    sent = sent || (shown.find("Adding Mech To File") != std::string::npos &&
                    shown.find("Please Wait") != std::string::npos);
  };
  ExpectNoMoreWaits();
  ACTION = 2;
  TESTTT();
  screen().on_present = nullptr;
  EXPECT_EQ(ACTION, 0);
  EXPECT_TRUE(sent);
}

}  // namespace
}  // namespace kestrand::testing
