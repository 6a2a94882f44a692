// The fixture of the in-process procedure tests.
#include "tests/support/procedure_test.h"

#include <filesystem>

#include "data/globals.h"
#include "data/records.h"
#include "runtime/program.h"
#include "runtime/record_file.h"
#include "data/settings.h"

namespace kestrand::testing {
namespace {

// The four data files in the order the program opens them.
RecordFile* const* DataFiles() {
  // Built on the first call, so the file accessors don't run during static initialisation.
  static RecordFile* const files[] = {&data::WeaponsFile(), &data::InternalFile(),
                                      &data::MechFile(), &data::EnginesFile()};
  return files;
}
// Must equal the number of entries in DataFiles(), whose bare pointer carries no length.
constexpr int kDataFiles = 4;

}  // namespace

void ProcedureTest::SetUp() {
  cd_ = std::make_unique<ChangeDir>(dir_.path());
  screen_ = &screen::UseHeadless();
  SetExitHook([](int code) { throw ProgramExit{code}; });
  // A procedure registered by an earlier test must not run at this test's end.
  RegisterAtEnd(nullptr);
  RecordFile::SetHoldInterval(settings::kHoldSeconds);
  // These globals outlive a test, so each test starts them from known values.
  ACTION = 0;
  MESSAGE.clear();
  NET_MODE = settings::kNetMode;
}

// Closes the files while still in the test's directory, and leaves that directory before the
// fixture's destruction removes it.
void ProcedureTest::TearDown() {
  for (int i = 0; i < kDataFiles; ++i) DataFiles()[i]->Close();
  RegisterAtEnd(nullptr);
  SetExitHook(nullptr);
  cd_.reset();
}

void ProcedureTest::CopyFile(const std::string& shipped_dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::copy_file(std::filesystem::path(shipped_dir) / name, name,
                             std::filesystem::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << "copying " << name << " from " << shipped_dir << ": " << ec.message();
}

void ProcedureTest::OpenFilesFrom(const std::string& shipped_dir) {
  if (!shipped_dir.empty()) {
    for (const char* name : {"WEP1.DAT", "ENGINES.DAT", "INTERNAL.DAT"}) {
      CopyFile(shipped_dir, name);
      // ASSERT_FALSE leaves only CopyFile, so a failed copy has to be noticed here before the next
      // one.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  for (int i = 0; i < kDataFiles; ++i) {
    RecordFile& file = *DataFiles()[i];
    // Lets a test call this twice: a file still open from the first call is closed before it is
    // reopened.
    file.Close();
    // A file that is already there keeps its records; only a missing one is created.
    if (!std::filesystem::exists(file.path())) {
      ASSERT_EQ(file.Create(), Err::kOk) << "creating " << file.path();
      file.Close();
    }
    ASSERT_EQ(file.Open(OpenMode::kShared), Err::kOk)
        << "opening " << file.path() << ": " << LastErrorText();
  }
}

}  // namespace kestrand::testing
