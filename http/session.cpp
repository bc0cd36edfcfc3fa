#include "http/session.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#pragma GCC diagnostic pop

#include "http/authority.h"
#include "http/core.h"
#include "http/date.h"
#include "http/fetch_metadata.h"
#include "http/limits.h"
#include "http/methods.h"
#include "http/range.h"
#include "http/text.h"
#include "http/validator.h"
#include "platform/clock.h"
#include "platform/os_text.h"
#include "platform/socket.h"

namespace http {

namespace {

namespace asio = boost::asio;
namespace beast_http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// A field's value without the spaces around it; empty when absent.
std::string_view FieldValue(const RequestParser::value_type& request, std::string_view name) {
  const auto field = request[boost::beast::string_view(name.data(), name.size())];
  return Text_Trim(std::string_view(field.data(), field.size()));
}

// The same, with an absent field told apart from an empty one.
std::optional<std::string_view> FieldIfPresent(const RequestParser::value_type& request,
                                               std::string_view name) {
  if (request.find(boost::beast::string_view(name.data(), name.size())) == request.end()) return std::nullopt;
  return FieldValue(request, name);
}

// The fields that make a GET or HEAD conditional. Several If-None-Match
// fields are one list; a second If-Modified-Since or If-Range makes the
// field unusable, which asks for the whole answer.
Conditions ReadConditions(const RequestParser::value_type& request) {
  const auto one = [&](beast_http::field name) -> std::optional<std::string> {
    const auto fields = request.equal_range(name);
    if (fields.first == fields.second) return std::nullopt;
    if (std::next(fields.first) != fields.second) return std::string();
    return std::string(fields.first->value().data(), fields.first->value().size());
  };
  Conditions conditions;
  const auto tags = request.equal_range(beast_http::field::if_none_match);
  for (auto field = tags.first; field != tags.second; ++field) {
    std::string& list =
        conditions.if_none_match ? *conditions.if_none_match : conditions.if_none_match.emplace();
    if (!list.empty()) list += ", ";
    list.append(field->value().data(), field->value().size());
  }
  conditions.if_modified_since = one(beast_http::field::if_modified_since);
  conditions.if_range = one(beast_http::field::if_range);
  return conditions;
}

}  // namespace

Session::Session(Core& core, tcp::socket socket) : core_(core), socket_(std::move(socket)), timer_(core.io) {
  core_.sessions.insert(this);
}

Session::~Session() { core_.sessions.erase(this); }

void Session::Start() {
  Progress();
  error_code ec;
  socket_.set_option(tcp::no_delay(true), ec);
  if (!Connection_Prepare(socket_)) return CloseNow();
  StartRequest();
}

void Session::CloseNow() {
  Connection_Close(socket_);
  Disarm();
  out_ = Outgoing{};
}

void Session::Answer(Reply reply) {
  if (!socket_.is_open()) return;
  Progress();
  Send(std::move(reply));
}

void Session::BodyWaitsForReader() { Arm(kReaderSilence); }

// --- Timeouts -----------------------------------------------------------------

void Session::Arm(std::chrono::steady_clock::duration limit) {
  ArmUntil(std::chrono::steady_clock::now() + limit);
}

void Session::ArmUntil(std::chrono::steady_clock::time_point deadline) {
  const auto generation = ++timer_generation_;
  timer_.expires_at(deadline);
  timer_.async_wait([self = shared_from_this(), generation](const error_code& ec) {
    if (ec || generation != self->timer_generation_) return;
    self->CloseNow();
  });
}

void Session::Disarm() {
  ++timer_generation_;
  timer_.cancel();
}

// --- Reading a request --------------------------------------------------------

void Session::StartRequest() {
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(kHeaderLimit));
  parser_->body_limit(kBodyLimit);
  header_checked_ = false;
  header_bytes_ = 0;
  header_deadline_.reset();
  awaits_client_ = true;
  Parse();
}

void Session::ReadMore() {
  if (!header_deadline_) {
    Arm(kIdleKeepAlive);
  } else if (!parser_->is_header_done()) {
    // NOTE: one deadline for the whole header block: a timer restarted by
    // every byte would let a client trickling a byte now and then hold its
    // connection for good.
    ArmUntil(*header_deadline_);
  } else {
    Arm(kRequestSilence);
  }
  socket_.async_read_some(
      buffer_.prepare(kReadChunk),
      [self = shared_from_this()](const error_code& ec, std::size_t n) { self->OnRead(ec, n); });
}

void Session::OnRead(const error_code& ec, std::size_t n) {
  if (!socket_.is_open()) return;
  buffer_.commit(n);
  if (ec) return CloseNow();  // end of stream mid-request: nobody left to answer
  if (n > 0) Progress();
  Parse();
}

void Session::Parse() {
  while (!parser_->is_done()) {
    if (buffer_.size() == 0) return ReadMore();
    if (!header_deadline_) header_deadline_ = std::chrono::steady_clock::now() + kRequestSilence;
    const bool in_header = !parser_->is_header_done();
    error_code ec;
    const auto used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (in_header) header_bytes_ += used;
    if (ec == beast_http::error::header_limit) return RefuseHeader();
    if (ec == beast_http::error::need_more) {
      // Unparsed bytes are all header while the header is not done; the
      // parser's own limit counts the request line and the fields apart.
      if (!parser_->is_header_done() && header_bytes_ + buffer_.size() > kHeaderLimit) return RefuseHeader();
      return ReadMore();
    }
    if (ec == beast_http::error::body_limit) return Refuse(413);
    if (ec) return Refuse(400);
    if (parser_->is_header_done() && !header_checked_) {
      header_checked_ = true;
      if (header_bytes_ > kHeaderLimit) return RefuseHeader();
      if (const int refusal = CheckHeader()) return Refuse(refusal);
      if (WantsContinue()) return SendContinue();
    }
  }
  HandOver();
}

// 414 when the request line alone does not end within the limit, 431 when
// the fields take the block over it. The parser consumes nothing of a
// header block before its end has arrived.
void Session::RefuseHeader() {
  const auto data = buffer_.data();
  const std::string_view unparsed(static_cast<const char*>(data.data()), data.size());
  const bool line_fits =
      header_bytes_ > 0 || unparsed.substr(0, kHeaderLimit).find('\n') != std::string_view::npos;
  Refuse(line_fits ? 431 : 414);
}

// Host, framing, fetch metadata, target and method; fills in the raw URL.
// The status to refuse the request with, or 0.
int Session::CheckHeader() {
  const auto& request = parser_->get();
  const auto hosts = request.equal_range(beast_http::field::host);
  if (hosts.first == hosts.second || std::next(hosts.first) != hosts.second) return 400;
  const auto host = hosts.first->value();
  if (!Authority_IsOwn(Text_Trim(std::string_view(host.data(), host.size())), core_.port_text)) return 400;
  // A Transfer-Encoding beside a Content-Length, one whose last coding is
  // not chunked, or one in HTTP/1.0 leaves the body's end open to two
  // readings; a proxy in front could take the rest as a request of its own.
  if (request.find(beast_http::field::transfer_encoding) != request.end() &&
      (request.find(beast_http::field::content_length) != request.end() || request.version() < 11 ||
       !parser_->chunked())) {
    return 400;
  }
  const auto method = request.method_string();
  const std::string_view method_name(method.data(), method.size());
  FetchFields fetch;
  fetch.get_or_head = Method_IsServed(method_name);
  fetch.site = FieldIfPresent(request, "Sec-Fetch-Site");
  fetch.mode = FieldIfPresent(request, "Sec-Fetch-Mode");
  fetch.dest = FieldIfPresent(request, "Sec-Fetch-Dest");
  fetch.user = FieldIfPresent(request, "Sec-Fetch-User");
  fetch.purpose = FieldIfPresent(request, "Sec-Purpose");
  fetch.origin = FieldIfPresent(request, "Origin");
  fetch.upgrade = request.find(beast_http::field::upgrade) != request.end();
  if (Fetch_IsForeign(fetch, core_.port_text)) return 403;
  const auto target = request.target();
  raw_url_ = Authority_TargetPath(std::string_view(target.data(), target.size()), core_.port_text);
  if (raw_url_.empty()) return 400;
  // The loop answers every request as a GET: any other method would list a
  // folder and write a page.
  return Method_IsServed(method_name) ? 0 : 405;
}

bool Session::WantsContinue() const {
  const auto& request = parser_->get();
  if (parser_->is_done() || request.version() < 11) return false;
  return Text_EqualsNoCase(FieldValue(request, "Expect"), "100-continue");
}

void Session::SendContinue() {
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  Arm(kReaderSilence);
  asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                    [self = shared_from_this()](const error_code& ec, std::size_t) {
                      if (!self->socket_.is_open()) return;
                      if (ec) return self->CloseNow();
                      self->Parse();
                    });
}

void Session::HandOver() {
  Disarm();
  awaits_client_ = false;
  const auto& request = parser_->get();
  head_only_ = request.method() == beast_http::verb::head;
  keep_alive_ = request.keep_alive();
  version_ = request.version();
  // Only a GET has ranges.
  range_.reset();
  const auto ranges = request.equal_range(beast_http::field::range);
  if (request.method() == beast_http::verb::get && ranges.first != ranges.second &&
      std::next(ranges.first) == ranges.second) {
    range_.emplace(ranges.first->value().data(), ranges.first->value().size());
  }
  conditions_ = ReadConditions(request);
  const auto method = request.method_string();

  auto impl = std::make_unique<HttpContext::Impl>();
  impl->core = core_.shared_from_this();
  impl->session = shared_from_this();
  impl->raw_url = platform::OsText_Decode(raw_url_);
  impl->method = platform::OsText_Decode(std::string_view(method.data(), method.size()));
  core_.Push(std::make_unique<HttpContext>(std::move(impl)));
}

// The listener's own answer to a request it will not hand over.
void Session::Refuse(int status) {
  head_only_ = parser_->is_header_done() && parser_->get().method() == beast_http::verb::head;
  range_.reset();
  conditions_ = Conditions{};
  keep_alive_ = false;
  version_ = 11;
  Reply reply = Reply_Error(status);
  if (status == 405) reply.more_headers = "Allow: " + std::string(kAllowedMethods) + "\r\n";
  Send(std::move(reply));
}

void Session::StartRefused(const std::string& reason) {
  Progress();
  if (!Connection_Prepare(socket_)) return CloseNow();
  head_only_ = false;
  range_.reset();
  conditions_ = Conditions{};
  keep_alive_ = false;
  version_ = 11;
  Send(Reply_Error(403, reason));
}

// --- Writing the answer -------------------------------------------------------

void Session::Send(Reply reply) {
  awaits_client_ = false;
  if (reply.status < 200 || reply.status > 599) reply = Reply_Error(500);
  const std::int64_t now = platform::Clock_Now();
  // A file of the folder carries its validators, and the browser must ask
  // with them before it shows a copy it kept: the file may have changed
  // since. Every other answer is made for this one request and is never
  // kept.
  std::string cache_lines = "Cache-Control: no-store\r\n";
  std::string range_lines;
  std::uint64_t offset = 0;
  bool not_modified = false;
  // A page is made anew for each request: there is no earlier copy of it a
  // browser could keep.
  if (reply.file.IsOpen() && !reply.file_whole && reply.status == 200) {
    const Validators validators = Validator_Make(reply.stamp, reply.file_size, now);
    cache_lines = "ETag: " + validators.etag + "\r\n";
    const std::string modified = Date_Format(validators.modified);
    if (!modified.empty()) cache_lines += "Last-Modified: " + modified + "\r\n";
    cache_lines += "Cache-Control: no-cache\r\n";
    not_modified = Validator_NotModified(conditions_, validators, now);
    // A file answer tells that parts of it may be asked for, and gives the
    // part asked for when there is one: that is what lets media seek. A
    // part of another version than the client holds would corrupt its
    // copy, so then the whole file goes.
    range_lines = "Accept-Ranges: bytes\r\n";
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    const auto fit = range_ && !not_modified && Validator_RangeApplies(conditions_, validators)
                         ? Range_Fit(*range_, reply.file_size, first, last)
                         : RangeFit::kWhole;
    if (fit == RangeFit::kPart) {
      reply.status = 206;
      offset = first;
      range_lines += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                     std::to_string(reply.file_size) + "\r\n";
      reply.file_size = last - first + 1;
    } else if (fit == RangeFit::kUnsatisfiable) {
      range_lines += "Content-Range: bytes */" + std::to_string(reply.file_size) + "\r\n";
      reply = Reply_Error(416);
      cache_lines = "Cache-Control: no-store\r\n";
    }
  }
  if (not_modified) {
    // The client's copy is current: no body, nor anything that describes
    // one.
    reply.status = 304;
    reply.file.Reset();
    reply.body.clear();
    reply.content_type.clear();
    range_lines.clear();
  }
  const bool has_file = reply.file.IsOpen();
  const std::uint64_t length = has_file ? reply.file_size : reply.body.size();

  out_ = Outgoing{};
  out_.then_close = !keep_alive_;
  // Other sites' pages may not embed any answer, whatever it is.
  out_.head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reply_ReasonText(reply.status) +
              "\r\nServer: foldweb\r\nCross-Origin-Resource-Policy: same-origin\r\n";
  if (!reply.content_type.empty()) {
    out_.head += "Content-Type: " + Text_HeaderSafe(std::move(reply.content_type)) + "\r\n";
  }
  const std::string date = Date_Format(now);
  if (!date.empty()) out_.head += "Date: " + date + "\r\n";
  if (!not_modified) out_.head += "Content-Length: " + std::to_string(length) + "\r\n";
  out_.head += cache_lines + range_lines + reply.more_headers;
  if (!reply.location.empty()) {
    out_.head += "Location: " + Text_HeaderSafe(std::move(reply.location)) + "\r\n";
  }
  if (!keep_alive_) {
    out_.head += "Connection: close\r\n";
  } else if (version_ < 11) {
    out_.head += "Connection: keep-alive\r\n";
  }
  out_.head += "\r\n";
  if (!head_only_) {
    if (has_file) {
      out_.file = std::move(reply.file);
      out_.file_offset = offset;
      out_.file_left = length;
      if (length <= kInlineFile) ReadInline();
    } else {
      out_.body = std::move(reply.body);
    }
  }
  WriteBuffers();
}

// Reads a small file whole into the text body. A file that shrank or
// cannot be read stays on the streaming path, which ends the connection
// when the promised length cannot be kept.
void Session::ReadInline() {
  std::string bytes(static_cast<std::size_t>(out_.file_left), '\0');
  if (!platform::BodyFile_ReadAt(out_.file, out_.file_offset, bytes)) return;
  out_.body = std::move(bytes);
  out_.file.Reset();
  out_.file_left = 0;
}

void Session::WriteBuffers() {
  const std::size_t total = out_.head.size() + out_.body.size();
  if (out_.sent == total) return SendFile();
  std::array<asio::const_buffer, 2> pieces;
  if (out_.sent < out_.head.size()) {
    pieces[0] = asio::buffer(out_.head) + out_.sent;
    pieces[1] = asio::buffer(out_.body);
  } else {
    pieces[0] = asio::buffer(out_.body) + (out_.sent - out_.head.size());
  }
  Arm(kReaderSilence);
  const auto flags = out_.file_left > 0 ? platform::Socket_MoreFlag() : 0;
  socket_.async_send(pieces, flags, [self = shared_from_this()](const error_code& ec, std::size_t n) {
    if (!self->socket_.is_open()) return;
    if (ec) return self->CloseNow();
    if (n > 0) self->Progress();
    self->out_.sent += n;
    self->WriteBuffers();
  });
}

// The file body, once header and text have gone; the streamer calls back
// BodySent or BodyFailed.
void Session::SendFile() {
  if (out_.file_left == 0) return Finish();
  const std::uint64_t offset = out_.file_offset;
  const std::uint64_t length = std::exchange(out_.file_left, 0);
  Body_Stream(std::move(out_.file), offset, length, shared_from_this());
}

void Session::Finish() {
  const bool close = out_.then_close;
  out_ = Outgoing{};
  Progress();
  if (close) return Linger();
  StartRequest();
}

// Sends our end of the stream and drops what the client still sends until
// it closes too, or the linger time is up.
void Session::Linger() {
  awaits_client_ = true;
  error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return CloseNow();
  Arm(kLinger);
  Drain();
}

void Session::Drain() {
  buffer_.clear();
  socket_.async_read_some(buffer_.prepare(kReadChunk),
                          [self = shared_from_this()](const error_code& ec, std::size_t) {
                            if (!self->socket_.is_open()) return;
                            if (ec) return self->CloseNow();
                            self->Drain();
                          });
}

}  // namespace http
