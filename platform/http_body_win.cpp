#include "platform/http_body.h"

#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/windows/random_access_handle.hpp>

namespace platform {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct BodyFile::Native {
  explicit Native(HANDLE file) : handle(file) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  HANDLE handle;
};

BodyFile::BodyFile() = default;
BodyFile::BodyFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
BodyFile::BodyFile(BodyFile&& other) noexcept = default;
BodyFile& BodyFile::operator=(BodyFile&& other) noexcept = default;
BodyFile::~BodyFile() = default;
void BodyFile::Reset() { native_.reset(); }

namespace {

// A file body goes out through a buffer of this size, read from the disk
// and written to the socket in turn: memory stays flat however large the
// file, and every step lets the other connections' completions run.
// NOTE: not TransmitFile, which under Wine keeps about 64 KiB for good
// after every call.
constexpr std::size_t kStreamChunk = 256 * 1024;

// Reads at most one buffer's worth at an offset, waiting for the disk. The
// handle was opened for overlapped I/O, so the wait is on an event of its
// own; its low bit keeps the completion off any completion port the handle
// is bound to.
bool ReadOnce(HANDLE file, std::uint64_t offset, char* into, DWORD size, DWORD& got) {
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return false;
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(event) | 1);
  got = 0;
  bool ok = ::ReadFile(file, into, size, nullptr, &overlapped) != FALSE || ::GetLastError() == ERROR_IO_PENDING;
  if (ok) ok = ::GetOverlappedResult(file, &overlapped, &got, TRUE) != FALSE;
  ::CloseHandle(event);
  return ok;
}

// One file body on its way out: an overlapped read into the buffer, then
// the buffer to the socket, until the range is sent.
class Stream : public std::enable_shared_from_this<Stream> {
 public:
  Stream(std::uint64_t offset, std::uint64_t length, std::shared_ptr<BodySink> sink)
      : offset_(offset),
        left_(length),
        sink_(std::move(sink)),
        socket_(sink_->BodySocket()),
        file_(socket_.get_executor()),
        buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(length, kStreamChunk))) {}

  // Binds the file's handle to the I/O context; the stream owns it from
  // here on.
  bool Take(BodyFile& file) {
    error_code ec;
    file_.assign(file.Get()->handle, ec);
    if (ec) return false;
    file.Get()->handle = INVALID_HANDLE_VALUE;
    return true;
  }

  void ReadChunk() {
    if (left_ == 0) return sink_->BodySent();
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
    file_.async_read_some_at(offset_, asio::buffer(buffer_.data(), want),
                             [self = shared_from_this()](const error_code& ec, std::size_t n) {
                               if (!self->socket_.is_open()) return;
                               // The end of the file before the promised length: it shrank.
                               if (ec || n == 0) return self->sink_->BodyFailed();
                               self->offset_ += n;
                               self->left_ -= n;
                               self->chunk_size_ = n;
                               self->chunk_sent_ = 0;
                               self->WriteChunk();
                             });
  }

 private:
  // Written piece by piece, so a reader that keeps taking bytes, however
  // slowly, is never taken for a silent one.
  void WriteChunk() {
    if (chunk_sent_ == chunk_size_) return ReadChunk();
    sink_->BodyWaitsForReader();
    socket_.async_write_some(asio::buffer(buffer_.data() + chunk_sent_, chunk_size_ - chunk_sent_),
                             [self = shared_from_this()](const error_code& ec, std::size_t n) {
                               if (!self->socket_.is_open()) return;
                               if (ec) return self->sink_->BodyFailed();
                               if (n > 0) self->sink_->BodyProgress();
                               self->chunk_sent_ += n;
                               self->WriteChunk();
                             });
  }

  std::uint64_t offset_;
  std::uint64_t left_;
  std::shared_ptr<BodySink> sink_;
  tcp::socket& socket_;  // the sink's, alive as long as the sink
  asio::windows::random_access_handle file_;
  std::vector<char> buffer_;
  std::size_t chunk_size_ = 0;
  std::size_t chunk_sent_ = 0;
};

}  // namespace

BodyOpen BodyFile_Open(const std::wstring& path, BodyFile& file, std::uint64_t& size, std::string&) {
  // A NUL would end the name early and name another file.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return BodyOpen::kFailed;
  // Others may go on reading, writing, renaming and deleting the file while
  // it is sent, as they may on Linux.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return BodyOpen::kFailed;
  BodyFile opened(std::make_unique<BodyFile::Native>(handle));
  // Pipes, consoles and devices such as NUL are not files to send.
  if (::GetFileType(handle) != FILE_TYPE_DISK) return BodyOpen::kFailed;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return BodyOpen::kFailed;
  }
  LARGE_INTEGER length;
  if (!::GetFileSizeEx(handle, &length) || length.QuadPart < 0) return BodyOpen::kFailed;
  file = std::move(opened);
  size = static_cast<std::uint64_t>(length.QuadPart);
  return BodyOpen::kFile;
}

bool BodyFile_ReadAt(BodyFile& file, std::uint64_t offset, std::string& bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, kStreamChunk));
    DWORD n = 0;
    if (!ReadOnce(file.Get()->handle, offset + got, bytes.data() + got, want, n) || n == 0) return false;
    got += n;
  }
  return true;
}

void BodyFile_Stream(BodyFile file, std::uint64_t offset, std::uint64_t length, std::shared_ptr<BodySink> sink) {
  auto stream = std::make_shared<Stream>(offset, length, sink);
  if (!stream->Take(file)) return sink->BodyFailed();
  stream->ReadChunk();
}

asio::socket_base::message_flags BodyFile_HeaderFlags() { return 0; }

bool HttpSocket_Prepare(tcp::socket&) { return true; }

void HttpAcceptor_Prepare(tcp::acceptor& acceptor, error_code& ec) {
  // Without it another program could bind the same port with SO_REUSEADDR
  // and take requests meant for this server. A port another socket listens
  // on is refused by default here, and connections still closing do not
  // hold a listening port.
  const BOOL exclusive = TRUE;
  if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
    ec = error_code(::WSAGetLastError(), boost::system::system_category());
  }
}

// No signals to mask: a send to a closed connection fails with an error.
void HttpThread_Prepare() {}

}  // namespace platform
