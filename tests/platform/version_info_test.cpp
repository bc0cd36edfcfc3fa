/*
 * Runs on every platform. The built program named by FOLDWEB_BINARY, and a copy under another
 * name, must carry a record with a single translation. That record's OriginalFilename must equal
 * the built file's name, and lookups must accept names in any case and either separator. Files
 * that are not programs with a record give size zero, reset the handle to 0 and fail to read.
 */
#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::VersionValue;

std::vector<char> ReadRecord(const std::wstring& path) {
  std::uint32_t handle = 1;
  const std::uint32_t size = platform::VersionInfo_GetSize(path, handle);
  // The handle starts at 1, so this check shows that VersionInfo_GetSize wrote 0.
  EXPECT_EQ(handle, 0u);
  std::vector<char> data(size);
  if (size > 0) {
    EXPECT_TRUE(platform::VersionInfo_Read(path, handle, size, data.data()));
  }
  return data;
}

std::wstring QueryText(const std::vector<char>& data, const std::wstring& block) {
  VersionValue value;
  if (!platform::VersionInfo_Query(data.data(), data.size(), block, value)) return L"<none>";
  return value.text;
}

class VersionInfoSharedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder named after the test. Its "folder" child is the folder passed
    // as a file in FilesWithoutARecordHaveSizeZero.
    root_ = fs::temp_directory_path() /
            ("foldweb_version_shared_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "folder");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(VersionInfoSharedTest, TheBuiltProgramAndARenamedCopyCarryTheRecord) {
  const char* binary = std::getenv("FOLDWEB_BINARY");
  if (binary == nullptr || *binary == '\0') GTEST_SKIP() << "FOLDWEB_BINARY is set by ctest";
  // The record names the program as built: "foldweb", or "foldweb.exe" where
  // programs carry their extension.
  const std::wstring built_name = fs::path(binary).filename().wstring();
  // The renamed copy shows that the record comes from the file's contents, since OriginalFilename
  // must still give the built name.
  fs::copy_file(binary, root_ / "renamed");
  for (const fs::path& program : {fs::path(binary), root_ / "renamed"}) {
    SCOPED_TRACE(program.string());
    const std::vector<char> data = ReadRecord(program.wstring());
    ASSERT_FALSE(data.empty());
    VersionValue value;
    ASSERT_TRUE(platform::VersionInfo_Query(data.data(), data.size(), L"\\VarFileInfo\\Translation", value));
    ASSERT_EQ(value.translations.size(), 1u);
    EXPECT_EQ(value.translations[0].language, 0x0409);
    EXPECT_EQ(value.translations[0].code_page, 0x04B0);
    // One translation gives a length of 4, and the row with two translations in the raw-record
    // table gives 8.
    EXPECT_EQ(value.length, 4u);
    EXPECT_EQ(QueryText(data, L"\\StringFileInfo\\040904b0\\OriginalFilename"), built_name);
    EXPECT_EQ(QueryText(data, L"\\StringFileInfo\\040904b0\\ProductName"), L"foldweb");
    // Names compare without regard to letter case, as the system's own
    // reader does.
    EXPECT_EQ(QueryText(data, L"\\stringfileinfo\\040904B0\\originalfilename"), built_name);
    EXPECT_EQ(QueryText(data, L"/StringFileInfo/040904b0/OriginalFilename"), built_name);
    // A translation id the record does not list finds nothing, though the key exists under the
    // other id.
    EXPECT_EQ(QueryText(data, L"\\StringFileInfo\\041104b0\\OriginalFilename"), L"<none>");
    EXPECT_EQ(QueryText(data, L"\\StringFileInfo\\040904b0\\Comments"), L"<none>");
    // A block path that stops before a key names no value.
    EXPECT_EQ(QueryText(data, L"\\StringFileInfo\\040904b0"), L"<none>");
    EXPECT_EQ(QueryText(data, L"\\"), L"<none>");
    // Null data is refused even when a size is given.
    EXPECT_FALSE(platform::VersionInfo_Query(nullptr, data.size(), L"\\VarFileInfo\\Translation", value));
  }
}

TEST_F(VersionInfoSharedTest, FilesWithoutARecordHaveSizeZero) {
  std::ofstream(root_ / "text.txt") << "not a program";
  std::ofstream(root_ / "empty.exe") << "";
  std::ofstream(root_ / "fake.exe") << "MZ not really";
  for (const fs::path& file : {root_ / "text.txt", root_ / "empty.exe", root_ / "fake.exe", root_ / "missing",
                               root_ / "folder", fs::path()}) {
    SCOPED_TRACE(file.string());
    std::uint32_t handle = 7;
    EXPECT_EQ(platform::VersionInfo_GetSize(file.wstring(), handle), 0u);
    // The handle starts at 7 and must be reset to 0 even when there is no record.
    EXPECT_EQ(handle, 0u);
    char buffer[4] = {};
    EXPECT_FALSE(platform::VersionInfo_Read(file.wstring(), 0, sizeof buffer, buffer));
  }
}

}  // namespace
