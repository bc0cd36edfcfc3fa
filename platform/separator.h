#pragma once
// The system's own path separator: the one character the system adds when it
// joins or ends a path. Parsing still accepts both '\' and '/'.
#include <string_view>

namespace platform {
#ifdef _WIN32
inline constexpr wchar_t kPathSeparator = L'\\';
inline constexpr wchar_t kPathListSeparator = L';';  // between the folders of PATH
#else
inline constexpr wchar_t kPathSeparator = L'/';
inline constexpr wchar_t kPathListSeparator = L':';
#endif

// True when `path` names its place without the current folder: it begins
// with a separator, or on Windows with a drive letter and a colon.
inline bool Path_IsAbsolute(std::wstring_view path) {
  if (!path.empty() && (path[0] == kPathSeparator || path[0] == L'/')) return true;
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == L':' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'))) {
    return true;
  }
#endif
  return false;
}

}  // namespace platform
