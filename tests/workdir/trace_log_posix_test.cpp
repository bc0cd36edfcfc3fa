/*
 * Checks Vantre_Trace on POSIX, each call inside an EXPECT_EXIT child so its process-wide state
 * and exit-time sweep never reach the test process. Logs go to root/tmp/Vantre.tmp/_trace_/WC, in
 * files named by month, day and hour. The folders must be owner-only and the log read-write for
 * the owner only. When a level on that path is open to all or is a symlink, nothing may be written
 * or swept. A test skips if the hour changes while it runs, because the log name would change with
 * it.
 */
#include "workdir/trace_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/process_time.h"
#include "tests/workdir/workdir_test_support.h"
#include "workdir/temp_folder.h"

namespace {

using namespace workdir_test;
using namespace std::string_literals;

// Returns month, day, underscore and hour, each part two digits, for seven characters in all: the
// log file's name without ".txt".
std::string HourStamp() {
  const std::tm local = test_support::LocalTime(std::time(nullptr));
  char text[16] = {};
  std::strftime(text, sizeof text, "%m%d_%H", &local);
  return text;
}

// The trace writer keeps process-wide state (the first trace sweeps) and the
// sweep is carried out at exit: every trace here runs in a child process.
class TraceLogPosixDeathTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    trace_ = root_ / "tmp" / "Vantre.tmp" / "_trace_";
    wc_ = trace_ / "WC";
  }
  fs::path trace_, wc_;
};

TEST_F(TraceLogPosixDeathTest, TheFoldersAndTheLogAreTheUsersAlone) {
  const std::string hour = HourStamp();
  // The child exits 0 only when Vantre_Trace reports success.
  EXPECT_EXIT(std::exit(Vantre_Trace(L"one") ? 0 : 1), ::testing::ExitedWithCode(0), "");
  if (HourStamp() != hour) GTEST_SKIP() << "the hour changed during the test";
  EXPECT_EQ(Mode(trace_), fs::perms::owner_all);
  EXPECT_EQ(Mode(wc_), fs::perms::owner_all);
  EXPECT_EQ(Mode(wc_ / (hour + ".txt")), fs::perms::owner_read | fs::perms::owner_write);
}

// In each row one level on the way to the log is unfit, so the trace must fail and leave the old
// ".txt" files in the link targets untouched.
TEST_F(TraceLogPosixDeathTest, NothingIsWrittenOrSweptInAFolderThatIsNotTheUsersOwn) {
  const fs::path elsewhere = root_ / "elsewhere";
  const struct {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"the suite folder is writable by all",
       [&] {
         fs::create_directories(elsewhere);
         fs::create_directories(wc_);
         fs::permissions(trace_.parent_path(), fs::perms::all, fs::perm_options::replace);
       }},
      // Through a link, the sweep would delete old ".txt" files of any
      // folder of the user's.
      {"the trace folder is a link",
       [&] {
         fs::create_directories(elsewhere / "WC");
         fs::create_directories(trace_.parent_path());
         fs::create_directory_symlink(elsewhere, trace_);
       }},
      {"the WC folder is a link",
       [&] {
         fs::create_directories(elsewhere);
         fs::create_directories(trace_);
         fs::create_directory_symlink(elsewhere, wc_);
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh tree, because the previous row's links and modes would
    // otherwise carry over.
    fs::remove_all(root_ / "tmp" / "Vantre.tmp");
    fs::remove_all(elsewhere);
    row.arrange();
    std::vector<fs::path> precious;
    for (const fs::path& old : {elsewhere / "precious.txt", elsewhere / "WC" / "precious.txt"}) {
      if (!fs::is_directory(old.parent_path())) continue;
      WriteBytes(old, "keep");
      // Thirty days old, old enough to be removed by any sweep that reached them.
      SetAge(old, 30);
      precious.push_back(old);
    }
    // The exit code is inverted: the child exits 0 only when Vantre_Trace reports failure.
    EXPECT_EXIT(std::exit(Vantre_Trace(L"x") ? 1 : 0), ::testing::ExitedWithCode(0), "");
    for (const fs::path& old : precious) {
      SCOPED_TRACE(old.string());
      EXPECT_EQ(ReadBytes(old), "keep");
    }
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      // No name in the scratch tree may begin with the current month and day, the first five
      // characters of the stamp, so no log for today was written anywhere.
      EXPECT_NE(entry.path().filename().string().substr(0, 5), HourStamp().substr(0, 5)) << entry.path();
    }
  }
}

}  // namespace
