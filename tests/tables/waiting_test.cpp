// A form that saves while another station keeps the file locked (the sqlite3 tool in a write
// transaction, as a long backup or a paused script would): the wait is shown, the user may give
// the save up and keep the form with its values, and the save goes through once the lock is gone,
// however long it lasted. The program never ends for it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/station_wait.h"
#include "runtime/keys.h"
#include "tables/tables.h"
#include "tests/support/locker.h"
#include "tests/tables/tables_fixture.h"

namespace kestrand::testing {
namespace {

using namespace kestrand::keys;

constexpr const char* kWaiting = "Waiting for another station...";

class WaitingTest : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    common::InstallStationWait();
    recno_ = AddWeapon("GUN");
    ASSERT_EQ(data::WeaponsFile().GetByPos(recno_), Err::kOk);
  }
  void TearDown() override {
    screen().on_present = nullptr;
    RecordFile::SetWaitHook(nullptr);
    TablesTest::TearDown();
  }
  // The weapon's ITEM as stored.
  std::string StoredItem() {
    OtherStation<data::WepRecord> other(data::WepLayout(), "WEP1.DAT");
    EXPECT_EQ(other.file().GetByPos(recno_), Err::kOk);
    return other.rec.ITEM.trimmed();
  }
  bool NoticeSent() { return screen().PresentedText().find(kWaiting) != std::string::npos; }
  // Types `item` into the change form of the weapon and saves it with Ctrl-Enter; `meanwhile`
  // scripts what comes after that key. The form must end with the save, and the program must
  // not end.
  void ChangeAndSave(const std::string& item, const std::function<void()>& meanwhile) {
    screen().Type(item);
    screen().Keys({kCtrlEnter});
    meanwhile();
    ExpectNoMoreWaits();
    ACTION = 2;
    EXPECT_EQ(ExitCodeOf(UPD_WEAPONS), -1) << "the program ended";
    screen().on_present = nullptr;
    EXPECT_EQ(ACTION, 0);
    EXPECT_EQ(screen().pending(), 0u);
    EXPECT_EQ(StoredItem(), item);
    EXPECT_FALSE(std::filesystem::exists("ERROR.LOG"));
  }
  long recno_ = 0;
};

// The file locked by another station's write, or the record held by another station (saving it,
// or stopped while it did): the wait is shown, Esc gives the save up, the form stays with the
// values typed, and the save goes through once the other station lets go.
TEST_F(WaitingTest, GivingUpKeepsTheFormAndItsValuesUntilTheSaveCanGoThrough) {
  struct Case {
    const char* name;
    bool lock_the_file;  // else hold the record
  };
  for (const Case& c : {Case{"the file locked", true}, Case{"the record held", false}}) {
    SCOPED_TRACE(c.name);
    NewScreen();
    ASSERT_EQ(data::WeaponsFile().GetByPos(recno_), Err::kOk);
    Locker locker("WEP1.DAT");
    OtherStation<data::WepRecord> other(data::WepLayout(), "WEP1.DAT");
    ASSERT_TRUE(c.lock_the_file ? locker.Lock() : other.file().Hold(recno_) == Err::kOk);
    const std::string before = StoredItem();
    const std::string item = c.lock_the_file ? "RIFLE" : "MORTAR";
    bool seen = false;
    screen().on_present = [&] { seen = seen || NoticeSent(); };
    ChangeAndSave(item, [&] {
      screen().TypeAhead({kEsc});  // seen while the save waits: give it up
      screen().Then([&] {
        EXPECT_TRUE(seen) << "the wait was never shown";
        EXPECT_TRUE(screen().Contains("Not saved: the file is busy")) << screen().Text();
        EXPECT_TRUE(screen().Contains(item)) << screen().Text();
        EXPECT_EQ(StoredItem(), before);
        if (c.lock_the_file) {
          EXPECT_TRUE(locker.Unlock());
        } else {
          other.file().Release();
        }
      });
      screen().Keys({kCtrlEnter});
    });
  }
}

// Longer than the five seconds after which a write once failed: the user keeps waiting, the
// notice stays, and the save goes through when the other station lets go.
TEST_F(WaitingTest, AWaitLongerThanTheOldTimeoutEndsInTheSave) {
  Locker locker("WEP1.DAT");
  ASSERT_TRUE(locker.Lock());
  int shown = 0;
  bool unlocked = false;
  screen().on_present = [&] {
    if (!NoticeSent()) return;
    ++shown;
    if (!unlocked && locker.HeldFor(6)) unlocked = locker.Unlock();
  };
  ChangeAndSave("CANNON", [] {});
  EXPECT_TRUE(unlocked);
  EXPECT_GT(shown, 1) << "the notice is sent again while the wait lasts";
}

// Keys typed while the notice is up are the user's next keys: they are kept, in order, for
// after the wait, and only Esc among them gives the wait up (a wait that cannot be given up
// leaves even Esc for later). The wait takes no key as the last key.
TEST_F(WaitingTest, KeysTypedDuringTheWaitAreKeptForAfterIt) {
  screen().Keys({'L'});
  ASSERT_EQ(screen::ReadKey(), 'L');
  const std::string path = "WEP1.DAT";
  const WaitState shown{.kind = WaitKind::kHold, .seconds = 1.0, .can_give_up = true, .path = path};
  screen().TypeAhead({'a', 'b'});
  EXPECT_TRUE(common::WaitForStation(shown));
  screen().TypeAhead({'c', kEsc, 'd', kEsc});
  EXPECT_FALSE(common::WaitForStation(shown)) << "Esc behind other keys did not give up";
  EXPECT_EQ(screen::LastKey(), 'L');
  screen().TypeAhead({kEsc, 'e'});
  const WaitState read{.kind = WaitKind::kRead, .seconds = 1.0, .can_give_up = false, .path = path};
  EXPECT_TRUE(common::WaitForStation(read));
  std::vector<int> after;
  while (screen::KeyWaiting()) after.push_back(screen::ReadKey());
  EXPECT_EQ(after, (std::vector<int>{'a', 'b', 'c', 'd', kEsc, 'e'}));
}

}  // namespace
}  // namespace kestrand::testing
