/*
 * Tests the POSIX side of the file layer. Files and temporaries it creates carry owner read and
 * write only. An open that fails reports whether a retry could help, and only regular files are
 * ever opened. Files_CreateBeside and Files_PutInPlace leave links and FIFOs untouched.
 * Files_IsPrivateFolder looks at owner, write bits and links. Attributes map to the owner write
 * bit and a leading dot, and modify times are nanoseconds since 1970. Each test works inside
 * ScratchTest's root_.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::OpenFailure;

using FilesPosixTest = platform_test::ScratchTest;

// Permissions are masked with perms::all before comparing, so only the nine rwx bits count and the
// sticky or set-id bits are ignored.
constexpr fs::perms kOwnerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(FilesPosixTest, MadeFilesAreTheUsersAlone) {
  OpenFailure why = OpenFailure::Lasting;
  std::FILE* f = platform::Files_Open(P("new.txt"), L"wb", why);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Exact equality fails if any group or other bit is set, whatever bits the process would
  // otherwise give new files.
  EXPECT_EQ(fs::status(root_ / "new.txt").permissions() & fs::perms::all, kOwnerReadWrite);

  std::wstring temporary;
  // The temporary's name comes back through the out parameter. It is checked the same way, then
  // removed because it is never put in place.
  f = platform::Files_CreateBeside(P("page.htm"), temporary, why);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(fs::status(platform::OsText_Encode(temporary)).permissions() & fs::perms::all, kOwnerReadWrite);
  EXPECT_TRUE(platform::Files_Remove(temporary));
}

TEST_F(FilesPosixTest, FailuresTellWhetherWaitingMayHelp) {
  // Nobody reads the FIFO: the open fails without waiting.
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  OpenFailure why = OpenFailure::None;
  EXPECT_EQ(platform::Files_Open(P("fifo"), L"wb", why), nullptr);
  EXPECT_EQ(why, OpenFailure::Lasting);

  // A running program's file cannot be written while it runs (ETXTBSY): a
  // wait may mend that.
  const fs::path program = root_ / "busy";
  // A copy is run so the busy executable sits in the scratch folder, and /bin/sleep itself is
  // never opened for writing.
  fs::copy_file("/bin/sleep", program);
  // The shell starts the copy in the background and writes its process id to a file. Thirty
  // seconds is far longer than the check needs.
  ASSERT_EQ(std::system(("'" + program.native() + "' 30 & echo $! > '" + (root_ / "pid").string() + "'").c_str()), 0);
  std::string pid = Read("pid");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  // NOTE: no open for writing before the program runs: it would make the
  // start fail instead.
  bool running = false;
  // Polls up to 500 times 10 ms, about 5 s, until /proc shows the process running the copy, which
  // means the exec has happened and the text is busy.
  for (int i = 0; i < 500 && !running; ++i) {
    std::error_code error;
    running = fs::read_symlink("/proc/" + pid + "/exe", error) == program;
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(running);
  why = OpenFailure::None;
  std::FILE* f = platform::Files_Open(platform::OsText_Decode(program.string()), L"ab", why);
  if (f != nullptr) std::fclose(f);
  // The process is killed whether or not the open succeeded. The result is ignored because it may
  // already have exited.
  [[maybe_unused]] const int gone = std::system(("kill " + pid + " 2>/dev/null").c_str());
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(why, OpenFailure::Transient);
}

// Nothing but a regular file is opened, whatever the mode: a FIFO held open
// by a reader that never reads would take a write until its pipe is full
// and then hold the writer for good, and one with no writer would hold a
// reader. Neither open waits, and waiting would not mend either.
TEST_F(FilesPosixTest, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  // O_NONBLOCK lets the reader open without a writer present. Keeping a reader attached means a
  // write open would not fail at the pipe, so any refusal must come from the file-type check.
  const int reader = ::open((root_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // /dev/null is a character device, a second kind of file that is not regular.
  for (const std::wstring& path : {P("fifo"), std::wstring(L"/dev/null")}) {
    for (const wchar_t* mode : {L"rb", L"wb", L"ab", L"r+b"}) {
      SCOPED_TRACE(platform::OsText_Encode(path + L" " + mode));
      OpenFailure why = OpenFailure::None;
      std::FILE* f = platform::Files_Open(path, mode, why);
      if (f != nullptr) std::fclose(f);
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(why, OpenFailure::Lasting);
    }
  }
  char buffer[16];
  // A result of 0 or -1 means nothing ever reached the pipe through any of the refused opens.
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
  ::close(reader);
}

// A link or a FIFO at the name is never replaced, whether it was there
// before the new content was written or came meanwhile.
TEST_F(FilesPosixTest, CreateBesideReplacesNoLinkOrFifo) {
  Write("page.htm", "old");
  fs::create_symlink(root_ / "page.htm", root_ / "link.htm");
  ASSERT_EQ(::mkfifo((root_ / "fifo.htm").c_str(), 0600), 0);
  OpenFailure why = OpenFailure::None;
  for (const char* name : {"link.htm", "fifo.htm"}) {
    SCOPED_TRACE(name);
    // The out parameter starts non-empty to show that a failed call clears it.
    std::wstring none = L"unchanged";
    std::FILE* f = platform::Files_CreateBeside(P(name), none, why);
    if (f != nullptr) std::fclose(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(why, OpenFailure::Lasting);
    EXPECT_EQ(none, L"");
  }
  std::wstring temporary;
  // The temporary is made for a different name, so the later put-in-place stands for a link or
  // FIFO that appeared after the content was written.
  std::FILE* f = platform::Files_CreateBeside(P("late.htm"), temporary, why);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  for (const char* name : {"link.htm", "fifo.htm"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::Files_PutInPlace(temporary, P(name)));
  }
  EXPECT_TRUE(fs::is_symlink(root_ / "link.htm"));
  EXPECT_TRUE(fs::is_fifo(root_ / "fifo.htm"));
  EXPECT_TRUE(platform::Files_Remove(temporary));
  // The link still exists and its target still holds "old", so nothing was written through it.
  EXPECT_EQ(Read("page.htm"), "old");
}

TEST_F(FilesPosixTest, PrivateFoldersAreWritableByTheOwnerAlone) {
  fs::create_directories(root_ / "own");
  fs::permissions(root_ / "own", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(root_ / "readable");
  fs::permissions(root_ / "readable", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  fs::create_directories(root_ / "group_writable");
  fs::permissions(root_ / "group_writable", fs::perms::owner_all | fs::perms::group_all, fs::perm_options::replace);
  fs::create_directories(root_ / "all_writable");
  // Any user may write here, so the sticky bit does not make it private.
  fs::permissions(root_ / "all_writable", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  fs::create_directory_symlink(root_ / "own", root_ / "link");
  const struct {
    const char* name;
    bool is_private;
  } cases[] = {
      {"own", true}, {"readable", true}, {"group_writable", false}, {"all_writable", false}, {"link", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::Files_IsPrivateFolder(P(row.name)), row.is_private);
  }
}

TEST_F(FilesPosixTest, FolderOfAnotherUserIsNotPrivate) {
  // Changing a folder's owner needs root, so the test is skipped for other users.
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  fs::create_directories(root_ / "theirs");
  fs::permissions(root_ / "theirs", fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(::chown((root_ / "theirs").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(platform::Files_IsPrivateFolder(P("theirs")));
}

// Read-only is the owner's write permission, and nothing else is set.
TEST_F(FilesPosixTest, AttributesAreThePermissionAndTheName) {
  Write("plain.txt", "x");
  Write(".hidden", "x");
  fs::create_directories(root_ / "folder");
  using namespace platform;
  EXPECT_EQ(Files_GetAttributes(P("plain.txt")), kAttributeNormal);
  EXPECT_EQ(Files_GetAttributes(P(".hidden")), kAttributeHidden);
  EXPECT_EQ(Files_GetAttributes(P("folder")), kAttributeDirectory);

  ASSERT_TRUE(Files_SetAttributes(P("plain.txt"), kAttributeReadOnly));
  // Marking the file read-only clears the owner write bit on disk.
  EXPECT_EQ(fs::status(root_ / "plain.txt").permissions() & fs::perms::owner_write, fs::perms::none);
  // Read-only is then the only attribute reported.
  EXPECT_EQ(Files_GetAttributes(P("plain.txt")), kAttributeReadOnly);
  ASSERT_TRUE(Files_SetAttributes(P("plain.txt"), kAttributeNormal));
  EXPECT_EQ(Files_GetAttributes(P("plain.txt")), kAttributeNormal);
}

TEST_F(FilesPosixTest, ModifyTimeCountsFrom1970) {
  Write("t.txt", "x");
  // One billion seconds after the epoch gives 1e18 nanoseconds, which still fits in int64_t (about
  // 9.2e18 at most).
  const auto when = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1000000000)));
  fs::last_write_time(root_ / "t.txt", when);
  std::int64_t ns = 0;
  ASSERT_TRUE(platform::Files_GetModifyTime(P("t.txt"), ns));
  EXPECT_EQ(ns, 1000000000LL * 1000000000LL);
}

}  // namespace
