/*
 * Tests the version-info reader on POSIX. Files with no record report size zero and fail to read:
 * the test's own ELF, a bare ELF header, a cut copy of the built program and a FIFO. A record
 * added to /bin/true as a .foldweb_version section with objcopy is found, read whole or in part,
 * and queried. A table of raw records exercises VersionInfo_Query directly. As the rows show, a
 * record is NUL-ended strings: "Translation" and its ids, then key and value pairs, with an empty
 * string ending the list.
 */
#include "platform/version_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::VersionValue;

// Converts the path's narrow form into wide text through OsText_Decode.
std::wstring W(const fs::path& p) { return platform::OsText_Decode(p.string()); }

std::vector<char> ReadRecord(const std::wstring& path) {
  // The handle starts at 1, so the check for 0 shows that VersionInfo_GetSize wrote it.
  std::uint32_t handle = 1;
  const std::uint32_t size = platform::VersionInfo_GetSize(path, handle);
  EXPECT_EQ(handle, 0u);
  std::vector<char> data(size);
  // A size of zero skips the read, so a file without a record gives an empty vector rather than a
  // failed read.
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

class VersionInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the folders of parallel runs and of separate tests
    // apart.
    root_ = fs::temp_directory_path() /
            ("foldweb_version_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
    return root_ / name;
  }

  fs::path root_;
};

TEST_F(VersionInfoTest, ElfFilesWithoutTheSectionHaveSizeZero) {
  // The files every system has are tried by the shared suite; these are
  // ELF files and special files.
  std::vector<fs::path> files = {
      "/proc/self/exe",  // an ELF file without the section
      Write("elf_header_only", "\x7f" "ELF\x02\x01\x01"s + std::string(57, '\0')),
  };
  // The cut copy is added only when FOLDWEB_BINARY names a file.
  if (const char* binary = std::getenv("FOLDWEB_BINARY"); binary != nullptr && *binary != '\0') {
    // The section headers lie at the end of the file; a cut copy has none.
    std::ifstream in(binary, std::ios::binary);
    // If the file is shorter than 8192 bytes the read stops early, and the rest of head stays NUL.
    std::string head(8192, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    files.push_back(Write("cut", head));
  }
  // The single quotes keep the path one argument to the shell. A nonzero status fails the test
  // before the FIFO is used.
  ASSERT_EQ(std::system(("mkfifo '" + (root_ / "fifo").string() + "'").c_str()), 0);
  files.push_back(root_ / "fifo");  // must not block
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    std::uint32_t handle = 7;
    EXPECT_EQ(platform::VersionInfo_GetSize(W(file), handle), 0u);
    char buffer[4] = {};
    // With a 4-byte buffer and handle 0, the read must fail for every one of these files.
    EXPECT_FALSE(platform::VersionInfo_Read(W(file), 0, sizeof buffer, buffer));
  }
}

TEST_F(VersionInfoTest, ARecordAddedToAnyProgramIsFoundAndReadToTheLengthAsked) {
  // The s suffix keeps the embedded NULs in the std::string. The record ends in three NULs.
  const std::string record = "Translation\0" "041104B0\0" "OriginalFilename\0" "viewer\0" "\0\0\0"s;
  const fs::path bytes = Write("record.bin", record);
  const fs::path program = root_ / "program";
  // objcopy copies /bin/true to program and adds the section holding the record's bytes. If the
  // command fails, the test is skipped.
  if (std::system(("objcopy --add-section .foldweb_version='" + bytes.string() + "' /bin/true '" +
                   program.string() + "' 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "objcopy is not available";
  }
  const std::vector<char> data = ReadRecord(W(program));
  EXPECT_EQ(std::string(data.begin(), data.end()), record);
  // The record holds "041104B0" while the query asks for "041104b0", so the translation id matches
  // without regard to case.
  EXPECT_EQ(QueryText(data, L"\\StringFileInfo\\041104b0\\OriginalFilename"), L"viewer");

  std::vector<char> part(12, 'x');
  // Only the first five bytes are written into the 12 'x' bytes, which leaves "Trans" and then
  // seven 'x'.
  ASSERT_TRUE(platform::VersionInfo_Read(W(program), 0, 5, part.data()));
  EXPECT_EQ(std::string(part.begin(), part.end()), "Transxxxxxxx");
}

// Rows vary the record's shape. A value without its final NUL is not found. A key after the empty
// string that ends the list is not found. An id shorter than eight digits fails. Two ids give
// length 8, four for each translation. The root or a block path alone names no value.
TEST(VersionInfoQueryTest, RecordsOfEveryShape) {
  const struct {
    const char* name;
    std::string record;
    std::wstring block;
    bool found;
    std::wstring text;
    std::uint32_t length;
  } cases[] = {
      {"string", "Translation\0" "040904b0\0" "Key\0" "Val\0" "\0"s,
       L"\\StringFileInfo\\040904b0\\Key", true, L"Val", 3},
      {"empty value", "Translation\0" "040904b0\0" "Key\0" "\0" "\0"s,
       L"\\StringFileInfo\\040904b0\\Key", true, L"", 0},
      {"non-ASCII value", "Translation\0" "040904b0\0" "Key\0" "\xc3\xa9t\xc3\xa9\0" "\0"s,
       L"\\StringFileInfo\\040904b0\\Key", true, L"\u00e9t\u00e9", 3},
      {"second translation", "Translation\0" "040904b0 041104b0\0" "Key\0" "Val\0"s,
       L"\\StringFileInfo\\041104b0\\Key", true, L"Val", 3},
      {"slashes", "Translation\0" "040904b0\0" "Key\0" "Val\0"s,
       L"/StringFileInfo/040904b0/Key", true, L"Val", 3},
      {"value cut off", "Translation\0" "040904b0\0" "Key\0" "Val"s,
       L"\\StringFileInfo\\040904b0\\Key", false, L"", 0},
      {"after the end", "Translation\0" "040904b0\0" "\0" "Key\0" "Val\0"s,
       L"\\StringFileInfo\\040904b0\\Key", false, L"", 0},
      {"no translation", "Key\0" "Val\0"s, L"\\StringFileInfo\\040904b0\\Key", false, L"", 0},
      {"bad translation", "Translation\0" "0409\0" "Key\0" "Val\0"s,
       L"\\VarFileInfo\\Translation", false, L"", 0},
      {"empty translation", "Translation\0" "\0"s, L"\\VarFileInfo\\Translation", true, L"", 0},
      {"two translations", "Translation\0" "040904b0 041104b0\0"s, L"\\VarFileInfo\\Translation",
       true, L"", 8},
      {"root", "Translation\0" "040904b0\0"s, L"\\", false, L"", 0},
      {"block alone", "Translation\0" "040904b0\0"s, L"\\StringFileInfo\\040904b0", false, L"", 0},
      {"nothing", std::string(), L"\\VarFileInfo\\Translation", false, L"", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    VersionValue value;
    // Every failing row expects empty text and zero length, so a refused query leaves value that
    // way.
    EXPECT_EQ(platform::VersionInfo_Query(row.record.data(), row.record.size(), row.block, value), row.found);
    EXPECT_EQ(value.text, row.text);
    EXPECT_EQ(value.length, row.length);
  }
}

}  // namespace
