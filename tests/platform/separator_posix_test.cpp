/*
 * Checks on POSIX that only a leading '/' counts as a root, using a table of paths with their
 * expected root length and whether they are a root alone.
 */
#include "platform/separator.h"

#include <gtest/gtest.h>

namespace {

// Drive letters and shares mean nothing here: only the leading '/' is a root.
TEST(PathRootPosix, OnlyTheLeadingSeparator) {
  struct Row {
    const wchar_t* path;
    std::size_t root;
    bool is_root;
  };
  const Row rows[] = {
      {L"/", 1, true},     {L"/etc", 1, false}, {L"//server/share", 1, false},
      {L"D:\\", 0, false}, {L"D:", 0, false},   {L"site", 0, false},
      {L"", 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.root << " " << row.is_root);
    EXPECT_EQ(platform::Path_RootLength(row.path), row.root);
    EXPECT_EQ(platform::Path_IsRoot(row.path), row.is_root);
    // A complete root is expected exactly when any root exists, since '/' needs no drive.
    EXPECT_EQ(platform::Path_RootIsComplete(row.path), row.root > 0);
  }
}

}  // namespace
