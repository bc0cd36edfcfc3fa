#pragma once
// Test support for the platform tests: a scratch folder per test, named
// after it, whose files are named in UTF-8 whatever the system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "tests/support/system.h"

namespace platform_test {

namespace fs = std::filesystem;

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / ("foldweb_" + std::string(test->test_suite_name()) + "_" + test->name() +
                                         "_" + std::to_string(test_support::ProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    // A test may leave a folder without the owner's write permission, or a
    // read-only file, which neither system removes as it is.
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // `name`, in UTF-8 and '/'-separated, inside the scratch folder.
  fs::path At(const std::string& name) const { return root_ / test_support::PathFromUtf8(name); }
  // The same as the system under test names it.
  std::wstring P(const std::string& name) const { return test_support::PathText(At(name)); }
  std::wstring Root() const { return test_support::PathText(root_); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path root_;
};

}  // namespace platform_test
