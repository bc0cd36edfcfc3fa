#pragma once
// Test support: UTF-16LE bytes (the trace log's encoding) read back as wide
// text of either width.
#include <cstddef>
#include <string>

namespace test_support {

// Each code unit as it is where wchar_t is 16 bits; where it is 32 bits a
// surrogate pair becomes its code point. An odd last byte is left out.
inline std::wstring DecodeUtf16(const std::string& bytes) {
  std::wstring out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                                     << 8;
    const bool pairs = sizeof(wchar_t) > 2 && unit >= 0xDC00 && unit < 0xE000 && !out.empty() &&
                       static_cast<unsigned>(out.back()) >= 0xD800 &&
                       static_cast<unsigned>(out.back()) < 0xDC00;
    if (pairs) {
      out.back() = static_cast<wchar_t>(0x10000 + ((static_cast<unsigned>(out.back()) - 0xD800) << 10) +
                                        (unit - 0xDC00));
    } else {
      out += static_cast<wchar_t>(unit);
    }
  }
  return out;
}

}  // namespace test_support
