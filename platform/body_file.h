#pragma once
// A file answered as an HTTP body, as the system opens, reads and sends it.
// The HTTP layer streams it (http/body.h); the system's calls are here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// An open file answered as a body: a descriptor or a handle, closed with its
// owner.
class BodyFile {
 public:
  struct Native;

  BodyFile();
  explicit BodyFile(std::unique_ptr<Native> native);
  BodyFile(BodyFile&& other) noexcept;
  BodyFile& operator=(BodyFile&& other) noexcept;
  ~BodyFile();

  bool IsOpen() const { return native_ != nullptr; }
  void Reset();
  Native* Get() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

// What tells one version of a file from another: the file itself (its
// volume and its number there) and when it was last written. A file
// replaced by another under its name, or rewritten to the same size, gets
// another stamp.
struct BodyStamp {
  std::uint64_t volume = 0;
  std::uint64_t id = 0;
  std::int64_t modified_ns = 0;  // since 1970-01-01 00:00:00 UTC
};

enum class BodyOpen {
  kFile,    // `file` is open; `size` is its length now, `stamp` its version
  kMemory,  // `bytes` hold the whole file (one whose size the system cannot tell)
  kFailed,  // missing, unreadable, not a regular file, or too large to hold
};

// Opens `path` as a body without ever waiting: a FIFO or device is refused,
// not opened for reading. A file whose file system makes its contents when
// read (it reports no real size) is read whole into `bytes` instead.
BodyOpen BodyFile_Open(const std::wstring& path, BodyFile& file, std::uint64_t& size, BodyStamp& stamp,
                       std::string& bytes);

// Reads `bytes.size()` bytes from `offset` into `bytes`, waiting for the
// disk. False when the file ends sooner (it shrank) or cannot be read.
bool BodyFile_ReadAt(BodyFile& file, std::uint64_t offset, std::string& bytes);

#if defined(_WIN32)
// The file's handle, for binding it to the I/O that streams it.
void* BodyFile_Handle(BodyFile& file);
// The handle now belongs to whoever took it: the file no longer closes it.
void BodyFile_DisownHandle(BodyFile& file);
#else
// Reads at most `size` bytes from `offset` into `into` with one call. The
// count read; 0 at the end of the file; -1 when it cannot be read.
long long BodyFile_ReadSome(BodyFile& file, std::uint64_t offset, char* into, std::size_t size);

// What one call of the system's file-to-socket copy did.
enum class BodySend {
  kSent,         // `sent` bytes left, `offset` moved past them
  kWouldBlock,   // the socket takes nothing more now
  kUnsupported,  // the system cannot copy this file so: read and write it
  kFailed,       // the file ended early (it shrank) or the connection broke
};

// Copies up to `count` bytes of `file` from `offset` straight to the
// non-blocking socket `socket`, retrying an interrupted call.
BodySend BodyFile_SendTo(BodyFile& file, int socket, std::uint64_t& offset, std::size_t count,
                         std::size_t& sent);
#endif

}  // namespace platform
