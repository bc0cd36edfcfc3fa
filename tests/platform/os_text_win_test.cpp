#include "platform/os_text.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/platform/os_text_test_support.h"

namespace {

using os_text_test::Units;

// Names come from the system as wide text; UTF-8 comes from requests only.
TEST(OsTextWinTest, CarriesNoBytes) { EXPECT_FALSE(platform::OsText_CarriesBytes()); }

TEST(OsTextWinTest, DecodeReplacesBytesThatAreNotUtf8) {
  struct Row {
    std::string bytes;
    std::wstring want;
  };
  // Each offending byte is one U+FFFD; the bytes after it get their own
  // chance to start a character.
  const Row rows[] = {
      {"\x80", L"\uFFFD"},
      {"a\xE9" "b", L"a\uFFFDb"},
      {"\xC0\xAE\xC0\xAE", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // an overlong "..", no dots
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // > U+10FFFF
      {"\xE2\x82", L"\uFFFD\uFFFD"},                      // cut short
      {"\xC3\xC3\xA9", L"\uFFFD\u00E9"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(platform::OsText_Decode(rows[i].bytes), rows[i].want);
  }
}

TEST(OsTextWinTest, PairsAreCharactersAndNothingIsCarried) {
  EXPECT_EQ(platform::OsText_Decode("\xF0\x9F\x98\x80"), Units({0xD83D, 0xDE00}));
  EXPECT_EQ(platform::OsText_Encode(Units({0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::OsText_Encode(Units({0xDC80, 0xDCFF})), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
