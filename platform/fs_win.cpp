#include "platform/fs.h"
#include "platform/fs_read.h"

#include <windows.h>
#include <winnetwk.h>

#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

std::wstring Fs_DriveNetworkName(const std::wstring& drive) {
  if (drive.size() != 2 || drive[1] != L':' || ::GetDriveTypeW((drive + L"\\").c_str()) != DRIVE_REMOTE) {
    return std::wstring();
  }
  // Room for the longest path first; a longer share name says how much it needs.
  std::wstring name(MAX_PATH + 1, L'\0');
  DWORD length = MAX_PATH;
  DWORD result = ::WNetGetConnectionW(drive.c_str(), name.data(), &length);
  if (result == ERROR_MORE_DATA) {
    name.assign(length + 1, L'\0');
    result = ::WNetGetConnectionW(drive.c_str(), name.data(), &length);
  }
  if (result != NO_ERROR) return std::wstring();
  return name.substr(0, name.find(L'\0'));
}

bool Fs_Exists(const std::wstring& path) { return Nameable(path) && ::_waccess(path.c_str(), 0) == 0; }

bool Fs_IsRegularFile(const std::wstring& path) {
  FileStatus st;
  return Fs_Stat(path, st) == 0 && (st.mode & kModeTypeMask) == kModeRegular;
}

bool Fs_MakeFolder(const std::wstring& path) { return Nameable(path) && ::_wmkdir(path.c_str()) == 0; }

// Reads the file `path` into `bytes` from its start, over what is there, in
// the room `bytes` has (grown when the file is longer); `got` is how much
// was read. False when it cannot be opened or read.
bool Fs_ReadFileOver(const std::wstring& path, std::string& bytes, std::size_t& got) {
  got = 0;
  if (!Nameable(path)) return false;
  // Only files on disk: a device or pipe name (CON, \\.\pipe\...) may block
  // or act on being opened.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = ::GetFileType(file) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  ok = ok && ::GetFileInformationByHandle(file, &info) &&
       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  LARGE_INTEGER size{};
  if (ok && ::GetFileSizeEx(file, &size) && static_cast<std::uint64_t>(size.QuadPart) > bytes.size()) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
  }
  char more[64 * 1024];
  while (ok) {
    // Past the room there is, a file that grew since is read to its end
    // without making room ahead (which would copy a whole page over).
    const bool inRoom = got < bytes.size();
    const DWORD want =
        inRoom ? static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30)) : sizeof more;
    DWORD n = 0;
    if (!::ReadFile(file, inRoom ? bytes.data() + got : more, want, &n, nullptr)) ok = false;
    if (!ok || n == 0) break;
    if (!inRoom) bytes.append(more, n);
    got += n;
  }
  ::CloseHandle(file);
  return ok;
}

}  // namespace platform
