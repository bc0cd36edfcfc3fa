#pragma once
// How much room is left on the file system that holds a folder.
#include <cstdint>
#include <string>

namespace platform {

struct DiskSpace {
  std::uint64_t free = 0;   // bytes this user may still write there
  std::uint64_t total = 0;  // the file system's size in bytes
};

// The room of the file system holding `folder`. False, leaving `out` zero,
// when it cannot be told (no such folder, a path holding a NUL).
bool Disk_GetSpace(const std::wstring& folder, DiskSpace& out);

}  // namespace platform
