#include "platform/files_served.h"

#include <windows.h>

#include <string>

#include "platform/files_served_win.h"
#include "platform/os_text.h"
#include "platform/separator.h"

namespace platform {

namespace {

// Closes a handle when it goes out of scope.
struct Handle {
  explicit Handle(HANDLE value) : h(value) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  HANDLE h;
};

bool Nameable(const std::wstring& path) { return !path.empty() && path.find(L'\0') == std::wstring::npos; }

// The path the system knows the open file by, links and junctions resolved
// ("\\?\C:\site\page.html").
bool FinalPath(HANDLE handle, std::wstring& out) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int tries = 0; tries < 3; ++tries) {
    const DWORD n = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return false;
    if (n < buffer.size()) {
      buffer.resize(n);
      out = std::move(buffer);
      return true;
    }
    buffer.assign(n + 1, L'\0');
  }
  return false;
}

// `path` is `top` or lies in it; names compare as NTFS compares them,
// letter case aside.
bool IsWithin(const std::wstring& path, std::wstring top) {
  if (top.empty()) return false;
  if (top.back() == L'\\') top.pop_back();
  if (path.size() < top.size()) return false;
  if (::CompareStringOrdinal(path.data(), static_cast<int>(top.size()), top.data(),
                             static_cast<int>(top.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return path.size() == top.size() || path[top.size()] == L'\\';
}

}  // namespace

HANDLE Served_OpenForQuery(const std::wstring& path, ServedShare share) {
  if (!Nameable(path)) return INVALID_HANDLE_VALUE;
  // No access asked: a device reached by name (NUL, COM1) is only queried,
  // never used. FILE_FLAG_BACKUP_SEMANTICS opens folders too; links and
  // junctions are followed, to be checked where they lead.
  const DWORD sharing =
      FILE_SHARE_READ | FILE_SHARE_WRITE | (share == ServedShare::kAll ? FILE_SHARE_DELETE : 0);
  return ::CreateFileW(path.c_str(), 0, sharing, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring Served_FinalTop(const std::wstring& top) {
  // NOTE: a root is handed over without its separator ("D:", "\\?\D:"), and
  // "\\?\D:" opened as it stands is the volume, not its root folder.
  std::wstring name = top;
  if (Path_IsRoot(name) && name.back() != L'\\' && name.back() != L'/') name += L'\\';
  Handle handle(Served_OpenForQuery(name, ServedShare::kAll));
  std::wstring final;
  if (handle.h == INVALID_HANDLE_VALUE || !FinalPath(handle.h, final)) return {};
  return final;
}

bool Served_IsInside(HANDLE handle, const std::wstring& finalTop, std::wstring& final) {
  return FinalPath(handle, final) && IsWithin(final, finalTop);
}

ServedFile::~ServedFile() { Reset(); }

void ServedFile::Reset() {
  if (native_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = -1;
  read_path_.clear();
}

ServedKind Files_OpenServed(const std::wstring& top, const std::wstring& path, ServedFile& out) {
  out.Reset();
  // NOTE: the handle is held, without sharing deletion, until the listener
  // has opened the file again by its final path: while it is open neither
  // the file nor (on NTFS) a folder on that path can be renamed or removed,
  // so nothing can be swapped for a junction in between.
  Handle handle(Served_OpenForQuery(path, ServedShare::kNoDelete));
  if (handle.h == INVALID_HANDLE_VALUE) return ServedKind::kOther;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle.h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle.h, &info)) {
    return ServedKind::kOther;
  }
  // The served folder's final path is kept from one request to the next:
  // asking for it opens the folder. It is asked again before a file is
  // refused, as the folder may have been moved or relinked since.
  struct Kept {
    std::wstring top;
    std::wstring final;
  };
  static thread_local Kept kept;
  std::wstring final;
  if (!FinalPath(handle.h, final)) return ServedKind::kRefused;
  if (kept.top != top || !IsWithin(final, kept.final)) {
    kept = Kept{top, Served_FinalTop(top)};
    if (!IsWithin(final, kept.final)) return ServedKind::kRefused;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ServedKind::kFolder;
  out.native_ = reinterpret_cast<std::intptr_t>(handle.h);
  handle.h = INVALID_HANDLE_VALUE;
  out.read_path_ = std::move(final);
  return ServedKind::kFile;
}

}  // namespace platform
