#pragma once
// One connection's life, driven on the I/O thread only: reading a request
// under its deadlines, checking it, handing it to the loop, writing the
// answer. Internal to http/.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

// GCC 12 under -fsanitize sees Beast's optional content length as maybe
// uninitialized; it is set before every read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#pragma GCC diagnostic pop

#include "http/body.h"
#include "http/reply.h"
#include "http/validator.h"
#include "platform/body_file.h"

namespace http {

struct Core;

// A request body is read and dropped, whatever its size up to the limit.
struct DiscardBody {
  struct value_type {};
  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type&) {}
    void init(const boost::optional<std::uint64_t>&, boost::system::error_code& ec) { ec = {}; }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
      ec = {};
      return boost::asio::buffer_size(buffers);
    }
    void finish(boost::system::error_code& ec) { ec = {}; }
  };
};

using RequestParser = boost::beast::http::request_parser<DiscardBody>;

// It reads one request, hands it to the loop, writes the answer and only
// then reads the next, so answers go out in the order asked; pipelined
// bytes wait in its buffer.
class Session final : public std::enable_shared_from_this<Session>, public BodySink {
 public:
  Session(Core& core, boost::asio::ip::tcp::socket socket);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();
  // Answers 403 with `reason` at once, reading no request, and closes.
  void StartRefused(const std::string& reason);
  // Ends the connection at once; pending operations complete as aborted.
  void CloseNow();
  // The loop's answer to the request this connection handed over.
  void Answer(Reply reply);

  bool IsOpen() const { return socket_.is_open(); }
  // Idle, reading a request or lingering: waiting on the client, not on us.
  bool AwaitsClient() const { return awaits_client_; }
  // The last time bytes moved either way or an answer became ready.
  std::chrono::steady_clock::time_point LastProgress() const { return last_progress_; }

 private:
  // The answer being written: header and text body first, then the file.
  struct Outgoing {
    std::string head;
    std::string body;
    std::size_t sent = 0;  // of head + body
    platform::BodyFile file;
    std::uint64_t file_offset = 0;
    std::uint64_t file_left = 0;
    bool then_close = false;
  };

  // The file body's streamer reports here.
  boost::asio::ip::tcp::socket& BodySocket() override { return socket_; }
  void BodyProgress() override { Progress(); }
  void BodyWaitsForReader() override;
  void BodySent() override { Finish(); }
  void BodyFailed() override { CloseNow(); }

  // Timeouts.
  void Arm(std::chrono::steady_clock::duration limit);
  void ArmUntil(std::chrono::steady_clock::time_point deadline);
  void Disarm();
  void Progress() { last_progress_ = std::chrono::steady_clock::now(); }

  // Reading a request.
  void StartRequest();
  void ReadMore();
  void OnRead(const boost::system::error_code& ec, std::size_t n);
  void Parse();
  void RefuseHeader();
  int CheckHeader();
  bool WantsContinue() const;
  void SendContinue();
  void HandOver();
  void Refuse(int status);

  // Writing the answer.
  void Send(Reply reply);
  void ReadInline();
  void WriteBuffers();
  void SendFile();
  void Finish();
  void Linger();
  void Drain();

  Core& core_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  unsigned timer_generation_ = 0;
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  bool header_checked_ = false;
  std::size_t header_bytes_ = 0;  // of the request line and fields parsed so far
  std::optional<std::chrono::steady_clock::time_point> header_deadline_;  // from the request's first byte
  bool awaits_client_ = true;
  std::chrono::steady_clock::time_point last_progress_;
  std::string raw_url_;
  bool head_only_ = false;
  std::optional<std::string> range_;  // the Range value of a GET, when it is to be honoured
  Conditions conditions_;             // of a GET or HEAD
  bool keep_alive_ = false;
  unsigned version_ = 11;
  Outgoing out_;
};

}  // namespace http
