#include "platform/locale.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/process_env.h"

namespace {

using test_support::ScopedEnv;

// The variables in the order the C library gives them for messages; an
// empty one counts as unset. Read from the environment, so a locale that is
// named but not installed still gives its language.
TEST(LocaleUserLanguagePosix, FollowsLcAllThenLcMessagesThenLang) {
  struct Row {
    std::optional<std::string> lc_all, lc_messages, lang;
    std::wstring tag;
  };
  const Row rows[] = {
      {std::nullopt, std::nullopt, std::nullopt, L"en"},
      {std::nullopt, std::nullopt, "de_DE.UTF-8", L"de"},
      {std::nullopt, "fr_FR.UTF-8", "de_DE.UTF-8", L"fr"},
      {"ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", L"ja"},
      {"C", std::nullopt, "de_DE.UTF-8", L"en"},  // LC_ALL=C wins over LANG
      {"POSIX", "fr_FR.UTF-8", std::nullopt, L"en"},
      {"", "", "pt_BR.UTF-8", L"pt"},
      {"", "sv_SE", std::nullopt, L"sv"},
      {std::nullopt, std::nullopt, "C.UTF-8", L"en"},
      {std::nullopt, std::nullopt, "", L"en"},
      {std::nullopt, std::nullopt, "xx_YY.UTF-8", L"xx"},  // not installed anywhere
      {std::nullopt, std::nullopt, "\"><b>", L"en"},
      {std::nullopt, std::nullopt, "d\xc3\xa9_DE", L"en"},
      {std::nullopt, std::nullopt, "de\xff", L"en"},  // not UTF-8
  };
  ScopedEnv env;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.tag) + " " + row.lc_all.value_or("-") + " " +
                 row.lc_messages.value_or("-") + " " + row.lang.value_or("-"));
    env.Set("LC_ALL", row.lc_all);
    env.Set("LC_MESSAGES", row.lc_messages);
    env.Set("LANG", row.lang);
    EXPECT_EQ(platform::Locale_UserLanguage(), row.tag);
  }
}

}  // namespace
