#include "platform/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>

#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/process_env.h"

namespace {

namespace fs = std::filesystem;

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A drive path (Z:\ under Wine, where the Unix root is drive Z), ending
// in the program's own file name.
TEST(ProcessExecutablePathWin, IsADrivePathToTheProgram) {
  const std::wstring path = platform::Process_ExecutablePath();
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), L":\\");
  EXPECT_TRUE(EndsWith(Upper(path), L"\\FOLDWEB_PLATFORM_TESTS.EXE")) << platform::OsText_Encode(path);
  EXPECT_EQ(path.find(L'/'), std::wstring::npos);
}

// The ids the system asks for name existing folders; the system folder
// lies in the Windows folder.
TEST(ProcessSpecialFolderWin, NamesExistingFolders) {
  for (const int csidl : {46, 36, 37, 38}) {
    SCOPED_TRACE(csidl);
    const std::wstring folder = platform::Process_SpecialFolder(csidl);
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder.substr(1, 2), L":\\");
    EXPECT_TRUE(fs::is_directory(fs::path(folder)));
  }
  const std::wstring windows = Upper(platform::Process_SpecialFolder(36));
  EXPECT_EQ(Upper(platform::Process_SpecialFolder(37)).rfind(windows + L"\\", 0), 0u);
  EXPECT_EQ(platform::Process_SpecialFolder(-1), L"");
}

using ProcessPathsWinTest = platform_test::ScratchTest;

// The temporary folder is the one TMP names, with the separator at its end.
TEST_F(ProcessPathsWinTest, TempPathFollowsTmp) {
  test_support::ScopedEnv tmp("TMP", platform::OsText_Encode(Root()));
  EXPECT_EQ(platform::Process_TempPath(), Root() + L"\\");
}

// A short (8.3) name comes back in its long form; what has no long form
// comes back as it is.
TEST_F(ProcessPathsWinTest, LongPathUndoesShortNames) {
  fs::create_directories(At("a long folder name"));
  Write("a long folder name/a long file name.text", "x");
  const std::wstring long_path = Root() + L"\\a long folder name\\a long file name.text";
  wchar_t short_path[MAX_PATH + 1] = {};
  const DWORD n = ::GetShortPathNameW(long_path.c_str(), short_path, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
  EXPECT_NE(std::wstring(short_path), long_path);
  EXPECT_EQ(Upper(platform::Process_LongPath(short_path)), Upper(long_path));
  EXPECT_EQ(platform::Process_LongPath(P("missing")), P("missing"));
  EXPECT_EQ(platform::Process_LongPath(L""), L"");
}

}  // namespace
