#include "base/process_time.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_text.h"
#include "platform/process.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

// The arguments, the current folder and the special folders as Windows gives
// them: the arguments are the process's own command line, whoever started it.
namespace {

namespace fs = std::filesystem;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring EnvText(const char* name) {
  return platform::OsText_Decode(test_support::GetEnv(name).value_or(""));
}

// The system refuses a current folder too long for the buffer, so only the
// plain case can be seen.
TEST(GetCWD, GivesTheCurrentFolder) {
  const fs::path scratch = test_support::ScratchFolder("foldweb_cwd_");
  fs::create_directories(scratch);
  const fs::path before = fs::current_path();
  fs::current_path(scratch);
  const std::wstring at_scratch = GetCWD();
  fs::current_path(before);
  fs::remove_all(scratch);
  EXPECT_EQ(at_scratch, test_support::PathText(scratch));
  EXPECT_EQ(GetCWD(), test_support::PathText(before));
}

TEST(SH_GetFolderPath, TheShellsFolders) {
  const std::wstring windows = EnvText("SystemRoot");
  ASSERT_FALSE(windows.empty());
  struct Row {
    std::int32_t csidl;
    std::wstring expected;
  };
  const Row rows[] = {
      {46, EnvText("PUBLIC") + L"\\Documents"},
      {36, windows},
      {37, windows + L"\\system32"},
      {38, EnvText("ProgramFiles")},
      {-1, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.csidl);
    EXPECT_EQ(Lower(SH_GetFolderPath(row.csidl)), Lower(row.expected));
    EXPECT_EQ(Lower(SH_GetFolderPath(nullptr, row.csidl, nullptr, 0)), Lower(row.expected));
  }
}

std::vector<std::wstring> CommandLine() {
  std::vector<std::wstring> arguments;
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) arguments.emplace_back(split[i]);
  ::LocalFree(split);
  return arguments;
}

TEST(GetModuleName, ArgumentsAreTheCommandLine) {
  const std::vector<std::wstring> arguments = CommandLine();
  ASSERT_FALSE(arguments.empty());
  EXPECT_EQ(get_arg(), arguments);
  EXPECT_EQ(get_argv()->size(), arguments.size());
}

// Get_module_name writes to the error stream, so it runs in a child.
int AsksTwice() {
  const std::wstring exe = platform::Process_ExecutablePath();
  if (Get_module_name(nullptr) != exe) std::exit(1);
  if (Get_module_name(nullptr) != exe) std::exit(2);
  std::exit(0);
}

// `text` as a regular expression that matches exactly it.
std::string Literally(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string(".[]{}()*+?^$|\\").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

TEST(GetModuleName, NamesBothOnEveryCallOnlyWhenTheInvocationNameDiffers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::wstring exe = platform::Process_ExecutablePath();
  const std::wstring invoked = CommandLine().front();
  const std::string both = Literally(platform::OsText_Encode(exe)) + "\r?\n" +
                           Literally(platform::OsText_Encode(invoked)) + "\r?\n";
  EXPECT_EXIT(AsksTwice(), ::testing::ExitedWithCode(0), invoked == exe ? "^$" : "^" + both + both + "$");
}

}  // namespace
