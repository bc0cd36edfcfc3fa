#include "platform/launch.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/probe_win.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kProbeVariable[] = L"FOLDWEB_LAUNCH_PROBE";

using test_support::Probe_ThisProgram;

// Started by the launcher with FOLDWEB_LAUNCH_PROBE set, this test program
// plays the started program: it writes what reached it to the file that
// names (its process id, whether its standard output is the null device, then
// its arguments, one a line, in UTF-16) and ends with its first argument as exit
// code; "linger" waits a minute instead.
[[maybe_unused]] const bool kIsProbe = [] {
  const std::wstring record = test_support::Probe_Variable(kProbeVariable);
  if (record.empty()) return false;
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::wstring text = std::to_wstring(::GetCurrentProcessId()) + L"\n";
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  text += (out != nullptr && ::GetFileType(out) == FILE_TYPE_CHAR) ? L"null\n" : L"other\n";
  for (int i = 1; i < count; ++i) {
    text += std::wstring(words[i]) + L"\n";
  }
  test_support::Probe_Write(record, text);
  if (count > 1 && std::wstring(words[1]) == L"linger") ::Sleep(60000);
  ::ExitProcess(count > 1 ? static_cast<UINT>(std::wcstoul(words[1], nullptr, 10)) : 0);
}();

class LaunchWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("foldweb_launch_win_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::SetEnvironmentVariableW(kProbeVariable, (root_ / "record").c_str());
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(kProbeVariable, nullptr);
    fs::remove_all(root_);
  }

  // What the probe wrote, one entry a line; empty when it never ran.
  std::vector<std::wstring> Record() const { return test_support::Probe_Read(root_ / "record"); }

  fs::path Touch(const std::string& name) {
    std::ofstream(root_ / name) << "x";
    return root_ / name;
  }

  fs::path root_;
};

TEST_F(LaunchWinTest, EachArgumentArrivesWhole) {
  const std::vector<std::vector<std::wstring>> rows = {
      {L"plain", L"two words", L""},
      {L"say \"hi\"", L"\"", L"\\\"", L"a\\\\\"b"},
      {L"C:\\Program Files\\", L"tail\\\\", L"\\\\server\\share"},
      {L"%PATH%", L"^&|<>()", L"tab\there"},
      {L"\u00e9t\u00e9 \u6f22\u5b57 \U0001F600"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.front()));
    std::vector<std::wstring> arguments = {L"0"};
    arguments.insert(arguments.end(), row.begin(), row.end());
    ASSERT_EQ(platform::Launch_Run(Probe_ThisProgram(), arguments), 33);
    const std::vector<std::wstring> record = Record();
    ASSERT_GE(record.size(), 2u);
    EXPECT_EQ(record[1], L"null") << "its standard output is not the null device";
    EXPECT_EQ(std::vector<std::wstring>(record.begin() + 2, record.end()), arguments);
  }
}

TEST_F(LaunchWinTest, MapsTheProgramsEarlyExitCode) {
  const struct {
    const wchar_t* code;
    int expected;
  } rows[] = {{L"0", 33}, {L"2", 2}, {L"3", 31}, {L"1", 1}, {L"7", 1}, {L"3221225477", 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.code)));
    EXPECT_EQ(platform::Launch_Run(Probe_ThisProgram(), {row.code}), row.expected);
  }
}

TEST_F(LaunchWinTest, AProgramStillRunningCountsAsLaunched) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::Launch_Run(Probe_ThisProgram(), {L"linger"}), 33);
  // Far below the program's minute: the call did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  const std::vector<std::wstring> record = Record();
  ASSERT_FALSE(record.empty());
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::wcstoul(record[0].c_str(), nullptr, 10));
  ASSERT_NE(process, nullptr);
  ::TerminateProcess(process, 0);
  ::WaitForSingleObject(process, 10000);
  ::CloseHandle(process);
}

// A handle value alone proves nothing in the started program (another
// handle of its own may have the same number): what shows inheritance is
// that the file, opened without sharing, is free again once the server has
// closed it while the started program still runs.
TEST_F(LaunchWinTest, TheServersHandlesStayWithTheServer) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::wstring held = (root_ / "held").wstring();
  const HANDLE file = ::CreateFileW(held.c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::Launch_Run(Probe_ThisProgram(), {L"linger"}), 33);
  ::CloseHandle(file);
  const HANDLE again = ::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
  const DWORD error = again == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  if (again != INVALID_HANDLE_VALUE) ::CloseHandle(again);
  const std::vector<std::wstring> record = Record();
  ASSERT_FALSE(record.empty());
  const HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::wcstoul(record[0].c_str(), nullptr, 10));
  ASSERT_NE(process, nullptr);
  ::TerminateProcess(process, 0);
  ::WaitForSingleObject(process, 10000);
  ::CloseHandle(process);
  EXPECT_EQ(error, 0u) << "the started program holds the server's file";
}

TEST_F(LaunchWinTest, WhatCannotBeStartedSaysWhy) {
  EXPECT_EQ(platform::Launch_Run((root_ / "missing.exe").wstring(), {}), 2);
  EXPECT_EQ(platform::Launch_Run((root_ / "no folder" / "x.exe").wstring(), {}), 2);
  EXPECT_EQ(platform::Launch_Run(Touch("text.exe").wstring(), {}), 11);
  EXPECT_EQ(platform::Launch_Run(L"C:\\a\"b.exe", {}), 2);
}

TEST_F(LaunchWinTest, ProgramsAreKnownByTheirExtension) {
  fs::create_directories(root_ / "folder.exe");
  const struct {
    fs::path path;
    bool program;
  } rows[] = {
      {Touch("tool.exe"), true},   {Touch("TOOL2.EXE"), true},  {Touch("old.com"), true},
      {Touch("script.bat"), false}, {Touch("script.cmd"), false}, {Touch("page.html"), false},
      {Touch("exe"), false},       {root_ / "folder.exe", false}, {fs::path(Probe_ThisProgram()), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.string());
    EXPECT_EQ(platform::Launch_IsProgram(row.path.wstring()), row.program);
  }
}

// The shell's own results reach the caller; an address is opened by the
// end-to-end tests, which give the desktop a fake browser.
TEST_F(LaunchWinTest, TheShellsRefusalsAreItsOwnCodes) {
  EXPECT_EQ(platform::Launch_Open((root_ / "missing.html").wstring()), 2);
  EXPECT_EQ(platform::Launch_Open(Touch("data.foldwebunknown").wstring()), 31);
  EXPECT_EQ(platform::Launch_Open(L""), 2);
  EXPECT_EQ(platform::Launch_Open(std::wstring(L"http://a\0b", 10)), 1);
}

}  // namespace
