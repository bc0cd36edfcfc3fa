#include "base/convert.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

v_char Bytes(std::initializer_list<unsigned> values) {
  v_char out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(ConvertTest, DigitsTable) {
  struct Row {
    wstring got;
    const wchar_t* want;
  };
  const Row rows[] = {
      {u32tot(0, 10), L"0"},
      {u32tot(255, 16), L"ff"},
      {u32tot(5, 2), L"101"},
      {u32tot(35, 36), L"z"},
      {u32tot(36, 36), L"10"},
      {u32tot(10, 1), L"1010"},
      {u32tot(10, 0), L"1010"},
      {u32tot(100, 99), L"2s"},
      {u32tot(100, -5), L"2s"},
      {u32tot(4294967295u, 10), L"4294967295"},
      {u64tot(std::numeric_limits<std::uint64_t>::max(), 16), L"ffffffffffffffff"},
      {u64tot(std::numeric_limits<std::uint64_t>::max(), 10), L"18446744073709551615"},
      {x32tot(static_cast<std::uint32_t>(-5), 10, 1), L"-5"},
      {x32tot(0, 10, 1), L"-0"},
      {x32tot(0x80000000u, 10, 1), L"-2147483648"},
      {x64tot(static_cast<std::uint64_t>(-1234567890123LL), 10, 1), L"-1234567890123"},
      {To_tstring(std::uint16_t{65535}, 10), L"65535"},
      {To_tstring(std::uint32_t{1041}, 16), L"411"},
      {To_tstring(std::uint64_t{1} << 40, 10), L"1099511627776"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].got, rows[i].want);
  }
}

TEST(ConvertTest, LeftFillTable) {
  struct Row {
    wstring got;
    const wchar_t* want;
  };
  const Row rows[] = {
      {u32to0t(7, 10, 4), L"0007"},
      {u32to0t(12345, 10, 4), L"12345"},
      {u32to0t(1041, 16, 4), L"0411"},
      {u32to0t(1200, 16, 4), L"04b0"},
      {u32to0t(0, 10, 0), L"0"},
      {tto0t(L"abc", 5, L'*'), L"**abc"},
      {tto0t(L"abc", 2, L'*'), L"abc"},
      {tto0t(L"abc", -1, L'*'), L"abc"},
      {tto0t(L"", 3, L'0'), L"000"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].got, rows[i].want);
  }
}

TEST(ConvertTest, ToVCharWritesUtf16LittleEndian) {
  EXPECT_EQ(To_v_char(wstring(L"A\u00e9")), Bytes({0x41, 0x00, 0xE9, 0x00}));
  EXPECT_TRUE(To_v_char(wstring()).empty());
  // Above U+FFFF: a surrogate pair, high unit first, whether wchar_t holds
  // the pair already or the code point.
  EXPECT_EQ(To_v_char(wstring(L"\U0001F600")), Bytes({0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(To_v_char(wstring(L"\U0010FFFF")), Bytes({0xFF, 0xDB, 0xFF, 0xDF}));
  EXPECT_EQ(To_v_char(wstring(L"a\0b", 3)), Bytes({0x61, 0, 0, 0, 0x62, 0}));
}

// A surrogate without its partner (a byte carried from a non-UTF-8 name, a
// name cut in two) written as it is would not be UTF-16, and strict readers
// of the trace log stop there: each becomes U+FFFD.
TEST(ConvertTest, ToVCharWritesNoLoneSurrogate) {
  const auto unit = [](std::uint32_t v) { return static_cast<wchar_t>(v); };
  struct Row {
    wstring text;
    v_char want;
  };
  const Row rows[] = {
      // A byte carried from a non-UTF-8 name, first and last of its range.
      {wstring{L'x', unit(0xDC80), L'y'}, Bytes({0x78, 0, 0xFD, 0xFF, 0x79, 0})},
      {wstring{unit(0xDCFF)}, Bytes({0xFD, 0xFF})},
      {wstring{unit(0xD800)}, Bytes({0xFD, 0xFF})},
      {wstring{unit(0xDBFF)}, Bytes({0xFD, 0xFF})},
      {wstring{unit(0xDFFF)}, Bytes({0xFD, 0xFF})},
      // In the wrong order, or apart, they are no pair.
      {wstring{unit(0xDE00), unit(0xD83D)}, Bytes({0xFD, 0xFF, 0xFD, 0xFF})},
      {wstring{unit(0xD83D), L'x', unit(0xDE00)}, Bytes({0xFD, 0xFF, 0x78, 0, 0xFD, 0xFF})},
      // A 16-bit wchar_t holds a character above U+FFFF as these two units;
      // a 32-bit one holds its code point, so there the two are lone.
      {wstring{unit(0xD83D), unit(0xDE00)},
       kWideIsUtf16 ? Bytes({0x3D, 0xD8, 0x00, 0xDE}) : Bytes({0xFD, 0xFF, 0xFD, 0xFF})},
      // Neighbours of the surrogate range stay.
      {wstring{unit(0xD7FF), unit(0xE000)}, Bytes({0xFF, 0xD7, 0x00, 0xE0})},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(To_v_char(rows[i].text), rows[i].want);
  }
}

TEST(ConvertTest, ToVCharCopiesStringBytes) {
  EXPECT_EQ(To_v_char(string("a\0\xff", 3)), Bytes({0x61, 0x00, 0xFF}));
  EXPECT_TRUE(To_v_char(string()).empty());
}

TEST(ConvertTest, Utf8Table) {
  struct Row {
    wstring text;
    std::int32_t len;
    string want;
  };
  const wchar_t high = static_cast<wchar_t>(0xD800);
  const wchar_t low = static_cast<wchar_t>(0xDC80);
  const Row rows[] = {
      {L"A\u00e9", -1, "A\xC3\xA9"},
      {L"", -1, ""},
      {L"\u20ac", -1, "\xE2\x82\xAC"},
      {L"\U0001F600", -1, "\xF0\x9F\x98\x80"},
      {L"a\U0010FFFFb", -1, "a\xF4\x8F\xBF\xBF" "b"},
      // Never fails: a surrogate without its partner becomes U+FFFD.
      {wstring{L'a', high, L'b'}, -1, "a\xEF\xBF\xBD" "b"},
      {wstring{low}, -1, "\xEF\xBF\xBD"},
      {wstring{low, high}, -1, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {wstring{high, low}, -1, kWideIsUtf16 ? "\xF0\x90\x82\x80" : "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A count that ends between the two units of a pair leaves the first
      // one alone.
      {wstring{L'a', high, low}, 2, "a\xEF\xBF\xBD"},
      // A count takes that many characters, a NUL among them included.
      {wstring(L"a\0b", 3), 3, string("a\0b", 3)},
      {wstring(L"a\0b", 3), -1, "a"},
      {L"abc", 2, "ab"},
      {L"abc", 0, ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ws_To_UTF8(rows[i].text.c_str(), rows[i].len), rows[i].want);
  }
}

// Only a 32-bit wchar_t can hold these.
TEST(ConvertTest, ValuesBeyondUnicodeBecomeReplacementCharacters) {
  if (kWideIsUtf16) GTEST_SKIP() << "a 16-bit wchar_t holds no value above U+FFFF";
  for (const std::uint32_t value : {0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(value);
    const wstring text(1, static_cast<wchar_t>(value));
    EXPECT_EQ(ws_To_UTF8(text.c_str(), 1), "\xEF\xBF\xBD");
    EXPECT_EQ(To_v_char(text), Bytes({0xFD, 0xFF}));
  }
}

TEST(ConvertTest, ToUtf8HasNoTerminator) {
  const string bytes = To_UTF8(L"A\u00e9");
  EXPECT_EQ(bytes, "A\xC3\xA9");
  EXPECT_EQ(bytes.size(), 3u);
  EXPECT_TRUE(To_UTF8(L"").empty());
}

TEST(ConvertTest, WideCopiesStopAtNul) {
  const wchar_t text[] = L"ab\0cd";
  EXPECT_EQ(ts_toWCs(text), L"ab");
  EXPECT_EQ(To_wstring(text), L"ab");
}

}  // namespace
