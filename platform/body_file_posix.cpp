#include "platform/body_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/os_text.h"

namespace platform {

struct BodyFile::Native {
  explicit Native(int descriptor) : fd(descriptor) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() { ::close(fd); }
  int fd;
};

BodyFile::BodyFile() = default;
BodyFile::BodyFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
BodyFile::BodyFile(BodyFile&& other) noexcept = default;
BodyFile& BodyFile::operator=(BodyFile&& other) noexcept = default;
BodyFile::~BodyFile() = default;
void BodyFile::Reset() { native_.reset(); }

namespace {

// Files whose size the file system does not know (it says 0 under /proc and
// a page under /sys) are read whole up to this bound and sent from memory.
constexpr std::size_t kPseudoFileLimit = 16 * 1024 * 1024;

// True for the file systems whose files report no real size (0 under
// /proc, a page under /sys): their contents are made when read.
bool IsMadeWhenRead(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
      return true;
    default:
      return false;
  }
}

// Reads such a file whole. False when it holds more than the bound or
// cannot be read; a read that would wait ends it (the file is opened
// without waiting, and the loop must not stall on it).
bool ReadMadeWhenRead(int fd, std::string& bytes) {
  bytes.clear();
  std::array<char, 64 * 1024> chunk;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0) return false;
    if (n == 0) return true;
    if (bytes.size() + static_cast<std::size_t>(n) > kPseudoFileLimit) return false;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace

BodyOpen BodyFile_Open(const std::wstring& path, BodyFile& file, std::uint64_t& size, BodyStamp& stamp,
                       std::string& bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(OsText_Encode(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return BodyOpen::kFailed;
  BodyFile opened(std::make_unique<BodyFile::Native>(fd));
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return BodyOpen::kFailed;
  if (IsMadeWhenRead(fd)) {
    // Sent from memory with its real length: streamed by its reported size
    // it would go out empty or cut.
    return ReadMadeWhenRead(fd, bytes) ? BodyOpen::kMemory : BodyOpen::kFailed;
  }
  file = std::move(opened);
  size = static_cast<std::uint64_t>(status.st_size);
  stamp.volume = static_cast<std::uint64_t>(status.st_dev);
  stamp.id = static_cast<std::uint64_t>(status.st_ino);
  // A time past 2262 stays there, whatever its nanoseconds.
  const auto seconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  constexpr std::int64_t kBillion = 1000000000;
  stamp.modified_ns = seconds >= INT64_MAX / kBillion   ? INT64_MAX
                      : seconds <= INT64_MIN / kBillion ? INT64_MIN
                                                        : seconds * kBillion + status.st_mtim.tv_nsec;
  return BodyOpen::kFile;
}

bool BodyFile_ReadAt(BodyFile& file, std::uint64_t offset, std::string& bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n =
        ::pread(file.Get()->fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

long long BodyFile_ReadSome(BodyFile& file, std::uint64_t offset, char* into, std::size_t size) {
  ssize_t got;
  do {
    got = ::pread(file.Get()->fd, into, size, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

BodySend BodyFile_SendTo(BodyFile& file, int socket, std::uint64_t& offset, std::size_t count,
                         std::size_t& sent) {
  sent = 0;
  auto at = static_cast<off_t>(offset);
  for (;;) {
    const auto n = ::sendfile(socket, file.Get()->fd, &at, count);
    if (n > 0) {
      sent = static_cast<std::size_t>(n);
      offset = static_cast<std::uint64_t>(at);
      return BodySend::kSent;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return BodySend::kWouldBlock;
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) return BodySend::kUnsupported;
    return BodySend::kFailed;
  }
}

}  // namespace platform
