#include "platform/os_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/os_text_test_support.h"

namespace {

using os_text_test::Units;

// Valid UTF-8 and the text it stands for, the same on every system: a
// character above U+FFFF is one wchar_t where it is 32 bits, a surrogate
// pair where it is 16.
TEST(OsTextTest, ValidUtf8BothWays) {
  struct Row {
    std::string bytes;
    std::wstring text;
  };
  const Row rows[] = {
      {"", L""},
      {"abc", L"abc"},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"\xC3\xA9", L"\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xEF\xBF\xBD", L"\uFFFD"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
      // Runs of ASCII between the rest.
      {"ab\xC3\xA9" "cd\xF0\x90\x80\x80" "ef\xE2\x82\xAC", L"ab\u00E9cd\U00010000ef\u20AC"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(platform::OsText_Decode(rows[i].bytes), rows[i].text);
    EXPECT_EQ(platform::OsText_Encode(rows[i].text), rows[i].bytes);
  }
}

// Surrogates no character stands for: alone, in the wrong order, apart.
TEST(OsTextTest, EncodeReplacesLoneSurrogates) {
  struct Row {
    std::wstring text;
    std::string want;
  };
  const Row rows[] = {
      {Units({0xD800}), "\xEF\xBF\xBD"},
      {Units({0xDBFF, 'a'}), "\xEF\xBF\xBD" "a"},
      {Units({0xDC7F}), "\xEF\xBF\xBD"},
      {Units({0xDD00}), "\xEF\xBF\xBD"},
      {Units({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {Units({0xD83D, 'x', 0xDE00}), "\xEF\xBF\xBD" "x\xEF\xBF\xBD"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(platform::OsText_Encode(rows[i].text), rows[i].want);
  }
}

// Appends to what is there; unlike OsText_Encode it takes U+DC80..U+DCFF
// for the surrogates they are.
TEST(OsTextTest, AppendUtf8Table) {
  struct Row {
    std::uint32_t cp;
    std::string want;
  };
  const Row rows[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xDC80, "\xEF\xBF\xBD"},
      {0xDCFF, "\xEF\xBF\xBD"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cp);
    std::string out = "a";
    platform::OsText_AppendUtf8(out, row.cp);
    EXPECT_EQ(out, "a" + row.want);
  }
}

// Code points out of wide text and back: a pair is one code point only
// where wchar_t is 16 bits, and a count that ends inside a pair leaves its
// first unit alone.
TEST(OsTextTest, CodePointsOfWideText) {
  const std::wstring text = L"a\U0001F600\u00E9";
  std::vector<std::uint32_t> got;
  for (std::size_t i = 0; i < text.size();) got.push_back(platform::OsText_NextCodePoint(text.data(), text.size(), i));
  EXPECT_EQ(got, (std::vector<std::uint32_t>{'a', 0x1F600, 0xE9}));

  std::wstring rebuilt;
  for (const std::uint32_t cp : got) platform::OsText_AppendWide(rebuilt, cp);
  EXPECT_EQ(rebuilt, text);

  if (sizeof(wchar_t) == 2) {
    std::size_t i = 1;
    EXPECT_EQ(platform::OsText_NextCodePoint(text.data(), 2, i), 0xD83Du);
    EXPECT_EQ(i, 2u);
  }
}

}  // namespace
