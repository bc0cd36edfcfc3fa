#include "platform/dir.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os_text.h"
#include "platform/separator.h"
#include "tests/platform/platform_test_support.h"

namespace {

using DirReadTest = platform_test::ScratchTest;

std::vector<std::wstring> Names(const std::vector<platform::DirEntry>& entries) {
  std::vector<std::wstring> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

TEST_F(DirReadTest, ListsEveryEntrySortedWithoutRegardToCase) {
  Write("b.txt", "x");
  Write("A.html", "x");
  Write("c", "x");
  Write("_under", "x");
  Write(".hidden", "x");
  std::filesystem::create_directory(At("Docs"));
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  // Upper-case order, as a case-insensitive file system keeps it: '_' after
  // the letters, '.' before them.
  const std::vector<std::wstring> want = {L".",     L"..", L".hidden", L"A.html",
                                          L"b.txt", L"c",  L"Docs",    L"_under"};
  EXPECT_EQ(Names(got), want);
}

// The same listing with its names as bytes: each the UTF-8 the wide name
// encodes to, in the same order, folders the same.
TEST_F(DirReadTest, NamesAsBytesAreTheSameListing) {
  for (const char* name : {"b.txt", "A.html", "caf\xC3\xA9.html", "\xE6\x97\xA5\xE6\x9C\xAC", "z"})
    Write(name, "x");
  std::filesystem::create_directory(At("Docs"));
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  std::vector<platform::DirEntryBytes> bytes;
  ASSERT_TRUE(platform::Dir_ReadBytes(Root(), bytes));
  ASSERT_EQ(bytes.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(bytes[i].name, platform::OsText_Encode(got[i].name));
    EXPECT_EQ(bytes[i].is_folder, got[i].is_folder);
  }
  EXPECT_FALSE(platform::Dir_ReadBytes(Root() + L"/missing", bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(DirReadTest, OrderDoesNotDependOnTheUsersLocale) {
  // The process runs under the plain C locale here, which folds ASCII only.
  Write("\xC3\xA9" "b", "x");  // e-acute, small
  Write("\xC3\x89" "a", "x");  // E-acute, capital
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[2].name, L"\u00C9a");
  EXPECT_EQ(got[3].name, L"\u00E9b");
}

TEST_F(DirReadTest, FolderFlag) {
  Write("file", "x");
  std::filesystem::create_directory(At("dir"));
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  struct Row {
    const wchar_t* name;
    bool folder;
  };
  const Row rows[] = {{L".", true}, {L"..", true}, {L"dir", true}, {L"file", false}};
  ASSERT_EQ(got.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(got[i].name, rows[i].name);
    EXPECT_EQ(got[i].is_folder, rows[i].folder);
  }
}

// Names beyond ASCII come back whole, a character outside the first plane
// included (one code point, or a surrogate pair where wchar_t is 16 bits).
TEST_F(DirReadTest, NamesBeyondAsciiComeBackWhole) {
  const std::string names[] = {"caf\xC3\xA9", "smile \xF0\x9F\x98\x80.txt"};
  for (const std::string& name : names) Write(name, "x");
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  const std::vector<std::wstring> listed = Names(got);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(std::find(listed.begin(), listed.end(), platform::OsText_Decode(name)), listed.end());
  }
}

TEST_F(DirReadTest, WhatIsNoReadableFolderListsNothing) {
  Write("file", "x");
  const std::wstring cases[] = {Root() + L"/nosuch", Root() + L"/file", Root() + L"/file/",
                                Root() + std::wstring(1, L'\0') + L"x", L""};
  for (const std::wstring& path : cases) {
    SCOPED_TRACE(platform::OsText_Encode(path));
    std::vector<platform::DirEntry> got = {{L"stale", false}};
    EXPECT_FALSE(platform::Dir_Read(path, got));
    EXPECT_TRUE(got.empty());
  }
}

TEST_F(DirReadTest, TrailingSeparatorIsAccepted) {
  Write("one", "x");
  for (const wchar_t separator : {L'/', platform::kPathSeparator}) {
    std::vector<platform::DirEntry> got;
    ASSERT_TRUE(platform::Dir_Read(Root() + separator, got));
    EXPECT_EQ(got.size(), 3u);
  }
}

}  // namespace
