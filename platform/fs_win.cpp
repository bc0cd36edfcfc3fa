#include "platform/fs.h"

#include <windows.h>

#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

// A path holding a NUL would silently be cut short by the system.
bool Nameable(const std::wstring& path) { return path.find(L'\0') == std::wstring::npos; }

}  // namespace

int Fs_Stat(const std::wstring& path, FileStatus& out) {
  out = FileStatus{};
  if (!Nameable(path)) return ENOENT;
  struct _stat64 st {};
  if (::_wstat64(path.c_str(), &st) != 0) return errno != 0 ? errno : ENOENT;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.mode = static_cast<std::uint16_t>(st.st_mode);
  out.links = static_cast<std::uint64_t>(st.st_nlink);
  out.owner = static_cast<std::uint32_t>(st.st_uid);
  out.group = static_cast<std::uint32_t>(st.st_gid);
  out.raw_device = static_cast<std::uint64_t>(st.st_rdev);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.access_time = static_cast<std::int64_t>(st.st_atime);
  out.modify_time = static_cast<std::int64_t>(st.st_mtime);
  out.change_time = static_cast<std::int64_t>(st.st_ctime);
  return 0;
}

bool Fs_Exists(const std::wstring& path) { return Nameable(path) && ::_waccess(path.c_str(), 0) == 0; }

bool Fs_IsRegularFile(const std::wstring& path) {
  FileStatus st;
  return Fs_Stat(path, st) == 0 && (st.mode & kModeTypeMask) == kModeRegular;
}

bool Fs_MakeFolder(const std::wstring& path) { return Nameable(path) && ::_wmkdir(path.c_str()) == 0; }

bool Fs_ReadWholeFile(const std::wstring& path, std::string& out) {
  if (!Nameable(path)) return false;
  // Only files on disk: a device or pipe name (CON, \\.\pipe\...) may block
  // or act on being opened.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = ::GetFileType(file) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  ok = ok && ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  std::string bytes;
  LARGE_INTEGER size{};
  if (ok && ::GetFileSizeEx(file, &size) && size.QuadPart > 0) bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[64 * 1024];
  while (ok) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) ok = false;
    if (!ok || n == 0) break;
    bytes.append(buffer, n);
  }
  ::CloseHandle(file);
  if (ok) out = std::move(bytes);
  return ok;
}

}  // namespace platform
