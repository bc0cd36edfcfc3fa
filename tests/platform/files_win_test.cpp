#include "platform/files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::OpenFailure;

using FilesWinTest = platform_test::ScratchTest;

DWORD RawAttributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

// Another process holding a file without sharing it (an editor, a virus
// scanner) is what a later attempt may get past.
TEST_F(FilesWinTest, AFileHeldUnsharedIsTransient) {
  Write("held.txt", "x");
  const HANDLE held = ::CreateFileW(P("held.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (const wchar_t* mode : {L"rb", L"ab"}) {
    SCOPED_TRACE(platform::OsText_Encode(mode));
    OpenFailure why = OpenFailure::None;
    std::FILE* f = platform::Files_Open(P("held.txt"), mode, why);
    if (f != nullptr) std::fclose(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(why, OpenFailure::Transient);
  }
  ::CloseHandle(held);
  OpenFailure why = OpenFailure::Lasting;
  std::FILE* f = platform::Files_Open(P("held.txt"), L"ab", why);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// Device names reach a device in any folder; no mode opens one.
TEST_F(FilesWinTest, DeviceNamesAreNeverOpened) {
  for (const std::wstring& path : {std::wstring(L"NUL"), P("nul"), P("NUL.txt")}) {
    for (const wchar_t* mode : {L"rb", L"wb", L"ab"}) {
      SCOPED_TRACE(platform::OsText_Encode(path + L" " + mode));
      OpenFailure why = OpenFailure::None;
      std::FILE* f = platform::Files_Open(path, mode, why);
      if (f != nullptr) std::fclose(f);
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(why, OpenFailure::Lasting);
    }
  }
}

// The new content stays hidden while it is written and shows once in place.
TEST_F(FilesWinTest, TheFileBesideIsHiddenUntilInPlace) {
  Write("page.htm", "old");
  std::wstring temporary;
  OpenFailure why = OpenFailure::Lasting;
  std::FILE* f = platform::Files_CreateBeside(P("page.htm"), temporary, why);
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_NE(RawAttributes(temporary) & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_TRUE(platform::Files_PutInPlace(temporary, P("page.htm")));
  EXPECT_EQ(RawAttributes(P("page.htm")) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Read("page.htm"), "new");
}

// Read-only is the file's own attribute: set by the system's call it is
// read back, and no write opens the file.
TEST_F(FilesWinTest, ReadOnlyIsTheAttribute) {
  Write("locked.txt", "x");
  ASSERT_TRUE(::SetFileAttributesW(P("locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(platform::Files_GetAttributes(P("locked.txt")) & platform::kAttributeReadOnly, 0u);
  // NOTE: Wine keeps the attribute as the Unix write permission, which a
  // run as root does not heed: there the system's own call opens the file.
  const HANDLE probe = ::CreateFileW(P("locked.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  OpenFailure why = OpenFailure::None;
  if (probe == INVALID_HANDLE_VALUE) {
    EXPECT_EQ(platform::Files_Open(P("locked.txt"), L"ab", why), nullptr);
    EXPECT_EQ(why, OpenFailure::Lasting);
  } else {
    ::CloseHandle(probe);
  }

  ASSERT_TRUE(platform::Files_SetAttributes(P("locked.txt"), platform::kAttributeNormal));
  EXPECT_EQ(RawAttributes(P("locked.txt")) & FILE_ATTRIBUTE_READONLY, 0u);
  std::FILE* f = platform::Files_Open(P("locked.txt"), L"ab", why);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// Hidden is an attribute of its own, whatever the name.
TEST_F(FilesWinTest, HiddenIsTheAttribute) {
  Write("plain.txt", "x");
  ASSERT_TRUE(platform::Files_SetAttributes(P("plain.txt"), platform::kAttributeHidden));
  EXPECT_NE(RawAttributes(P("plain.txt")) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(platform::Files_GetAttributes(P("plain.txt")) & platform::kAttributeHidden, 0u);
  ASSERT_TRUE(platform::Files_SetAttributes(P("plain.txt"), platform::kAttributeNormal));
  EXPECT_EQ(platform::Files_GetAttributes(P("plain.txt")) & platform::kAttributeHidden, 0u);
}

}  // namespace
