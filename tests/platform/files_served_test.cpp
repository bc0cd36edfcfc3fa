#include "platform/files_served.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dir.h"
#include "platform/os_text.h"
#include "platform/separator.h"
#include "tests/platform/platform_test_support.h"

// What both systems answer alike for a served folder without links: what
// a request names is told apart and a file is read through ReadPath, and a
// listing holds what the plain listing holds. (The links themselves are
// tested where the system makes them: files_served_posix_test.cpp, and the
// Windows end-to-end suite with links made from the Linux side.)
namespace {

using platform::ServedKind;
using FilesServedSharedTest = platform_test::ScratchTest;

std::string ReadAll(const std::wstring& path) {
#ifdef _WIN32
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
#else
  std::ifstream in(std::filesystem::path(platform::OsText_Encode(path)), std::ios::binary);
#endif
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(FilesServedSharedTest, WhatARequestNamesInsideTheFolder) {
  std::filesystem::create_directories(At("site/sub"));
  Write("site/page.html", "page");
  Write("site/sub/caf\xC3\xA9.txt", "cafe");
  Write("site/empty.txt", "");
  const std::wstring sep(1, platform::kPathSeparator);
  struct Row {
    std::wstring name;
    ServedKind kind;
    const char* bytes;
  };
  const Row rows[] = {
      {L"page.html", ServedKind::kFile, "page"},
      {L"sub" + sep + L"caf\u00e9.txt", ServedKind::kFile, "cafe"},
      {L"empty.txt", ServedKind::kFile, ""},
      {L"sub", ServedKind::kFolder, ""},
      {L"sub" + sep, ServedKind::kFolder, ""},
      {L"", ServedKind::kFolder, ""},
      {L"missing.html", ServedKind::kOther, ""},
      {L"missing" + sep + L"x.html", ServedKind::kOther, ""},
      {L"page.html" + sep, ServedKind::kOther, ""},
      {L"page.html" + std::wstring(1, L'\0') + L".txt", ServedKind::kOther, ""},
  };
  const std::wstring top = P("site");
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.name));
    platform::ServedFile file;
    EXPECT_EQ(platform::Files_OpenServed(top, top + sep + row.name, file), row.kind);
    if (row.kind == ServedKind::kFile) {
      EXPECT_EQ(ReadAll(file.ReadPath()), row.bytes);
    } else {
      EXPECT_TRUE(file.ReadPath().empty());
    }
  }
}

// What is kept of one served folder from request to request never answers
// for another folder, nor for a folder put in the place of one moved away.
TEST_F(FilesServedSharedTest, EachRequestIsCheckedAgainstTheFolderItNames) {
  std::filesystem::create_directories(At("one"));
  std::filesystem::create_directories(At("two"));
  Write("one/page.html", "one");
  Write("two/page.html", "two");
  const std::wstring sep(1, platform::kPathSeparator);
  const auto open = [&](const char* top, const char* expected) {
    SCOPED_TRACE(top);
    platform::ServedFile file;
    ASSERT_EQ(platform::Files_OpenServed(P(top), P(top) + sep + L"page.html", file), ServedKind::kFile);
    EXPECT_EQ(ReadAll(file.ReadPath()), expected);
  };
  open("one", "one");
  open("two", "two");
  open("one", "one");
  std::filesystem::rename(At("one"), At("moved"));
  std::filesystem::create_directories(At("one"));
  Write("one/page.html", "new");
  open("one", "new");
  open("moved", "one");
#ifdef _WIN32
  // Just after the folder above, a folder below it still has only itself.
  // (On Linux a file above is outside too, but served when every user may
  // read it: files_served_posix_test.cpp.)
  std::filesystem::create_directories(At("one/sub"));
  open("one", "new");
  platform::ServedFile file;
  EXPECT_EQ(platform::Files_OpenServed(P("one/sub"), P("one/sub") + sep + L".." + sep + L"page.html", file),
            ServedKind::kRefused);
#endif
}

TEST_F(FilesServedSharedTest, AListingWithoutLinksIsThePlainListing) {
  std::filesystem::create_directories(At("site/Docs"));
  for (const char* name : {"b.txt", "A.html", "caf\xC3\xA9.html", ".hidden"})
    Write(std::string("site/") + name, "x");
  std::vector<platform::DirEntryBytes> plain;
  std::vector<platform::DirEntryBytes> served;
  ASSERT_TRUE(platform::Dir_ReadBytes(P("site"), plain));
  ASSERT_TRUE(platform::Dir_ReadServed(P("site"), P("site"), served));
  ASSERT_EQ(served.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(served[i].name, plain[i].name);
    EXPECT_EQ(served[i].is_folder, plain[i].is_folder);
  }
  EXPECT_TRUE(platform::Dir_ReadServed(P("site"), P("site/Docs"), served));
  EXPECT_FALSE(platform::Dir_ReadServed(P("site"), P("site/missing"), served));
  EXPECT_TRUE(served.empty());
  // A folder beside the served one is no part of it.
  std::filesystem::create_directories(At("beside"));
#ifdef _WIN32
  EXPECT_FALSE(platform::Dir_ReadServed(P("site"), P("beside"), served));
#endif
}

}  // namespace
