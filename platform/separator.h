#pragma once
// The system's own path separator: the one character the system adds when it
// joins or ends a path. Parsing still accepts both '\' and '/'.
#include <cstddef>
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

// How many characters of `path` name the root it begins with: on Linux the
// leading '/'; on Windows "D:\" (or "D:" alone), "\\server\share\", the
// long forms "\\?\D:\" and "\\?\UNC\server\share\", or a lone leading
// separator (the root of the current drive). Either separator counts. 0 for
// a relative path.
inline std::size_t Path_RootLength(std::wstring_view path) {
  const auto is_sp = [](wchar_t c) { return c == L'\\' || c == L'/'; };
#ifdef _WIN32
  const auto is_drive = [&](std::size_t at) {
    return path.size() >= at + 2 && path[at + 1] == L':' &&
           ((path[at] >= L'A' && path[at] <= L'Z') || (path[at] >= L'a' && path[at] <= L'z'));
  };
  // The end of a drive root at `at`: its separator is part of it.
  const auto drive_end = [&](std::size_t at) {
    return path.size() > at + 2 && is_sp(path[at + 2]) ? at + 3 : at + 2;
  };
  // The end of "server\share" from `at`, with the separator after it.
  const auto share_end = [&](std::size_t at) {
    std::size_t end = at;
    for (int part = 0; part < 2 && end < path.size(); ++part) {
      while (end < path.size() && !is_sp(path[end])) ++end;
      if (end < path.size()) ++end;
    }
    return end;
  };
  if (is_drive(0)) return drive_end(0);
  if (path.size() >= 2 && is_sp(path[0]) && is_sp(path[1])) {
    // "\\?\" and "\\.\" lead to the system's own names: a drive or a share.
    if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') && is_sp(path[3])) {
      if (is_drive(4)) return drive_end(4);
      const std::wstring_view rest = path.substr(4);
      if (rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') && (rest[1] == L'N' || rest[1] == L'n') &&
          (rest[2] == L'C' || rest[2] == L'c') && is_sp(rest[3])) {
        return share_end(8);
      }
      return share_end(4);
    }
    return share_end(2);
  }
#endif
  return !path.empty() && is_sp(path[0]) ? 1 : 0;
}

// True when `path` is a root and nothing more ("/", "D:\", "\\server\share").
inline bool Path_IsRoot(std::wstring_view path) {
  return !path.empty() && Path_RootLength(path) == path.size();
}

// True when the root `path` begins with says where it is by itself: on
// Windows a drive letter or a share, not a lone separator, which stands for
// the root of whichever drive is current; on Linux any root.
inline bool Path_RootIsComplete(std::wstring_view path) {
#ifdef _WIN32
  return Path_RootLength(path) >= 2;
#else
  return Path_RootLength(path) >= 1;
#endif
}

}  // namespace platform
