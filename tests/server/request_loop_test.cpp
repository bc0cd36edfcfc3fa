#include "server/request_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/os_text.h"
#include "platform/separator.h"
#include "server/entry.h"

namespace {

// What the mapping makes of a URL path after the folder: each '/' in it
// becomes the system's own separator.
wstring Local(const wstring& fold, wstring rest) {
  std::replace(rest.begin(), rest.end(), L'/', platform::kPathSeparator);
  return fold + rest;
}

TEST(ContentType, TableLookup) {
  const std::tuple<const wchar_t*, const wchar_t*> cases[] = {
      {L"", L"application/octet-stream"},
      {L"htm", L"text/html"},
      {L"HTM", L"text/html"},
      {L"html", L"text/html"},
      {L"JPG", L"image/jpeg"},
      {L"svg", L"image/svg+xml"},
      {L"zip", L"application/zip"},
      {L"css", L"text/css"},
      {L"js", L"text/javascript"},
      {L"mjs", L"text/javascript"},
      {L"GIF", L"image/gif"},
      {L"webp", L"image/webp"},
      {L"mp4", L"video/mp4"},
      {L"WebM", L"video/webm"},
      {L"ogg", L"audio/ogg"},
      {L"json", L"application/json"},
      {L"wasm", L"application/wasm"},
      {L"woff2", L"font/woff2"},
      {L"vtt", L"text/vtt"},
      // Sources and text files show in the tab instead of downloading.
      {L"py", L"text/plain; charset=utf-8"},
      {L"md", L"text/plain; charset=utf-8"},
      {L"c", L"text/plain; charset=utf-8"},
      {L"H", L"text/plain; charset=utf-8"},
      {L"cpp", L"text/plain; charset=utf-8"},
      {L"hpp", L"text/plain; charset=utf-8"},
      {L"sh", L"text/plain; charset=utf-8"},
      {L"rst", L"text/plain; charset=utf-8"},
      {L"log", L"text/plain; charset=utf-8"},
      {L"ini", L"text/plain; charset=utf-8"},
      {L"cfg", L"text/plain; charset=utf-8"},
      {L"toml", L"text/plain; charset=utf-8"},
      {L"YAML", L"text/plain; charset=utf-8"},
      {L"yml", L"text/plain; charset=utf-8"},
      {L"csv", L"text/plain; charset=utf-8"},
      {L"tsv", L"text/plain; charset=utf-8"},
      {L"diff", L"text/plain; charset=utf-8"},
      {L"patch", L"text/plain; charset=utf-8"},
      {L"xhtml", L"application/xhtml+xml"},
      {L"txt", L"text/plain"},  // as it always was
      {L"   ", L""},            // the row of three blanks has no type
      {L"pyc", L"application/octet-stream"},
      {L"cc", L"application/octet-stream"},
      {L"xht", L"application/octet-stream"},
      {L"mkv", L"application/octet-stream"},
      {L"ht", L"application/octet-stream"},
      {L"htmlx", L"application/octet-stream"},
  };
  for (const auto& [ext, type] : cases) {
    SCOPED_TRACE(testing::Message() << "ext '" << ext << "'");
    EXPECT_EQ(get_MIME_type(ext), type);
  }
}

TEST(ContentType, TableShape) {
  EXPECT_EQ(MIME_type_count, 57);
  EXPECT_EQ(wstring(MIME_type_tbl[11].ext), L"css");
  EXPECT_EQ(wstring(MIME_type_tbl[14].ext), L"gif");
  EXPECT_EQ(wstring(MIME_type_tbl[34].ext), L"vtt");
  // The text rows come after the media rows and before the blanks.
  EXPECT_EQ(wstring(MIME_type_tbl[35].ext), L"py");
  EXPECT_EQ(wstring(MIME_type_tbl[52].ext), L"patch");
  EXPECT_EQ(wstring(MIME_type_tbl[53].ext), L"xhtml");
  EXPECT_EQ(wstring(MIME_type_tbl[54].ext), L"   ");
  EXPECT_EQ(wstring(MIME_type_tbl[55].ext), L"");
  EXPECT_EQ(wstring(MIME_type_tbl[56].ext), L"");
  // No extension is listed twice: a later row would never be reached.
  for (int i = 0; i < MIME_type_count; ++i) {
    for (int j = i + 1; j < MIME_type_count; ++j) {
      if (MIME_type_tbl[i].ext[0] == L'\0') continue;
      EXPECT_NE(wstring(MIME_type_tbl[i].ext), MIME_type_tbl[j].ext) << i << " " << j;
    }
  }
}

// The type of a file comes from the last dot of its name, whatever the name
// holds besides: the query is gone by now, so a '?' is the name's own.
TEST(ContentType, OfAFileByItsName) {
  const std::tuple<wstring, const wchar_t*> cases[] = {
      {Local(L"/site", L"/what?.html"), L"text/html"},
      {Local(L"/site", L"/sub/what?.PY"), L"text/plain; charset=utf-8"},
      {Local(L"/site", L"/?"), L"application/octet-stream"},
      {Local(L"/site", L"/a?b.c?d"), L"application/octet-stream"},  // "c?d" is no extension of ours
      {Local(L"/site", L"/notes.v2.md"), L"text/plain; charset=utf-8"},
      {Local(L"/site", L"/a.b/README"), L"application/octet-stream"},  // the dot is the folder's
      {Local(L"/site", L"/.html"), L"text/html"},
      {Local(L"/site", L"/page."), L"application/octet-stream"},
      {Local(L"/site", L"/ .txt"), L"text/plain"},
      {Local(L"/site", L"/x.xhtml"), L"application/xhtml+xml"},
      {Local(L"/site", L"/Photo.JPG"), L"image/jpeg"},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(testing::PrintToString(path));
    EXPECT_EQ(get_file_MIME_type(path), type);
  }
}

TEST(HttpText, ToTstringStopsAtNul) {
  EXPECT_EQ(to_tstring(L""), L"");
  EXPECT_EQ(to_tstring(L"abc"), L"abc");
  EXPECT_EQ(to_tstring(wstring(L"ab\0cd", 5)), L"ab");
}

TEST(UrlMapping, LocalPath) {
  const std::tuple<const wchar_t*, const wchar_t*, wstring> cases[] = {
      {L"/site", L"/", Local(L"/site", L"/")},
      {L"/site", L"/sub/page%20one.html", Local(L"/site", L"/sub/page one.html")},
      {L"/site", L"/a+b.html", Local(L"/site", L"/a+b.html")},  // '+' is no space in a path
      {L"/site", L"/c++.html", Local(L"/site", L"/c++.html")},
      {L"/site", L"/a%2Bb.html", Local(L"/site", L"/a+b.html")},
      {L"/site", L"/a%20b.html", Local(L"/site", L"/a b.html")},
      {L"/site", L"/x%2Fy", Local(L"/site", L"/x") + L"/y"},  // decoded after the separators were made
      {L"/site", L"/x%5Cy", Local(L"/site", L"/x\\y")},
      {L"/site", L"/page.html?v=2", Local(L"/site", L"/page.html")},  // the query is not the name
      {L"/site", L"/_static/a.css?v=2?x#y", Local(L"/site", L"/_static/a.css")},
      {L"/site", L"/sub/?", Local(L"/site", L"/sub/")},
      {L"/site", L"/what%3F.html?q", Local(L"/site", L"/what?.html")},
      {L"/site", L"/%C3%A9t%C3%A9", Local(L"/site", L"/\u00e9t\u00e9")},
      // Not UTF-8: carried losslessly where names are bytes, else U+FFFD.
      {L"/site", L"/%e9", Local(L"/site", platform::OsText_CarriesBytes() ? L"/\xdce9" : L"/\uFFFD")},
      {L"/site", L"/50%", Local(L"/site", L"/50%")},               // a lone % stays
      {L"/site", L"/50%2", Local(L"/site", L"/50%2")},
      {L"/site", L"/%zz", Local(L"/site", L"/%zz")},
      {L"/site", L"/a%00b", Local(L"/site", wstring(L"/a\0b", 4))},
      {L"/notes+50%25", L"/a.txt", Local(L"/notes+50%25", L"/a.txt")},  // the folder is used as it is
  };
  for (const auto& [fold, raw, local] : cases) {
    SCOPED_TRACE(testing::Message() << "url " << raw);
    EXPECT_EQ(Url_to_local_path(fold, raw), local);
  }
}

TEST(UrlMapping, RequestsThatLeaveTheFolder) {
  const std::tuple<const wchar_t*, bool> cases[] = {
      {L"/", false},
      {L"/a/b.html", false},
      {L"/..", true},
      {L"/../x", true},
      {L"/a/../../x", true},
      {L"/a/%2e%2e/x", true},
      {L"/a%2F..%2Fx", true},
      {L"/a%5C..%5Cx", true},
      {L"/..%00", true},
      {L"/...", false},
      {L"/..a", false},
      {L"/a..", false},
      {L"/.", false},
      {L"/..?x", true},
      {L"/a?/../../x", false},  // past the '?' is the query
      {L"2/x", true},  // would name the sibling folder "/site2"
      {L"*", true},
  };
  for (const auto& [raw, leaves] : cases) {
    SCOPED_TRACE(testing::Message() << "url " << raw);
    EXPECT_EQ(Url_leaves_folder(L"/site", Url_to_local_path(L"/site", raw)), leaves);
  }
}

TEST(UrlMapping, FolderLocation) {
  const std::tuple<const wchar_t*, const wchar_t*> cases[] = {
      {L"/sub", L"/sub/"},
      {L"/sub/", L""},  // already the folder's own address
      {L"/", L""},
      {L"/sub?q=1", L"/sub/?q=1"},
      {L"/sub/?q=1", L""},
      {L"/sub?", L"/sub/?"},
      {L"/sub?a/b", L"/sub/?a/b"},      // a '/' in the query is not the path's
      {L"/sub%20dir", L"/sub%20dir/"},  // kept as sent
      {L"/a/b%2Fc", L"/a/b%2Fc/"},
      // Never another site: "//host" and "/\host" are other hosts to a browser.
      {L"//evil.example/sub", L"/evil.example/sub/"},
      {L"///evil.example", L"/evil.example/"},
      {L"/\\evil.example", L"/evil.example/"},
      {L"\\\\evil.example", L"/evil.example/"},
      {L"\\", L"/"},
      {L"", L"/"},
      {L"/a\\b", L"/a%5Cb/"},
      // Nothing that could end the header or move the slash into a fragment.
      {L"/a\r\nSet-Cookie:x", L"/a%0D%0ASet-Cookie:x/"},
      {L"/a b", L"/a%20b/"},
      {L"/a#b", L"/a%23b/"},
      {L"/\u00e9t\u00e9?\u00e9", L"/%C3%A9t%C3%A9/?%C3%A9"},
  };
  for (const auto& [raw, location] : cases) {
    SCOPED_TRACE(testing::Message() << "url " << raw);
    EXPECT_EQ(Url_folder_location(raw), location);
  }
}

TEST(StartUp, PortFromTick) {
  EXPECT_EQ(Port_from_tick(0), 50000);
  EXPECT_EQ(Port_from_tick(0x1FFF), 58191);
  EXPECT_EQ(Port_from_tick(0x2000), 50000);
  EXPECT_EQ(Port_from_tick(0xFFFFFFFF), 58191);
}

}  // namespace
