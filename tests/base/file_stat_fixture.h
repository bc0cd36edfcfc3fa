#pragma once
// The scratch folder the file-status tests of every system share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_stat.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

namespace fs = std::filesystem;

// Shows the recorded error number, which no slot reports.
class ErrorOf : public F_Stat {
 public:
  using F_Stat::F_Stat;
  std::int32_t Number() const { return err_no_; }
};

// A folder with a file of three bytes, an empty file and a sub-folder; the
// current folder is moved into it for the relative names.
class FileStatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_support::ScratchFolder("foldweb_file_stat_test_");
    fs::create_directories(root_ / "folder");
    Write("file.txt", "abc");
    Write("empty", "");
    before_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(before_);
    fs::remove_all(root_);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }

  std::wstring P(const std::string& name) const { return test_support::PathText(root_ / name); }

  // Every existence query of one path; `file` is File_IsExist without
  // needSize, `file_with_size` with it.
  static void ExpectExistence(const std::wstring& path, bool folder, bool file, bool file_with_size) {
    EXPECT_EQ(Folder_IsExist(path.c_str()), folder);
    EXPECT_EQ(Folder_IsNothing(path), !folder);
    EXPECT_EQ(File_IsExist(path.c_str(), false), file);
    EXPECT_EQ(File_IsNothing(path), !file);
    EXPECT_EQ(File_IsExist(path.c_str(), true), file_with_size);
  }

  // F_Stat of one path: whether it fails and whether it names a folder.
  static void ExpectStatus(const std::wstring& path, bool error, bool directory) {
    const F_Stat st(path.c_str());
    EXPECT_EQ(st.IsError(), error);
    EXPECT_EQ(st.IsDirectory(), directory);
    EXPECT_EQ(F_Stat::IsDirectory(path.c_str()), directory);
  }

  fs::path root_;
  fs::path before_;
};
