/*
 * Turns numbers into digit strings in a radix clamped to 2..36, optionally filled on the left, and
 * turns wide text into UTF-16LE bytes or UTF-8. Numbers pass from the public overloads through
 * x32tot or x64tot, which clamp the radix and add a sign, to utot, which makes the digits. Text is
 * read one code point at a time through the platform layer and written out unit by unit.
 */
#include "base/convert.h"

#include <algorithm>
#include <cwchar>

#include "platform/os_text.h"

namespace {

std::uint32_t ClampRadix(std::uint32_t radix) {
  return std::clamp<std::uint32_t>(radix, 2, 36);
}

// Low byte first, so the units come out little-endian.
void AppendUnit(v_char& out, std::uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

wstring utot(std::uint64_t val_, std::uint32_t radix_) {
  wstring digits;
  // A do-while, so a value of 0 still yields "0" rather than empty text.
  do {
    const auto d = static_cast<unsigned>(val_ % radix_);
    // Digits 0..9 are built from '0'; from 10 on, 87 + d lands on 'a' (87 + 10 is 97). Tracing
    // 1200 in radix 16 collects 0, b, 4, which the reversal turns into "4b0".
    digits += static_cast<wchar_t>(d < 10 ? L'0' + d : 87 + d);
    val_ /= radix_;
  } while (val_ > 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

wstring x32tot(std::uint32_t val_, std::uint32_t radix_, std::int32_t is_neg) {
  if (is_neg == 0) return utot(val_, ClampRadix(radix_));
  // Unsigned subtraction wraps, so the bits of -5 (0xFFFFFFFB) give 5 and the result reads "-5".
  const std::uint32_t magnitude = 0u - val_;
  return L"-" + utot(magnitude, ClampRadix(radix_));
}

wstring x64tot(std::uint64_t val_, std::uint32_t radix_, std::int32_t is_neg) {
  if (is_neg == 0) return utot(val_, ClampRadix(radix_));
  const std::uint64_t magnitude = 0u - val_;
  return L"-" + utot(magnitude, ClampRadix(radix_));
}

wstring u32tot(std::uint32_t value, std::int32_t radix) {
  return x32tot(value, static_cast<std::uint32_t>(radix), 0);
}

wstring u64tot(std::uint64_t value, std::int32_t radix) {
  return x64tot(value, static_cast<std::uint32_t>(radix), 0);
}

wstring tto0t(const wstring& str_, std::int32_t width, wchar_t c) {
  // The comparison is signed 64-bit, so a negative width stays negative instead of becoming a huge
  // size; the text then comes back unchanged.
  if (static_cast<std::int64_t>(str_.size()) >= width) return str_;
  return wstring(static_cast<std::size_t>(width) - str_.size(), c) + str_;
}

wstring u32to0t(std::uint32_t value, std::int32_t radix, std::int32_t len) {
  return tto0t(u32tot(value, radix), len, L'0');
}

wstring To_tstring(std::uint16_t v, std::int32_t r) { return u32tot(v, r); }
wstring To_tstring(std::uint32_t v, std::int32_t r) { return u32tot(v, r); }
wstring To_tstring(std::uint64_t v, std::int32_t r) { return u64tot(v, r); }

v_char To_v_char(const string& m_str) { return v_char(m_str.begin(), m_str.end()); }

v_char To_v_char(const wstring& w_str) {
  v_char out;
  out.reserve(w_str.size() * 2);
  for (std::size_t i = 0; i < w_str.size();) {
    // The loop has no step of its own, so this call must move i past the code point it reads.
    std::uint32_t cp = platform::OsText_NextCodePoint(w_str.data(), w_str.size(), i);
    // A surrogate left over here has no partner (a byte carried from a
    // non-UTF-8 name, say); written as it is, it would stop a strict reader
    // of the file.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    // For U+1F600, subtracting leaves 0xF600, which gives the pair 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, 0xD800 + (cp >> 10));
      AppendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      AppendUnit(out, cp);
    }
  }
  return out;
}

wstring ts_toWCs(const wchar_t* w_Str) { return wstring(w_Str); }

wstring To_wstring(const wchar_t* str) { return ts_toWCs(str); }

string ws_To_UTF8(const wchar_t* wcStr, std::int32_t wLen) {
  // A negative count takes the text up to its NUL; the NUL itself is never
  // part of the result.
  const std::size_t count =
      wLen < 0 ? std::wcslen(wcStr) : static_cast<std::size_t>(wLen);
  string out;
  // Each code point gives at least one byte, so count is a lower bound on the size.
  out.reserve(count);
  for (std::size_t i = 0; i < count;)
    platform::OsText_AppendUtf8(out, platform::OsText_NextCodePoint(wcStr, count, i));
  return out;
}

string To_UTF8(const wchar_t* strP) {
  const wstring text = To_wstring(strP);
  return ws_To_UTF8(text.c_str(), -1);
}
