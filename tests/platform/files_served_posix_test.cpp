#include "platform/files_served.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"

// A served folder beside what an unpacked archive's links may lead to: a
// private file in a private folder (a key under ~/.ssh), a world-readable
// tree (a script under /usr/share/javascript), and places between them.
// The rule goes by others' permission bits, so it holds when the tests run
// as root, who could read all of it.
namespace {

namespace fs = std::filesystem;
using platform::ServedKind;

class FilesServedTest : public platform_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    Folder("", 0755);
    Folder("site", 0755);
    Folder("site/sub", 0755);
    File("site/inside.txt", "inside", 0644);
    File("site/sub/page.html", "page", 0644);
    Folder("private", 0700);
    File("private/secret", "SECRET", 0600);
    File("private/open.txt", "open but shut in", 0644);
    Folder("public", 0755);
    Folder("public/js", 0755);
    File("public/js/lib.js", "LIB", 0644);
    File("public/mine.txt", "mine", 0600);
    Folder("public/shut", 0700);
    Folder("public/through", 0711);  // searchable, not readable
    File("public/through/x.js", "THROUGH", 0644);
    Link("site/leak.txt", "private/secret");
    Link("site/updir", "private");
    Link("site/open.txt", "private/open.txt");
    Link("site/lib.js", "public/js/lib.js");
    Link("site/js", "public/js");
    Link("site/pub", "public");
    Link("site/through", "public/through");
    Link("site/mine.txt", "public/mine.txt");
    Link("site/in.txt", "site/inside.txt");
    Link("site/insub", "site/sub");
    Link("site/nowhere", "missing");
  }

  void Folder(const std::string& name, mode_t mode) {
    fs::create_directories(At(name));
    ASSERT_EQ(::chmod(At(name).c_str(), mode), 0);
  }
  void File(const std::string& name, const std::string& bytes, mode_t mode) {
    Write(name, bytes);
    ASSERT_EQ(::chmod(At(name).c_str(), mode), 0);
  }
  void Link(const std::string& name, const std::string& target) {
    fs::remove(At(name));
    fs::create_symlink(At(target), At(name));
  }

  ServedKind Open(const std::string& name, platform::ServedFile& file) const {
    return platform::Files_OpenServed(P("site"), P(name), file);
  }
  static std::string ReadAll(const std::wstring& path) {
    std::ifstream in(fs::path(platform::OsText_Encode(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> List(const std::string& top, const std::string& folder) const {
    std::vector<platform::DirEntryBytes> entries;
    std::vector<std::string> names;
    if (!platform::Dir_ReadServed(P(top), P(folder), entries)) return {"(refused)"};
    for (const auto& e : entries) {
      if (e.name != "." && e.name != "..") names.push_back(e.name + (e.is_folder ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FilesServedTest, WhatALinkOutLeadsToIsServedOnlyWhenEveryUserCouldReadIt) {
  struct Row {
    const char* name;
    ServedKind kind;
    const char* bytes;  // what reading the file gives
  };
  const Row rows[] = {
      {"site/inside.txt", ServedKind::kFile, "inside"},
      {"site/in.txt", ServedKind::kFile, "inside"},  // a link that stays inside
      {"site/insub/page.html", ServedKind::kFile, "page"},
      {"site/insub", ServedKind::kFolder, ""},
      {"site/sub/", ServedKind::kFolder, ""},
      {"site/lib.js", ServedKind::kFile, "LIB"},  // readable by all, in searchable folders
      {"site/js/lib.js", ServedKind::kFile, "LIB"},
      {"site/pub/js/lib.js", ServedKind::kFile, "LIB"},
      {"site/js", ServedKind::kFolder, ""},
      {"site/through/x.js", ServedKind::kFile, "THROUGH"},  // a folder others may only pass through
      {"site/leak.txt", ServedKind::kRefused, ""},          // 0600 in a 0700 folder
      {"site/open.txt", ServedKind::kRefused, ""},          // readable, but shut in a 0700 folder
      {"site/mine.txt", ServedKind::kRefused, ""},          // 0600 in an open folder
      {"site/updir", ServedKind::kRefused, ""},
      {"site/updir/", ServedKind::kRefused, ""},
      {"site/updir/secret", ServedKind::kRefused, ""},
      {"site/updir/open.txt", ServedKind::kRefused, ""},
      {"site/pub/mine.txt", ServedKind::kRefused, ""},
      {"site/pub/shut", ServedKind::kRefused, ""},
      {"site/through", ServedKind::kRefused, ""},  // not readable by others: not listed
      {"site/nowhere", ServedKind::kOther, ""},
      {"site/missing.txt", ServedKind::kOther, ""},
      {"site/updir/missing", ServedKind::kOther, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::ServedFile file;
    EXPECT_EQ(Open(row.name, file), row.kind);
    if (row.kind == ServedKind::kFile) {
      EXPECT_EQ(ReadAll(file.ReadPath()), row.bytes);
    } else {
      EXPECT_TRUE(file.ReadPath().empty());
    }
  }
}

TEST_F(FilesServedTest, ALinkSwappedAfterTheOpenCannotPass) {
  // Checked as opened: the file read is the one that passed, whatever the
  // name leads to by the time it is read.
  Link("site/swap.js", "public/js/lib.js");
  platform::ServedFile file;
  ASSERT_EQ(Open("site/swap.js", file), ServedKind::kFile);
  Link("site/swap.js", "private/secret");
  EXPECT_EQ(ReadAll(file.ReadPath()), "LIB");
  // A folder of the path swapped as well.
  Link("site/swapdir", "public/js");
  platform::ServedFile inFolder;
  ASSERT_EQ(Open("site/swapdir/lib.js", inFolder), ServedKind::kFile);
  Link("site/swapdir", "private");
  File("private/lib.js", "SECRET", 0600);
  EXPECT_EQ(ReadAll(inFolder.ReadPath()), "LIB");
  // Opened again, it is checked again.
  platform::ServedFile again;
  EXPECT_EQ(Open("site/swap.js", again), ServedKind::kRefused);
  EXPECT_EQ(Open("site/swapdir/lib.js", again), ServedKind::kRefused);
}

TEST_F(FilesServedTest, TheServedFolderReachedThroughALinkIsJudgedByItsRealPath) {
  Link("alias", "site");
  platform::ServedFile file;
  for (const char* name : {"alias/inside.txt", "alias/in.txt", "alias/insub/page.html"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::Files_OpenServed(P("alias"), P(name), file), ServedKind::kFile);
    EXPECT_EQ(platform::Files_OpenServed(P("alias/"), P(name), file), ServedKind::kFile);
  }
  EXPECT_EQ(platform::Files_OpenServed(P("alias"), P("alias/leak.txt"), file), ServedKind::kRefused);
  // Served from inside a private folder, what is in it is its own.
  Link("private/site", "site");
  ASSERT_EQ(::chmod(At("site").c_str(), 0700), 0);
  EXPECT_EQ(platform::Files_OpenServed(P("private/site"), P("private/site/inside.txt"), file),
            ServedKind::kFile);
  EXPECT_EQ(platform::Files_OpenServed(P("private/site"), P("private/site/lib.js"), file), ServedKind::kFile);
  EXPECT_EQ(platform::Files_OpenServed(P("site"), P("site/inside.txt"), file), ServedKind::kFile);
  // Served from site/sub, a file of the private folder above is outside.
  EXPECT_EQ(platform::Files_OpenServed(P("site/sub"), P("site/sub/../inside.txt"), file),
            ServedKind::kRefused);
}

TEST_F(FilesServedTest, WhenTheServedFolderCannotBeFoundNothingIsInside) {
  // Removed while served: only what every user could read passes.
  platform::ServedFile file;
  EXPECT_EQ(platform::Files_OpenServed(P("gone"), P("site/leak.txt"), file), ServedKind::kRefused);
  EXPECT_EQ(platform::Files_OpenServed(P("gone"), P("site/lib.js"), file), ServedKind::kFile);
  ASSERT_EQ(::chmod(At("site").c_str(), 0700), 0);
  EXPECT_EQ(platform::Files_OpenServed(P("gone"), P("site/inside.txt"), file), ServedKind::kRefused);
  EXPECT_EQ(List("gone", "site/sub"), std::vector<std::string>{"(refused)"});
}

TEST_F(FilesServedTest, AListingLeavesOutWhatMayNotBeServed) {
  EXPECT_EQ(List("site", "site"), (std::vector<std::string>{"in.txt", "inside.txt", "insub/", "js/", "lib.js",
                                                            "nowhere", "pub/", "sub/"}));
  EXPECT_EQ(List("site", "site/updir"), std::vector<std::string>{"(refused)"});
  EXPECT_EQ(List("site", "site/through"), std::vector<std::string>{"(refused)"});
  EXPECT_EQ(List("site", "site/js"), std::vector<std::string>{"lib.js"});
  // In a folder outside, only what others may read themselves (a folder
  // they may only pass through is not listed).
  EXPECT_EQ(List("site", "site/pub"), std::vector<std::string>{"js/"});
  EXPECT_EQ(List("site", "site/insub"), std::vector<std::string>{"page.html"});
  // Inside the folder, a file others may not read is the folder's own.
  File("site/own.txt", "own", 0600);
  EXPECT_EQ(List("site", "site"), (std::vector<std::string>{"in.txt", "inside.txt", "insub/", "js/", "lib.js",
                                                            "nowhere", "own.txt", "pub/", "sub/"}));
}

}  // namespace
