#include "platform/dir.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/platform_test_support.h"

namespace {

using DirReadWinTest = platform_test::ScratchTest;

// Names are one file whatever their case: the second write lands in the
// first file, and the listing holds it once, under the name it was made with.
TEST_F(DirReadWinTest, NamesEqualButForCaseAreOneEntry) {
  Write("page.htm", "x");
  Write("PAGE.HTM", "y");
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].name, L"page.htm");
  EXPECT_EQ(Read("page.htm"), "y");
}

// Hidden and read-only entries are listed like any other: the index page
// decides what to show.
TEST_F(DirReadWinTest, HiddenAndReadOnlyEntriesAreListed) {
  Write("hidden.txt", "x");
  Write("locked.txt", "x");
  std::filesystem::create_directory(At("folder"));
  ASSERT_TRUE(::SetFileAttributesW(P("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesW(P("locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW(P("folder").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2].name, L"folder");
  EXPECT_TRUE(got[2].is_folder);
  EXPECT_EQ(got[3].name, L"hidden.txt");
  EXPECT_FALSE(got[3].is_folder);
  EXPECT_EQ(got[4].name, L"locked.txt");
  ::SetFileAttributesW(P("locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
