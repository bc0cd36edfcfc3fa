#include "desktop/pickers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Only a mapped network drive is renamed: a local drive, a path without a
// drive letter and one too short to hold one come back as they are.
TEST(PickersWin, OnlyANetworkDriveGetsItsNetworkName) {
  wchar_t system[MAX_PATH + 1] = {};
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH + 1), 2u);
  const std::wstring local = std::wstring(system, 2) + L"\\docs\\a.txt";
  ASSERT_EQ(::GetDriveTypeW((local.substr(0, 2) + L"\\").c_str()), static_cast<UINT>(DRIVE_FIXED));
  for (const std::wstring& path :
       {local, local.substr(0, 2), std::wstring(L"docs\\a.txt"), std::wstring(L"Z"), std::wstring(L""),
        std::wstring(L"\\\\server\\share\\a.txt"), std::wstring(L"Q:\\no such drive"),
        std::wstring(L"a:b")}) {
    SCOPED_TRACE(testing::Message() << "path of " << path.size() << " characters");
    EXPECT_EQ(W_get_remote_name(path), path);
  }
}

}  // namespace
