#pragma once
// Internal to platform/ on POSIX: the rule of files_served.h, applied to an
// open descriptor, shared by the file open and the folder listing.
#include <sys/stat.h>

#include <string>

namespace platform {

// The real path of the served folder `top` now; empty when it cannot be
// found (it was removed): nothing then lies inside it.
std::string Served_RealTop(const std::string& top);

enum class ServedPlace {
  kInside,   // in the served folder's real path
  kForAll,   // outside it, and every local user could read it anyway
  kRefused,  // outside it, and not for everyone (or where it lies cannot be told)
};

// Where what `fd` has open (any open, O_PATH included; `st` its status)
// lies. `name` is a path it was opened by, used only where the system
// cannot tell the descriptor's own path (no /proc).
ServedPlace Served_Where(int fd, const struct stat& st, const std::string& realTop, const std::string& name);

// What others may do with an entry of a folder outside that everyone may
// already search: a file they may read, a folder they may read and search.
bool Served_OthersMayRead(const struct stat& st);

// The path under /proc that opens `fd`'s file again; empty without /proc.
std::string Served_ProcPath(int fd);

}  // namespace platform
