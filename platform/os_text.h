#pragma once
// Text as UTF-8 bytes (what POSIX systems hand over for argv, environment,
// directory entries and paths; what a request's URL holds everywhere) and as
// wide text, whose wchar_t is a UTF-16 code unit on Windows and a code point
// elsewhere.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Decodes UTF-8 into wide text (a code point above U+FFFF is a surrogate
// pair where wchar_t is 16 bits). A byte that is not part of valid UTF-8:
// where the system's names are bytes (POSIX) it becomes U+DC80 + (byte - 0x80),
// so any file name survives the round trip; where they are wide text already
// (Windows) it becomes U+FFFD, as nothing on disk could be named by it.
std::wstring OsText_Decode(std::string_view bytes);

// The length of the valid UTF-8 sequence that `bytes` begins with, and its
// code point in `cp`; 0 when they begin with none (a bad lead byte, a short
// or overlong sequence, a surrogate, a value above U+10FFFF, or no byte),
// where OsText_Decode carries the first byte alone.
std::size_t OsText_DecodeOne(std::string_view bytes, std::uint32_t& cp);

// The way back. Where bytes are carried, U+DC80..U+DCFF become their
// original bytes again; any other code unit that UTF-8 cannot carry (a
// surrogate without its partner, a value above U+10FFFF) becomes U+FFFD.
std::string OsText_Encode(const std::wstring& text);

// Whether OsText_Decode carries undecodable bytes (see above).
bool OsText_CarriesBytes();

// The code point that starts at text[i], with i moved past it (i < end).
// Where wchar_t is 16 bits a high surrogate followed by a low one is one
// code point; any other unit, a lone surrogate included, comes back as it
// is, for the caller to replace. Inline: it runs for every character of
// every page written.
inline std::uint32_t OsText_NextCodePoint(const wchar_t* text, std::size_t end, std::size_t& i) {
  // A negative 32-bit wchar_t comes out above U+10FFFF.
  const auto unit = static_cast<std::uint32_t>(text[i++]);
  if constexpr (sizeof(wchar_t) == 2) {
    if (unit >= 0xD800 && unit <= 0xDBFF && i < end) {
      const auto next = static_cast<std::uint32_t>(text[i]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        ++i;
        return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
      }
    }
  }
  return unit;
}

// Appends `cp`, at most U+10FFFF, to wide text: as a surrogate pair above
// U+FFFF where wchar_t is 16 bits.
inline void OsText_AppendWide(std::wstring& out, std::uint32_t cp) {
  if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (cp >> 10));
    out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<wchar_t>(cp);
  }
}

// Appends `cp`, below 0x110000, in UTF-8's form, surrogates too: for keys
// that must keep the order of code points, not for text to show.
inline void OsText_AppendUtf8Form(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends the UTF-8 of one code point to `out`. A surrogate, U+DC80..U+DCFF
// included (only OsText_Encode gives those back as bytes), or a value above
// U+10FFFF becomes U+FFFD.
// Inline: it runs once per character of every page written.
inline void OsText_AppendUtf8(std::string& out, std::uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  OsText_AppendUtf8Form(out, cp);
}

}  // namespace platform
