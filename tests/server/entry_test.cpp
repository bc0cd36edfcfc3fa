/*
 * Checks Folder_to_serve on a scratch tree holding site, "site/sub dir" and "site/page.html". A
 * folder named with or without one trailing separator is served as itself. A file, or a missing
 * name, serves the folder it lies in. A missing name under a missing folder serves that missing
 * folder, for example "sub dir/nosuch/deeper" gives "sub dir/nosuch".
 */
#include "server/entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os_text.h"
#include "platform/separator.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

class FolderToServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = test_support::ScratchFolder("foldweb-entry-");
    fs::create_directories(top_ / "site" / "sub dir");
    std::ofstream(top_ / "site" / "page.html") << "page";
    site_ = (top_ / "site").wstring();
  }
  void TearDown() override { fs::remove_all(top_); }

  fs::path top_;
  std::wstring site_;
};

// The folder named, the folder of a file, and the folder part of a name
// that does not exist; one trailing separator never changes the folder.
TEST_F(FolderToServeTest, FolderFileOrFolderPart) {
  // kPathSeparator builds every row with the running system's own separator.
  constexpr wchar_t sp = platform::kPathSeparator;
  const std::wstring sub = site_ + sp + L"sub dir";
  struct Row {
    std::wstring argument;
    std::wstring shown;
  };
  const Row rows[] = {
      {site_, site_},
      {site_ + sp, site_},
      {sub, sub},
      {sub + sp, sub},
      {site_ + sp + L"page.html", site_},
      {site_ + sp + L"nosuch.html", site_},
      {sub + sp + L"nosuch" + sp + L"deeper", sub + sp + L"nosuch"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.argument));
    const Served_folder served = Folder_to_serve(row.argument);
    EXPECT_EQ(served.refusal, L"");
    EXPECT_EQ(served.shown, row.shown);
    // joined equals shown in every row, since no row here is a root.
    EXPECT_EQ(served.joined, row.shown);
  }
}

}  // namespace
