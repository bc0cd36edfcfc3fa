#include "platform/locale.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The tag is written into every index page as it is: only letters ever get
// through.
TEST(LocaleLanguageOf, TakesTheLanguageSubtagOrEnglish) {
  struct Row {
    std::wstring name;
    std::wstring tag;
  };
  const Row rows[] = {
      {L"de_DE.UTF-8", L"de"},
      {L"ja_JP.UTF-8", L"ja"},
      {L"fr_FR", L"fr"},
      {L"pt_BR.utf8", L"pt"},
      {L"sr_RS@latin", L"sr"},
      {L"ca_ES@valencia", L"ca"},
      {L"nl", L"nl"},
      {L"ast_ES.UTF-8", L"ast"},  // three letters
      {L"en-US", L"en"},          // the system's own form on Windows
      {L"zh-Hans-CN", L"zh"},
      {L"es-419", L"es"},
      {L"DE_de.UTF-8", L"de"},  // lower-cased
      {L"Ja", L"ja"},
      {L"de.UTF-8", L"de"},
      {L"de@euro", L"de"},
      // No language: the C library's own locales, nothing, or not a name.
      {L"C", L"en"},
      {L"C.UTF-8", L"en"},
      {L"C.utf8", L"en"},
      {L"POSIX", L"en"},
      {L"", L"en"},
      {L"_DE", L"en"},
      {L".UTF-8", L"en"},
      {L"x", L"en"},
      {L"deut_DE", L"en"},  // four letters
      {L"english", L"en"},
      {L"d3_DE", L"en"},
      {L"de DE", L"en"},
      {L"de:fr", L"en"},
      {L"\u00e9s_ES", L"en"},    // a letter beyond ASCII
      {L"\uff44\uff45", L"en"},  // full-width letters
      {std::wstring(L"de\0DE", 5), L"en"},
      // Text meant to break out of the attribute.
      {L"\"><script>alert(1)</script>", L"en"},
      {L"en\" onload=\"x", L"en"},
      {L"de\"_DE", L"en"},
      {L"ja'", L"en"},
      {L"de<", L"en"},
      {L"de&amp;", L"en"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.name));
    EXPECT_EQ(platform::Locale_LanguageOf(row.name), row.tag);
  }
}

// Whatever the system is set to, what goes into the page is a subtag.
TEST(LocaleUserLanguage, IsTwoOrThreeLowerCaseLetters) {
  const std::wstring tag = platform::Locale_UserLanguage();
  SCOPED_TRACE(testing::PrintToString(tag));
  ASSERT_GE(tag.size(), 2u);
  ASSERT_LE(tag.size(), 3u);
  for (const wchar_t c : tag) EXPECT_TRUE(c >= L'a' && c <= L'z');
}

}  // namespace
