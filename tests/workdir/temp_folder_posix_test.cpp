/*
 * Checks on POSIX how the temporary folder is chosen and how folders are made and judged private.
 * GetTmpPath is driven through TMP, TMPDIR, TEMP, USER and USERNAME, each set through the
 * fixture's env_ so the values are restored after every test. Among the folders it names, only the
 * per-user one below /tmp is expected to be created, and with owner-only permissions.
 * Folder_Create, Folder_IsPrivate and Folder_CreatePrivate are tried against levels that are
 * symlinks, open to all or owned by another user, while the top passed to the last two is never
 * judged. Tests that hand a folder to another user are skipped unless run as root.
 */
#include "workdir/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

class GetTmpPathPosixTest : public ScratchTest {};

// Each row sets all five variables, so nothing carries over from the row before, and both
// overloads of GetTmpPath must give the row's expected folder.
TEST_F(GetTmpPathPosixTest, CandidatesInTheirOrder) {
  const std::string a = (root_ / "a").string();
  // The trailing slash shows that TMPDIR is given back exactly as set, separator included.
  const std::string b = (root_ / "b").string() + "/";
  const std::string c = (root_ / "c").string();
  // The process id makes the user name new to this run, so the /tmp folders made for it can be
  // removed afterwards without touching anyone else's.
  const std::string user = "foldweb_test_user_" + std::to_string(::getpid());
  using Opt = std::optional<std::string>;
  const Opt none;
  const struct {
    const char* name;
    Opt tmp, tmpdir, temp, user, username;
    std::string expected;
    // What GetTmpPath writes to its out-argument: the chosen folder itself when a variable named
    // it, or "/tmp/" when the per-user folder was chosen.
    std::string own_below;
  } cases[] = {
      {"TMP first", a, b, c, user, none, a, a},
      {"then TMPDIR, unchanged", none, b, c, user, none, b, b},
      {"an empty TMP counts as none", std::string(), b, c, user, none, b, b},
      {"then TEMP", none, none, c, user, none, c, c},
      {"then /tmp/USER", none, none, none, user, "other", "/tmp/" + user, "/tmp/"},
      {"then /tmp/USERNAME", none, none, none, none, user + "_name", "/tmp/" + user + "_name", "/tmp/"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    env_.Set("TMP", row.tmp);
    env_.Set("TMPDIR", row.tmpdir);
    env_.Set("TEMP", row.temp);
    env_.Set("USER", row.user);
    env_.Set("USERNAME", row.username);
    // Filled by GetTmpPath as the row's own_below column describes.
    std::wstring own_below;
    EXPECT_EQ(N(GetTmpPath(own_below)), row.expected);
    EXPECT_EQ(N(own_below), row.own_below);
    EXPECT_EQ(N(GetTmpPath()), row.expected);
  }
  // Only the per-user folder is made, and privately.
  EXPECT_FALSE(fs::exists(a));
  // a, b and c were only named and never created, so choosing them must not make them.
  EXPECT_FALSE(fs::exists(b));
  EXPECT_FALSE(fs::exists(c));
  // The per-user folders lie outside the scratch root that TearDown clears, so they are checked
  // for mode 0700 and removed here.
  for (const std::string& made : {"/tmp/" + user, "/tmp/" + user + "_name"}) {
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(Mode(made), fs::perms::owner_all);
    fs::remove(made);
  }
}

// With every variable unset, the per-user name becomes three underscores. The folder is removed
// afterwards only if this run made it, so one already there is kept.
TEST_F(GetTmpPathPosixTest, WithoutAnyNameThePerUserFolderIsThreeUnderscores) {
  for (const char* name : {"TMP", "TMPDIR", "TEMP", "USER", "USERNAME"}) env_.Set(name, std::nullopt);
  const bool existed = fs::exists("/tmp/___");
  EXPECT_EQ(GetTmpPath(), L"/tmp/___");
  EXPECT_TRUE(fs::is_directory("/tmp/___"));
  if (!existed) fs::remove("/tmp/___");
}

class FolderCreatePosixTest : public ScratchTest {};

// Each level made is the user's alone; an existing one is left as it is.
TEST_F(FolderCreatePosixTest, LevelsAreMadePrivately) {
  // The trailing separator adds no empty level, and each of the three levels made must be
  // owner-only.
  EXPECT_TRUE(Folder_Create(W(root_) + L"/a/b/c/"));
  for (const char* level : {"a", "a/b", "a/b/c"}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(Mode(root_ / level), fs::perms::owner_all);
  }
  // Opening an existing level to all and then creating it again shows that Folder_Create leaves
  // the mode of a folder that is already there as it is.
  fs::permissions(root_ / "a", fs::perms::all, fs::perm_options::replace);
  EXPECT_TRUE(Folder_Create(W(root_ / "a")));
  EXPECT_EQ(Mode(root_ / "a"), fs::perms::all);
}

// A leading doubled slash makes the first two components the server and the share. Here they are
// "tmp" and the base folder's name, so only "dir" is made below an existing share. A share that
// does not exist makes the call fail without creating it.
TEST_F(FolderCreatePosixTest, ServerAndShareLevelsAreNeverMade) {
  // "//SERVER/SHARE/dir" spelled with a first-level folder of this machine.
  const fs::path base = fs::path("/tmp") / ("foldweb_share_" + std::to_string(::getpid()));
  if (!fs::is_directory("/tmp")) GTEST_SKIP() << "needs /tmp";
  fs::create_directories(base);
  const std::wstring unc = L"/" + W(base);
  EXPECT_TRUE(Folder_Create(unc + L"/dir"));
  EXPECT_TRUE(fs::is_directory(base / "dir"));
  EXPECT_FALSE(Folder_Create(unc + L"_nosuch/dir"));
  EXPECT_FALSE(fs::exists(base.string() + "_nosuch"));
  fs::remove_all(base);
}

class FolderIsPrivatePosixTest : public ScratchTest {};

TEST_F(FolderIsPrivatePosixTest, LinksAndOpenLevelsAreNotPrivate) {
  const fs::path top = root_ / "top";
  ASSERT_TRUE(Folder_Create(W(top / "a")));
  fs::create_directories(root_ / "elsewhere");
  // The link target is owner-only, so the link level itself is what makes the link rows false.
  fs::permissions(root_ / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(root_ / "elsewhere", top / "link");
  fs::create_directories(top / "open" / "x");
  fs::permissions(top / "open", fs::perms::all, fs::perm_options::replace);
  // x is owner-only, so only its parent, which is open to all, can make that row false.
  fs::permissions(top / "open" / "x", fs::perms::owner_all, fs::perm_options::replace);
  // The top itself is not judged: it may be the shared temporary folder.
  fs::permissions(top, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  const struct {
    const char* name;
    std::wstring folder;
    bool is_private;
  } cases[] = {
      {"an own level below an open top", W(top / "a"), true},
      {"a link level", W(top / "link"), false},
      {"below a link level", W(top / "link" / "x"), false},
      {"an open level above", W(top / "open" / "x"), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Folder_IsPrivate(W(top), row.folder), row.is_private);
  }
}

// Folder_CreatePrivate must refuse to make anything below a level that is open to all or is a
// symlink. The emptiness checks at the end show that nothing was created through either of them.
TEST_F(FolderIsPrivatePosixTest, CreatePrivateMakesNothingInsideALevelThatIsNotTheUsersOwn) {
  const fs::path top = root_ / "top";
  fs::create_directories(root_ / "elsewhere");
  fs::create_directories(top / "open");
  fs::permissions(top / "open", fs::perms::all, fs::perm_options::replace);
  fs::create_directory_symlink(root_ / "elsewhere", top / "link");
  const struct {
    const char* name;
    std::wstring folder;
    bool made;
  } cases[] = {
      {"new levels", W(top / "a" / "b"), true},
      {"below an open level", W(top / "open" / "d"), false},
      {"below a link", W(top / "link" / "d"), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Folder_CreatePrivate(W(top), row.folder), row.made);
    // The folder exists exactly when the call reported that it was made.
    EXPECT_EQ(fs::is_directory(N(row.folder)), row.made);
    if (row.made) {
      EXPECT_EQ(Mode(N(row.folder)), fs::perms::owner_all);
    }
  }
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
  EXPECT_TRUE(fs::is_empty(top / "open"));
}

// Ownership counts as well as mode. When the level handed to another user is below the top it
// fails the check, but when it is the top itself it is not judged.
TEST_F(FolderIsPrivatePosixTest, ALevelOfAnotherUserIsNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const fs::path top = root_ / "top";
  ASSERT_TRUE(Folder_Create(W(top / "theirs" / "mine")));
  ASSERT_EQ(::chown((top / "theirs").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Folder_IsPrivate(W(top), W(top / "theirs" / "mine")));
  EXPECT_TRUE(Folder_IsPrivate(W(top / "theirs"), W(top / "theirs" / "mine")));
}

}  // namespace
