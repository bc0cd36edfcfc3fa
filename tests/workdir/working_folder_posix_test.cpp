/*
 * Checks on POSIX where Get_Vantre_tmp, Get_Vantre_tmp_date and Get_Vantre_tmp_name put the
 * program's working folders. The usual place is root/tmp/Vantre.tmp/<program>/<YYYYMMDD>/, each
 * level owner-only. When a level there is a file, a link, writable by group or all, or another
 * user's, the functions move to the fallback below XDG_CACHE_HOME. When the fallback is unfit too,
 * they give an empty string. Returned folders end in "/". Tests that depend on the date skip if
 * the day changes, and tests that chown need root.
 */
#include "workdir/working_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

// Eight digits of year, month and day: the name of the day folder.
std::string Today() {
  const std::tm local = test_support::LocalTime(std::time(nullptr));
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

// The program here is the test binary itself, which has no version record.
// Its fallback lies below the shared documents folder, XDG_CACHE_HOME here.
class WorkingFolderPosixTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // The program's title is the test binary's file name, read through the /proc/self/exe link.
    title_ = fs::read_symlink("/proc/self/exe").filename().string();
    tmp_ = root_ / "tmp";
    suite_ = tmp_ / "Vantre.tmp";
    program_ = suite_ / title_;
    // The fallback for the program folder, below the cache folder that ScratchTest sets as
    // XDG_CACHE_HOME.
    fallback_ = root_ / "cache" / "Temp" / "Temp" / "Vantre.tmp" / title_;
  }

  // `folder` with the trailing separator the path functions give.
  static std::string F(const fs::path& folder) { return folder.string() + "/"; }

  std::string title_;
  fs::path tmp_, suite_, program_, fallback_;
};

TEST_F(WorkingFolderPosixTest, LevelsAreMadePrivately) {
  const std::string day = Today();
  // The call makes the suite, program and day levels. The day is read again afterwards, so a date
  // change during the call still points at the folder actually made.
  Get_Vantre_tmp_date();
  const std::string expected_day = Today() == day ? day : Today();
  for (const fs::path& level : {suite_, program_, program_ / expected_day}) {
    SCOPED_TRACE(level.string());
    EXPECT_EQ(Mode(level), fs::perms::owner_all);
  }
}

TEST_F(WorkingFolderPosixTest, ALevelThatIsNotTheUsersOwnSendsPagesToTheFallback) {
  const std::string day = Today();
  const fs::path elsewhere = root_ / "elsewhere";
  const struct {
    const char* name;
    std::function<void()> arrange;
    fs::path day_folder;  // what Get_Vantre_tmp_date gives; empty for none
  } cases[] = {
      {"the suite folder is a file", [&] { WriteBytes(suite_, "x"); }, fallback_ / day},
      {"the suite folder is writable by all",
       [&] {
         fs::create_directories(program_ / day);
         // The suite level is opened to all even though program/day already exist below it, so the
         // existing levels must not be used.
         fs::permissions(suite_, fs::perms::all, fs::perm_options::replace);
       },
       fallback_ / day},
      {"the suite folder is writable by its group",
       [&] {
         fs::create_directories(suite_);
         fs::permissions(suite_, fs::perms::owner_all | fs::perms::group_all, fs::perm_options::replace);
       },
       fallback_ / day},
      {"the suite folder is a link",
       [&] {
         fs::create_directories(elsewhere / title_ / day);
         fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
         // The link target already holds the program and day levels and is owner-only, so only the
         // link itself makes the suite level unfit.
         fs::create_directory_symlink(elsewhere, suite_);
       },
       fallback_ / day},
      {"the program folder is writable by all",
       [&] {
         fs::create_directories(program_);
         fs::permissions(program_, fs::perms::all, fs::perm_options::replace);
       },
       fallback_ / day},
      {"the day folder is writable by all",
       [&] {
         fs::create_directories(program_ / day);
         // Only the day level is open, and the result is the program folder without a day level
         // rather than the fallback.
         fs::permissions(program_ / day, fs::perms::all, fs::perm_options::replace);
       },
       program_},
      {"the fallback's day folder is a file",
       [&] {
         WriteBytes(suite_, "x");
         fs::create_directories(fallback_);
         // The fallback's day level is a regular file, so the fallback's program folder is given
         // instead.
         WriteBytes(fallback_ / day, "x");
       },
       fallback_},
      // No level fit to keep pages in: none is given.
      {"neither place can be made",
       [&] {
         WriteBytes(suite_, "x");
         // With the cache replaced by a regular file, the fallback cannot be made either.
         fs::remove_all(root_ / "cache");
         WriteBytes(root_ / "cache", "x");
       },
       fs::path()},
      {"the fallback's program folder is writable by all",
       [&] {
         WriteBytes(suite_, "x");
         fs::create_directories(fallback_);
         fs::permissions(fallback_, fs::perms::all, fs::perm_options::replace);
       },
       fs::path()},
      {"the fallback's suite folder is a link",
       [&] {
         WriteBytes(suite_, "x");
         fs::create_directories(elsewhere / title_ / day);
         fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directories(fallback_.parent_path().parent_path());
         // The fallback's Vantre.tmp level becomes a link into elsewhere.
         fs::create_directory_symlink(elsewhere, fallback_.parent_path());
       },
       fs::path()},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row starts with no suite folder, no elsewhere and an empty cache.
    fs::remove_all(tmp_ / "Vantre.tmp");
    fs::remove_all(elsewhere);
    fs::remove_all(root_ / "cache");
    fs::create_directories(root_ / "cache");
    row.arrange();
    if (Today() != day) GTEST_SKIP() << "the day changed during the test";
    // An empty day_folder expects an empty string, not a lone "/".
    EXPECT_EQ(N(Get_Vantre_tmp_date()), row.day_folder.empty() ? std::string() : F(row.day_folder));
  }
  // Nothing was put where it must not be.
  EXPECT_FALSE(fs::exists(elsewhere / title_ / day / "x"));
}

TEST_F(WorkingFolderPosixTest, ASuiteFolderOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const std::string day = Today();
  fs::create_directories(program_ / day);
  // The suite folder is handed to another user id while program/day already exist inside it.
  ASSERT_EQ(::chown(suite_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(N(Get_Vantre_tmp()), F(fallback_));
  EXPECT_EQ(N(Get_Vantre_tmp_date()), F(fallback_ / day));
  bool is_private = true;
  // The name is reported as not private, and _trace_ is not made in the other user's suite folder.
  Get_Vantre_tmp_name(L"_trace_", is_private);
  EXPECT_FALSE(is_private);
  EXPECT_FALSE(fs::exists(suite_ / "_trace_"));
}

// Another user made the suite folder in a shared temporary folder and the
// whole fallback path, each writable by all: no level of theirs is used,
// the last one included.
TEST_F(WorkingFolderPosixTest, WhenEveryPlaceIsAnotherUsersNoneIsGiven) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const std::string day = Today();
  fs::create_directories(suite_);
  fs::create_directories(fallback_);
  for (const fs::path& level : {suite_, fallback_.parent_path(), fallback_}) {
    fs::permissions(level, fs::perms::all, fs::perm_options::replace);
    ASSERT_EQ(::chown(level.c_str(), 65534, 65534), 0);
  }
  // A program folder of the user's own is no better below a level the
  // other user can change.
  EXPECT_EQ(N(Get_Vantre_tmp_date()), "");
  // The fallback's program level goes back to root and to owner-only mode, yet the result stays
  // empty because its parent still belongs to the other user and is open to all.
  ASSERT_EQ(::chown(fallback_.c_str(), 0, 0), 0);
  fs::permissions(fallback_, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(N(Get_Vantre_tmp_date()), "");
  if (Today() != day) GTEST_SKIP() << "the day changed during the test";
  // Nothing was made in either place.
  EXPECT_FALSE(fs::exists(program_));
  EXPECT_FALSE(fs::exists(fallback_ / day));
}

// GetTmpPath picks /tmp/<USER> here, and that folder is made in advance and handed to another user
// id, so the working folder must move to the fallback.
TEST_F(WorkingFolderPosixTest, APerUserTemporaryFolderSomeoneElseMadeFirstIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const std::string user = "foldweb_test_user_" + std::to_string(::getpid());
  const fs::path theirs = fs::path("/tmp") / user;
  for (const char* name : {"TMP", "TMPDIR", "TEMP", "USERNAME"}) env_.Set(name, std::nullopt);
  env_.Set("USER", user);
  fs::create_directories(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const std::string folder = N(Get_Vantre_tmp());
  // Checked before the removal just below, which would otherwise erase the evidence.
  const bool made_inside = fs::exists(theirs / "Vantre.tmp");
  fs::remove_all(theirs);
  EXPECT_EQ(folder, F(fallback_));
  EXPECT_FALSE(made_inside);
}

}  // namespace
