/*
 * Tests the platform file helpers against a scratch folder that the ScratchTest fixture provides,
 * with P giving a path as the platform's wide text, At giving a std::filesystem path, and Write
 * and Read handling contents. Files_Open takes fopen-style modes and reports why it failed through
 * an OpenFailure out parameter. A file is replaced in two calls: Files_CreateBeside returns an
 * open temporary and its name, then Files_PutInPlace moves that name over the target, or
 * Files_Remove discards it. Further tests cover copying, removing, private folders, attributes and
 * modify times.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fs.h"
#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/system.h"

namespace {

namespace fs = std::filesystem;
using platform::OpenFailure;

using FilesTest = platform_test::ScratchTest;

TEST_F(FilesTest, OpenModesCreateTruncateAndAppend) {
  // Seeded with Lasting so that the check below proves a successful open writes None and does not
  // leave the value as it was.
  OpenFailure why = OpenFailure::Lasting;
  std::FILE* f = platform::Files_Open(P("new.txt"), L"wb", why);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(why, OpenFailure::None);
  std::fputs("first", f);
  std::fclose(f);

  // Appending after the five bytes of "first" gives the ten bytes checked below.
  f = platform::Files_Open(P("new.txt"), L"ab", why);
  ASSERT_NE(f, nullptr);
  std::fputs("+more", f);
  std::fclose(f);
  EXPECT_EQ(Read("new.txt"), "first+more");

  // Text-mode "w" still truncates, so closing without a write leaves the file empty.
  f = platform::Files_Open(P("new.txt"), L"w", why);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(Read("new.txt"), "");

  Write("data.txt", "abc");
  // "r+b" opens for reading and writing without truncating, so reading one byte leaves "abc"
  // whole.
  f = platform::Files_Open(P("data.txt"), L"r+b", why);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'a');
  std::fclose(f);
  EXPECT_EQ(Read("data.txt"), "abc");

  // "x" makes a new file and never opens one that is there.
  EXPECT_EQ(platform::Files_Open(P("data.txt"), L"wx", why), nullptr);
  // The file being there is a cause that no later attempt gets past, so it counts as Lasting.
  EXPECT_EQ(why, OpenFailure::Lasting);
  EXPECT_EQ(Read("data.txt"), "abc");
  f = platform::Files_Open(P("made.txt"), L"wbx", why);
  ASSERT_NE(f, nullptr);
  std::fputs("made", f);
  std::fclose(f);
  EXPECT_EQ(Read("made.txt"), "made");
}

// Each row fails however long one waits; why is seeded with None so that each row must set Lasting
// itself.
TEST_F(FilesTest, FailuresNoWaitMendsAreLasting) {
  fs::create_directories(At("folder"));
  const struct {
    std::wstring path;
    std::wstring mode;
  } lasting[] = {
      {P("missing.txt"), L"rb"},      // no such file
      {P("nosuch/file.txt"), L"wb"},  // no such folder
      {P("folder"), L"wb"},           // a folder
      {P("folder"), L"rb"},
      {P("x.txt"), L"qb"},  // not a mode
      {P("x.txt"), L""},
      {P("x.txt"), L"rx"},
      {L"", L"wb"},
      {P("a") + std::wstring(1, L'\0') + L"b", L"wb"},
  };
  for (const auto& row : lasting) {
    SCOPED_TRACE(platform::OsText_Encode(row.path) + " " + platform::OsText_Encode(row.mode));
    OpenFailure why = OpenFailure::None;
    std::FILE* f = platform::Files_Open(row.path, row.mode, why);
    // A handle opened by mistake is closed before the expectation reports it, so it is not left
    // open for later rows.
    if (f != nullptr) std::fclose(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(why, OpenFailure::Lasting);
  }
  // The rejected modes, "qb", "" and "rx", must not have created x.txt on the way to failing.
  EXPECT_FALSE(fs::exists(At("x.txt")));
}

// A file is replaced in two steps: written beside under a hidden name of
// its own, then put in place whole. Only a regular file or nothing at the
// name is ever replaced.
TEST_F(FilesTest, CreateBesideThenPutInPlace) {
  Write("page.htm", "old");
  std::wstring temporary;
  OpenFailure why = OpenFailure::Lasting;
  // On success, temporary receives the name of the new file beside the target.
  std::FILE* f = platform::Files_CreateBeside(P("page.htm"), temporary, why);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(why, OpenFailure::None);
  const fs::path made = test_support::PathFromUtf8(platform::OsText_Encode(temporary));
  EXPECT_EQ(made.parent_path(), root_);
  // rfind at position 0 returns 0 only when the name starts with ".page.htm.", a dot, the target's
  // name and a dot, followed by a part that differs from call to call.
  EXPECT_EQ(made.filename().string().rfind(".page.htm.", 0), 0u) << made;
  std::fputs("new", f);
  std::fclose(f);
  // Until PutInPlace runs, the target keeps its old bytes.
  EXPECT_EQ(Read("page.htm"), "old");
  EXPECT_TRUE(platform::Files_PutInPlace(temporary, P("page.htm")));
  EXPECT_EQ(Read("page.htm"), "new");
  // The temporary's name is gone afterwards, so it was moved over the target and not copied.
  EXPECT_FALSE(fs::exists(made));

  // Two at once get names of their own; a new name is put in place too.
  std::wstring first;
  std::wstring second;
  std::FILE* a = platform::Files_CreateBeside(P("fresh.htm"), first, why);
  // Both are made before either is put in place, so they must not share a name.
  std::FILE* b = platform::Files_CreateBeside(P("fresh.htm"), second, why);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::fclose(a);
  std::fclose(b);
  EXPECT_NE(first, second);
  EXPECT_TRUE(platform::Files_PutInPlace(first, P("fresh.htm")));
  // Only one can take the target's name; the other is discarded with Files_Remove.
  EXPECT_TRUE(platform::Files_Remove(second));

  fs::create_directories(At("folder.htm"));
  // The three names are a folder standing at the name, a missing parent folder, and a trailing
  // separator.
  for (const char* name : {"folder.htm", "nosuch/page.htm", "folder.htm/"}) {
    SCOPED_TRACE(name);
    std::wstring none = L"unchanged";
    f = platform::Files_CreateBeside(P(name), none, why);
    if (f != nullptr) std::fclose(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(why, OpenFailure::Lasting);
    // The out parameter starts as "unchanged", so this shows that a failure empties it rather than
    // leaving it as it was.
    EXPECT_EQ(none, L"");
  }
  // A folder that came to stand at the name meanwhile is not replaced either.
  f = platform::Files_CreateBeside(P("late.htm"), temporary, why);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // PutInPlace refuses a folder at the target, so the temporary is still there and must be
  // removed.
  EXPECT_FALSE(platform::Files_PutInPlace(temporary, P("folder.htm")));
  EXPECT_TRUE(fs::is_directory(At("folder.htm")));
  EXPECT_TRUE(platform::Files_Remove(temporary));
  // An empty temporary name fails and leaves the target's content as it was.
  EXPECT_FALSE(platform::Files_PutInPlace(L"", P("page.htm")));
  EXPECT_EQ(Read("page.htm"), "new");
}

TEST_F(FilesTest, PrivateFolders) {
  // A folder made by Fs_MakeFolder is one the check must count as private, whether or not the path
  // has a trailing separator.
  ASSERT_TRUE(platform::Fs_MakeFolder(P("own")));
  Write("file", "x");
  const struct {
    const char* name;
    bool is_private;
  } cases[] = {{"own", true}, {"own/", true}, {"file", false}, {"missing", false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::Files_IsPrivateFolder(P(row.name)), row.is_private);
  }
  EXPECT_FALSE(platform::Files_IsPrivateFolder(L""));
}

TEST_F(FilesTest, RemoveAndCopy) {
  Write("a.txt", "alpha");
  Write("b.txt", "beta");
  fs::create_directories(At("full"));
  Write("full/x", "x");
  fs::create_directories(At("empty"));

  // The third argument true refuses to replace an existing target, so the second copy to c.txt
  // fails and "alpha" stays; with false the copy replaces it.
  EXPECT_TRUE(platform::Files_Copy(P("a.txt"), P("c.txt"), true));
  EXPECT_EQ(Read("c.txt"), "alpha");
  EXPECT_FALSE(platform::Files_Copy(P("b.txt"), P("c.txt"), true));
  EXPECT_EQ(Read("c.txt"), "alpha");
  EXPECT_TRUE(platform::Files_Copy(P("b.txt"), P("c.txt"), false));
  EXPECT_EQ(Read("c.txt"), "beta");
  EXPECT_FALSE(platform::Files_Copy(P("missing"), P("d.txt"), false));
  EXPECT_FALSE(platform::Files_Copy(P("a.txt"), P("nosuch/d.txt"), false));

  // Files_RemoveFolder removes only an empty folder, and Files_Remove refuses any folder.
  EXPECT_FALSE(platform::Files_RemoveFolder(P("full")));
  EXPECT_TRUE(platform::Files_RemoveFolder(P("empty")));
  EXPECT_FALSE(platform::Files_Remove(P("full")));
  EXPECT_TRUE(platform::Files_Remove(P("a.txt")));
  EXPECT_FALSE(fs::exists(At("a.txt")));
  EXPECT_FALSE(fs::exists(At("empty")));
  // A second removal of the same file fails, because nothing is there anymore.
  EXPECT_FALSE(platform::Files_Remove(P("a.txt")));
}

// The bits both systems give: read-only, hidden (a dot-name is hidden on
// both), folder; others such as "archive" may come with them.
TEST_F(FilesTest, AttributesAndReadOnly) {
  Write("plain.txt", "x");
  Write(".hidden", "x");
  fs::create_directories(At("folder"));
  using namespace platform;
  const auto bits = [](const std::wstring& path) {
    const std::uint32_t all = Files_GetAttributes(path);
    // kAttributeInvalid passes through unmasked, so a failed read cannot be masked into a value
    // that looks like a valid set of bits.
    return all == kAttributeInvalid ? all : all & (kAttributeReadOnly | kAttributeHidden | kAttributeDirectory);
  };
  EXPECT_EQ(bits(P("plain.txt")), 0u);
  EXPECT_EQ(bits(P(".hidden")), kAttributeHidden);
  EXPECT_EQ(bits(P("folder")), kAttributeDirectory);
  EXPECT_EQ(bits(P("folder/")), kAttributeDirectory);
  EXPECT_EQ(bits(P("missing")), kAttributeInvalid);

  // Setting kAttributeReadOnly adds that bit, and kAttributeNormal clears it again.
  ASSERT_TRUE(Files_SetAttributes(P("plain.txt"), kAttributeReadOnly));
  EXPECT_EQ(bits(P("plain.txt")), kAttributeReadOnly);
  ASSERT_TRUE(Files_SetAttributes(P("plain.txt"), kAttributeNormal));
  EXPECT_EQ(bits(P("plain.txt")), 0u);
  EXPECT_FALSE(Files_SetAttributes(P("missing"), kAttributeNormal));
}

// Only that two readings differ as the file's times do is promised; the
// clock's origin is the system's.
TEST_F(FilesTest, ModifyTimeFollowsTheFile) {
  Write("t.txt", "x");
  const auto at = [](std::int64_t seconds) {
    // Turns seconds from the system clock's epoch into the filesystem clock's time point that
    // last_write_time takes.
    return fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  };
  std::int64_t first = 0;
  std::int64_t second = 0;
  fs::last_write_time(At("t.txt"), at(1'000'000'000));
  ASSERT_TRUE(platform::Files_GetModifyTime(P("t.txt"), first));
  fs::last_write_time(At("t.txt"), at(1'000'000'001));
  ASSERT_TRUE(platform::Files_GetModifyTime(P("t.txt"), second));
  // Times one second apart read 1'000'000'000 apart, so the unit is the nanosecond whatever the
  // origin.
  EXPECT_EQ(second - first, 1'000'000'000);
  EXPECT_FALSE(platform::Files_GetModifyTime(P("missing"), first));
}

}  // namespace
