#include "http/body.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>

#include "platform/body_file.h"
#include "platform/socket.h"

namespace http {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using platform::BodyFile;
using platform::BodySend;

// One connection sends at most this much from a file before the others get
// their turn on the I/O thread.
constexpr std::size_t kFileSlice = 4 * 1024 * 1024;
constexpr std::size_t kCopyChunk = 64 * 1024;

// One file body on its way out: straight from the file to the socket with
// sendfile, a slice at a time, waiting for the socket to take more when it
// is full.
class Stream : public std::enable_shared_from_this<Stream> {
 public:
  Stream(BodyFile file, std::uint64_t offset, std::uint64_t length, std::shared_ptr<BodySink> sink)
      : file_(std::move(file)),
        offset_(offset),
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
      std::size_t sent = 0;
      switch (platform::BodyFile_SendTo(file_, socket_.native_handle(), offset_, chunk, sent)) {
        case BodySend::kSent:
          left_ -= sent;
          budget -= sent;
          continue;
        case BodySend::kWouldBlock:
          if (left_ != left_before) sink_->BodyProgress();
          sink_->BodyWaitsForReader();
          socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const error_code& ec) {
            if (!self->socket_.is_open()) return;
            if (ec) return self->sink_->BodyFailed();
            self->SendFile();
          });
          return;
        case BodySend::kUnsupported:
          copy_ = true;
          return CopyFile();
        case BodySend::kFailed:
          return sink_->BodyFailed();
      }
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
    const auto got = platform::BodyFile_ReadSome(file_, offset_, chunk_.data(), chunk_.size());
    if (got <= 0) return sink_->BodyFailed();
    chunk_.resize(static_cast<std::size_t>(got));
    offset_ += static_cast<std::uint64_t>(got);
    left_ -= static_cast<std::uint64_t>(got);
    chunk_sent_ = 0;
    WriteChunk();
  }

  void WriteChunk() {
    if (chunk_sent_ == chunk_.size()) return SendFile();
    sink_->BodyWaitsForReader();
    const auto flags = left_ > 0 ? platform::Socket_MoreFlag() : 0;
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
  std::uint64_t offset_;
  std::uint64_t left_;
  std::shared_ptr<BodySink> sink_;
  tcp::socket& socket_;  // the sink's, alive as long as the sink
  bool copy_ = false;    // sendfile refused this file: read and write
  std::string chunk_;
  std::size_t chunk_sent_ = 0;
};

}  // namespace

void Body_Stream(BodyFile file, std::uint64_t offset, std::uint64_t length, std::shared_ptr<BodySink> sink) {
  std::make_shared<Stream>(std::move(file), offset, length, std::move(sink))->SendFile();
}

bool Connection_Prepare(tcp::socket& socket) {
  // sendfile writes to the descriptor itself and must not block the thread.
  error_code ec;
  socket.native_non_blocking(true, ec);
  return !ec;
}

void Connection_Close(tcp::socket& socket) {
  error_code ignored;
  socket.close(ignored);
}

}  // namespace http
