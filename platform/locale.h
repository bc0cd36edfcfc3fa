#pragma once
// The user's language, as the system's locale settings name it.
#include <string>
#include <string_view>

namespace platform {

// The language subtag of a locale name: the letters before the first '_',
// '-', '.' or '@' ("de_DE.UTF-8" and "de" give "de", "en-US" gives "en"),
// lower-cased. Only 2 or 3 ASCII letters make a subtag; anything else ("C",
// "POSIX", the empty name, text that is no name at all) gives "en". The
// result is always safe to write into markup as it is.
std::wstring Locale_LanguageOf(std::wstring_view name);

// The language of the user's locale, as Locale_LanguageOf gives it. On
// POSIX the first non-empty of LC_ALL, LC_MESSAGES and LANG names the
// locale, as for the messages of a program that takes its locale from the
// environment; on Windows the user's default locale does.
std::wstring Locale_UserLanguage();

}  // namespace platform
