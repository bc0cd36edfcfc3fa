#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include "platform/os_text.h"

namespace platform {

bool Disk_GetSpace(const std::wstring& folder, DiskSpace& out) {
  out = DiskSpace{};
  if (folder.empty() || folder.find(L'\0') != std::wstring::npos) return false;
  struct statvfs fs {};
  if (::statvfs(OsText_Encode(folder).c_str(), &fs) != 0) return false;
  // NOTE: the blocks kept for root are not counted as free: an unprivileged
  // writer meets a full disk before they are used.
  out.free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  out.total = static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize;
  return true;
}

}  // namespace platform
