#include "platform/files_served_posix.h"
#include "platform/files_served.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/os_text.h"

namespace platform {

namespace {

// How many folders the walk to the root passes at most: far more than any
// real path holds, so a loop the walk could not see end still ends.
constexpr int kMostLevels = 4096;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  explicit Descriptor(int value) : fd(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// The path the system knows the open file `fd` by, as /proc reads it out
// at this moment; false without /proc. NOTE: a file removed since it was
// opened is named "... (deleted)", so the path may lead elsewhere or
// nowhere: CheckedRealPath checks it.
bool ProcPathOf(int fd, std::string& out) {
  const std::string link = Served_ProcPath(fd);
  if (link.empty()) return false;
  char buffer[PATH_MAX + 1];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer || buffer[0] != '/') return false;
  out.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

// The real path of the file `fd` (status `st`), opened by `name`, which
// must still lead to that very file: one removed or moved since has no
// path to check.
bool RealPath(int fd, const struct stat& st, const std::string& name, std::string& out) {
  struct stat named {};
  if (ProcPathOf(fd, out) && ::lstat(out.c_str(), &named) == 0 && SameFile(named, st)) return true;
  // Without /proc the name is resolved again; what it leads to must be the
  // file that was opened.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
  if (!resolved) return false;
  out = resolved.get();
  return ::lstat(out.c_str(), &named) == 0 && SameFile(named, st);
}

bool IsWithin(const std::string& real, const std::string& top) {
  if (top.empty()) return false;
  if (top == "/") return true;
  return real.size() >= top.size() && real.compare(0, top.size(), top) == 0 &&
         (real.size() == top.size() || real[top.size()] == '/');
}

// True when every folder that holds the file `st` at `real`, up to the
// root, may be searched by others. The folders are walked as the file
// system links them (by ".."), starting from the folder the name says
// holds the file, which must hold that very file: a folder renamed or
// swapped since the file was opened cannot stand in for the real one.
bool EveryFolderSearchable(const struct stat& st, const std::string& real) {
  if (real == "/") return true;
  const std::size_t slash = real.rfind('/');
  const std::string parent = slash == 0 ? "/" : real.substr(0, slash);
  const std::string last = real.substr(slash + 1);
  Descriptor dir(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return false;
  struct stat entry {};
  if (::fstatat(dir.fd, last.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(entry, st)) return false;
  struct stat here {};
  if (::fstat(dir.fd, &here) != 0) return false;
  for (int level = 0; level < kMostLevels; ++level) {
    if (!S_ISDIR(here.st_mode) || (here.st_mode & S_IXOTH) == 0) return false;
    Descriptor up(::openat(dir.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (up.fd < 0 || ::fstat(up.fd, &above) != 0) return false;
    // The root is its own parent.
    if (SameFile(above, here)) return true;
    std::swap(dir.fd, up.fd);
    here = above;
  }
  return false;
}

// Opens `path` (O_PATH) when it lies below the folder `top` with no link
// on the way there: what is found that way is inside by construction and
// needs neither /proc nor a walk. -1 when this cannot tell (a link on the
// way, nothing there, a kernel without openat2); the caller then looks the
// long way.
int OpenWithoutLinks(const std::string& top, const std::string& path) {
  if (path.size() < top.size() || path.compare(0, top.size(), top) != 0) return -1;
  std::size_t from = top.size();
  while (from < path.size() && path[from] == '/') ++from;
  const std::string rest = from == path.size() ? "." : path.substr(from);
  // The folder is held open for the next request, while its name still
  // leads to it: a folder renamed or removed since is not looked in.
  struct Held {
    std::string top;
    int fd = -1;
    struct stat st {};
  };
  static thread_local Held held;
  struct stat now {};
  if (::stat(top.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) return -1;
  if (held.fd < 0 || held.top != top || !SameFile(held.st, now)) {
    if (held.fd >= 0) ::close(held.fd);
    held = Held{};
    const int fd = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !SameFile(st, now)) {
      ::close(fd);
      return -1;
    }
    held = Held{top, fd, st};
  }
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, held.fd, rest.c_str(), &how, sizeof how);
  return fd < 0 ? -1 : static_cast<int>(fd);
}

}  // namespace

std::string Served_ProcPath(int fd) {
  static const bool hasProc = ::access("/proc/self/fd", X_OK) == 0;
  if (!hasProc) return {};
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  return link;
}

std::string Served_RealTop(const std::string& top) {
  // Found again only when the folder `top` leads to, or the folder at the
  // path found last time, is no longer the one it was: most requests then
  // cost two status queries here, not a resolution.
  struct Found {
    std::string top;
    std::string real;
    struct stat st {};
  };
  static thread_local Found found;
  struct stat now {};
  if (::stat(top.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) return {};
  struct stat there {};
  if (!found.real.empty() && found.top == top && SameFile(found.st, now) &&
      ::lstat(found.real.c_str(), &there) == 0 && SameFile(there, now)) {
    return found.real;
  }
  Descriptor fd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  std::string real;
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !RealPath(fd.fd, st, top, real)) return {};
  found = Found{top, real, st};
  return real;
}

bool Served_OthersMayRead(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return (st.st_mode & (S_IROTH | S_IXOTH)) == (S_IROTH | S_IXOTH);
  return (st.st_mode & S_IROTH) != 0;
}

ServedPlace Served_Where(int fd, const struct stat& st, const std::string& realTop, const std::string& name) {
  std::string real;
  // What lies inside by the path /proc gives at this moment is inside; only
  // what lies outside needs a path that still leads to it.
  if (ProcPathOf(fd, real) && IsWithin(real, realTop)) return ServedPlace::kInside;
  if (!RealPath(fd, st, name, real)) return ServedPlace::kRefused;
  if (IsWithin(real, realTop)) return ServedPlace::kInside;
  // NOTE: the permission bits decide, not whether this process could read
  // it: run as root it could read anything.
  if (Served_OthersMayRead(st) && EveryFolderSearchable(st, real)) return ServedPlace::kForAll;
  return ServedPlace::kRefused;
}

ServedFile::~ServedFile() { Reset(); }

void ServedFile::Reset() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
  native_ = -1;
  read_path_.clear();
}

ServedKind Files_OpenServed(const std::wstring& top, const std::wstring& path, ServedFile& out) {
  out.Reset();
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return ServedKind::kOther;
  const std::string name = OsText_Encode(path);
  const std::string topName = OsText_Encode(top);
  // O_PATH opens without reading: a FIFO does not wait for a writer, a
  // device is not told it was opened. The listener opens the file for
  // reading again through the descriptor, once it has passed.
  Descriptor fd(OpenWithoutLinks(topName, name));
  const bool plainlyInside = fd.fd >= 0;
  if (!plainlyInside) fd.fd = ::open(name.c_str(), O_PATH | O_CLOEXEC);
  if (fd.fd < 0) {
    // Out of descriptors, a file still answers as one that cannot be read,
    // not as a page of its folder.
    const bool spent = errno == EMFILE || errno == ENFILE || errno == ENOMEM;
    struct stat there {};
    return spent && ::stat(name.c_str(), &there) == 0 && S_ISREG(there.st_mode) ? ServedKind::kUnopened
                                                                                : ServedKind::kOther;
  }
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return ServedKind::kOther;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return ServedKind::kOther;
  if (!plainlyInside && Served_Where(fd.fd, st, Served_RealTop(topName), name) == ServedPlace::kRefused) {
    return ServedKind::kRefused;
  }
  if (S_ISDIR(st.st_mode)) return ServedKind::kFolder;
  std::string again = Served_ProcPath(fd.fd);
  if (again.empty()) {
    // NOTE: without /proc the file is opened again by its real path, which
    // held no link when it was checked; that leaves a window in which a
    // folder of it could be swapped.
    if (!RealPath(fd.fd, st, name, again)) return ServedKind::kRefused;
  }
  out.native_ = fd.fd;
  fd.fd = -1;
  out.read_path_ = OsText_Decode(again);
  return ServedKind::kFile;
}

}  // namespace platform
