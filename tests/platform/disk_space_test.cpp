#include "platform/disk_space.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;

class DiskSpaceTest : public platform_test::ScratchTest {};

TEST_F(DiskSpaceTest, AFolderGivesTheRoomOfItsFileSystem) {
  platform::DiskSpace disk;
  ASSERT_TRUE(platform::Disk_GetSpace(Root(), disk));
  EXPECT_GT(disk.total, 0u);
  EXPECT_LE(disk.free, disk.total);
  // The standard library asks the same of the system; the free room moves
  // with other writers, so only the size must agree.
  const fs::space_info space = fs::space(root_);
  EXPECT_EQ(disk.total, space.capacity);
}

TEST_F(DiskSpaceTest, WhatNamesNoFolderTellsNothing) {
  const struct {
    const char* name;
    std::wstring path;
  } cases[] = {
      {"empty", L""},
      {"missing", P("missing")},
      {"with a NUL", Root() + std::wstring(1, L'\0') + L"x"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    platform::DiskSpace disk{1, 1};
    EXPECT_FALSE(platform::Disk_GetSpace(row.path, disk));
    EXPECT_EQ(disk.free, 0u);
    EXPECT_EQ(disk.total, 0u);
  }
}

}  // namespace
