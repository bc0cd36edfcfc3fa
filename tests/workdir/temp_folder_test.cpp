/*
 * Checks, on every platform, Folder_Create, Folder_IsPrivate and Folder_CreatePrivate inside a
 * scratch root. Paths are given as wide strings and may mix backslashes, doubled separators and
 * trailing separators. Folder_Create must make every missing level and stop at a level that is a
 * regular file, keeping the levels it has already made. The two private-folder functions are given
 * folders below the top, equal to it, outside it, and with names that only begin like it.
 */
#include "workdir/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

class FolderCreateTest : public ScratchTest {};

// Each row lists the levels relative to root_ that must exist afterwards. "a" exists beforehand,
// so the last row succeeds with nothing to make.
TEST_F(FolderCreateTest, MakesEveryMissingLevel) {
  fs::create_directories(root_ / "a");
  const struct {
    const char* name;
    std::wstring path;
    std::vector<const char*> made;
  } cases[] = {
      {"several levels", W(root_) + L"/a/b/c/", {"a/b", "a/b/c"}},
      {"backslashes", W(root_) + L"\\x\\y", {"x", "x/y"}},
      {"doubled separators", W(root_) + L"//p//q", {"p", "p/q"}},
      {"an existing folder", W(root_) + L"/a", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(Folder_Create(row.path));
    for (const char* level : row.made) {
      SCOPED_TRACE(level);
      EXPECT_TRUE(fs::is_directory(root_ / level));
    }
  }
}

// A regular file in the path makes the call fail, whether it is the target or a level above it,
// and the file is left in place.
TEST_F(FolderCreateTest, StopsAtALevelThatIsAFile) {
  WriteBytes(root_ / "file", "x");
  EXPECT_FALSE(Folder_Create(W(root_ / "file")));
  EXPECT_FALSE(Folder_Create(W(root_ / "file" / "sub" / "deeper")));
  EXPECT_TRUE(fs::is_regular_file(root_ / "file"));
  // The levels made before the failing one stay.
  fs::create_directories(root_ / "up");
  WriteBytes(root_ / "up" / "f", "x");
  // Levels are made in order, so "made" exists before ".." leads back to "up/f", where the call
  // fails. The level already made is not undone.
  EXPECT_FALSE(Folder_Create(W(root_) + L"/made/../up/f/sub"));
  EXPECT_TRUE(fs::is_directory(root_ / "made"));
}

class FolderIsPrivateTest : public ScratchTest {};

TEST_F(FolderIsPrivateTest, EveryLevelBelowTheTopIsLookedAt) {
  const fs::path top = root_ / "top";
  ASSERT_TRUE(Folder_Create(W(top / "a" / "b" / "c")));
  fs::create_directories(root_ / "elsewhere");
  WriteBytes(top / "file", "x");
  const struct {
    const char* name;
    std::wstring top;
    std::wstring folder;
    bool is_private;
  } cases[] = {
      {"own levels", W(top), W(top / "a" / "b" / "c"), true},
      {"trailing separators", W(top) + L"/", W(top / "a" / "b" / "c") + L"/", true},
      {"the top itself", W(top), W(top), true},
      {"a file level", W(top), W(top / "file"), false},
      {"a missing level", W(top), W(top / "a" / "missing"), false},
      {"not below the top", W(top / "a"), W(root_ / "elsewhere"), false},
      {"a name that only begins like the top", W(top / "a"), W(top / "ab"), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Folder_IsPrivate(row.top, row.folder), row.is_private);
  }
}

// Folder_CreatePrivate also makes a missing top, but refuses below a regular file or outside the
// top. In each case the folder exists exactly when the call reports success.
TEST_F(FolderIsPrivateTest, CreatePrivateMakesNothingInsideALevelThatIsNoFolder) {
  const fs::path top = root_ / "top";
  fs::create_directories(top / "mine");
  WriteBytes(top / "file", "x");
  const struct {
    const char* name;
    std::wstring top;
    std::wstring folder;
    bool made;
  } cases[] = {
      {"new levels", W(top), W(top / "a" / "b"), true},
      {"a missing top", W(root_ / "newtop"), W(root_ / "newtop" / "c"), true},
      {"below an own level", W(top), W(top / "mine" / "d"), true},
      {"a file level", W(top), W(top / "file" / "d"), false},
      {"not below the top", W(top / "a"), W(root_ / "else"), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Folder_CreatePrivate(row.top, row.folder), row.made);
    // The narrow text is turned back into a path so the check looks at the same folder the wide
    // string named.
    EXPECT_EQ(fs::is_directory(test_support::PathFromUtf8(N(row.folder))), row.made);
  }
}

}  // namespace
