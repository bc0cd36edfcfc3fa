#include "platform/locale.h"

#include <windows.h>

#include <cwctype>
#include <string>

#include <gtest/gtest.h>

namespace {

// The user's default locale decides, not the environment a POSIX program
// reads.
TEST(LocaleUserLanguageWin, IsTheLanguageOfTheUsersDefaultLocale) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  ASSERT_GT(::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
  SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
  const std::wstring tag = platform::Locale_UserLanguage();
  EXPECT_EQ(tag, platform::Locale_LanguageOf(name));
  // "en-US" and the like: the letters before the first '-'.
  std::wstring language(name);
  language = language.substr(0, language.find(L'-'));
  for (wchar_t& c : language) c = static_cast<wchar_t>(std::towlower(c));
  EXPECT_EQ(tag, language);
}

}  // namespace
