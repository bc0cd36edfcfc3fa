#include "platform/dir.h"

#include <windows.h>

namespace platform {

// The entries come in the order the file system keeps them (NTFS: by
// upper-cased name), which is the order the listings show.
bool Dir_Read(const std::wstring& path, std::vector<DirEntry>& out) {
  out.clear();
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
  std::wstring pattern = path;
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    out.push_back(DirEntry{found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return true;
}

}  // namespace platform
