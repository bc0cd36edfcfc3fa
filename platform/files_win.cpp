#include "platform/files.h"

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

namespace {

bool Nameable(const std::wstring& path) { return !path.empty() && path.find(L'\0') == std::wstring::npos; }

// Another process holding the file (an editor, a virus scanner, the
// browser reading a page) is what a later attempt may get past.
bool IsTransient(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return true;
    default:
      return false;
  }
}

// True when nothing is at `path` or a plain file is: not a folder, and not
// a link or junction (a reparse point), whose write would land elsewhere.
bool NothingOrPlainFile(const std::wstring& path) {
  const DWORD bits = ::GetFileAttributesW(path.c_str());
  if (bits == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  return (bits & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// A stream on a file on disk; a device (CON, NUL, COM1) or a pipe reached by
// name is not one.
bool IsDiskFile(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK;
}

// True when `sid` is this process's user, or the owner the process gives
// what it makes (for an elevated administrator, the Administrators group).
bool IsOwnSid(PSID sid) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  bool own = false;
  for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) continue;
    std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);  // aligned for the SID inside
    if (!::GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
    const PSID mine = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                        : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    if (::EqualSid(mine, sid)) {
      own = true;
      break;
    }
  }
  ::CloseHandle(token);
  return own;
}

// The folder part of a path with its separator ("" for a bare name) and the
// last component.
void SplitLast(const std::wstring& path, std::wstring& folder, std::wstring& name) {
  const std::size_t slash = path.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  name = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// fopen's mode letters as both systems take them: r, w or a first, then any
// of "+", "b", "t", "x". The C library here knows no "x" (it would silently
// truncate an existing file): it is taken out of `library_mode` and asked
// of CreateFileW instead.
bool ParseMode(const std::wstring& mode, std::wstring& library_mode, bool& exclusive) {
  exclusive = false;
  library_mode.clear();
  if (mode.empty() || (mode[0] != L'r' && mode[0] != L'w' && mode[0] != L'a')) return false;
  library_mode += mode[0];
  for (std::size_t i = 1; i < mode.size(); ++i) {
    switch (mode[i]) {
      case L'+':
      case L'b':
      case L't':
        library_mode += mode[i];
        break;
      case L'x':
        exclusive = true;
        break;
      default:
        return false;
    }
  }
  return !(exclusive && mode[0] == L'r');
}

// A file the call itself makes, never one that is already there (nor a
// link's target). Null, with the system's error kept, when it cannot be made.
std::FILE* OpenNew(const std::wstring& path, const std::wstring& library_mode) {
  const bool plus = library_mode.find(L'+') != std::wstring::npos;
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE | (plus ? GENERIC_READ : 0),
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const int flags = (plus ? _O_RDWR : _O_WRONLY) | (library_mode[0] == L'a' ? _O_APPEND : 0) |
                    (library_mode.find(L'b') != std::wstring::npos ? _O_BINARY : _O_TEXT);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  std::FILE* stream = fd < 0 ? nullptr : ::_wfdopen(fd, library_mode.c_str());
  if (stream == nullptr) {
    const DWORD error = ::GetLastError();
    if (fd < 0) {
      ::CloseHandle(file);
    } else {
      ::_close(fd);
    }
    ::DeleteFileW(path.c_str());
    ::SetLastError(error);
  }
  return stream;
}

}  // namespace

std::FILE* Files_Open(const std::wstring& path, const std::wstring& mode, OpenFailure& why) {
  why = OpenFailure::Lasting;
  std::wstring library_mode;
  bool exclusive = false;
  if (!Nameable(path) || !ParseMode(mode, library_mode, exclusive)) return nullptr;
  if (mode[0] != L'r' && !NothingOrPlainFile(path)) return nullptr;
  std::FILE* stream = nullptr;
  ::SetLastError(ERROR_SUCCESS);
  if (exclusive) {
    stream = OpenNew(path, library_mode);
  } else if (::_wfopen_s(&stream, path.c_str(), library_mode.c_str()) != 0) {
    stream = nullptr;
  }
  if (stream == nullptr) {
    why = IsTransient(::GetLastError()) ? OpenFailure::Transient : OpenFailure::Lasting;
    return nullptr;
  }
  if (!IsDiskFile(stream)) {
    std::fclose(stream);
    return nullptr;
  }
  why = OpenFailure::None;
  return stream;
}

std::FILE* Files_CreateBeside(const std::wstring& path, std::wstring& temporary, OpenFailure& why) {
  why = OpenFailure::Lasting;
  temporary.clear();
  if (!Nameable(path)) return nullptr;
  std::wstring folder;
  std::wstring last;
  SplitLast(path, folder, last);
  if (last.empty() || last == L"." || last == L".." || !NothingOrPlainFile(path)) return nullptr;
  // Named after the file it becomes, should a crash leave it; hidden, as a
  // dot-name is elsewhere.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate = folder + L"." + last + L"." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                                   std::to_wstring(::GetTickCount() + attempt);
    // CREATE_NEW: never an existing file, never through a link.
    const HANDLE file = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      why = IsTransient(error) ? OpenFailure::Transient : OpenFailure::Lasting;
      return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    std::FILE* stream = fd < 0 ? nullptr : ::_wfdopen(fd, L"wb");
    if (stream == nullptr) {
      if (fd < 0) {
        ::CloseHandle(file);
      } else {
        ::_close(fd);
      }
      ::DeleteFileW(candidate.c_str());
      return nullptr;
    }
    temporary = candidate;
    why = OpenFailure::None;
    return stream;
  }
  return nullptr;
}

bool Files_PutInPlace(const std::wstring& temporary, const std::wstring& path, OpenFailure& why) {
  why = OpenFailure::Lasting;
  if (!Nameable(temporary) || !Nameable(path) || !NothingOrPlainFile(path)) return false;
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = ::GetLastError();
    // NOTE: a file that another program holds open without sharing its
    // removal cannot be replaced, and the system may say so as a denied
    // access; a read-only file is denied for good.
    const DWORD bits = ::GetFileAttributesW(path.c_str());
    const bool read_only = bits != INVALID_FILE_ATTRIBUTES && (bits & FILE_ATTRIBUTE_READONLY) != 0;
    if (IsTransient(error) || (error == ERROR_ACCESS_DENIED && !read_only)) why = OpenFailure::Transient;
    return false;
  }
  why = OpenFailure::None;
  // The page is hidden only while it is being written.
  const DWORD bits = ::GetFileAttributesW(path.c_str());
  if (bits != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(path.c_str(), bits & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
  return true;
}

// The folders foldweb keeps its pages in lie below the user's own profile,
// which other users may not change, or below the shared documents folder,
// where any user may have made a level first: a folder itself (no junction
// to elsewhere) whose owner is this user is what is asked here. The access
// lists below the owner are not read.
bool Files_IsPrivateFolder(const std::wstring& path) {
  if (!Nameable(path)) return false;
  const DWORD bits = ::GetFileAttributesW(path.c_str());
  if (bits == INVALID_FILE_ATTRIBUTES || (bits & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool own = owner != nullptr && IsOwnSid(owner);
  ::LocalFree(descriptor);
  return own;
}

bool Files_Remove(const std::wstring& path) { return Nameable(path) && ::_wremove(path.c_str()) == 0; }

bool Files_RemoveFolder(const std::wstring& path) { return Nameable(path) && ::_wrmdir(path.c_str()) == 0; }

bool Files_Copy(const std::wstring& src, const std::wstring& dst, bool fail_if_exists) {
  return Nameable(src) && Nameable(dst) && ::CopyFileW(src.c_str(), dst.c_str(), fail_if_exists ? TRUE : FALSE);
}

std::uint32_t Files_GetAttributes(const std::wstring& path) {
  if (!Nameable(path)) return kAttributeInvalid;
  return ::GetFileAttributesW(path.c_str());
}

bool Files_SetAttributes(const std::wstring& path, std::uint32_t bits) {
  return Nameable(path) && ::SetFileAttributesW(path.c_str(), bits);
}

bool Files_GetModifyTime(const std::wstring& path, std::int64_t& nanoseconds) {
  if (!Nameable(path)) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  ULARGE_INTEGER ticks{};
  ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
  ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // 100 ns ticks since 1601; only equality of two readings matters.
  nanoseconds = static_cast<std::int64_t>(ticks.QuadPart) * 100;
  return true;
}

}  // namespace platform
