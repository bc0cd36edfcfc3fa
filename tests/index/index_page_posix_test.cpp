#include "index/index_page.h"

#include <gtest/gtest.h>

#include "base/convert.h"
#include "tests/index/index_page_helpers.h"
#include "tests/index/temp_tree.h"

namespace {

// Quotes and angle brackets can be part of a name here, and are escaped in
// the text and encoded in the link.
TEST(IndexPage, MarkupCharactersInNames) {
  TempTree site;
  site.File("a\"b.html");
  site.File("<b>&.html");
  site.Folder("\xC3\xBC<i>");
  const wstring want =
      BodyOf({{L"%C3%BC%3Ci%3E/", L"\u00FC&lt;i&gt;/"}},
             {{L"%3Cb%3E&amp;.html", L"&lt;b&gt;&amp;.html"}, {L"a%22b.html", L"a\"b.html"}});
  const wstring path = Local(site, L"/");
  EXPECT_EQ(Body(Make_index(path)), want);
  EXPECT_EQ(WithoutTime(Make_index_UTF8(path, site.Path())),
            WithoutTime(To_UTF8(Make_index(path, site.Path()).c_str())));
}

}  // namespace
