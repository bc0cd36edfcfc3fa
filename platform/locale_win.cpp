/*
 * Asks Windows for the user's default locale name and keeps only its language subtag.
 */
#include "platform/locale.h"

#include <windows.h>

namespace platform {

std::wstring Locale_UserLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // A failed query goes through the empty name, which gives "en".
  if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return Locale_LanguageOf(L"");
  return Locale_LanguageOf(name);
}

}  // namespace platform
