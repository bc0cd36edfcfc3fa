#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os_text.h"
#include "tests/support/process_env.h"

namespace {

namespace fs = std::filesystem;

using test_support::RunAndExit;
using test_support::ScopedEnv;

TEST(EnvGetPosix, CarriesBytesThatAreNotUtf8) {
  ScopedEnv set("FOLDWEB_TEST_VALUE", "a \xc3\xa9 \xff");
  EXPECT_EQ(platform::Env_Get(L"FOLDWEB_TEST_VALUE"), L"a \u00e9 \xdcff");
}

TEST(ProcessExecutablePathPosix, IsTheProgramFileItself) {
  const std::wstring path = platform::Process_ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), L'/');
  const fs::path file(platform::OsText_Encode(path));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(file.filename(), "foldweb_platform_tests");
}

TEST(ProcessCurrentFolderPosix, FollowsLongAndNonUtf8Folders) {
  const fs::path before = fs::current_path();
  // Longer than the first buffer tried, with a name that is not UTF-8.
  fs::path deep = fs::temp_directory_path() / "foldweb_cwd_test \xff";
  fs::remove_all(deep);
  for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  fs::current_path(deep);
  const std::wstring folder = platform::Process_CurrentFolder();
  fs::current_path(before);
  fs::remove_all(fs::temp_directory_path() / "foldweb_cwd_test \xff");

  EXPECT_EQ(folder, platform::OsText_Decode(deep.native()));
  EXPECT_NE(folder.find(L"\xdcff"), std::wstring::npos);
}

TEST(ProcessSpecialFolderPosix, MapsTheKnownIds) {
  struct Row {
    std::optional<std::string> xdg_cache_home;
    std::optional<std::string> home;
    int csidl;
    std::wstring expected;
  };
  const Row rows[] = {
      {"/x/cache", "/home/u", 46, L"/x/cache"},
      {"/x/cache//", "/home/u", 46, L"/x/cache"},
      // The base-directory rules ignore a relative or empty value.
      {"relative/cache", "/home/u", 46, L"/home/u/.cache"},
      {"", "/home/u/", 46, L"/home/u/.cache"},
      {std::nullopt, "/home/u", 46, L"/home/u/.cache"},
      {std::nullopt, "/", 46, L"/.cache"},
      {std::nullopt, "", 46, L""},
      {std::nullopt, std::nullopt, 46, L""},
      {std::nullopt, "/home/u", 36, L"/usr"},
      {std::nullopt, "/home/u", 37, L"/usr/bin"},
      {std::nullopt, "/home/u", 38, L"/opt"},
      {std::nullopt, "/home/u", 0, L""},
      {std::nullopt, "/home/u", 5, L""},
      {std::nullopt, "/home/u", -1, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.xdg_cache_home.value_or("(unset)") + " " + row.home.value_or("(unset)") + " " +
                 std::to_string(row.csidl));
    ScopedEnv xdg("XDG_CACHE_HOME", row.xdg_cache_home);
    ScopedEnv home("HOME", row.home);
    EXPECT_EQ(platform::Process_SpecialFolder(row.csidl), row.expected);
  }
}

// Each case runs in a child of its own: the limit is the whole process's.
// The exit code says what went wrong: 0 when the soft limit was raised to
// the hard one and reported as such.
int RaisesTheSoftLimit(rlim_t soft, rlim_t hard) {
  const struct rlimit start = {soft, hard};
  if (::setrlimit(RLIMIT_NOFILE, &start) != 0) return 10;
  if (platform::Process_OpenFileLimit() != soft) return 11;
  if (!platform::Process_RaiseOpenFileLimit()) return 12;
  struct rlimit now {};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return 13;
  if (now.rlim_cur != hard || now.rlim_max != hard) return 14;
  if (platform::Process_OpenFileLimit() != hard) return 15;
  // A second call finds nothing left to raise.
  return platform::Process_RaiseOpenFileLimit() ? 0 : 16;
}

TEST(ProcessOpenFileLimitPosix, TheSoftLimitIsRaisedToTheHardOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct rlimit current {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &current), 0);
  const struct {
    rlim_t soft;
    rlim_t hard;
  } rows[] = {{64, 64}, {64, 256}, {256, 4096}, {1024, current.rlim_max}};
  for (const auto& row : rows) {
    // Only root may raise a hard limit; an unlimited one stands for fs.nr_open.
    if (row.hard > current.rlim_max || row.soft > row.hard || row.hard == RLIM_INFINITY) continue;
    SCOPED_TRACE(std::to_string(row.soft) + ":" + std::to_string(row.hard));
    EXPECT_EXIT(std::exit(RaisesTheSoftLimit(row.soft, row.hard)), ::testing::ExitedWithCode(0), "");
  }
}

// Each Process_RunWideMain case runs in a child of its own: it changes how
// the whole process treats signals.
class RunWideMainPosixTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

int ChecksItsArguments(int argc, wchar_t** argv) {
  const std::vector<std::wstring> expected = {L"prog", L"a b", L"\u00e9", L"\xdcff\xdcfe"};
  if (argc != 4 || argv[4] != nullptr) return 10;
  for (int i = 0; i < argc; ++i) {
    if (expected[static_cast<std::size_t>(i)] != argv[i]) return 11 + i;
  }
  const std::vector<std::wstring>* stored = platform::Process_Arguments();
  if (stored == nullptr || *stored != expected) return 20;
  // The arguments are wmain's own to change.
  argv[0][0] = L'P';
  if (platform::Process_Arguments()->front() != L"prog") return 21;
  return 7;
}

TEST_F(RunWideMainPosixTest, DecodesAndStoresTheArguments) {
  EXPECT_EQ(platform::Process_Arguments(), nullptr);
  EXPECT_EXIT(RunAndExit({"prog", "a b", "\xc3\xa9", "\xff\xfe"}, ChecksItsArguments),
              ::testing::ExitedWithCode(7), "");
}

int CountsNoArguments(int argc, wchar_t** argv) {
  const std::vector<std::wstring>* stored = platform::Process_Arguments();
  return argc == 0 && argv[0] == nullptr && stored != nullptr && stored->empty() ? 0 : 1;
}

TEST_F(RunWideMainPosixTest, AcceptsAnEmptyArgumentVector) {
  EXPECT_EXIT(RunAndExit({}, CountsNoArguments), ::testing::ExitedWithCode(0), "");
}

// The signal to raise, for the wmain below (which cannot capture).
int g_raised = 0;

int Raises(int, wchar_t**) {
  std::raise(g_raised);
  return 5;
}

// SIGPIPE comes with a client gone away, SIGXFSZ with a write past the
// file-size limit; either would otherwise end the server.
TEST_F(RunWideMainPosixTest, IgnoresSigpipeAndSigxfsz) {
  for (const int raised : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(raised);
    g_raised = raised;
    EXPECT_EXIT(RunAndExit({"prog"}, Raises), ::testing::ExitedWithCode(5), "");
  }
}

// The signal to send, for the wmain below (which cannot capture).
const char* g_signal_name = "";

struct SaysGoodbye {
  ~SaysGoodbye() { std::fputs("static destroyed\n", stderr); }
};

int WaitsForASignal(int, wchar_t**) {
  static SaysGoodbye goodbye;
  std::atexit([] { std::fputs("atexit ran\n", stderr); });
  // A shell outside this process sends the signal, as a terminal or a
  // service manager would.
  const std::string command = std::string("(sleep 0.1; kill -") + g_signal_name + " $PPID) >/dev/null 2>&1 &";
  if (std::system(command.c_str()) != 0) return 2;
  for (int i = 0; i < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 3;  // never reached when the signal ends the process
}

TEST_F(RunWideMainPosixTest, EndSignalsRunTheExitHandlers) {
  for (const char* name : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(name);
    g_signal_name = name;
    EXPECT_EXIT(RunAndExit({"prog"}, WaitsForASignal), ::testing::ExitedWithCode(0),
                "atexit ran\nstatic destroyed\n");
  }
}

}  // namespace
