/*
 * Windows-only tests. The test executable, built without a record, reports none. Every standard
 * string key of the built program's record reads as non-empty text whose length leaves out the
 * terminator. A record is queried only when the size given covers the length stored at its start.
 */
#include "platform/version_info.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::VersionValue;

std::wstring ThisProgram() {
  // GetModuleFileNameW returns the number of characters copied, which becomes the string's length.
  // The buffer has room for 32768 of them.
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::wstring(path.data(), length);
}

std::vector<char> RecordOf(const std::wstring& path) {
  std::uint32_t handle = 0;
  const std::uint32_t size = platform::VersionInfo_GetSize(path, handle);
  std::vector<char> data(size);
  // A failed read clears data, so the later ASSERT_FALSE(data.empty()) catches it.
  if (size > 0 && !platform::VersionInfo_Read(path, handle, size, data.data())) data.clear();
  return data;
}

TEST(VersionInfoWinTest, AProgramBuiltWithoutARecordHasNone) {
  std::uint32_t handle = 7;
  EXPECT_EQ(platform::VersionInfo_GetSize(ThisProgram(), handle), 0u);
  EXPECT_EQ(handle, 0u);
}

TEST(VersionInfoWinTest, EveryKeyOfTheBuiltRecordIsRead) {
  const char* binary = std::getenv("FOLDWEB_BINARY");
  if (binary == nullptr || *binary == '\0') GTEST_SKIP() << "FOLDWEB_BINARY is set by ctest";
  const std::vector<char> data = RecordOf(fs::path(binary).wstring());
  ASSERT_FALSE(data.empty());
  for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                             L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    // The key goes through fs::path only to get narrow text for the trace.
    SCOPED_TRACE(fs::path(key).string());
    VersionValue value;
    ASSERT_TRUE(
        platform::VersionInfo_Query(data.data(), data.size(), std::wstring(L"\\StringFileInfo\\040904b0\\") + key, value));
    EXPECT_FALSE(value.text.empty());
    // Characters without the terminator the system counts.
    EXPECT_EQ(value.length, value.text.size());
    EXPECT_EQ(value.text.find(L'\0'), std::wstring::npos);
  }
}

// The system's query trusts the lengths inside the record: a record that
// claims more bytes than it has is never handed to it.
TEST(VersionInfoWinTest, ARecordLongerThanItsBufferIsNotQueried) {
  const char* binary = std::getenv("FOLDWEB_BINARY");
  if (binary == nullptr || *binary == '\0') GTEST_SKIP() << "FOLDWEB_BINARY is set by ctest";
  const std::vector<char> data = RecordOf(fs::path(binary).wstring());
  ASSERT_GT(data.size(), 8u);
  WORD claimed = 0;
  // memcpy reads the record's leading WORD, its claimed length, without relying on the buffer's
  // alignment.
  std::memcpy(&claimed, data.data(), sizeof claimed);
  // The claim must fit inside the bytes read, or the sizes below would run past the vector.
  ASSERT_LE(claimed, data.size());
  VersionValue value;
  const std::wstring block = L"\\StringFileInfo\\040904b0\\OriginalFilename";
  EXPECT_TRUE(platform::VersionInfo_Query(data.data(), claimed, block, value));
  // One byte less than the claim is refused, and so are one byte, zero bytes and a buffer of
  // zeros.
  EXPECT_FALSE(platform::VersionInfo_Query(data.data(), claimed - 1u, block, value));
  EXPECT_FALSE(platform::VersionInfo_Query(data.data(), 1, block, value));
  EXPECT_FALSE(platform::VersionInfo_Query(data.data(), 0, block, value));
  const char zeros[64] = {};
  EXPECT_FALSE(platform::VersionInfo_Query(zeros, sizeof zeros, block, value));
  // After these refusals value holds no text and a length of zero.
  EXPECT_EQ(value.text, L"");
  EXPECT_EQ(value.length, 0u);
}

}  // namespace
