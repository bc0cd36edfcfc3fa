#include "platform/locale.h"

#include <cstdlib>

#include "platform/os_text.h"

namespace platform {

// NOTE: read from the environment, not from setlocale(): a locale named
// there but not installed leaves the C library in "C", yet the user's
// language is still the one named.
std::wstring Locale_UserLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset, as the C library reads them.
    if (value != nullptr && value[0] != '\0') return Locale_LanguageOf(OsText_Decode(value));
  }
  return Locale_LanguageOf(L"");
}

}  // namespace platform
