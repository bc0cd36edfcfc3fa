#include "workdir/file_output.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fd_capture.h"
#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

class FileOutputWinTest : public ScratchTest {};

// A device name reaches the device in any folder: nothing is written to it.
TEST_F(FileOutputWinTest, DeviceNamesAreNeverWritten) {
  FdCapture err(2);
  for (const std::wstring& path : {std::wstring(L"NUL"), W(root_) + L"\\nul", W(root_) + L"\\NUL.htm"}) {
    SCOPED_TRACE(N(path));
    EXPECT_FALSE(SaveUTF8(path.c_str(), L"x", false));
    EXPECT_FALSE(v_c_Save(path.c_str(), {'a'}, 0));
  }
  EXPECT_EQ(err.Take().find("::Open_File"), std::string::npos);
  EXPECT_EQ(Names(root_), (std::vector<std::string>{"cache", "tmp"}));
}

// Holds a file open without sharing it, as an editor or a scanner may, and
// lets it go after `ms` milliseconds (never, for 0, until the end).
class HeldFile {
 public:
  HeldFile(const std::wstring& path, int ms)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (ms > 0 && held()) {
      releaser_ = std::thread([this, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        Release();
      });
    }
  }
  ~HeldFile() {
    if (releaser_.joinable()) releaser_.join();
    Release();
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  void Release() {
    const HANDLE handle = handle_.exchange(INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }

  std::atomic<HANDLE> handle_;
  std::thread releaser_;
};

TEST_F(FileOutputWinTest, OpenFileWaitsWhileAnotherHoldsTheFile) {
  HeldFile held(W(root_ / "log.txt"), 1500);
  ASSERT_TRUE(held.held());
  FdCapture err(2);
  std::FILE* stream = Open_File(W(root_ / "log.txt").c_str(), L"ab", 10);
  const std::string shown = err.Take();
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_NE(shown.find("::Open_File ..."), std::string::npos) << shown;
}

TEST_F(FileOutputWinTest, OpenFileGivesUpAfterItsAttempts) {
  HeldFile held(W(root_ / "log.txt"), 0);
  ASSERT_TRUE(held.held());
  for (int wait : {1, 0, -5}) {
    SCOPED_TRACE(wait);
    EXPECT_EQ(Open_File(W(root_ / "log.txt").c_str(), L"ab", wait), nullptr);
  }
  platform::OpenFailure why = platform::OpenFailure::None;
  EXPECT_EQ(TFOpen(W(root_ / "log.txt"), L"ab", why), nullptr);
  EXPECT_EQ(why, platform::OpenFailure::Transient);
}

// The page goes to a new file beside the held one; only the move into its
// place meets the holder, and is tried again until it lets go.
TEST_F(FileOutputWinTest, ASaveWaitsForAPageFileAnotherHolds) {
  const fs::path page = root_ / "page.htm";
  WriteBytes(page, "old page");
  {
    HeldFile held(W(page), 1000);
    ASSERT_TRUE(held.held());
    EXPECT_TRUE(v_c_SaveBytes(W(page).c_str(), "new page", 0));
  }
  EXPECT_EQ(ReadBytes(page), "new page");
  {
    // Held beyond the wait: the save fails, and what was there stays.
    HeldFile held(W(page), 0);
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(v_c_SaveBytes(W(page).c_str(), "newer page", 0));
  }
  EXPECT_EQ(ReadBytes(page), "new page");
  EXPECT_EQ(Names(root_), (std::vector<std::string>{"cache", "page.htm", "tmp"}));
}

}  // namespace
