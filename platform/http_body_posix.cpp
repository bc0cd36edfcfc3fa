#include "platform/http_body.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>

#include "platform/os_text.h"

namespace platform {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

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

// One connection sends at most this much from a file before the others get
// their turn on the I/O thread.
constexpr std::size_t kFileSlice = 4 * 1024 * 1024;
constexpr std::size_t kCopyChunk = 64 * 1024;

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

// One file body on its way out: straight from the file to the socket with
// sendfile, a slice at a time, waiting for the socket to take more when it
// is full.
class Stream : public std::enable_shared_from_this<Stream> {
 public:
  Stream(BodyFile file, std::uint64_t offset, std::uint64_t length, std::shared_ptr<BodySink> sink)
      : file_(std::move(file)),
        offset_(static_cast<off_t>(offset)),
        left_(length),
        sink_(std::move(sink)),
        socket_(sink_->BodySocket()) {}

  void SendFile() {
    if (left_ == 0) return sink_->BodySent();
    if (copy_) return CopyFile();
    std::size_t budget = kFileSlice;
    const std::uint64_t left_before = left_;
    while (left_ > 0 && budget > 0) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left_, budget));
      const auto sent = ::sendfile(socket_.native_handle(), file_.Get()->fd, &offset_, chunk);
      if (sent > 0) {
        left_ -= static_cast<std::uint64_t>(sent);
        budget -= static_cast<std::size_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (left_ != left_before) sink_->BodyProgress();
        sink_->BodyWaitsForReader();
        socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const error_code& ec) {
          if (!self->socket_.is_open()) return;
          if (ec) return self->sink_->BodyFailed();
          self->SendFile();
        });
        return;
      }
      if (sent < 0 && (errno == EINVAL || errno == ENOSYS)) {
        copy_ = true;
        return CopyFile();
      }
      // The file shrank (0) or the connection broke.
      return sink_->BodyFailed();
    }
    sink_->BodyProgress();
    if (left_ == 0) return sink_->BodySent();
    sink_->BodyWaitsForReader();  // the reader took a whole slice: it is not silent
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      if (self->socket_.is_open()) self->SendFile();
    });
  }

 private:
  // For files sendfile cannot read: a bounded buffer at a time.
  void CopyFile() {
    chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left_, kCopyChunk)));
    ssize_t got;
    do {
      got = ::pread(file_.Get()->fd, chunk_.data(), chunk_.size(), offset_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return sink_->BodyFailed();
    chunk_.resize(static_cast<std::size_t>(got));
    offset_ += got;
    left_ -= static_cast<std::uint64_t>(got);
    chunk_sent_ = 0;
    WriteChunk();
  }

  void WriteChunk() {
    if (chunk_sent_ == chunk_.size()) return SendFile();
    sink_->BodyWaitsForReader();
    const auto flags = left_ > 0 ? MSG_MORE : 0;
    socket_.async_send(asio::buffer(chunk_) + chunk_sent_, flags,
                       [self = shared_from_this()](const error_code& ec, std::size_t n) {
                         if (!self->socket_.is_open()) return;
                         if (ec) return self->sink_->BodyFailed();
                         if (n > 0) self->sink_->BodyProgress();
                         self->chunk_sent_ += n;
                         self->WriteChunk();
                       });
  }

  BodyFile file_;
  off_t offset_;
  std::uint64_t left_;
  std::shared_ptr<BodySink> sink_;
  tcp::socket& socket_;  // the sink's, alive as long as the sink
  bool copy_ = false;    // sendfile refused this file: read and write
  std::string chunk_;
  std::size_t chunk_sent_ = 0;
};

}  // namespace

BodyOpen BodyFile_Open(const std::wstring& path, BodyFile& file, std::uint64_t& size, std::string& bytes) {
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

void BodyFile_Stream(BodyFile file, std::uint64_t offset, std::uint64_t length, std::shared_ptr<BodySink> sink) {
  std::make_shared<Stream>(std::move(file), offset, length, std::move(sink))->SendFile();
}

asio::socket_base::message_flags BodyFile_HeaderFlags() { return MSG_MORE; }

bool HttpSocket_Prepare(tcp::socket& socket) {
  // sendfile writes to the descriptor itself and must not block the thread.
  error_code ec;
  socket.native_non_blocking(true, ec);
  return !ec;
}

void HttpSocket_Close(tcp::socket& socket) {
  error_code ignored;
  socket.close(ignored);
}

void HttpAcceptor_Prepare(tcp::acceptor& acceptor, error_code& ec) {
  // Lets a restarted server take its port back from connections still in
  // TIME_WAIT; a port another socket listens on stays refused.
  acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
}

void HttpThread_Prepare() {
  // sendfile has no MSG_NOSIGNAL: a client gone away must give EPIPE on
  // this thread, not end the process.
  sigset_t pipe;
  ::sigemptyset(&pipe);
  ::sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  // An answer handed over waits for the request loop's turn rather than
  // take the processor from it: where both share one core, the loop goes on
  // with the requests already queued, and the answers go out together.
  const sched_param none{};
  ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none);
}

}  // namespace platform
