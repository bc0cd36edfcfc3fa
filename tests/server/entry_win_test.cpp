#include "server/entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os_text.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::wstring Slashed(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

class FolderToServeWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = test_support::ScratchFolder("foldweb-entry-");
    fs::create_directories(top_ / "site" / "sub dir");
    site_ = fs::absolute(top_ / "site").wstring();
    saved_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(top_);
  }

  fs::path top_;
  fs::path saved_;
  std::wstring site_;
};

// The served folder reads as Windows writes paths, and a quoted folder
// ending in '\' serves that folder, not its parent.
TEST_F(FolderToServeWinTest, ArgumentsAsWindowsHandsThemOver) {
  const std::wstring sub = site_ + L"\\sub dir";
  fs::current_path(site_);
  struct Row {
    std::wstring argument;
    std::wstring shown;
  };
  const Row rows[] = {
      {sub + L"\"", sub},  // "...\sub dir\" as the run-time splits it
      {sub + L"\\nosuch.html\"", sub},
      {Slashed(sub), sub},
      {Slashed(sub) + L"/", sub},
      {L".\\sub dir", sub},
      {L".\\.\\sub dir\\", sub},
      {L"./sub dir", sub},
      {L"sub dir\\..\\sub dir", sub},
      {L".", site_},
      {L"page.html", site_},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.argument));
    const Served_folder served = Folder_to_serve(row.argument);
    EXPECT_EQ(served.refusal, L"");
    EXPECT_EQ(served.shown, row.shown);
    EXPECT_EQ(served.joined, row.shown);
  }
}

// A drive's root, named in any form, is served as that root: shown with its
// separator, and joined without it so that request paths ("\x") follow it
// with one separator. Wine's drive Z: is the Unix root.
TEST_F(FolderToServeWinTest, ADriveRootNamedInAnyForm) {
  struct Row {
    const wchar_t* argument;
    const wchar_t* shown;
    const wchar_t* joined;
  };
  const Row rows[] = {
      {L"Z:", L"Z:\\", L"Z:"},
      {L"z:", L"z:\\", L"z:"},
      {L"Z:\\", L"Z:\\", L"Z:"},
      {L"Z:/", L"Z:\\", L"Z:"},
      {L"Z:\\\"", L"Z:\\", L"Z:"},  // "Z:\" quoted
      {L"Z:\"", L"Z:\\", L"Z:"},
      {L"\\\\?\\Z:\\", L"\\\\?\\Z:\\", L"\\\\?\\Z:"},
      // A share's root: the name alone decides, no server is asked.
      {L"\\\\server\\share\\", L"\\\\server\\share\\", L"\\\\server\\share"},
      {L"\\\\server\\share", L"\\\\server\\share\\", L"\\\\server\\share"},
      {L"//server/share/", L"\\\\server\\share\\", L"\\\\server\\share"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.argument));
    const Served_folder served = Folder_to_serve(row.argument);
    EXPECT_EQ(served.refusal, L"");
    EXPECT_EQ(served.shown, row.shown);
    EXPECT_EQ(served.joined, row.joined);
  }
}

// Never a root the argument does not name: not the current drive's for a
// path without a drive ("/?" once it is taken for a folder), nor a root
// reached through a name that does not exist.
TEST_F(FolderToServeWinTest, NoRootTheArgumentDoesNotName) {
  fs::current_path(site_);
  struct Row {
    const wchar_t* argument;
    const wchar_t* says;
  };
  const Row rows[] = {
      {L"\\", L": it does not say which drive"},
      {L"/", L": it does not say which drive"},
      {L"/?", L": it does not say which drive"},
      {L"\\nosuch-foldweb-4711", L": it does not say which drive"},
      {L"\\nosuch-foldweb-4711\\", L": it does not say which drive"},
      {L"Z:\\nosuch-foldweb-4711",
       L": no such file or folder, and the folder it would lie in is the root Z:\\"},
      {L"Z:/nosuch-foldweb-4711\"",
       L": no such file or folder, and the folder it would lie in is the root Z:\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.argument));
    const Served_folder served = Folder_to_serve(row.argument);
    EXPECT_EQ(served.shown, L"");
    EXPECT_EQ(served.refusal.rfind(std::wstring(L"foldweb: cannot serve ") + row.argument + row.says, 0), 0u)
        << platform::OsText_Encode(served.refusal);
  }
}

}  // namespace
