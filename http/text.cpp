/*
 * Compares, trims and strips header text by fixed ASCII rules, with no locale involved.
 */
#include "http/text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace http {

bool Text_EqualsNoCase(std::string_view a, std::string_view b) {
  // The size check comes first because the three-iterator std::equal assumes `b` is at least as
  // long as `a`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             // Only 'A' through 'Z' are shifted, so every other byte, UTF-8 included, must match
             // exactly.
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

std::string_view Text_Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Text_HeaderSafe(std::string text) {
  std::erase_if(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Drops CR, LF, NUL and DEL: "a\r\nX: y" becomes "aX: y".
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
  return text;
}

}  // namespace http
