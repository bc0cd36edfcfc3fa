/*
 * Windows side of version records, handed to the system's version calls. Callers use
 * VersionInfo_GetSize, then VersionInfo_Read into a buffer of that size, then VersionInfo_Query on
 * the filled buffer. The query checks the record's own length word against the block, takes only
 * the two sub-block shapes, rebuilds the path with backslashes, and copies the found value out
 * only where it lies inside the block.
 */
#include "platform/version_info.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace platform {

namespace {

// The system would read the path only up to an embedded NUL and so open another file.
bool HoldsNul(const std::wstring& text) { return text.find(L'\0') != std::wstring::npos; }

bool SameLetters(const std::wstring& a, const wchar_t* b) {
  // Ordinal and case-blind, with -1 taking `b` as NUL-terminated: "VARFILEINFO" matches
  // "VarFileInfo".
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// Either slash separates and empty pieces are dropped: "/StringFileInfo//040904b0\Key\" gives
// three pieces.
std::vector<std::wstring> Components(const std::wstring& sub_block) {
  std::vector<std::wstring> out;
  std::wstring piece;
  for (const wchar_t c : sub_block) {
    if (c == L'\\' || c == L'/') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

// True when [value, value + bytes) lies inside the record.
bool Inside(const void* data, std::size_t size, const void* value, std::size_t bytes) {
  const auto* begin = static_cast<const unsigned char*>(data);
  const auto* at = static_cast<const unsigned char*>(value);
  // `at` is checked against the end before subtracting, so the difference is never negative; zero
  // bytes at the very end count as inside.
  return at >= begin && at <= begin + size && bytes <= static_cast<std::size_t>(begin + size - at);
}

}  // namespace

std::uint32_t VersionInfo_GetSize(const std::wstring& path, std::uint32_t& handle) {
  handle = 0;
  if (path.empty() || HoldsNul(path)) return 0;
  DWORD system_handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &system_handle);
  handle = system_handle;
  return size;
}

bool VersionInfo_Read(const std::wstring& path, std::uint32_t handle, std::uint32_t length, void* data) {
  if (path.empty() || HoldsNul(path) || data == nullptr || length == 0) return false;
  return ::GetFileVersionInfoW(path.c_str(), handle, length, data) != FALSE;
}

bool VersionInfo_Query(const void* data, std::size_t size, const std::wstring& sub_block, VersionValue& out) {
  out = VersionValue{};
  // The system's query trusts the record's own lengths: a block that does
  // not hold its whole record is not handed to it.
  WORD record_length = 0;
  // The record's first WORD is its total length in bytes.
  if (data == nullptr || size < sizeof record_length) return false;
  std::memcpy(&record_length, data, sizeof record_length);
  if (record_length < sizeof record_length || record_length > size) return false;

  const std::vector<std::wstring> parts = Components(sub_block);
  const bool translation =
      parts.size() == 2 && SameLetters(parts[0], L"VarFileInfo") && SameLetters(parts[1], L"Translation");
  // The middle and last pieces are not checked here; the system's lookup decides.
  const bool text = parts.size() == 3 && SameLetters(parts[0], L"StringFileInfo");
  if (!translation && !text) return false;
  std::wstring path;
  // "/VarFileInfo/Translation" becomes "\VarFileInfo\Translation".
  for (const std::wstring& part : parts) path += L"\\" + part;

  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data, path.c_str(), &value, &length) || value == nullptr) return false;
  if (translation) {
    // Pairs of 16-bit words: the language, then the code page.
    const std::size_t count = length / 4;
    // Odd trailing bytes are dropped: a length of 6 gives one pair.
    if (!Inside(data, size, value, count * 4)) return false;
    const auto* words = static_cast<const unsigned char*>(value);
    for (std::size_t i = 0; i < count; ++i) {
      WORD pair[2];
      // Copied bytewise because the value need not be aligned for WORD.
      std::memcpy(pair, words + 4 * i, sizeof pair);
      out.translations.push_back({pair[0], pair[1]});
    }
    out.length = static_cast<std::uint32_t>(4 * count);
    return true;
  }
  // The system counts the terminator; the text ends at its first NUL.
  if (!Inside(data, size, value, 0)) return false;
  const std::size_t room =
      (static_cast<const unsigned char*>(data) + size - static_cast<const unsigned char*>(value)) / sizeof(wchar_t);
  // `length` counts characters; it is capped to what fits before the block's end, and wcsnlen then
  // stops at the first NUL, so "1.0" with its terminator (length 4) gives length 3.
  const std::size_t characters = length < room ? length : room;
  const auto* chars = static_cast<const wchar_t*>(value);
  out.text.assign(chars, ::wcsnlen(chars, characters));
  out.length = static_cast<std::uint32_t>(out.text.size());
  return true;
}

}  // namespace platform
