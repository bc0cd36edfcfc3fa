#include "platform/fs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;

using FsWinTest = platform_test::ScratchTest;

// Either separator names the same file; a file's name cannot go on as a
// folder's.
TEST_F(FsWinTest, StatTakesEitherSeparator) {
  fs::create_directories(At("folder"));
  Write("folder/file.txt", "abc");
  struct Row {
    std::wstring path;
    int error;
    std::uint16_t type;
  };
  const Row rows[] = {
      {Root() + L"\\folder\\file.txt", 0, platform::kModeRegular},
      {Root() + L"/folder/file.txt", 0, platform::kModeRegular},
      {Root() + L"\\FOLDER\\FILE.TXT", 0, platform::kModeRegular},
      {Root() + L"\\folder", 0, platform::kModeDirectory},
      {Root() + L"\\folder\\file.txt\\inner", ENOENT, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.path));
    platform::FileStatus st;
    EXPECT_EQ(platform::Fs_Stat(row.path, st), row.error);
    EXPECT_EQ(st.mode & platform::kModeTypeMask, row.type);
  }
}

// A read-only or hidden file is still an existing regular file.
TEST_F(FsWinTest, AttributesLeaveTheKindAlone) {
  Write("locked.txt", "abc");
  Write("hidden.txt", "abc");
  ASSERT_TRUE(::SetFileAttributesW(P("locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW(P("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  for (const char* name : {"locked.txt", "hidden.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(platform::Fs_IsRegularFile(P(name)));
    std::string out;
    EXPECT_TRUE(platform::Fs_ReadWholeFile(P(name), out));
    EXPECT_EQ(out, "abc");
  }
  ::SetFileAttributesW(P("locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Device names reach a device in any folder, not a file: never read, never
// taken for a regular file.
TEST_F(FsWinTest, DeviceNamesAreNoFiles) {
  for (const std::wstring& path : {std::wstring(L"NUL"), std::wstring(L"\\\\.\\NUL"), P("NUL"), P("con")}) {
    SCOPED_TRACE(platform::OsText_Encode(path));
    EXPECT_FALSE(platform::Fs_IsRegularFile(path));
    std::string out = "unchanged";
    EXPECT_FALSE(platform::Fs_ReadWholeFile(path, out));
    EXPECT_EQ(out, "unchanged");
  }
}

}  // namespace
