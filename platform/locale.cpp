#include "platform/locale.h"

namespace platform {

std::wstring Locale_LanguageOf(std::wstring_view name) {
  const std::wstring fallback = L"en";
  std::wstring tag;
  for (const wchar_t c : name) {
    if (c == L'_' || c == L'-' || c == L'.' || c == L'@') break;
    if (c >= L'A' && c <= L'Z') {
      tag += static_cast<wchar_t>(c - L'A' + L'a');
    } else if (c >= L'a' && c <= L'z') {
      tag += c;
    } else {
      return fallback;
    }
    if (tag.size() > 3) return fallback;
  }
  // "C" and "POSIX" are no languages: one letter, five letters.
  return tag.size() >= 2 ? tag : fallback;
}

}  // namespace platform
