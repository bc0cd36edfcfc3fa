/*
 * Checks the environment, user-name and time helpers against the platform layer and the C library.
 * TGetEnv reads variables that are set only for the span of a test. Get_user_name is compared with
 * the system's own answer. Time_Format is driven with a fixed broken-down time or with a count of
 * seconds.
 */
#include "base/process_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "platform/os_text.h"
#include "platform/process.h"
#include "tests/support/process_env.h"

namespace {

using test_support::ScopedEnv;

// An unset variable and one set to empty text both give empty text, so a caller cannot tell them
// apart through TGetEnv. The set value's bytes come back decoded as wide text.
TEST(TGetEnv, GivesTheValueOrEmpty) {
  ScopedEnv set("FOLDWEB_TEST_VALUE", "v\xc3\xa9");
  ScopedEnv empty("FOLDWEB_TEST_EMPTY", "");
  ScopedEnv unset("FOLDWEB_TEST_UNSET", std::nullopt);
  EXPECT_EQ(TGetEnv(L"FOLDWEB_TEST_VALUE"), L"v\u00e9");
  EXPECT_EQ(TGetEnv(L"FOLDWEB_TEST_EMPTY"), L"");
  EXPECT_EQ(TGetEnv(L"FOLDWEB_TEST_UNSET"), L"");
}

TEST(Get_user_name, PrefersTheSystemsNameToTheVariables) {
  ScopedEnv user("USER", "from-user");
  ScopedEnv username("USERNAME", "from-username");
  ASSERT_FALSE(platform::Process_UserName().empty());
  EXPECT_EQ(Get_user_name(), platform::Process_UserName());
}

// Every field is filled in, including weekday and day of year, so any format directive reads a
// known value.
std::tm December9th() {
  std::tm stm{};
  stm.tm_year = 2024 - 1900;
  stm.tm_mon = 11;
  stm.tm_mday = 9;
  stm.tm_hour = 15;
  stm.tm_min = 4;
  stm.tm_sec = 5;
  stm.tm_wday = 1;
  stm.tm_yday = 343;
  return stm;
}

TEST(Time_Format, FormatsWithinTheBuffer) {
  struct Row {
    std::wstring fmt;
    std::wstring expected;
  };
  // The limit falls on the formatted result, not on the format. 254 characters fit and 255 give
  // empty text. With %Y expanding to four characters, 250 extra x's (result 254) fit while 251
  // (result 255) do not.
  const Row rows[] = {
      {L"%Y/%m/%d %H:%M:%S", L"2024/12/09 15:04:05"},
      {L"%m%d_%H", L"1209_15"},
      {L"%Y%m%d", L"20241209"},
      {L"", L""},
      {std::wstring(254, L'x'), std::wstring(254, L'x')},
      {std::wstring(255, L'x'), L""},
      {L"%Y" + std::wstring(250, L'x'), L"2024" + std::wstring(250, L'x')},
      {L"%Y" + std::wstring(251, L'x'), L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.fmt.substr(0, 20)) + " (" + std::to_string(row.fmt.size()) +
                 ")");
    EXPECT_EQ(Time_Format(December9th(), row.fmt.c_str()), row.expected);
  }
}

TEST(Time_Format, ConvertsSecondsToLocalTime) {
  const std::time_t seconds = 1'733'756'645;  // 2024-12-09 15:04:05 UTC
  const std::tm local = *std::localtime(&seconds);
  EXPECT_EQ(Time_Format(std::int64_t{seconds}, L"%Y/%m/%d %H:%M:%S"),
            Time_Format(local, L"%Y/%m/%d %H:%M:%S"));
  // A year beyond the calendar's range cannot be converted.
  EXPECT_EQ(Time_Format(std::numeric_limits<std::int64_t>::max(), L"%Y"), L"");
  EXPECT_EQ(Now_Format(L"%Y%m%d").size(), 8u);
}

}  // namespace
