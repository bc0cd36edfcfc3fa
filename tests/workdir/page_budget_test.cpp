#include "workdir/page_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "platform/disk_space.h"
#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;
constexpr std::uint64_t GiB = 1024 * MiB;
constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();

TEST(PageBudgetRoomTest, DecidesByTheRunsPagesAndTheRoomLeft) {
  const struct {
    const char* name;
    std::uint64_t free, total, kept, more;
    Page_room expected;
  } cases[] = {
      {"a roomy disk, a page of a large folder", 100 * GiB, 200 * GiB, 0, 670 * KiB, Page_room::Keep},
      {"the budget reached to the byte", 100 * GiB, 200 * GiB, GiB - 10, 10, Page_room::Keep},
      {"one byte past the budget", 100 * GiB, 200 * GiB, GiB - 10, 11, Page_room::Budget_spent},
      {"a spent budget asked for nothing", 100 * GiB, 200 * GiB, GiB, 0, Page_room::Keep},
      {"a spent budget asked for a byte", 100 * GiB, 200 * GiB, GiB, 1, Page_room::Budget_spent},
      {"a page larger than any budget does not wrap", 100 * GiB, 200 * GiB, 1, kAll, Page_room::Budget_spent},
      {"kept past the budget does not wrap", 100 * GiB, 200 * GiB, kAll, 0, Page_room::Budget_spent},
      // 5 % of 10 GiB is half a GiB: the 1 GiB floor counts.
      {"1 GiB left free to the byte", GiB + 100, 10 * GiB, 0, 100, Page_room::Keep},
      {"one byte under 1 GiB free", GiB + 100, 10 * GiB, 0, 101, Page_room::Disk_low},
      // 5 % of 100 GiB is 5 GiB: the share counts.
      {"5 % left free to the byte", 5 * GiB + 1000, 100 * GiB, 0, 1000, Page_room::Keep},
      {"one byte under 5 % free", 5 * GiB + 1000, 100 * GiB, 0, 1001, Page_room::Disk_low},
      {"2 GiB free of 1 TiB is under 5 %", 2 * GiB, 1024 * GiB, 0, 0, Page_room::Disk_low},
      {"a page larger than the free room does not wrap", 10, 1024 * GiB, 0, 20, Page_room::Disk_low},
      {"a small file system never keeps a page", 512 * MiB, 512 * MiB, 0, 0, Page_room::Disk_low},
      {"a file system of no size", 0, 0, 0, 0, Page_room::Disk_low},
      {"both limits passed: the budget is named", 10, 1024 * GiB, GiB, 20, Page_room::Budget_spent},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PageBudget_Room(row.free, row.total, row.kept, row.more), row.expected);
  }
}

TEST(PageBudgetTest, NoFolderKeepsNothing) {
  PageBudget budget;
  EXPECT_FALSE(budget.Begin(L""));
  EXPECT_FALSE(budget.Take(0));
}

// Large counts on a real folder: only what is counted is large, nothing is
// written.
class PageBudgetCountTest : public ScratchTest {};

TEST_F(PageBudgetCountTest, PagesAreCountedAsTheyAreWrittenAndOnlyKeptOnesStay) {
  const std::wstring folder = W(root_ / "tmp");
  platform::DiskSpace disk;
  ASSERT_TRUE(platform::Disk_GetSpace(folder, disk));
  // Room for a whole budget above the floor, with some to spare.
  if (disk.free < 2 * GiB || PageBudget_Room(disk.free - 2 * GiB, disk.total, 0, 0) != Page_room::Keep) {
    GTEST_SKIP() << "the scratch disk has too little room to count a whole budget on";
  }
  PageBudget budget;
  ASSERT_TRUE(budget.Begin(folder));
  EXPECT_TRUE(budget.Take(300 * MiB));
  EXPECT_TRUE(budget.Take(300 * MiB));
  budget.Kept();
  // A page given up (its write failed) counts for nothing...
  ASSERT_TRUE(budget.Begin(folder));
  EXPECT_TRUE(budget.Take(300 * MiB));
  // ... so the next one has the rest of the budget, to the byte.
  ASSERT_TRUE(budget.Begin(folder));
  EXPECT_TRUE(budget.Take(GiB - 600 * MiB - 10));
  budget.Kept();
  // A page that would pass the budget is refused at the piece that would...
  ASSERT_TRUE(budget.Begin(folder));
  EXPECT_TRUE(budget.Take(10));
  EXPECT_FALSE(budget.Take(1));
  // ... and no later page is begun.
  EXPECT_FALSE(budget.Begin(folder));
  EXPECT_FALSE(budget.Begin(folder));
}

}  // namespace
