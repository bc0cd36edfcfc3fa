/*
 * Checks F_Stat and the existence queries against the scratch folder the fixture builds: a missing
 * path, a regular file and a folder, paths with extra or trailing '/', and names the system cannot
 * take as written. Each row pairs a path with its expected answers. SCOPED_TRACE prints the path
 * encoded for the system, so a failing row names itself.
 */
#include "base/file_stat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os_text.h"
#include "tests/base/file_stat_fixture.h"

namespace {

TEST_F(FileStatTest, MissingPathIsAnError) {
  // These are three ways to fail: a name that does not exist, the empty name, and a name that goes
  // below a file. Every slot of a failed status reads zero or false.
  for (const std::wstring& path : {P("missing"), std::wstring(), P("file.txt/inner")}) {
    SCOPED_TRACE(platform::OsText_Encode(path));
    const ErrorOf st(path.c_str());
    EXPECT_TRUE(st.IsError());
    EXPECT_NE(st.Number(), 0);
    EXPECT_EQ(st.GetSize(), 0u);
    EXPECT_EQ(st.GetMode(), 0u);
    EXPECT_EQ(st.GetMTime(), 0);
    EXPECT_FALSE(st.IsRegular());
    EXPECT_FALSE(st.IsDirectory());
    EXPECT_FALSE(F_Stat::IsDirectory(path.c_str()));
  }
  // A plain missing name records ENOENT; the other two rows only need a non-zero number.
  EXPECT_EQ(ErrorOf(P("missing").c_str()).Number(), ENOENT);
}

TEST_F(FileStatTest, ReportsSizeTypeAndTimes) {
  const auto at = [](std::int64_t seconds) {
    return std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  };
  // The modification time is set to a fixed second so GetMTime can be compared exactly. The change
  // and access times only need to be set.
  fs::last_write_time(root_ / "file.txt", at(1'500'000'000));

  const F_Stat file(P("file.txt").c_str());
  EXPECT_FALSE(file.IsError());
  EXPECT_EQ(file.GetSize(), 3u);
  EXPECT_TRUE(file.IsRegular());
  EXPECT_FALSE(file.IsDirectory());
  // The mask keeps the file-type bits of the mode, compared with the standard regular-file value
  // here and the directory value below.
  EXPECT_EQ(file.GetMode() & 0xF000, 0x8000);
  EXPECT_EQ(file.GetMTime(), 1'500'000'000);
  EXPECT_GT(file.GetCTime(), 0);  // its meaning differs between systems
  EXPECT_GT(file.GetATime(), 0);

  const F_Stat folder(P("folder").c_str());
  EXPECT_FALSE(folder.IsError());
  EXPECT_TRUE(folder.IsDirectory());
  EXPECT_FALSE(folder.IsRegular());
  EXPECT_EQ(folder.GetMode() & 0xF000, 0x4000);
}

TEST_F(FileStatTest, PathsWithSlashesAreNormalised) {
  struct Row {
    std::wstring path;
    bool error;
    bool directory;
  };
  // Each path, once its extra separators are taken off, names the folder or the file. The file
  // written with a trailing '/' is still found and is reported as no folder.
  const Row rows[] = {
      {P("folder") + L"/", false, true},
      {P("folder") + L"//", false, true},
      {P("folder") + L"//.", false, true},
      // The trailing separator goes with normalising, so a file written as a
      // folder is still found (as C:/dir/ is queried as C:\dir).
      {P("file.txt") + L"/", false, false},
      {test_support::PathText(root_) + L"///folder", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.path));
    ExpectStatus(row.path, row.error, row.directory);
  }
}

TEST_F(FileStatTest, FolderAndFileExistence) {
  struct Row {
    std::wstring path;
    bool folder;
    bool file;            // File_IsExist without needSize
    bool file_with_size;  // File_IsExist with needSize
  };
  // The empty file exists but fails File_IsExist with needSize, so that flag also asks for a
  // non-zero size. A folder passes every query, with and without needSize. The bare relative
  // "folder" works because SetUp moved the current folder into the scratch folder.
  const Row rows[] = {
      {P("folder"), true, true, true},
      {P("folder") + L"/", true, true, true},
      {L"folder", true, true, true},
      {P("file.txt"), false, true, true},
      {P("empty"), false, true, false},
      {P("missing"), false, false, false},
      {P("missing") + L"/", false, false, false},
      {L"", false, false, false},
      {L"\\\\nothing", false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.path));
    ExpectExistence(row.path, row.folder, row.file, row.file_with_size);
  }
}

TEST_F(FileStatTest, NamesThatTheSystemCannotTakeNameNothing) {
  // Cut at the NUL, these would name the folder and the file.
  EXPECT_TRUE(Folder_IsNothing(P("folder") + std::wstring(1, L'\0') + L"x"));
  EXPECT_TRUE(File_IsNothing(P("file.txt") + std::wstring(1, L'\0') + L"x"));

  // A name that is not UTF-8 is found through its decoded form.
  Write("\xff\xfe.bin", "data");
  EXPECT_TRUE(File_IsExist(P("\xff\xfe.bin").c_str(), true));
  // A size of four bytes shows the status came from the file written just above.
  EXPECT_EQ(F_Stat(P("\xff\xfe.bin").c_str()).GetSize(), 4u);
}

}  // namespace
