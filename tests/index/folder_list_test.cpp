#include "index/folder_list.h"

#include <algorithm>
#include <clocale>

#include <gtest/gtest.h>

#include "platform/os_text.h"
#include "tests/index/folder_list_fixture.h"

namespace {

// Whether the entry `name`, given as the system's bytes, is one of the files
// ExtractFoldersAndFiles keeps for `pattern`.
bool MatchesAsBytes(const wstring& name, const wchar_t* pattern) {
  std::vector<string> folders;
  std::vector<string> files;
  ExtractFoldersAndFiles(std::vector<string>{platform::OsText_Encode(name)}, pattern, folders, files);
  return files.size() == 1;
}

TEST(FolderList, WildcardTable) {
  struct Row {
    const wchar_t* pattern;
    const wchar_t* name;
    bool match;
  };
  const Row rows[] = {
      {L"*.htm*", L"index.html", true},
      {L"*.htm*", L"INDEX.HTM", true},
      {L"*.htm*", L"a.htm.bak", true},
      {L"*.htm*", L".htm", true},
      {L"*.htm*", L"page.shtml", false},
      {L"*.htm*", L"a.xhtml", false},
      {L"*.htm*", L"photo.jpg", false},
      {L"*.*", L"a.txt", true},
      {L"*.*", L".profile", true},
      {L"*.*", L"README", false},
      {L"trace*.log", L"trace.log", true},
      {L"trace*.log", L"Trace_01.LOG", true},
      {L"trace*.log", L"trace.log.bak", false},
      {L"trace*.log", L"my_trace.log", false},
      {L"abc", L"abc", true},
      {L"abc", L"ABC", true},
      {L"abc", L"abcabc", true},
      {L"abc", L"abcxabc", true},
      {L"abc", L"xabc", false},
      {L"abc", L"abcx", false},
      {L"a?c", L"abc", false},
      {L"a?c", L"a?c", true},
      {L"", L"anything", true},
      {L"*", L"anything", true},
      {L"**", L"x", true},
      {L"a*b*c", L"aXbYc", true},
      {L"a*b*c", L"acb", false},
      // The pieces are found in order, each after the one before.
      {L"*b*a", L"ab", false},
      // Only the last component counts.
      {L"*.htm*", L"/site/folder.html/page.txt", false},
      {L"page*", L"/site/folder/page.txt", true},
      {L"*.htm*", L"back\\slash.html", true},
      {L"*.htm*", L"x.htm\\no", false},
      {L"*.htm*", L"caf\u00E9.HTML", true},
      {L"*.htm*", L"bad\xDCE9.html", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "pattern " << testing::PrintToString(wstring(r.pattern)) << " name "
                                    << testing::PrintToString(wstring(r.name)));
    EXPECT_EQ(ExtractFiles_match(r.name, r.pattern), r.match);
    EXPECT_EQ(MatchesAsBytes(r.name, r.pattern), r.match);
  }
}

// Letters beyond ASCII are lower-cased as the user's locale says, some of
// them into ASCII; the names given as bytes follow.
TEST(FolderList, LettersBeyondAsciiFollowTheLocale) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  const struct {
    const wchar_t* pattern;
    const wchar_t* name;
  } rows[] = {{L"*k*", L"\u212A.txt"}, {L"caf\u00E9*", L"CAF\u00C9.html"}, {L"*i.htm*", L"\u0130.HTM"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(wstring(r.name)));
    EXPECT_TRUE(ExtractFiles_match(r.name, r.pattern));
    EXPECT_TRUE(MatchesAsBytes(r.name, r.pattern));
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

TEST_F(FolderListTree, EntriesAreFullPathsAndFoldersEndInASeparator) {
  const List want = {P(L"/a.txt"), P(L"/b.html"), P(L"/docs/")};
  for (const wstring& path : {P(L""), P(L"/"), P(L"/a.txt"), P(L"/nosuch/"), P(L"/nosuch.txt")}) {
    SCOPED_TRACE(testing::PrintToString(path));
    EXPECT_EQ(EnumFiles(path.c_str(), true), want);
  }
  // A missing folder is not looked for further up.
  EXPECT_EQ(EnumFiles(P(L"/gone/deeper/").c_str(), true), List{});
}

TEST_F(FolderListTree, DotEntriesOnlyWhenAsked) {
  const List all = EnumFiles(P(L"").c_str(), false);
  const List want = {P(L"/./"), P(L"/../"), P(L"/a.txt"), P(L"/b.html"), P(L"/docs/")};
  EXPECT_EQ(all, want);
  EXPECT_EQ(ExtractFolders(all), (List{P(L"/./"), P(L"/../"), P(L"/docs/")}));
  EXPECT_EQ(EnumFiles_MSC(P(L"/"), true), EnumFiles_MSC(P(L""), true));
  // The same entries as names alone.
  EXPECT_EQ(EnumNames_MSC(P(L""), false),
            (List{Sep(L"./"), Sep(L"../"), L"a.txt", L"b.html", Sep(L"docs/")}));
  EXPECT_EQ(EnumNames_MSC(P(L"/"), true), (List{L"a.txt", L"b.html", Sep(L"docs/")}));
}

TEST_F(FolderListTree, FoldersAndMatchingFiles) {
  tree_.Folder("x.html");
  EXPECT_EQ(EnumFolders(P(L"").c_str()), (List{P(L"/docs/"), P(L"/x.html/")}));
  EXPECT_EQ(EnumFiles(P(L"").c_str(), L"*"), (List{P(L"/a.txt"), P(L"/b.html")}));
  EXPECT_EQ(EnumFiles(P(L"").c_str(), wstring(L"*.htm*")), (List{P(L"/b.html")}));
  // Folder entries never count as files, whatever their name.
  EXPECT_EQ(ExtractFiles({P(L"/x.html/"), P(L"/y.html")}, L"*.htm*"), (List{P(L"/y.html")}));
  // Both at once, taken out of the listing, say the same.
  List listing = EnumFiles(P(L"").c_str(), true);
  List folders;
  List pages;
  ExtractFoldersAndFiles(std::move(listing), L"*.htm*", folders, pages);
  EXPECT_EQ(folders, (List{P(L"/docs/"), P(L"/x.html/")}));
  EXPECT_EQ(pages, (List{P(L"/b.html")}));
  EXPECT_TRUE(listing.empty());
  // The names as bytes; where a name may hold a backslash, one ending in it
  // reads as a folder's.
  const string sep = platform::OsText_Encode(wstring(1, platform::kPathSeparator));
  std::vector<string> wantFolders = {"docs" + sep, "x.html" + sep};
  std::vector<string> wantNames = {"a.txt", "b.html", "docs" + sep, "x.html" + sep};
  if (platform::OsText_CarriesBytes()) {
    tree_.File("odd\\");
    wantFolders.insert(wantFolders.begin() + 1, "odd\\");
    wantNames.insert(wantNames.begin() + 3, "odd\\");
  }
  std::vector<string> names = EnumNames_Bytes(P(L""), true);
  EXPECT_EQ(names, wantNames);
  std::vector<string> folderNames;
  std::vector<string> pageNames;
  ExtractFoldersAndFiles(std::move(names), L"*.htm*", folderNames, pageNames);
  EXPECT_EQ(folderNames, wantFolders);
  EXPECT_EQ(pageNames, (std::vector<string>{"b.html"}));
  EXPECT_TRUE(names.empty());
}

TEST_F(FolderListTree, ManyEntriesKeepTheirOrder) {
  // Enough entries for the progress display to take part.
  List want;
  for (int i = 10; i < 40; ++i) {
    const std::string number = std::to_string(i);
    const std::string name = "p" + number + ".html";
    tree_.File(name);
    want.push_back(P(L"/" + wstring(name.begin(), name.end())));
  }
  want.insert(want.begin(), P(L"/b.html"));
  EXPECT_EQ(EnumFiles(P(L"").c_str(), L"*.htm*"), want);
}

TEST(FolderList, EmptyFolders) {
  TempTree tree;
  tree.Folder("empty");
  tree.Folder("hidden");
  tree.File("hidden/.dot");
  EXPECT_TRUE(Folder_IsEmpty((tree.Path() + Sep(L"/empty")).c_str()));
  EXPECT_TRUE(Folder_IsEmpty((tree.Path() + Sep(L"/empty/")).c_str()));
  EXPECT_FALSE(Folder_IsEmpty((tree.Path() + Sep(L"/hidden")).c_str()));
  EXPECT_TRUE(Folder_IsEmpty_MSC(tree.Path() + Sep(L"/missing")));
  // A missing folder stands for its parent, which is not empty.
  EXPECT_FALSE(Folder_IsEmpty((tree.Path() + Sep(L"/missing")).c_str()));
  EXPECT_TRUE(Folder_IsEmpty((tree.Path() + Sep(L"/empty/missing")).c_str()));
}

TEST(FolderList, BareNameListsTheRoot) {
  const List got = EnumFiles(L"nosuch-foldweb-name", true);
  ASSERT_FALSE(got.empty());
  for (const wstring& entry : got) {
    EXPECT_EQ(entry[0], platform::kPathSeparator);
    EXPECT_NE(entry[1], platform::kPathSeparator);
  }
}

}  // namespace
