#include "platform/dir.h"

#include <windows.h>

#include "platform/files_served.h"
#include "platform/files_served_win.h"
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

bool Dir_ReadServed(const std::wstring& top, const std::wstring& path, std::vector<DirEntryBytes>& out) {
  out.clear();
  const std::wstring finalTop = Served_FinalTop(top);
  {
    // NOTE: the folder is checked by a handle and then read by name; what
    // a swap in between could show is names, never a file: each file is
    // checked again when it is asked for.
    const HANDLE folder = Served_OpenForQuery(path, ServedShare::kAll);
    if (folder == INVALID_HANDLE_VALUE) return false;
    std::wstring final;
    const bool inside = Served_IsInside(folder, finalTop, final);
    ::CloseHandle(folder);
    if (!inside) return false;
  }
  std::wstring pattern = path;
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  const std::wstring prefix = pattern;
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && name != L"." && name != L"..") {
      // A link or junction is listed only when it stays in the folder.
      const HANDLE target = Served_OpenForQuery(prefix + name, ServedShare::kAll);
      if (target == INVALID_HANDLE_VALUE) continue;
      std::wstring final;
      const bool inside = Served_IsInside(target, finalTop, final);
      ::CloseHandle(target);
      if (!inside) continue;
    }
    out.push_back(
        DirEntryBytes{OsText_Encode(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return true;
}

}  // namespace platform
