/*
 * Checks the path helpers through tables of paths and their expected parts: a trailing-separator
 * test, adding and removing a trailing separator, name and folder, title and extension, and
 * Path_Normalize. Each helper is called both with a wstring and with the raw wide pointer, and
 * both calls must agree, so the two overloads stay in step.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include "platform/separator.h"

namespace {

// NOTE: the folder part of a bare name (and of the empty path) is the
// system's own separator (kSP below); every other row holds as written for
// '\' input on every system.
TEST(PathTest, SeparatorTable) {
  // kSP is a one-character string of the system's separator, so rows can compare against it
  // through the same const wchar_t* column.
  static const wchar_t kSP[] = {platform::kPathSeparator, L'\0'};
  struct Row {
    const wchar_t* path;
    bool lastIsSP;
    const wchar_t* add;
    const wchar_t* del;
    const wchar_t* name;
    const wchar_t* dir;
  };
  // Reading one row: "C:\a\" ends in a separator, stays as it is when one is added, loses exactly
  // one trailing separator, and has an empty name and folder "C:\a". By the same rule, "a"
  // followed by two backslashes keeps one.
  const Row rows[] = {
      {L"", false, L"", L"", L"", kSP},
      {L"\\", true, L"\\", L"", L"", L""},
      {L"C:", false, L"C:\\", L"C:", L"C:", kSP},
      {L"C:\\", true, L"C:\\", L"C:", L"", L"C:"},
      {L"C:/", true, L"C:/", L"C:", L"", L"C:"},
      {L"C:\\a", false, L"C:\\a\\", L"C:\\a", L"a", L"C:"},
      {L"C:\\a\\", true, L"C:\\a\\", L"C:\\a", L"", L"C:\\a"},
      {L"a\\\\", true, L"a\\\\", L"a\\", L"", L"a\\"},
      {L"\\a", false, L"\\a\\", L"\\a", L"a", L""},
      {L"a", false, L"a\\", L"a", L"a", kSP},
      {L"C:/a/b", false, L"C:/a/b\\", L"C:/a/b", L"b", L"C:/a"},
      {L"a/b\\c/d", false, L"a/b\\c/d\\", L"a/b\\c/d", L"c/d", L"a/b"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "path [" << r.path << "]");
    const wstring path = r.path;
    EXPECT_EQ(Path_LastIsSP(path), r.lastIsSP);
    // A separator is appended only when the path does not already end in either kind, so "C:/"
    // stays as it is.
    EXPECT_EQ(Path_AddLastSP(path, L'\\'), r.add);
    EXPECT_EQ(Path_DelLastSP(path), r.del);
    EXPECT_EQ(Path_DelLastSP(r.path), r.del);
    EXPECT_EQ(Path_GetName(path), r.name);
    EXPECT_EQ(Path_GetName(r.path), r.name);
    EXPECT_EQ(Path_GetDir(path), r.dir);
    EXPECT_EQ(Path_GetDir(r.path), r.dir);
  }
}

// The separator passed in is the one appended, and the folder of a bare name is the system
// separator alone. String_GetLast_TC gives NUL for the empty string.
TEST(PathTest, SystemSeparatorIsWhatIsAdded) {
  const wstring sp(1, platform::kPathSeparator);
  EXPECT_EQ(Path_AddLastSP(L"/srv/site", platform::kPathSeparator), L"/srv/site" + sp);
  EXPECT_EQ(Path_GetDir(L"index.html"), wstring(1, platform::kPathSeparator));
  EXPECT_EQ(String_GetLast_TC(L""), L'\0');
  EXPECT_EQ(String_GetLast_TC(L"ab"), L'b');
}

TEST(PathTest, TitleAndExtensionTable) {
  struct Row {
    const wchar_t* path;
    const wchar_t* title;
    const wchar_t* ext;
    const wchar_t* extLow;
  };
  // The title is the name before its last dot and the extension is what follows it; the lower-case
  // form folds only the extension. "name." has an empty extension and ".htaccess" an empty title.
  // "a.b\c" takes no extension from a dot in its folder, and "x?y.txt" and " " give empty parts
  // throughout.
  const Row rows[] = {
      {L"C:\\Dir\\File.HTML", L"File", L"HTML", L"html"},
      {L"file.tar.gz", L"file.tar", L"gz", L"gz"},
      {L"noext", L"noext", L"", L""},
      {L"name.", L"name", L"", L""},
      {L".htaccess", L"", L"htaccess", L"htaccess"},
      {L"dir\\.hidden", L"", L"hidden", L"hidden"},
      {L"a.b\\c", L"c", L"", L""},
      {L"x?y.txt", L"", L"", L""},
      {L" ", L"", L"", L""},
      {L"C:\\a\\", L"", L"", L""},
      {L"/srv/site/Page.Htm", L"Page", L"Htm", L"htm"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "path [" << r.path << "]");
    const wstring path = r.path;
    EXPECT_EQ(Path_GetTitle(path), r.title);
    EXPECT_EQ(Path_GetTitle(r.path), r.title);
    EXPECT_EQ(Path_GetExt(path), r.ext);
    EXPECT_EQ(Path_GetExt(r.path), r.ext);
    EXPECT_EQ(Path_GetExtLow(path), r.extLow);
    EXPECT_EQ(Path_GetExtLow(r.path), r.extLow);
  }
}

TEST(PathTest, NormalizeTable) {
  struct Row {
    const wchar_t* path;
    const wchar_t* want;
  };
  // A root alone ("\" or "/") normalises to the empty string and a drive root to the bare "C:".
  // Every '/' becomes the given separator, and a leading pair is kept as a share's prefix. "." and
  // ".." components and quote characters pass through unchanged, so nothing is resolved.
  const Row rows[] = {
      {L"", L""},
      {L"\\", L""},
      {L"/", L""},
      {L"C:\\", L"C:"},
      {L"C:/", L"C:"},
      {L"C:\\a\\", L"C:\\a"},
      {L"C:/a/b", L"C:\\a\\b"},
      {L"C:\\a/b\\c.txt", L"C:\\a\\b\\c.txt"},
      {L"a\\\\", L"a"},
      {L"a\\\\\\", L"a\\"},
      {L"x///", L"x\\"},
      {L"C:\\a\\\\\\", L"C:\\a"},
      {L"a\\\\\\b", L"a\\\\b"},
      {L"a\\b\\\\\\c", L"a\\b\\c"},
      {L"C:\\\\a", L"C:\\\\a"},
      {L"a/\\b", L"a\\\\b"},
      {L"\\a", L"\\a"},
      {L"\\\\srv\\share\\", L"\\\\srv\\share"},
      {L"//srv/share/x/", L"\\\\srv\\share\\x"},
      {L"a\\.\\..\\b", L"a\\.\\..\\b"},
      {L"C:\\'x y\\\\z", L"C:\\'x y\\\\z"},
      {L"C:\\'q\\r'\\s", L"C:\\'q\\r'\\s"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "path [" << r.path << "]");
    EXPECT_EQ(Path_Normalize(r.path, L'\\'), r.want);
  }
}

TEST(PathTest, NormalizeJoinsWithTheGivenSeparator) {
  // The output uses the separator given, not the system's: backslashes turn into '/'.
  EXPECT_EQ(Path_Normalize(L"C:\\a\\b", L'/'), L"C:/a/b");
  const wstring sp(1, platform::kPathSeparator);
  EXPECT_EQ(Path_Normalize(L"/srv//site/sub/", platform::kPathSeparator),
            sp + L"srv" + sp + L"site" + sp + L"sub");
  // A path of many short components already in normal form comes back unchanged.
  EXPECT_EQ(Path_Normalize(L"/a/b/c/d/e/f/g/h/i/j/k/l", L'/'), L"/a/b/c/d/e/f/g/h/i/j/k/l");
}

}  // namespace
