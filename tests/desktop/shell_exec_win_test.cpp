#include "desktop/shell_exec.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/fd_capture.h"
#include "tests/support/probe_win.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kProbeVariable[] = L"FOLDWEB_SHELL_PROBE";
// Registered in the merged view of the classes, which the shell reads.
constexpr wchar_t kTestClass[] = L"foldweb.shelltest";
constexpr wchar_t kTestExtension[] = L".foldwebshelltest";

using test_support::Probe_ThisProgram;

// Started through the shell with FOLDWEB_SHELL_PROBE set, this test program
// plays the opened program: it writes the folder it started in, the show
// command its window was given (-1 for none) and its arguments, one a line,
// in UTF-16, to the file that names, and ends.
[[maybe_unused]] const bool kIsProbe = [] {
  const std::wstring record = test_support::Probe_Variable(kProbeVariable);
  if (record.empty()) return false;
  wchar_t folder[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryW(MAX_PATH + 1, folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : -1;
  std::wstring text = std::wstring(folder) + L"\n" + std::to_wstring(show) + L"\n";
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) text += std::wstring(words[i]) + L"\n";
  test_support::Probe_Write(record, text);
  ::ExitProcess(0);
}();

// Reads the items Execute hands over, and sets the one no setter sets.
class Probe : public S_Exec {
 public:
  void SetDirectory(const std::wstring& directory) {
    Directory = directory;
    DirectoryP = Directory.c_str();
  }
};

class ShellExecWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() /
        ("foldweb_shell_win_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "start here");
    ::SetEnvironmentVariableW(kProbeVariable, (root_ / "record").c_str());
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(kProbeVariable, nullptr);
    // A probe may still be ending in the folder it was started in.
    std::error_code error;
    for (int i = 0; i < 50 && fs::remove_all(root_, error) == static_cast<std::uintmax_t>(-1); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // What the probe wrote, one entry a line, once it has written it (within
  // 20 s); empty when it never ran.
  std::vector<std::wstring> Record() {
    const fs::path path = root_ / "record";
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::wstring> lines = test_support::Probe_Read(path);
    fs::remove(path);
    return lines;
  }

  static void SetValue(const std::wstring& key, const std::wstring& value) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  fs::path root_;
};

// The parameters reach the program as a command line, read by its run-time
// into arguments; it starts in the directory given, its window shown as asked.
TEST_F(ShellExecWinTest, AProgramGetsTheParametersTheFolderAndTheShowCommand) {
  Probe exec;
  exec.SetFile(Probe_ThisProgram().c_str());
  exec.SetParamaters(L"first \"two words\" \"C:\\a b\\\\\"");
  exec.SetDirectory((root_ / "start here").wstring());
  exec.SetShowCmd(SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(exec.Execute());
  EXPECT_EQ(Record(), (std::vector<std::wstring>{(root_ / "start here").wstring(), L"7", L"first",
                                                 L"two words", L"C:\\a b\\"}));
}

// With no file item the parameters text is the item, and no parameters go
// with it.
TEST_F(ShellExecWinTest, WithoutAFileTheParametersAreTheItem) {
  Probe exec;
  exec.SetParamaters(Probe_ThisProgram().c_str());
  ASSERT_TRUE(exec.Execute());
  const std::vector<std::wstring> record = Record();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[1], L"1");  // a normal window unless told otherwise
}

// A document type whose default verb is not "open": an unset verb takes the
// default, a set one is passed on as it is.
TEST_F(ShellExecWinTest, TheVerbIsTheDefaultUnlessOneIsSet) {
  // Removed by this test alone: the other tests of this file run beside it,
  // in processes of their own, and must not take its type away mid-test.
  struct Unregister {
    ~Unregister() {
      ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kTestExtension);
      ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kTestClass);
    }
  } unregister;
  SetValue(kTestExtension, L"foldweb.shelltest");
  SetValue(std::wstring(kTestClass) + L"\\shell", L"show");
  for (const wchar_t* verb : {L"show", L"open"}) {
    SetValue(std::wstring(kTestClass) + L"\\shell\\" + verb + L"\\command",
             L"\"" + Probe_ThisProgram() + L"\" " + verb + L" \"%1\"");
  }
  const fs::path document = root_ / "a document.foldwebshelltest";
  std::ofstream(document) << "x";
  struct Row {
    const wchar_t* verb;  // null: unset
    const wchar_t* ran;
  };
  for (const Row& row : {Row{nullptr, L"show"}, Row{L"open", L"open"}, Row{L"show", L"show"}}) {
    SCOPED_TRACE(testing::Message() << "verb " << (row.verb != nullptr ? "set" : "unset") << " ran "
                                    << std::string(row.ran, row.ran + std::wcslen(row.ran)));
    Probe exec;
    if (row.verb != nullptr) exec.SetOperation(row.verb);
    exec.SetFile(document.c_str());
    ASSERT_TRUE(exec.Execute());
    const std::vector<std::wstring> record = Record();
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[2], row.ran);
    EXPECT_EQ(record[3], document.wstring());
  }
}

// A refusal says on the error stream what was not opened and why; the
// trace record is written as before.
TEST_F(ShellExecWinTest, ARefusalIsReportedOnTheErrorStream) {
  const fs::path unknown = root_ / "data.foldwebunknown";
  std::ofstream(unknown) << "x";
  FdCapture err(2);
  S_Exec exec;
  exec.SetFile(unknown.c_str());
  EXPECT_FALSE(exec.Execute());
  // Nothing named is nothing the shell could find.
  EXPECT_FALSE(S_Exec().Execute());
  platform::Console_Flush(5000);
  const std::string shown = err.Take();
  EXPECT_NE(shown.find("foldweb: could not open \"" + unknown.string() +
                       "\": There is no application associated with the given file name extension."),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("foldweb: could not open \"\": The specified file was not found."), std::string::npos)
      << shown;
}

}  // namespace
