#pragma once
// Comparing and cleaning header text.
#include <string>
#include <string_view>

namespace http {

// Equal but for ASCII letter case, as header names and tokens compare.
bool Text_EqualsNoCase(std::string_view a, std::string_view b);

// Without the spaces and tabs around a header value.
std::string_view Text_Trim(std::string_view text);

// Without the control characters that could break a header block (tab is
// kept).
std::string Text_HeaderSafe(std::string text);

}  // namespace http
