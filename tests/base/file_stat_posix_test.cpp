#include "base/file_stat.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/base/file_stat_fixture.h"

namespace {

TEST_F(FileStatTest, ChangeTimeIsWhenTheStatusChanged) {
  const auto at = [](std::int64_t seconds) {
    return std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  };
  fs::last_write_time(root_ / "file.txt", at(1'500'000'000));
  EXPECT_GT(F_Stat(P("file.txt").c_str()).GetCTime(), 1'500'000'000);  // changed just now
}

// "/" is the root folder here, and a backslash is an ordinary character of
// a name: "\" and "\\share" are names in the current folder.
TEST_F(FileStatTest, RootAndBackslashNames) {
  ExpectStatus(L"/", false, true);
  ExpectStatus(L"//", false, true);
  ExpectExistence(L"/", true, true, true);
  ExpectExistence(L"\\", false, false, false);

  // Without '/' the name reaches the system unchanged: here a relative name
  // with a trailing backslash, first missing, then a file of that name.
  ExpectStatus(L"folder\\", true, false);
  Write("folder\\", "");
  EXPECT_TRUE(F_Stat(L"folder\\").IsRegular());

  // A name beginning with two backslashes is only tested for existence.
  Write("\\\\share", "");
  ExpectExistence(L"\\\\share", true, true, true);
}

}  // namespace
