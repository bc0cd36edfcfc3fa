/*
 * Tests Dir_Read and Dir_ReadBytes on a POSIX file system, where names that differ only in case
 * are separate files. Every listing starts with "." and "..", so the checks on the real entries
 * begin at index 2 and expect two more entries than were made. Order comes from folding each name
 * to upper case with the C.UTF-8 tables, with the raw names breaking ties. The byte listing must
 * match the wide one entry by entry. Symbolic links report the kind of their target, and bytes
 * that are not UTF-8 must survive decoding.
 */
#include "platform/dir.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os_text.h"
#include "tests/platform/platform_test_support.h"

namespace {

using DirReadPosixTest = platform_test::ScratchTest;

// Folding makes "a" and "A" equal, so the raw names break the tie: L'A' (0x41) is below L'a'
// (0x61), so "A" lands at index 2, right after "." and "..".
TEST_F(DirReadPosixTest, NamesEqualButForCaseKeepAFixedOrder) {
  Write("a", "x");
  Write("A", "x");
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[2].name, L"A");
  EXPECT_EQ(got[3].name, L"a");
}

// Many names that share long prefixes and differ in case, length and
// letters beyond ASCII come back complete and in the same order as a plain
// fold-and-compare of each pair gives.
TEST_F(DirReadPosixTest, ManyNamesComeBackCompleteAndInOrder) {
  std::vector<std::string> made;
  // Bytes that are no UTF-8 among them (U+DC80.. after decoding, which sort
  // below U+E000 though their bytes do not), beside a private-use letter;
  // and long starts that many names share, some ending 8 bytes in.
  const char* stems[] = {"page",
                         "Page",
                         "PAGE",
                         "pag",
                         "page_",
                         "p\xC3\xA9ge",
                         "P\xC3\x89GE",
                         "p\xE9ge",
                         "P\xE9GE",
                         "p\xEE\x80\x80ge",
                         "P\xEE\x80\x80GE",
                         "p\xC3",
                         "z",
                         "abcdefgh",
                         "ABCDEFG",
                         "quarterly-report-section-overview-",
                         "Quarterly-Report-Section-Overview-",
                         "quarterly-report-section-overview",
                         "quarterly-report-section-\xC3\xA9"};
  // A fixed seed makes the shuffle, and so the creation order, the same on every run while still
  // differing from the sorted order.
  std::mt19937 shuffle(7);
  for (const char* stem : stems) {
    // Because 37 and 101 share no factor, i * 37 % 101 gives 40 different suffixes for i in 0..39
    // (0, 37, 74, 10, ...), so each stem yields 40 names whose digits do not sort numerically.
    for (int i = 0; i < 40; ++i) made.push_back(std::string(stem) + std::to_string(i * 37 % 101));
  }
  std::shuffle(made.begin(), made.end(), shuffle);
  for (const std::string& name : made) Write(name, "x");
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  // The two extra entries are "." and "..", so a duplicate or a dropped name changes the count.
  ASSERT_EQ(got.size(), made.size() + 2);

  std::vector<std::wstring> want;
  for (const std::string& name : made) want.push_back(platform::OsText_Decode(name));
  std::vector<std::wstring> names;
  for (std::size_t i = 2; i < got.size(); ++i) names.push_back(got[i].name);
  std::vector<std::wstring> sortedWant = want;
  std::sort(sortedWant.begin(), sortedWant.end());
  std::vector<std::wstring> sortedNames = names;
  std::sort(sortedNames.begin(), sortedNames.end());
  // Sorting both lists by raw value checks that every name is present without depending on the
  // listing's own order.
  EXPECT_EQ(sortedNames, sortedWant);

  // The fold the listing promises: upper case by the fixed C.UTF-8 tables.
  const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  ASSERT_NE(loc, nullptr);
  const auto folded = [loc](const std::wstring& name) {
    std::wstring out;
    for (const wchar_t c : name) out += static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(c), loc));
    return out;
  };
  // Each adjacent pair must either fold strictly in order or fold equal with the raw names
  // ascending, the same tie rule the first test pins down.
  for (std::size_t i = 1; i < names.size(); ++i) {
    SCOPED_TRACE(platform::OsText_Encode(names[i]));
    const std::wstring a = folded(names[i - 1]);
    const std::wstring b = folded(names[i]);
    EXPECT_TRUE(a < b || (a == b && names[i - 1] < names[i]));
  }
  ::freelocale(loc);

  // The names left as bytes come in the same order.
  std::vector<platform::DirEntryBytes> bytes;
  // The byte listing is read separately and must line up index by index with the wide one,
  // including "." and "..".
  ASSERT_TRUE(platform::Dir_ReadBytes(Root(), bytes));
  ASSERT_EQ(bytes.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Encoding the decoded wide name must give back the stored bytes, including the names that are
    // not UTF-8.
    EXPECT_EQ(bytes[i].name, platform::OsText_Encode(got[i].name));
    EXPECT_EQ(bytes[i].is_folder, got[i].is_folder);
  }
}

TEST_F(DirReadPosixTest, FolderFlagFollowsLinks) {
  Write("file", "x");
  std::filesystem::create_directory(root_ / "dir");
  std::filesystem::create_directory_symlink(root_ / "dir", root_ / "link-to-dir");
  std::filesystem::create_symlink(root_ / "file", root_ / "link-to-file");
  std::filesystem::create_symlink(root_ / "nowhere", root_ / "broken");
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  struct Row {
    const wchar_t* name;
    bool folder;
  };
  // Fold order puts "BROKEN" before "DIR" before "FILE" before the two "LINK-TO-" names, and 'D'
  // sorts below 'F'. The dangling link has no target, so it is not a folder.
  const Row rows[] = {{L".", true},     {L"..", true},          {L"broken", false},      {L"dir", true},
                      {L"file", false}, {L"link-to-dir", true}, {L"link-to-file", false}};
  ASSERT_EQ(got.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(got[i].name, rows[i].name);
    EXPECT_EQ(got[i].is_folder, rows[i].folder);
  }
}

TEST_F(DirReadPosixTest, NamesAreDecodedWithoutLoss) {
  Write("caf\xC3\xA9", "x");
  Write("caf\xE9", "x");  // Latin-1, not UTF-8
  std::vector<platform::DirEntry> got;
  ASSERT_TRUE(platform::Dir_Read(Root(), got));
  std::vector<std::wstring> names;
  for (const auto& e : got) names.push_back(e.name);
  EXPECT_NE(std::find(names.begin(), names.end(), L"caf\u00E9"), names.end());
  // The lone byte 0xE9 decodes to 0xDC00 + 0xE9, so it stays distinct from the UTF-8 name, which
  // decodes to U+00E9.
  EXPECT_NE(std::find(names.begin(), names.end(), std::wstring(L"caf") + wchar_t(0xDCE9)), names.end());
}

}  // namespace
