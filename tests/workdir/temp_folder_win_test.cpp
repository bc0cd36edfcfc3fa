#include "workdir/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/process.h"
#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

class GetTmpPathWinTest : public ScratchTest {};

// The system's temporary folder decides (TMP, then TEMP, then the user's
// profile), as the system names it, its separator at the end.
TEST_F(GetTmpPathWinTest, TheSystemsTemporaryFolderDecides) {
  const std::wstring tmp = W(root_ / "tmp");
  const std::wstring temp = W(root_ / "temp");
  const struct {
    const char* name;
    std::optional<std::string> tmp, temp;
    std::wstring expected;
  } cases[] = {
      {"TMP first", N(tmp), N(temp), tmp + L"\\"},
      {"then TEMP", std::nullopt, N(temp), temp + L"\\"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    env_.Set("TMP", row.tmp);
    env_.Set("TEMP", row.temp);
    std::wstring own_below;
    EXPECT_EQ(GetTmpPath(own_below), row.expected);
    EXPECT_EQ(own_below, row.expected);
  }
}

// A temporary folder inside the Windows folder is the system's own: the
// shared documents' Temp\Temp stands in for it.
TEST_F(GetTmpPathWinTest, OneInsideTheWindowsFolderIsNotUsed) {
  env_.Set("TMP", N(platform::Process_SpecialFolder(36) + L"\\Temp"));
  EXPECT_EQ(GetTmpPath(), platform::Process_SpecialFolder(46) + L"\\Temp\\Temp");
}

}  // namespace
