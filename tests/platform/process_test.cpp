/*
 * Tests the platform process helpers against what the test process can check about itself. It
 * covers environment lookup for set, empty, unset and malformed names, the executable's absolute
 * path, the current folder inside a deep non-ASCII tree, and a user name that ignores USER and
 * USERNAME. The last test runs wmain through RunAndExit inside EXPECT_EXIT, because the run ends
 * the whole process. The child reports each failed check through its own exit code.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_text.h"
#include "platform/separator.h"
#include "tests/support/process_env.h"
#include "tests/support/system.h"

namespace {

namespace fs = std::filesystem;

using test_support::RunAndExit;
using test_support::ScopedEnv;

// Env_Get returns nullopt for a variable that does not exist and an empty string for one set to
// nothing. The 1000-character value checks that a long result comes back whole.
TEST(EnvGet, TellsUnsetFromEmpty) {
  const std::string long_value(1000, 'v');
  // The value holds a space, an '=' and multi-byte UTF-8 sequences, so the wide result must equal
  // their decoded form.
  ScopedEnv set("FOLDWEB_TEST_VALUE", "a b=c \xc3\xa9 \xF0\x9F\x98\x80");
  ScopedEnv empty("FOLDWEB_TEST_EMPTY", "");
  // std::nullopt asks for the variable to be absent, not empty.
  ScopedEnv unset("FOLDWEB_TEST_UNSET", std::nullopt);
  ScopedEnv longer("FOLDWEB_TEST_LONG", long_value);

  EXPECT_EQ(platform::Env_Get(L"FOLDWEB_TEST_VALUE"), L"a b=c \u00e9 \U0001F600");
  EXPECT_EQ(platform::Env_Get(L"FOLDWEB_TEST_EMPTY"), L"");
  EXPECT_EQ(platform::Env_Get(L"FOLDWEB_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(platform::Env_Get(L"FOLDWEB_TEST_LONG"), std::wstring(1000, L'v'));
  // Names that no variable can have; the NUL would otherwise find the
  // variable named by the text before it.
  EXPECT_EQ(platform::Env_Get(L""), std::nullopt);
  EXPECT_EQ(platform::Env_Get(L"FOLDWEB_TEST_VALUE=a"), std::nullopt);
  // The explicit length 20 keeps the embedded NUL and the 'x': 18 characters of name, then NUL,
  // then 'x'. Without the count the literal would end at the NUL.
  EXPECT_EQ(platform::Env_Get(std::wstring(L"FOLDWEB_TEST_VALUE\0x", 20)), std::nullopt);
}

// stem() drops any extension, so the name check holds whether or not the file ends in .exe.
TEST(ProcessExecutablePath, NamesThisProgram) {
  const std::wstring path = platform::Process_ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(platform::Path_IsAbsolute(path));
  const fs::path file = test_support::PathFromUtf8(platform::OsText_Encode(path));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(file.stem(), "foldweb_platform_tests");
}

TEST(ProcessCurrentFolder, FollowsTheFolderNamedBeyondAscii) {
  const fs::path before = fs::current_path();
  const fs::path top = fs::temp_directory_path() / test_support::PathFromUtf8("foldweb_cwd_test \xc3\xa9");
  // A tree left over from an earlier failed run is cleared, so create_directories starts from
  // nothing.
  fs::remove_all(top);
  fs::path deep = top;
  // Three levels of 60 letters each, 'a', 'b' and 'c', make the path longer than 180 characters
  // before the last, non-ASCII component.
  for (int i = 0; i < 3; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  deep /= test_support::PathFromUtf8("\xF0\x9F\x98\x80");
  fs::create_directories(deep);
  fs::current_path(deep);
  const std::wstring folder = platform::Process_CurrentFolder();
  // The result is taken first, then the old folder is restored and the tree removed before the
  // check. A failing EXPECT therefore leaves neither behind.
  fs::current_path(before);
  fs::remove_all(top);

  EXPECT_EQ(folder, test_support::PathText(deep));
}

TEST(ProcessUserName, NamesTheUser) {
  // Independent of the variables that fallbacks might read.
  ScopedEnv user("USER", "someone-else");
  // Both variables get the same false value, so a fallback reading either one would fail the
  // EXPECT_NE.
  ScopedEnv username("USERNAME", "someone-else");
  const std::wstring name = platform::Process_UserName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name, L"someone-else");
}

// Runs in a child of its own: it changes how the whole process ends. wmain
// gets the stored arguments, each its own to change, and its result is
// returned.
int ChecksTheStoredArguments(int argc, wchar_t** argv) {
  const std::vector<std::wstring>* stored = platform::Process_Arguments();
  // Codes 10 to 13 each name the check that failed. 7 is the only success and is the code
  // EXPECT_EXIT waits for.
  if (stored == nullptr || stored->size() != static_cast<std::size_t>(argc) || argc < 1) return 10;
  // Like a C main's argv, the array must end in a null pointer after the last argument.
  if (argv[argc] != nullptr) return 11;
  for (int i = 0; i < argc; ++i) {
    if ((*stored)[static_cast<std::size_t>(i)] != argv[i]) return 12;
  }
  const std::wstring first = argv[0];
  // Writing into argv[0] must leave the stored copy unchanged, which shows wmain got buffers of
  // its own.
  argv[0][0] = L'#';
  if (platform::Process_Arguments()->front() != first) return 13;
  return 7;
}

TEST(ProcessRunWideMain, RunsWmainWithTheStoredArguments) {
  // The "threadsafe" style runs the death test by starting the test binary again instead of only
  // forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // "a b" holds a space yet must stay one argument, so the stored list has exactly two entries.
  EXPECT_EXIT(RunAndExit({"prog", "a b"}, ChecksTheStoredArguments), ::testing::ExitedWithCode(7), "");
}

}  // namespace
