#include "platform/dialog.h"

#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::DialogAnswer;
using platform::DialogKind;
using platform::DialogOutcome;
using platform::DialogRequest;

// A visible dialog box of this process; null when none is open.
HWND OpenDialog() {
  struct Search {
    HWND found = nullptr;
  } search;
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        wchar_t class_name[16] = {};
        ::GetClassNameW(window, class_name, 16);
        if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) ||
            std::wstring(class_name) != L"#32770") {
          return TRUE;
        }
        reinterpret_cast<Search*>(data)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Shows the dialog while another thread plays the user: it waits for the
// dialog box (at most a minute), then hands it to `user`. `seen` tells
// whether a dialog box ever appeared.
DialogAnswer ShowAndAnswer(const DialogRequest& request, const std::function<void(HWND)>& user, bool& seen) {
  std::atomic<bool> done{false};
  std::atomic<bool> appeared{false};
  std::thread player([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      if (HWND dialog = OpenDialog()) {
        appeared = true;
        user(dialog);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const DialogAnswer answer = platform::Dialog_Show(request);
  done = true;
  player.join();
  seen = appeared;
  return answer;
}

std::string NotShown(const DialogAnswer& answer) {
  return "no dialog box appeared (is there a display?); outcome " + std::to_string(static_cast<int>(answer.outcome)) +
         ", error code " + std::to_string(answer.error_code);
}

void Press(HWND dialog, int button) { ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

class DialogWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("foldweb_dialog_win_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / L"caf\u00e9 site");
    std::ofstream(root_ / L"caf\u00e9 site" / L"index.html") << "<p>hi</p>";
  }
  void TearDown() override {
    // The dialog may leave the process in the folder it showed, which the
    // system then keeps open; and a closing dialog may still hold it a moment.
    std::error_code error;
    fs::current_path(fs::temp_directory_path(), error);
    for (int i = 0; i < 50 && fs::remove_all(root_, error) == static_cast<std::uintmax_t>(-1); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  fs::path root_;
};

const platform::DialogFilter kAllFiles{L"All Files (*.*)", L"*.*"};

TEST_F(DialogWinTest, TheOpenFileDialogReturnsTheFileTyped) {
  const fs::path chosen = root_ / L"caf\u00e9 site" / L"index.html";
  const DialogRequest request{DialogKind::OpenFile, L"Open", (root_ / L"caf\u00e9 site").wstring(), {kAllFiles}};
  const fs::path current = fs::current_path();
  bool seen = false;
  const DialogAnswer answer = ShowAndAnswer(
      request,
      [&](HWND dialog) {
        wchar_t caption[64] = {};
        ::GetWindowTextW(dialog, caption, 64);
        EXPECT_EQ(std::wstring(caption), L"Open");
        // The file-name box of either dialog style.
        if (!::SetDlgItemTextW(dialog, cmb13, chosen.c_str())) ::SetDlgItemTextW(dialog, edt1, chosen.c_str());
        Press(dialog, IDOK);
      },
      seen);
  ASSERT_TRUE(seen) << NotShown(answer);
  EXPECT_EQ(answer.outcome, DialogOutcome::Chosen);
  EXPECT_EQ(answer.path, chosen.wstring());
  EXPECT_EQ(answer.error_code, 0u);
  // The dialog moves the current folder to where the user browsed; it is
  // put back, so the chosen folder is not held by the server.
  EXPECT_EQ(fs::current_path(), current);
}

TEST_F(DialogWinTest, ACancelIsNoFailure) {
  const DialogRequest requests[] = {
      {DialogKind::OpenFile, L"Open", L"", {kAllFiles}},
      {DialogKind::OpenFile, L"", root_.wstring(), {}},
      {DialogKind::Folder, L"", root_.wstring(), {}},
  };
  for (const DialogRequest& request : requests) {
    SCOPED_TRACE(request.kind == DialogKind::Folder ? "folder" : "open file");
    bool seen = false;
    const DialogAnswer answer = ShowAndAnswer(request, [](HWND dialog) { Press(dialog, IDCANCEL); }, seen);
    ASSERT_TRUE(seen) << NotShown(answer);
    EXPECT_EQ(answer.outcome, DialogOutcome::Cancelled);
    EXPECT_EQ(answer.path, L"");
    EXPECT_EQ(answer.error_code, 0u);
  }
}

TEST_F(DialogWinTest, TheFolderBrowserReturnsAFolder) {
  bool seen = false;
  const DialogAnswer answer =
      ShowAndAnswer({DialogKind::Folder, L"Pick", root_.wstring(), {}}, [](HWND dialog) { Press(dialog, IDOK); }, seen);
  ASSERT_TRUE(seen) << NotShown(answer);
  ASSERT_EQ(answer.outcome, DialogOutcome::Chosen);
  EXPECT_TRUE(fs::is_directory(answer.path)) << fs::path(answer.path).string();
}

TEST_F(DialogWinTest, TheConsoleKeepsItsTitle) {
  // The owner is looked for by a title set for a moment.
  ::SetConsoleTitleW(L"foldweb dialog test");
  wchar_t before[256] = {};
  const DWORD length = ::GetConsoleTitleW(before, 256);
  bool seen = false;
  ShowAndAnswer({DialogKind::OpenFile, L"Open", L"", {kAllFiles}}, [](HWND dialog) { Press(dialog, IDCANCEL); },
                seen);
  wchar_t after[256] = {};
  EXPECT_EQ(::GetConsoleTitleW(after, 256), length);
  EXPECT_EQ(std::wstring(after), std::wstring(before));
}

}  // namespace
