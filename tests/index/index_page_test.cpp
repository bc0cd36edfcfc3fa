#include "index/index_page.h"

#include <regex>

#include <gtest/gtest.h>

#include "base/convert.h"

#include "platform/locale.h"
#include "platform/os_text.h"
#include "tests/index/build_comment_form.h"
#include "tests/index/index_page_helpers.h"
#include "tests/index/temp_tree.h"

namespace {

const wstring kHead = L"<html\tlang=\"" + platform::Locale_UserLanguage() +
                      L"\"\t>\t\t<head\t>\t\t<meta\tcharset=\"UTF-8\"\t/>\t"
                      L"<meta\tname=\"viewport\"\tcontent=\"width=device-width,initial-scale=1.0\"\t/>\t";

TEST(IndexPage, WorkedExample) {
  TempTree site;
  site.File("index.html");
  site.File("photo.jpg");
  site.Folder("docs");
  const wstring page = Make_index(Local(site, L"/"));
  const wstring tail =
      L"\t</head>\t<body\t>\t\t<a\thref=\"..\"\t>../</a>\t<hr\t/>\t<a\thref=\"docs/\"\t>docs/</a>\t<br\t/>\t"
      L"<hr\t/>\t<a\thref=\"index.html\"\t>index.html</a>\t<br\t/>\t</body>\t</html>";
  ASSERT_EQ(page.substr(0, kHead.size()), kHead);
  ASSERT_GE(page.size(), kHead.size() + tail.size());
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
  const wstring comment = page.substr(kHead.size(), page.size() - kHead.size() - tail.size());
  EXPECT_TRUE(std::regex_match(comment, std::wregex(kBuildCommentForm))) << testing::PrintToString(comment);
  // The only line breaks are the comment's.
  EXPECT_EQ(tail.find_first_of(L"\r\n"), wstring::npos);
}

TEST(IndexPage, EmptyFolder) {
  TempTree site;
  const wstring page = Make_index(Local(site, L"/"));
  EXPECT_EQ(Body(page), L"<body\t>\t\t<a\thref=\"..\"\t>../</a>\t<hr\t/>\t<hr\t/>\t</body>");
  EXPECT_EQ(Title(page), L"(none)");
  EXPECT_EQ(page.substr(page.size() - 7), L"</html>");
}

TEST(IndexPage, WhatEachRequestLists) {
  TempTree site;
  site.Folder("docs");
  site.File("docs/guide.html");
  site.File("index.html");
  const wstring root = BodyOf({{L"docs/", L"docs/"}}, {{L"index.html", L"index.html"}});
  const wstring docs = BodyOf({}, {{L"guide.html", L"guide.html"}});
  const wstring none = BodyOf({}, {});
  struct Row {
    const wchar_t* request;
    wstring body;
    const wchar_t* title;
  };
  const Row rows[] = {
      {L"/", root, L"(none)"},
      {L"/docs", docs, L"docs"},
      {L"/docs/", docs, L"(none)"},
      {L"/nosuch.txt", root, L"nosuch"},
      {L"/index.html.bak", root, L"index.html"},
      {L"/gone/", root, L"(none)"},
      {L"/gone/deeper/", none, L"(none)"},
      {L"/?a=1", root, L"(none)"},
      {L"/docs/guide.html", docs, L"guide"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(wstring(r.request)));
    const wstring page = Make_index(Local(site, r.request));
    EXPECT_EQ(Body(page), r.body);
    EXPECT_EQ(Title(page), r.title);
  }
}

TEST(IndexPage, OnlyHtmlFilesArePagesAndFoldersComeFirst) {
  TempTree site;
  for (const char* name :
       {"INDEX.HTM", "notes.html", "old.htm.bak", "page.shtml", "a.xhtml", "photo.jpg", "zz.html"}) {
    site.File(name);
  }
  site.Folder("x.html");
  site.Folder("Zeta");
  site.Folder("alpha");
  const wstring want = BodyOf({{L"alpha/", L"alpha/"}, {L"x.html/", L"x.html/"}, {L"Zeta/", L"Zeta/"}},
                              {{L"INDEX.HTM", L"INDEX.HTM"},
                               {L"notes.html", L"notes.html"},
                               {L"old.htm.bak", L"old.htm.bak"},
                               {L"zz.html", L"zz.html"}});
  EXPECT_EQ(Body(Make_index(site.Path())), want);
}

TEST(IndexPage, NamesAreEncodedInLinksAndEscapedInText) {
  TempTree site;
  for (const char* name : {"a&b.html", "x#y.html", "50%.html", "a+b.html", "a b.html", "caf\xC3\xA9.html",
                           "caf\xE9-latin1.html"}) {
    site.File(name);
  }
  site.Folder("100% & more");
  // Where names are bytes the Latin-1 one is carried and links to its byte;
  // elsewhere it was made with U+FFFD in its place.
  const bool carried = platform::OsText_CarriesBytes();
  const wstring latin1 = wstring(L"caf") + wchar_t(carried ? 0xDCE9 : 0xFFFD) + L"-latin1.html";
  const wstring want = BodyOf({{L"100%25%20&amp;%20more/", L"100% &amp; more/"}},
                              {{L"50%25.html", L"50%.html"},
                               {L"a%20b.html", L"a b.html"},
                               {L"a&amp;b.html", L"a&amp;b.html"},
                               {L"a%2Bb.html", L"a+b.html"},
                               {L"caf%C3%A9.html", L"caf\u00E9.html"},
                               {carried ? L"caf%E9-latin1.html" : L"caf%EF%BF%BD-latin1.html", latin1},
                               {L"x%23y.html", L"x#y.html"}});
  EXPECT_EQ(Body(Make_index(Local(site, L"/"))), want);
  const string utf8 = Make_index_UTF8(Local(site, L"/"), site.Path());
  EXPECT_EQ(WithoutTime(utf8), WithoutTime(To_UTF8(Make_index(Local(site, L"/"), site.Path()).c_str())));
  EXPECT_NE(utf8.find("caf\xEF\xBF\xBD-latin1.html"), string::npos);
}

// Made straight as UTF-8, a link at a time, the page is the UTF-8 of the
// wide one, whichever of its lists are empty.
TEST(IndexPage, TheUtf8PageIsTheWidePageInUtf8) {
  const struct {
    std::vector<const char*> files;
    std::vector<const char*> folders;
    const wchar_t* request;
  } rows[] = {
      {{}, {}, L"/"},
      {{"a.html", "b.htm", "c.txt"}, {}, L"/"},
      {{"c.txt"}, {"docs", "more"}, L"/nosuch.html"},
      {{"a.html"}, {"docs"}, L"/%3Ctitle%3E"},
      {{"&b'.html", "caf\xE9.html"}, {"\xC3\xBC&i"}, L"/"},
  };
  for (const auto& row : rows) {
    TempTree site;
    for (const char* name : row.files) site.File(name);
    for (const char* name : row.folders) site.Folder(name);
    SCOPED_TRACE(testing::PrintToString(row.files));
    const wstring path = Local(site, row.request);
    EXPECT_EQ(WithoutTime(Make_index_UTF8(path, site.Path())),
              WithoutTime(To_UTF8(Make_index(path, site.Path()).c_str())));
  }
}

// Where names are bytes, links are written straight from them: every kind
// of byte a name may hold comes out as in the wide page. Controls, C1
// controls, bytes that are no UTF-8 (a lone lead, a cut sequence, an
// overlong one, a surrogate, one above U+10FFFF), a private-use character,
// four bytes, and names with a backslash, which are taken apart as paths.
TEST(IndexPage, TheUtf8PageIsTheWidePageInUtf8WhateverTheNamesBytes) {
  if (!platform::OsText_CarriesBytes()) GTEST_SKIP() << "names are bytes only where the system says so";
  TempTree site;
  for (const char* name :
       {"ctl\x01\x1B\x7F.html", "c1\xC2\x85\xC2\x9F\xC2\xA0.html", "colon:x.html", "q'~!$()*,;=@.html",
        "tab\tcr\rlf\n.html", "\xFF\xFE.html", "cut\xE2\x82.html", "cut\xE2", "over\xC0\xAF.html",
        "sur\xED\xA0\x80.html", "big\xF4\x90\x80\x80.html", "\xEE\x80\x80.html", "four\xF0\x9F\x98\x80.html",
        "K\xE2\x84\xAA.HTM", "back\\slash.html", "x.htm\\no", "ends\\"}) {
    site.File(name);
  }
  for (const char* name : {"d&<>:", "d\xE9", "d\\ir", "dend\\"}) site.Folder(name);
  const wstring path = site.Path() + L"/";
  EXPECT_EQ(WithoutTime(Make_index_UTF8(path, site.Path())),
            WithoutTime(To_UTF8(Make_index(path, site.Path()).c_str())));
}

// Handed over in pieces as it is made, the page is the same bytes whatever
// the pieces' size and whichever of its lists are empty; a piece refused
// ends it at once.
TEST(IndexPage, ThePageInPiecesIsTheWholePage) {
  const struct {
    std::vector<string> files;
    std::vector<string> folders;
  } rows[] = {
      {{}, {}},
      {{"a.html", "b.htm", "c.txt"}, {}},
      {{"c.txt"}, {"docs", "more"}},
      {{"&b'.html", "caf\xC3\xA9.html"}, {"\xC3\xBC&i"}},
      {[] {
         std::vector<string> many;
         for (int i = 0; i < 300; ++i) many.push_back("page-" + std::to_string(i) + string(80, 'x') + ".html");
         return many;
       }(),
       {"docs"}},
  };
  for (const auto& row : rows) {
    TempTree site;
    for (const string& name : row.files) site.File(name.c_str());
    for (const string& name : row.folders) site.Folder(name.c_str());
    SCOPED_TRACE(testing::PrintToString(row.files.size()) + " files");
    const wstring path = Local(site, L"/");
    const string whole = WithoutTime(Make_index_UTF8(path, site.Path()));
    for (const std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{4096}, std::size_t{1} << 20}) {
      SCOPED_TRACE(piece);
      string joined;
      std::size_t pieces = 0;
      ASSERT_TRUE(Make_index_UTF8(path, site.Path(), piece, [&](std::string_view bytes) {
        joined += bytes;
        ++pieces;
        return true;
      }));
      EXPECT_EQ(WithoutTime(joined), whole);
      // At least one piece per link, or the page whole.
      EXPECT_GE(pieces, piece == 1 ? row.files.size() / 2 + row.folders.size() : 1);
    }
    std::size_t calls = 0;
    EXPECT_FALSE(Make_index_UTF8(path, site.Path(), 1, [&calls](std::string_view) { return ++calls, false; }));
    EXPECT_EQ(calls, 1u);
  }
}

TEST(IndexPage, TitleFromTheRequestIsEscaped) {
  TempTree site;
  EXPECT_EQ(Title(Make_index(Local(site, L"/<script>x.y"))), L"&lt;script&gt;x");
}

}  // namespace
