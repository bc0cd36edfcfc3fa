#include "platform/os_text.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/platform/os_text_test_support.h"

namespace {

using os_text_test::Units;

TEST(OsTextPosixTest, CarriesBytes) { EXPECT_TRUE(platform::OsText_CarriesBytes()); }

TEST(OsTextPosixTest, DecodeCarriesBytesThatAreNotUtf8) {
  struct Row {
    std::string bytes;
    std::wstring want;
  };
  // Each offending byte is carried as U+DC80 + (byte - 0x80).
  const Row rows[] = {
      {"\x80", Units({0xDC80})},
      {"\xFF", Units({0xDCFF})},
      {"a\xE9" "b", Units({'a', 0xDCE9, 'b'})},
      {"\xC0\xAF", Units({0xDCC0, 0xDCAF})},                          // overlong
      {"\xE0\x80\xAF", Units({0xDCE0, 0xDC80, 0xDCAF})},              // overlong
      {"\xED\xA0\x80", Units({0xDCED, 0xDCA0, 0xDC80})},              // surrogate
      {"\xF4\x90\x80\x80", Units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},  // > U+10FFFF
      {"\xE2\x82", Units({0xDCE2, 0xDC82})},                          // cut short
      {"\xE2" "A", Units({0xDCE2, 'A'})},
      {"\xC3\xC3\xA9", Units({0xDCC3, 0xE9})},
      {"cd\xE9" "ef\xE2\x82\xAC", Units({'c', 'd', 0xDCE9, 'e', 'f', 0x20AC})},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(platform::OsText_Decode(rows[i].bytes), rows[i].want);
  }
}

TEST(OsTextPosixTest, EncodeGivesCarriedBytesBack) {
  struct Row {
    std::wstring text;
    std::string want;
  };
  const Row rows[] = {
      {Units({0xDC80, 0xDCFF}), "\x80\xFF"},
      // wchar_t holds code points here: two surrogates are no pair.
      {Units({0xD83D, 0xDE00}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {Units({0x110000}), "\xEF\xBF\xBD"},
      {Units({0xFFFFFFFF}), "\xEF\xBF\xBD"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(platform::OsText_Encode(rows[i].text), rows[i].want);
  }
}

// Every byte string of length one and two, and a few longer ones, comes back
// unchanged: any file name survives.
TEST(OsTextPosixTest, BytesSurviveTheRoundTrip) {
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(platform::OsText_Encode(platform::OsText_Decode(bytes)), bytes) << a << " " << b;
    }
  }
  for (const std::string bytes :
       {"\xF0\x9F\x98", "\xF0\x9F\x98\x80\x80", "\xED\xBF\xBF", "caf\xE9.html", "\xEF\xBF\xBD"}) {
    EXPECT_EQ(platform::OsText_Encode(platform::OsText_Decode(bytes)), bytes);
  }
}

}  // namespace
