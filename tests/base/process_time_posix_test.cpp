/*
 * Tests GetCWD, SH_GetFolderPath and the helpers that read the stored arguments. GetCWD runs in
 * two folders on either side of its length limit. SH_GetFolderPath is checked per numeric id, with
 * HOME fixed and XDG_CACHE_HOME set or unset through ScopedEnv. Get_module_name and get_arg read
 * arguments stored at start-up, so those cases run in a child started by RunAndExit with a chosen
 * argument list, judged by exit code and standard error.
 */
#include "base/process_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_text.h"
#include "platform/process.h"
#include "tests/support/process_env.h"

// The arguments, the current folder and the special folders as POSIX gives
// them: arguments come from argv, so a child can be started with any list.
namespace {

namespace fs = std::filesystem;

using test_support::RunAndExit;
using test_support::ScopedEnv;

TEST(GetCWD, EmptyWhenLongerThanItsBuffer) {
  // Two sibling folders whose full paths are 259 and 260 characters long.
  const fs::path base = fs::temp_directory_path() / "foldweb_cwd_length";
  fs::remove_all(base);
  fs::path prefix = base / std::string(100, 'p');
  // used counts the prefix plus the separator before the last component. So 259 - used letters
  // give a full path of exactly 259 characters, and 260 - used give one more.
  const std::size_t used = test_support::PathText(prefix).size() + 1;
  // The prefix must leave room for the last component's letters.
  ASSERT_LT(used, 250u);
  const fs::path fits = prefix / std::string(259 - used, 'f');
  const fs::path too_long = prefix / std::string(260 - used, 'f');
  fs::create_directories(fits);
  fs::create_directories(too_long);

  const fs::path before = fs::current_path();
  fs::current_path(fits);
  const std::wstring at_fits = GetCWD();
  fs::current_path(too_long);
  const std::wstring at_too_long = GetCWD();
  // The current folder is restored and the tree removed before any EXPECT runs, so a failure
  // leaves neither behind.
  fs::current_path(before);
  fs::remove_all(base);

  EXPECT_EQ(at_fits.size(), 259u);
  EXPECT_EQ(at_fits, test_support::PathText(fits));
  // A path one character over the limit comes back empty rather than cut short.
  EXPECT_EQ(at_too_long, L"");
  EXPECT_EQ(GetCWD(), test_support::PathText(before));
}

TEST(SH_GetFolderPath, KnownIdsUpToTheBufferSize) {
  ScopedEnv home("HOME", "/home/u");
  struct Row {
    std::optional<std::string> xdg_cache_home;
    std::int32_t csidl;
    std::wstring expected;
  };
  // longest is 529 characters, the most that id 46 returns; one character more gives the empty
  // string.
  const std::string longest = "/" + std::string(528, 'c');
  // Id 46 reads XDG_CACHE_HOME and falls back to HOME plus "/.cache" when it is unset. The ids 26
  // and -1 give the empty string.
  const Row rows[] = {
      {std::nullopt, 46, L"/home/u/.cache"},
      {"/cache", 46, L"/cache"},
      {longest, 46, std::wstring(longest.begin(), longest.end())},
      {longest + "c", 46, L""},
      {std::nullopt, 36, L"/usr"},
      {std::nullopt, 37, L"/usr/bin"},
      {std::nullopt, 38, L"/opt"},
      {std::nullopt, 26, L""},
      {std::nullopt, -1, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.csidl) + " " + row.xdg_cache_home.value_or("(unset)"));
    ScopedEnv xdg("XDG_CACHE_HOME", row.xdg_cache_home);
    EXPECT_EQ(SH_GetFolderPath(row.csidl), row.expected);
    // The four-argument form must give the same result as the one-argument form.
    EXPECT_EQ(SH_GetFolderPath(nullptr, row.csidl, nullptr, 0), row.expected);
  }
}

// Get_module_name compares with the stored arguments, so each case runs in
// a child started the way the program starts.
class GetModuleNameTest : public ::testing::Test {
 protected:
  // The "threadsafe" style runs each death test in a fresh run of the test binary rather than a
  // fork of this process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exit codes 1 and 2 tell which of the two calls disagreed with the executable's path. Asking
// twice shows whether the output repeats.
int AsksTwice(int, wchar_t**) {
  const std::wstring exe = platform::Process_ExecutablePath();
  if (Get_module_name(nullptr) != exe) return 1;
  if (Get_module_name(nullptr) != exe) return 2;
  return 0;
}

// `text` as a regular expression that matches exactly it.
std::string Literally(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Each regular-expression metacharacter gets a backslash in front, so a path holding '.' or
    // '+' matches only itself.
    if (std::string(".[]{}()*+?^$|\\").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string ExecutablePath() { return platform::OsText_Encode(platform::Process_ExecutablePath()); }

TEST_F(GetModuleNameTest, SilentWhenTheFirstArgumentIsTheFullPath) {
  // With the full path as the first argument nothing may be written: standard error must be empty.
  EXPECT_EXIT(RunAndExit({ExecutablePath(), "x"}, AsksTwice), ::testing::ExitedWithCode(0), "^$");
}

TEST_F(GetModuleNameTest, WritesBothNamesOnEveryCallWhenTheyDiffer) {
  const std::string both = Literally(ExecutablePath()) + "\nfoldweb\n";
  // When the first argument differs from the executable's path, each call writes the path and the
  // argument on lines of their own, so the pair is matched twice.
  EXPECT_EXIT(RunAndExit({"foldweb"}, AsksTwice), ::testing::ExitedWithCode(0), "^" + both + both + "$");
}

TEST_F(GetModuleNameTest, WarnsOnceAboutAnEmptyArgumentList) {
  // With no arguments, the warning and the path are written once for the two calls.
  EXPECT_EXIT(RunAndExit({}, AsksTwice), ::testing::ExitedWithCode(0),
              "^::get_arv\\(\\) \\.\\.\\. empty\n" + Literally(ExecutablePath()) + "\n$");
}

int CopiesTheArguments(int, wchar_t**) {
  // get_arg returns a copy: clearing it leaves the stored list, read through get_argv, at two
  // entries.
  std::vector<std::wstring> copy = get_arg();
  if (copy != std::vector<std::wstring>{L"prog", L"a b"}) return 1;
  copy.clear();
  if (get_argv()->size() != 2) return 2;
  return 0;
}

TEST_F(GetModuleNameTest, ArgumentListComesFromTheStoredArguments) {
  // This test process stored no arguments. The child gets "prog" and "a b", with the space kept
  // inside one argument.
  EXPECT_TRUE(get_arg().empty());  // nothing stored in this process
  EXPECT_EXIT(RunAndExit({"prog", "a b"}, CopiesTheArguments), ::testing::ExitedWithCode(0), "");
}

}  // namespace
