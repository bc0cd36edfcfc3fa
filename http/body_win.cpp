#include "http/body.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/windows/random_access_handle.hpp>

#include "platform/body_file.h"

namespace http {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using platform::BodyFile;

// A file body goes out through a buffer of this size, read from the disk
// and written to the socket in turn: memory stays flat however large the
// file, and every step lets the other connections' completions run.
// NOTE: not TransmitFile, which under Wine keeps about 64 KiB for good
// after every call.
constexpr std::size_t kStreamChunk = 256 * 1024;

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
    file_.assign(platform::BodyFile_Handle(file), ec);
    if (ec) return false;
    platform::BodyFile_DisownHandle(file);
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

void Body_Stream(BodyFile file, std::uint64_t offset, std::uint64_t length, std::shared_ptr<BodySink> sink) {
  auto stream = std::make_shared<Stream>(offset, length, sink);
  if (!stream->Take(file)) return sink->BodyFailed();
  stream->ReadChunk();
}

bool Connection_Prepare(tcp::socket&) { return true; }

void Connection_Close(tcp::socket& socket) {
  // NOTE: under Wine a send still pending when its socket is closed (a large
  // answer to a client gone away) never completes, and the I/O context then
  // waits for it for good when it is destroyed. Cancelled first, it
  // completes as aborted.
  error_code ignored;
  socket.cancel(ignored);
  socket.close(ignored);
}

}  // namespace http
