#include "platform/disk_space.h"

#include <windows.h>

namespace platform {

bool Disk_GetSpace(const std::wstring& folder, DiskSpace& out) {
  out = DiskSpace{};
  if (folder.empty() || folder.find(L'\0') != std::wstring::npos) return false;
  ULARGE_INTEGER free_to_caller{};
  ULARGE_INTEGER total{};
  // The room left to this user, quotas included, not the whole volume's.
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &free_to_caller, &total, nullptr)) return false;
  out.free = free_to_caller.QuadPart;
  out.total = total.QuadPart;
  return true;
}

}  // namespace platform
