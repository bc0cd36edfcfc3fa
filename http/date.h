#pragma once
// Dates as HTTP writes them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

// `seconds` since 1970-01-01 00:00:00 UTC in the one form answers use,
// "Sun, 06 Nov 1994 08:49:37 GMT". Empty for a time before year 1 or
// after 9999, which that form cannot hold.
std::string Date_Format(std::int64_t seconds);

// A date a client sent, in that form or either obsolete one a client may
// still send ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37
// 1994"), as seconds since 1970. Nothing for any other text, an impossible
// day or time included.
std::optional<std::int64_t> Date_Parse(std::string_view text);

}  // namespace http
