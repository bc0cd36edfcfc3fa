#include "workdir/file_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fd_capture.h"
#include "tests/workdir/busy_program_posix.h"
#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

class FileOutputPosixTest : public ScratchTest {};

// A page, a copy's folder and a replaced page are the user's alone, whatever
// the mode of the file replaced.
TEST_F(FileOutputPosixTest, MadeFilesAreTheUsersAlone) {
  EXPECT_TRUE(SaveUTF8(W(root_ / "new.htm").c_str(), L"x", false));
  EXPECT_EQ(Mode(root_ / "new.htm"), fs::perms::owner_read | fs::perms::owner_write);

  const fs::path file = root_ / "page.htm";
  WriteBytes(file, "old page");
  using fs::perms;
  fs::permissions(file, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  EXPECT_TRUE(SaveUTF8(W(file).c_str(), L"new page", false));
  EXPECT_EQ(Mode(file), fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_TRUE(File_Copy(W(file).c_str(), W(root_ / "a" / "b" / "dst.txt").c_str(), false));
  EXPECT_EQ(Mode(root_ / "a"), fs::perms::owner_all);
}

// A device is not a regular file and is never written through, with bytes
// or without: they would vanish (/dev/null) or never arrive (/dev/full). A
// full disk itself is the next test's.
TEST_F(FileOutputPosixTest, DevicesAreNeverWrittenThrough) {
  FdCapture err(2);
  EXPECT_FALSE(SaveUTF8(L"/dev/null", L"x", false));
  EXPECT_FALSE(SaveUTF8(L"/dev/null", L"", false));
  EXPECT_FALSE(SaveUTF8(L"/dev/full", L"x", false));
  EXPECT_FALSE(v_c_Save(L"/dev/full", {'a', 'b'}, 0));
  EXPECT_EQ(err.Take().find("::Open_File"), std::string::npos);
}

// A write that fails part-way (here at the file-size limit, as on a full
// disk) must not cut the page kept under that name: the earlier file keeps
// its bytes and no other file is left behind. Saves that fit still replace it.
TEST_F(FileOutputPosixTest, AFailedWriteLeavesTheEarlierFileAsItWas) {
  const fs::path pages = root_ / "pages";
  fs::create_directories(pages);
  const fs::path file = pages / "page.htm";
  const std::string earlier = "<html>an earlier run's page</html>";
  WriteBytes(file, earlier);
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const struct sigaction ignore = [] {
    struct sigaction a {};
    a.sa_handler = SIG_IGN;
    return a;
  }();
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
  const struct rlimit limit = {4096, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool large = SaveUTF8(W(file).c_str(), std::wstring(3 * 4096, L'x'), false);
  const bool large_bytes = v_c_Save(W(file).c_str(), v_char(8192, 'y'), 0);
  const bool small = SaveUTF8(W(pages / "small.htm").c_str(), L"fits", false);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &saved, nullptr);

  EXPECT_FALSE(large);
  EXPECT_FALSE(large_bytes);
  EXPECT_TRUE(small);
  EXPECT_EQ(ReadBytes(file), earlier);
  EXPECT_EQ(ReadBytes(pages / "small.htm"), "fits");
  EXPECT_EQ(Names(pages), (std::vector<std::string>{"page.htm", "small.htm"}));
}

// What may stand at a page's name: only a regular file is replaced. A link
// (to a file outside or to nothing), a FIFO someone holds open, or a folder
// is left as it is, nothing is written through it, the save fails without
// waiting, and no file is left behind.
TEST_F(FileOutputPosixTest, OnlyARegularFileAtTheNameIsReplaced) {
  fs::create_directories(root_ / "outside");
  const fs::path target = root_ / "outside" / "kept.txt";
  WriteBytes(target, "outside bytes");
  fs::create_directories(root_ / "w");
  fs::create_symlink(target, root_ / "w" / "to-file.htm");
  fs::create_symlink(root_ / "outside" / "never-made.htm", root_ / "w" / "to-nothing.htm");
  fs::create_directories(root_ / "w" / "folder.htm");
  ASSERT_EQ(::mkfifo((root_ / "w" / "fifo.htm").c_str(), 0600), 0);
  // A reader that holds the FIFO open and never reads: a write to it would
  // wait for good once the pipe is full.
  const int reader = ::open((root_ / "w" / "fifo.htm").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::vector<std::string> before = Names(root_ / "w");

  FdCapture err(2);
  for (const char* name : {"to-file.htm", "to-nothing.htm", "folder.htm", "fifo.htm"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(SaveUTF8(W(root_ / "w" / name).c_str(), L"<html>page</html>", false));
    EXPECT_FALSE(v_c_Save(W(root_ / "w" / name).c_str(), {}, 0));
    // The trace log's way in: appending.
    std::FILE* stream = Open_File(W(root_ / "w" / name).c_str(), L"ab", 10);
    EXPECT_EQ(stream, nullptr);
    if (stream != nullptr) std::fclose(stream);
  }
  EXPECT_EQ(err.Take().find("::Open_File"), std::string::npos);

  char buffer[64];
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
  ::close(reader);
  EXPECT_EQ(Names(root_ / "w"), before);
  EXPECT_TRUE(fs::is_symlink(root_ / "w" / "to-file.htm"));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(root_ / "w" / "fifo.htm")));
  EXPECT_EQ(ReadBytes(target), "outside bytes");
  EXPECT_FALSE(fs::exists(root_ / "outside" / "never-made.htm"));
}

// With no file handle left (EMFILE), waiting would only hold up the request
// loop whose connections hold the handles: the save fails at once, without
// the 10 s of retries (no progress line), and the caller answers from memory.
TEST_F(FileOutputPosixTest, NoFileHandleLeftFailsWithoutWaiting) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks open pipes to probe memory: with no
  // descriptor left they report errors of their own. The normal build runs it.
  GTEST_SKIP() << "needs every descriptor taken, which the sanitizers cannot work under";
#endif
  const fs::path pages = root_ / "pages";
  fs::create_directories(pages);
  const fs::path file = pages / "page.htm";
  WriteBytes(file, "earlier");
  FdCapture err(2);
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // Every descriptor below the lowered limit taken.
  std::vector<int> held;
  int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  const struct rlimit low = {static_cast<rlim_t>(lowest_free + 8), before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
  const int exhausted = errno;
  platform::OpenFailure why = platform::OpenFailure::None;
  std::FILE* direct = TFOpen(W(pages / "other.htm"), L"wb", why);
  const bool saved = SaveUTF8(W(file).c_str(), L"new", false);
  std::FILE* appended = Open_File(W(pages / "log.txt").c_str(), L"ab", 10);
  for (const int fd : held) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &before);

  EXPECT_EQ(exhausted, EMFILE);
  EXPECT_EQ(direct, nullptr);
  EXPECT_EQ(why, platform::OpenFailure::Lasting);
  EXPECT_FALSE(saved);
  EXPECT_EQ(appended, nullptr);
  for (std::FILE* f : {direct, appended}) {
    if (f != nullptr) std::fclose(f);
  }
  EXPECT_EQ(err.Take().find("::Open_File"), std::string::npos);
  EXPECT_EQ(ReadBytes(file), "earlier");
  EXPECT_EQ(Names(pages), (std::vector<std::string>{"page.htm"}));
}

TEST_F(FileOutputPosixTest, OpenFileWaitsWhileTheFileCannotBeOpened) {
  // Running programs' files cannot be written; the wait ends when the
  // program does.
  BusyProgram busy(root_ / "busy", 2);
  ASSERT_TRUE(busy.running());
  FdCapture err(2);
  std::FILE* stream = Open_File(W(root_ / "busy").c_str(), L"ab", 10);
  const std::string shown = err.Take();
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_NE(shown.find("::Open_File ..."), std::string::npos) << shown;
}

TEST_F(FileOutputPosixTest, OpenFileGivesUpAfterItsAttempts) {
  BusyProgram busy(root_ / "busy", 30);
  ASSERT_TRUE(busy.running());
  for (int wait : {1, 0, -5}) {
    SCOPED_TRACE(wait);
    EXPECT_EQ(Open_File(W(root_ / "busy").c_str(), L"wb", wait), nullptr);
  }
  EXPECT_EQ(Open_File(L"", L"wb", 10), nullptr);
  EXPECT_EQ(TFOpen(L"", L"wb"), nullptr);
  platform::OpenFailure why = platform::OpenFailure::None;
  EXPECT_EQ(TFOpen(W(root_ / "busy"), L"wb", why), nullptr);
  EXPECT_EQ(why, platform::OpenFailure::Transient);
  std::FILE* stream = TFOpen(W(root_ / "other"), L"wb", why);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(why, platform::OpenFailure::None);
  std::fclose(stream);
}

}  // namespace
