#include "platform/dir.h"

#include <windows.h>

#include "platform/os_text.h"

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

bool Dir_ReadBytes(const std::wstring& path, std::vector<DirEntryBytes>& out) {
  out.clear();
  std::vector<DirEntry> entries;
  if (!Dir_Read(path, entries)) return false;
  out.reserve(entries.size());
  for (DirEntry& e : entries) {
    out.push_back(DirEntryBytes{OsText_Encode(e.name), e.is_folder});
    std::wstring().swap(e.name);
  }
  return true;
}

}  // namespace platform
