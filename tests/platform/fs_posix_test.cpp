/*
 * Tests, for POSIX systems only, how the Fs_ functions treat symbolic links, a FIFO, device files
 * and names that are not UTF-8. The fixture's SetUp builds these entries in the scratch folder.
 * Fs_Stat returns an errno value, 0 on success, and follows links; reading refuses anything that
 * is not a regular file reached through links.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;

// Links, a FIFO and a name that is not UTF-8 beside a file and a folder.
class FsPosixTest : public platform_test::ScratchTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first, because it makes root_, which every entry below is placed in.
    ScratchTest::SetUp();
    fs::create_directories(root_ / "folder");
    Write("file.txt", "abc");
    // A name that is not UTF-8 must still be reachable.
    Write("\xff\xfe name", "x");
    fs::create_symlink(root_ / "file.txt", root_ / "link_to_file");
    fs::create_symlink(root_ / "folder", root_ / "link_to_folder");
    // Points at a name that is never created, so following the link fails.
    fs::create_symlink(root_ / "missing", root_ / "broken_link");
    // The ASSERT stops the test if the system cannot make the FIFO, because later rows depend on
    // it.
    ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  }
};

TEST_F(FsPosixTest, StatFollowsLinksAndCarriesBytes) {
  struct Row {
    std::wstring path;
    int error;
    std::uint16_t type;
  };
  const Row rows[] = {
      {P("file.txt"), 0, platform::kModeRegular},
      {P("folder"), 0, platform::kModeDirectory},
      {P("\xff\xfe name"), 0, platform::kModeRegular},
      {P("link_to_file"), 0, platform::kModeRegular},
      {P("link_to_folder"), 0, platform::kModeDirectory},
      {P("broken_link"), ENOENT, 0},
      {P("file.txt") + L"/inner", ENOTDIR, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.path));
    platform::FileStatus st;
    // A broken link gives ENOENT because the link is followed; a name under a file gives ENOTDIR.
    EXPECT_EQ(platform::Fs_Stat(row.path, st), row.error);
    EXPECT_EQ(st.mode & platform::kModeTypeMask, row.type);
    // The inode is nonzero exactly when the call succeeds, so a failure leaves it zero.
    EXPECT_EQ(st.inode != 0, row.error == 0);
  }
}

TEST_F(FsPosixTest, StatReportsTheChangeTimeSeparately) {
  const auto at = [](std::int64_t seconds) {
    return std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  };
  fs::last_write_time(root_ / "file.txt", at(1'000'000'000));
  platform::FileStatus st;
  ASSERT_EQ(platform::Fs_Stat(P("file.txt"), st), 0);
  // Only the modify time was set, so it reads back exactly in seconds.
  EXPECT_EQ(st.modify_time, 1'000'000'000);
  // Changing the time just now changed the inode.
  EXPECT_GT(st.change_time, 1'000'000'000);
}

TEST_F(FsPosixTest, ExistenceAndRegularFile) {
  struct Row {
    std::wstring path;
    bool exists;
    bool regular;
  };
  const Row rows[] = {
      {P("link_to_file"), true, true},
      {P("link_to_folder"), true, false},
      {P("broken_link"), false, false},
      {P("fifo"), true, false},
      {L"/dev/null", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.path));
    EXPECT_EQ(platform::Fs_Exists(row.path), row.exists);
    EXPECT_EQ(platform::Fs_IsRegularFile(row.path), row.regular);
  }
}

TEST_F(FsPosixTest, MakeFolderCreatesAnOwnerOnlyFolder) {
  ASSERT_TRUE(platform::Fs_MakeFolder(P("new")));
  // Masking with perms::all compares only permission bits, which must be owner read, write and
  // execute and nothing for others.
  EXPECT_EQ(fs::status(root_ / "new").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(platform::Fs_MakeFolder(P("\xe9t\xe9")));  // not UTF-8
  EXPECT_TRUE(fs::is_directory(root_ / "\xe9t\xe9"));
}

TEST_F(FsPosixTest, ReadWholeFileFollowsLinksToFilesOnly) {
  std::string out;
  ASSERT_TRUE(platform::Fs_ReadWholeFile(P("link_to_file"), out));
  EXPECT_EQ(out, "abc");
  // None of these is opened for reading; a FIFO would block for good.
  for (const std::wstring& path : {P("fifo"), P("broken_link"), P("link_to_folder"), std::wstring(L"/dev/zero")}) {
    SCOPED_TRACE(platform::OsText_Encode(path));
    // The text is reset before each call so that a refusal can be seen to leave it untouched.
    out = "unchanged";
    EXPECT_FALSE(platform::Fs_ReadWholeFile(path, out));
    EXPECT_EQ(out, "unchanged");
  }
}

}  // namespace
