#include "server/request_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/os_text.h"
#include "platform/separator.h"

// Hostile request targets against the mapping and the leave-the-folder
// check, in every spelling a way out can take. A row is a target the
// listener can hand over (it always begins with '/') or, where marked, one
// that only a direct caller can pass.
namespace {

// What the mapping makes of a URL path after the folder: each '/' in it
// becomes the system's own separator.
wstring Local(const wstring& fold, wstring rest) {
  std::replace(rest.begin(), rest.end(), L'/', platform::kPathSeparator);
  return fold + rest;
}

TEST(UrlHostile, EveryClimbingSpellingIsRefused) {
  const wchar_t* const cases[] = {
      L"/..", L"/../", L"/../x", L"/a/../../x", L"//..", L"/./../x",
      L"/%2e%2e/x", L"/%2E%2E/x", L"/.%2e/x", L"/%2e./x", L"/a/%2e%2e",     // percent-encoded dots
      L"/a%2f..%2fx", L"/a%2F%2E%2E%2Fx",                                   // encoded separators
      L"/..%5cx", L"/a%5c..%5cx", L"/a\\..\\x", L"/..\\x",                  // backslashes
      L"/..%00", L"/..%00/x", L"/a/..%00.html",                             // a NUL ends the name
      L"/..?x", L"/a/..?/x",                                                // a query ends the path
  };
  for (const wchar_t* raw : cases) {
    SCOPED_TRACE(testing::Message() << "url " << raw);
    EXPECT_TRUE(Url_leaves_folder(L"/srv/site", Url_to_local_path(L"/srv/site", raw)));
    EXPECT_TRUE(Url_leaves_folder(L"", Url_to_local_path(L"", raw)));
  }
}

TEST(UrlHostile, LookalikesOfDotsAreNames) {
  // Decoded once and never read as dots: each is a name inside the folder.
  // A byte that is not UTF-8 is carried where names are bytes, else U+FFFD.
  const bool carried = platform::OsText_CarriesBytes();
  const auto bad = [carried](const wchar_t* bytes) {
    return carried ? wstring(bytes) : wstring(wstring(bytes).size(), L'\uFFFD');
  };
  const std::tuple<const wchar_t*, wstring> cases[] = {
      {L"/%252e%252e/x", Local(L"/srv/site", L"/%2e%2e/x")},  // double-encoded
      {L"/%c0%ae%c0%ae/x", Local(L"/srv/site", L"/" + bad(L"\xdcc0\xdcae\xdcc0\xdcae") + L"/x")},  // overlong UTF-8
      {L"/%e0%80%ae%e0%80%ae/x", Local(L"/srv/site", L"/" + bad(L"\xdce0\xdc80\xdcae\xdce0\xdc80\xdcae") + L"/x")},
      {L"/%c0%af..", Local(L"/srv/site", L"/" + bad(L"\xdcc0\xdcaf") + L"..")},  // overlong '/'
      {L"/%ef%bc%8e%ef%bc%8e/x", Local(L"/srv/site", L"/\uff0e\uff0e/x")},       // full-width full stops
      {L"/..;/x", Local(L"/srv/site", L"/..;/x")},
      {L"/.. /x", Local(L"/srv/site", L"/.. /x")},
      {L"/..+/x", Local(L"/srv/site", L"/..+/x")},
      {L"/..%3Fx", Local(L"/srv/site", L"/..?x")},  // an encoded '?' is part of the name
      {L"/..#x", Local(L"/srv/site", L"/..#x")},
  };
  for (const auto& [raw, local] : cases) {
    SCOPED_TRACE(testing::Message() << "url " << raw);
    EXPECT_EQ(Url_to_local_path(L"/srv/site", raw), local);
    EXPECT_FALSE(Url_leaves_folder(L"/srv/site", local));
  }
}

// Where '\' is no separator, "/srv/site\x" names "site\x", a sibling of
// the folder; where it is the system's own, a name inside it. The listener
// never hands over such a target; a direct caller can.
TEST(UrlHostile, ABackslashRightAfterTheFolder) {
  const bool sibling = platform::kPathSeparator != L'\\';
  for (const wchar_t* raw : {L"\\x", L"%5Cx", L"\\"}) {
    SCOPED_TRACE(testing::Message() << "url " << raw);
    EXPECT_EQ(Url_leaves_folder(L"/srv/site", Url_to_local_path(L"/srv/site", raw)), sibling);
  }
}

// Names as a system that drops trailing dots and spaces and reads ':' as a
// stream reads them, whichever system runs the test; with the rules of a
// system that reads names as written, every row is a plain name.
TEST(UrlHostile, NamesReadAsTheSystemReadsThem) {
  constexpr platform::NameRules kWindows{true, true};
  constexpr platform::NameRules kAsWritten{false, false};
  const wstring site = L"C:\\site";
  struct Row {
    const wchar_t* raw;
    UrlNames names;
    const wchar_t* holder;  // after the folder, for kNamesNothing
  };
  const Row rows[] = {
      {L"/index.html", UrlNames::kAsWritten, L""},
      {L"/a.b/c..d/.hidden/./", UrlNames::kAsWritten, L""},
      {L"/index.html.", UrlNames::kNamesNothing, L"/"},
      {L"/index.html%20", UrlNames::kNamesNothing, L"/"},
      {L"/index.html.%20.", UrlNames::kNamesNothing, L"/"},
      {L"/sub./x.html", UrlNames::kNamesNothing, L"/"},
      {L"/sub/deeper%20/", UrlNames::kNamesNothing, L"/sub/"},
      {L"/sub/x.html%5C.", UrlNames::kAsWritten, L""},  // the '.' is a name of its own
      {L"/sub/a.%2Fb.", UrlNames::kNamesNothing, L"/sub/"},
      {L"/.%20", UrlNames::kNamesNothing, L"/"},
      {L"/...", UrlNames::kClimbs, L""},
      {L"/..%20", UrlNames::kClimbs, L""},
      {L"/..%20./secret.txt", UrlNames::kClimbs, L""},
      {L"/sub/....%5Csecret.txt", UrlNames::kClimbs, L""},
      {L"/ok./..%20", UrlNames::kClimbs, L""},  // a climb anywhere outranks the rest
      {L"/page.html::$DATA", UrlNames::kStream, L""},
      {L"/file%3AZone.Identifier", UrlNames::kStream, L""},
      {L"/C:/windows/win.ini", UrlNames::kStream, L""},
      {L"/a.:b", UrlNames::kStream, L""},
      {L"/x?a:b", UrlNames::kAsWritten, L""},  // the query is no part of a name
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "url " << row.raw);
    const wstring local = Url_to_local_path(site, row.raw);
    ASSERT_FALSE(Url_leaves_folder(site, local));
    wstring holder = L"unset";
    EXPECT_EQ(Url_read_names(site, local, kWindows, holder), row.names);
    if (row.names == UrlNames::kNamesNothing) {
      EXPECT_EQ(holder, Local(site, row.holder));
    }
    EXPECT_EQ(Url_read_names(site, local, kAsWritten, holder), UrlNames::kAsWritten);
  }
}

}  // namespace
