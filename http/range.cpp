/*
 * Fits a single Range header value to a file size. ParseCount reads each bound with saturating
 * arithmetic. Range_Fit splits the spec at its dash and chooses a suffix range or a start-based
 * range, clamping the end to the last byte.
 */
#include "http/range.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "http/text.h"

namespace http {

namespace {

// Digits only, at least one; a value past 2^64 - 1 stays there, which is
// past any file's end.
bool ParseCount(std::string_view digits, std::uint64_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Saturates instead of wrapping: once value * 10 + digit would pass UINT64_MAX, value pins
    // there and later digits keep it pinned.
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
  }
  return true;
}

}  // namespace

RangeFit Range_Fit(std::string_view value, std::uint64_t size, std::uint64_t& first, std::uint64_t& last) {
  constexpr std::string_view kUnit = "bytes=";
  value = Text_Trim(value);
  // The unit is matched without regard to case; any other unit sends the whole file.
  if (value.size() < kUnit.size() || !Text_EqualsNoCase(value.substr(0, kUnit.size()), kUnit)) {
    return RangeFit::kWhole;
  }
  const auto spec = Text_Trim(value.substr(kUnit.size()));
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return RangeFit::kWhole;
  const auto from = spec.substr(0, dash);
  const auto to = spec.substr(dash + 1);
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (from.empty()) {  // the last N bytes
    if (!ParseCount(to, b)) return RangeFit::kWhole;
    if (b == 0 || size == 0) return RangeFit::kUnsatisfiable;
    // For size 100, "-30" gives [70, 99], and "-500" clamps to [0, 99].
    first = size - std::min(b, size);
    last = size - 1;
    return RangeFit::kPart;
  }
  if (!ParseCount(from, a)) return RangeFit::kWhole;
  if (to.empty()) {
    // An open end reaches the last byte once clamped below.
    b = UINT64_MAX;
  } else if (!ParseCount(to, b) || b < a) {
    return RangeFit::kWhole;
  }
  if (a >= size) return RangeFit::kUnsatisfiable;
  first = a;
  // For size 100, "50-200" gives [50, 99]; the a >= size check above keeps size - 1 from wrapping.
  last = std::min(b, size - 1);
  return RangeFit::kPart;
}

}  // namespace http
