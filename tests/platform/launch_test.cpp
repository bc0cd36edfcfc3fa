#include "platform/launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// What the launcher does alike on every system: nothing holding a NUL is
// handed on, and only program files count as programs.
class LaunchSharedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("foldweb_launch_shared_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "notes.txt") << "not a program";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(LaunchSharedTest, NothingHoldingANulIsStarted) {
  EXPECT_FALSE(platform::Launch_IsProgram(std::wstring(L"prog\0.exe", 9)));
  EXPECT_EQ(platform::Launch_Run(std::wstring(L"prog\0.exe", 9), {}), 2);
  // Checked before the program is looked for.
  EXPECT_EQ(platform::Launch_Run((root_ / "missing").wstring(), {L"a", std::wstring(L"b\0c", 3)}), 1);
}

TEST_F(LaunchSharedTest, OnlyAProgramFileIsAProgram) {
  for (const fs::path& path : {root_ / "folder", root_ / "notes.txt", root_ / "missing", fs::path()}) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(platform::Launch_IsProgram(path.wstring()));
  }
}

TEST_F(LaunchSharedTest, AMissingProgramIsAFileNotFound) {
  EXPECT_EQ(platform::Launch_Run((root_ / "missing").wstring(), {}), 2);
  EXPECT_EQ(platform::Launch_Run(L"", {}), 2);
}

}  // namespace
