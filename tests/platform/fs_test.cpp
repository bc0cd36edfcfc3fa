/*
 * Tests, on both systems, the Fs_ functions for status, existence, regular files, making a folder
 * and reading a whole file. The fixture provides a three-byte file, an empty file, a folder and a
 * one-byte file with a name outside ASCII. Each table row names a path and what each call must
 * return for it. Failures must leave outputs zeroed, in the case of Fs_Stat, or exactly as they
 * were, in the case of the read functions.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;

// A file, an empty file and a folder; the system's own kinds of entry are
// added by its tests.
class FsTest : public platform_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::create_directories(At("folder"));
    Write("file.txt", "abc");
    Write("empty", "");
    Write("caf\xC3\xA9 \xF0\x9F\x98\x80", "x");
  }
};

TEST_F(FsTest, StatReportsTypeSizeAndError) {
  struct Row {
    std::wstring path;
    int error;
    std::uint16_t type;
    std::int64_t size;
  };
  const Row rows[] = {
      {P("file.txt"), 0, platform::kModeRegular, 3},
      {P("empty"), 0, platform::kModeRegular, 0},
      {P("folder"), 0, platform::kModeDirectory, -1},
      {P("caf\xC3\xA9 \xF0\x9F\x98\x80"), 0, platform::kModeRegular, 1},
      {P("missing"), ENOENT, 0, 0},
      {P("missing/inner"), ENOENT, 0, 0},
      {L"", ENOENT, 0, 0},
      // The NUL would cut the path short and name the file before it.
      {P("file.txt") + std::wstring(1, L'\0') + L"x", ENOENT, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.path));
    platform::FileStatus st;
    // Filled with nonzero values so that the checks below prove a failure zeroes the size, the
    // modify time and the type bits rather than leaving them.
    st.mode = 0xFFFF;
    st.size = 99;
    st.modify_time = 99;
    EXPECT_EQ(platform::Fs_Stat(row.path, st), row.error);
    EXPECT_EQ(st.mode & platform::kModeTypeMask, row.type);
    if (row.error != 0) {
      EXPECT_EQ(st.size, 0);
      EXPECT_EQ(st.modify_time, 0);
    } else {
      // Any existing entry has at least one link to it.
      EXPECT_GE(st.links, 1u);
      if (row.size >= 0) {
        EXPECT_EQ(st.size, row.size);
      }
    }
  }
}

TEST_F(FsTest, StatReportsTheModifyTime) {
  const auto at = [](std::int64_t seconds) {
    return std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  };
  fs::last_write_time(At("file.txt"), at(1'000'000'000));
  platform::FileStatus st;
  ASSERT_EQ(platform::Fs_Stat(P("file.txt"), st), 0);
  EXPECT_EQ(st.modify_time, 1'000'000'000);
  // Only the modify time was set, so for the access time only a positive value is required.
  EXPECT_GT(st.access_time, 0);
}

TEST_F(FsTest, ExistenceAndRegularFile) {
  struct Row {
    std::wstring path;
    bool exists;
    bool regular;
  };
  const Row rows[] = {
      {P("file.txt"), true, true},
      {P("empty"), true, true},
      {P("folder"), true, false},
      {P("missing"), false, false},
      {L"", false, false},
      {P("file.txt") + std::wstring(1, L'\0'), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.path));
    EXPECT_EQ(platform::Fs_Exists(row.path), row.exists);
    EXPECT_EQ(platform::Fs_IsRegularFile(row.path), row.regular);
  }
}

TEST_F(FsTest, MakeFolderCreatesOneFolder) {
  ASSERT_TRUE(platform::Fs_MakeFolder(P("new")));
  EXPECT_TRUE(fs::is_directory(At("new")));
  EXPECT_TRUE(platform::Fs_MakeFolder(P("\xC3\xA9t\xC3\xA9")));
  EXPECT_TRUE(fs::is_directory(At("\xC3\xA9t\xC3\xA9")));

  // Fs_MakeFolder makes exactly one folder, and fails if anything is already at the name or the
  // parent is missing.
  EXPECT_FALSE(platform::Fs_MakeFolder(P("new")));       // exists already
  EXPECT_FALSE(platform::Fs_MakeFolder(P("file.txt")));  // a file is there
  EXPECT_FALSE(platform::Fs_MakeFolder(P("no/such")));   // no parent
  EXPECT_FALSE(platform::Fs_MakeFolder(P("n") + std::wstring(1, L'\0')));
}

TEST_F(FsTest, ReadWholeFileReadsRegularFilesOnly) {
  // Larger than one read, with NUL bytes and every byte value.
  std::string big;
  // Because 7 is odd, i * 7 taken modulo 256 runs through all 256 byte values every 256 steps, so
  // the content includes NUL bytes.
  for (int i = 0; i < 300'000; ++i) big.push_back(static_cast<char>(i * 7));
  Write("big.bin", big);

  std::string out;
  ASSERT_TRUE(platform::Fs_ReadWholeFile(P("big.bin"), out));
  EXPECT_EQ(out, big);
  ASSERT_TRUE(platform::Fs_ReadWholeFile(P("empty"), out));
  EXPECT_EQ(out, "");

  // The text is reset before each call so that a refusal can be seen to leave it untouched.
  for (const std::wstring& path : {P("folder"), P("missing"), P("file.txt") + std::wstring(1, L'\0')}) {
    SCOPED_TRACE(platform::OsText_Encode(path));
    out = "unchanged";
    EXPECT_FALSE(platform::Fs_ReadWholeFile(path, out));
    EXPECT_EQ(out, "unchanged");
  }
}

// Read over what a text holds: the file's bytes and length whatever room the
// text had, and on failure the text as it was.
TEST_F(FsTest, ReadWholeFileOverTakesTheFilesLength) {
  std::string big;
  for (int i = 0; i < 300'000; ++i) big.push_back(static_cast<char>(i * 7));
  Write("big.bin", big);
  // The starting contents are empty, short, longer than the file (400'000 bytes against 300'000)
  // and equal to it, so the result must shrink or grow to the file's length.
  for (const std::string& held : {std::string(), std::string("xyz"), std::string(400'000, 'x'), big}) {
    SCOPED_TRACE(held.size());
    std::string bytes = held;
    ASSERT_TRUE(platform::Fs_ReadWholeFileOver(P("big.bin"), bytes));
    EXPECT_EQ(bytes, big);
    bytes = held;
    ASSERT_TRUE(platform::Fs_ReadWholeFileOver(P("empty"), bytes));
    EXPECT_EQ(bytes, "");
    for (const std::wstring& path : {P("folder"), P("missing")}) {
      bytes = held;
      EXPECT_FALSE(platform::Fs_ReadWholeFileOver(path, bytes));
      // On failure, the text keeps what it held before the call, including its length.
      EXPECT_EQ(bytes, held);
    }
  }
}

}  // namespace
