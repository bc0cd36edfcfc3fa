/*
 * Tests the Windows path-root helpers. A table covers drive, share, device and bare-separator
 * forms, written with either separator. Path_IsRoot is then checked on paths that are nothing but
 * a root against paths that go past one.
 */
#include "platform/separator.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os_text.h"

namespace {

// Every way a Windows path can begin with a root, with either separator.
TEST(PathRootWin, LengthOfEachForm) {
  struct Row {
    const wchar_t* path;
    std::size_t root;
    bool complete;
  };
  // Worked count: "\\server\share\" is 2 + 6 + 1 + 5 + 1 = 15 characters, all of them root, and 14
  // without the last separator. "\\?\UNC\server\share\" adds "?\UNC\" to the same parts and
  // reaches 21.
  const Row rows[] = {
      {L"D:\\", 3, true},
      {L"D:/", 3, true},
      {L"d:", 2, true},
      {L"D:\\site\\page.html", 3, true},
      {L"D:site", 2, true},  // relative to the folder current on D:
      {L"\\\\server\\share\\", 15, true},
      {L"\\\\server\\share", 14, true},
      {L"//server/share/docs", 15, true},
      {L"\\\\?\\D:\\", 7, true},
      {L"\\\\?\\D:\\site", 7, true},
      {L"\\\\.\\D:\\", 7, true},
      {L"\\\\?\\UNC\\server\\share\\x", 21, true},
      {L"\\", 1, false},
      {L"/", 1, false},
      {L"\\site", 1, false},
      {L"/?", 1, false},
      {L"site", 0, false},
      {L".\\site", 0, false},
      {L"", 0, false},
      {L"1:\\", 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.path));
    EXPECT_EQ(platform::Path_RootLength(row.path), row.root);
    // A root without a drive, such as "\" or "/", has a length but is not complete.
    EXPECT_EQ(platform::Path_RootIsComplete(row.path), row.complete);
  }
}

TEST(PathRootWin, RootsAndNothingMore) {
  // "D:" with no separator still counts as a root, as does a bare "\".
  for (const wchar_t* root : {L"D:\\", L"D:", L"\\\\server\\share\\", L"\\\\?\\D:\\", L"\\"}) {
    SCOPED_TRACE(platform::OsText_Encode(root));
    EXPECT_TRUE(platform::Path_IsRoot(root));
  }
  for (const wchar_t* path : {L"D:\\x", L"\\x", L"\\\\server\\share\\x", L"", L"x"}) {
    SCOPED_TRACE(platform::OsText_Encode(path));
    EXPECT_FALSE(platform::Path_IsRoot(path));
  }
}

}  // namespace
