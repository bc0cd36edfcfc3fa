#pragma once
// Test support for the working-folder tests: a scratch folder per test with
// the temporary and cache folders pointed into it, file times set days back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os_text.h"
#include "tests/support/system.h"

namespace workdir_test {

namespace fs = std::filesystem;

inline std::wstring W(const fs::path& p) { return test_support::PathText(p); }
inline std::string N(const std::wstring& w) { return platform::OsText_Encode(w); }

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Sets the modification time `days` days and `seconds` seconds back from now.
// NOTE: Windows' C library cannot date a folder: one keeps its own time there.
inline void SetAge(const fs::path& p, int days, int seconds = 0) {
  const auto then = std::chrono::system_clock::now() - std::chrono::hours(24 * days) - std::chrono::seconds(seconds);
  std::error_code error;
  fs::last_write_time(p, std::chrono::file_clock::from_sys(then), error);
  if (error && !fs::is_directory(p)) throw fs::filesystem_error("cannot set the file's age", p, error);
}

inline fs::perms Mode(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; }

// Environment variables set for one test and restored after it.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) test_support::PutEnv(name, value);
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) saved_[name] = test_support::GetEnv(name);
    test_support::PutEnv(name, value);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A scratch folder per test: root/tmp is the temporary folder (named by the
// system's variable for it, the others of TMP and TEMP unset) and root/cache
// the shared documents folder where the environment names it (XDG_CACHE_HOME).
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bool inherited = false;
    root_ = test_support::PathFromUtf8(RunPrefix(inherited) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // NOTE: a death test's child works in its parent's folder, which holds
    // the file the parent catches the child's error stream in.
    if (!inherited) fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "cache");
    env_.Set("TMP", std::nullopt);
    env_.Set("TEMP", std::nullopt);
    env_.Set(test_support::TempFolderVariable(), N(W(root_ / "tmp")));
    env_.Set("XDG_CACHE_HOME", (root_ / "cache").string());
  }
  void TearDown() override {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  ScopedEnv env_;

 private:
  // The start of every scratch folder's path, made of the first process's
  // temporary folder and id. A death test's child that runs the test afresh
  // (every one on Windows) inherits it, and so works in the parent's folder
  // rather than below the temporary folder the parent set.
  static std::string RunPrefix(bool& inherited) {
    static const char* const kVariable = "FOLDWEB_TEST_SCRATCH";
    static const bool from_parent = test_support::GetEnv(kVariable).has_value();
    inherited = from_parent;
    if (const auto prefix = test_support::GetEnv(kVariable)) return *prefix;
    const std::string prefix = N(W(fs::temp_directory_path() / "foldweb_workdir_test_")) +
                               std::to_string(test_support::ProcessId());
    test_support::PutEnv(kVariable, prefix);
    return prefix;
  }
};

// The names in `folder`, sorted.
inline std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace workdir_test
