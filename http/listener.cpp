#include "http/listener.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it
#include <vector>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

#include "http/core.h"
#include "http/session.h"
#include "platform/body_file.h"
#include "platform/console.h"
#include "platform/os_text.h"
#include "platform/socket.h"

namespace http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using platform::BodyFile;
using platform::BodyOpen;
using platform::OsText_Decode;
using platform::OsText_Encode;

// --- Handing requests to the loop ----------------------------------------------

void Core::Push(std::unique_ptr<HttpContext> context) {
  // Runs on the I/O thread. flush_posted keeps it to one posted Flush per batch, however many
  // requests arrive in a turn.
  pending.push_back(std::move(context));
  if (flush_posted) return;
  flush_posted = true;
  // Runs after the handlers already due in this turn.
  asio::post(io, [this] { Flush(); });
}

void Core::Flush() {
  // Cleared first so the next Push posts a fresh Flush for its batch.
  flush_posted = false;
  std::vector<std::unique_ptr<HttpContext>> refused;
  bool handed = false;
  {
    std::lock_guard lock(mutex);
    if (stopped) {
      // Swapped out under the lock, so their destructors run only after the lock is released.
      refused.swap(pending);
    } else {
      for (auto& context : pending) queue.push_back(std::move(context));
      pending.clear();
      handed = true;
    }
  }
  // Woken after the lock is let go, the loop thread does not run straight
  // into it on a shared core.
  if (handed) ready.notify_one();
  // Nobody will ask for them any more: dropping them answers 500.
  refused.clear();
}

namespace {

bool ParsePrefix(const std::wstring& prefix, std::uint16_t& port) {
  static const std::wstring kStart = L"http://127.0.0.1:";
  if (prefix.size() < kStart.size() + 2 || prefix.compare(0, kStart.size(), kStart) != 0 ||
      prefix.back() != L'/') {
    return false;
  }
  const auto digits = prefix.substr(kStart.size(), prefix.size() - kStart.size() - 1);
  if (digits.size() > 5) return false;
  unsigned value = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

// --- HttpContext --------------------------------------------------------------

HttpContext::HttpContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpContext::~HttpContext() {
  // impl_ is null in a context whose contents were moved out. Any other context that was never
  // closed answers 500.
  if (impl_ && !impl_->closed) {
    impl_->reply = Reply_Error(500);
    Close();
  }
}

const std::wstring& HttpContext::RawUrl() const { return impl_->raw_url; }

const std::wstring& HttpContext::Method() const { return impl_->method; }

void HttpContext::SetStatus(int status) {
  // Each setter does nothing after Close, since the reply has then been handed to the I/O thread.
  if (!impl_->closed) impl_->reply.status = status;
}

void HttpContext::SetContentType(const std::wstring& type) {
  if (!impl_->closed) impl_->reply.content_type = OsText_Encode(type);
}

void HttpContext::SetBody(std::string bytes) {
  if (impl_->closed) return;
  impl_->reply.body = std::move(bytes);
  // A text body and a file body exclude each other: setting one clears the other.
  impl_->reply.file.Reset();
  impl_->reply.file_size = 0;
}

bool HttpContext::SetBodyFile(const std::wstring& path) { return SetFileBody(path, false); }

bool HttpContext::SetBodyPageFile(const std::wstring& path) { return SetFileBody(path, true); }

bool HttpContext::SetFileBody(const std::wstring& path, bool whole) {
  if (impl_->closed) return false;
  BodyFile file;
  std::uint64_t size = 0;
  platform::BodyStamp stamp;
  std::string bytes;
  // kFile keeps the open file, its size and stamp, and `whole` from the calling setter. kMemory
  // turns the bytes into a plain body. kFailed leaves the reply unchanged and returns false.
  switch (BodyFile_Open(path, file, size, stamp, bytes)) {
    case BodyOpen::kFile:
      impl_->reply.file = std::move(file);
      impl_->reply.file_size = size;
      impl_->reply.file_whole = whole;
      impl_->reply.stamp = stamp;
      impl_->reply.body.clear();
      return true;
    case BodyOpen::kMemory:
      SetBody(std::move(bytes));
      return true;
    case BodyOpen::kFailed:
      break;
  }
  return false;
}

void HttpContext::SetLocation(const std::wstring& target) {
  if (!impl_->closed) impl_->reply.location = OsText_Encode(target);
}

void HttpContext::Close() {
  if (impl_->closed) return;
  impl_->closed = true;
  // The session is only ever released on the I/O side (or with the I/O
  // context itself), never here.
  asio::post(impl_->core->io,
             [session = std::move(impl_->session), reply = std::move(impl_->reply)]() mutable {
               session->Answer(std::move(reply));
             });
}

// --- HttpListener -------------------------------------------------------------

struct HttpListener::Impl {
  // Shared with every context, so a context that outlives the listener can still post its answer.
  std::shared_ptr<Core> core = std::make_shared<Core>();
  std::thread io_thread;
  bool has_prefix = false;
  std::uint16_t wanted_port = 0;
};

HttpListener::HttpListener() : impl_(std::make_unique<Impl>()) {}

HttpListener::~HttpListener() {
  // Stop comes first so any loop waiting in GetContext returns null. The join waits for ShutDown,
  // posted to the I/O thread, and for run to end.
  Stop();
  Core& core = *impl_->core;
  if (impl_->io_thread.joinable()) {
    asio::post(core.io, [&core] { core.ShutDown(); });
    impl_->io_thread.join();
  }
  // Requests nobody took: each answers 500 into the stopped I/O context,
  // which drops it. They hold the core, so they must go before it can.
  std::deque<std::unique_ptr<HttpContext>> unclaimed;
  {
    std::lock_guard lock(core.mutex);
    unclaimed.swap(core.queue);
  }
  unclaimed.clear();
  // The I/O thread is gone: its side may be touched here.
  std::vector<std::unique_ptr<HttpContext>> unsent;
  unsent.swap(core.pending);
  unsent.clear();
}

bool HttpListener::AddPrefix(const std::wstring& prefix) {
  std::uint16_t port = 0;
  // Refused once running. A later accepted prefix replaces the earlier port.
  if (impl_->core->running || !ParsePrefix(prefix, port)) return false;
  impl_->wanted_port = port;
  impl_->has_prefix = true;
  return true;
}

ListenStart HttpListener::Start(std::wstring& reason) {
  Core& core = *impl_->core;
  if (core.running) {
    reason = L"the listener is already running";
    return ListenStart::kFailed;
  }
  if (!impl_->has_prefix) {
    reason = L"no prefix was added to listen on";
    return ListenStart::kFailed;
  }
  const std::string address = "127.0.0.1:" + std::to_string(impl_->wanted_port);
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), impl_->wanted_port);
  error_code ec;
  // Each step runs only if the ones before succeeded. On any error the acceptor is closed, so
  // Start can be called again.
  core.acceptor.open(endpoint.protocol(), ec);
  if (!ec) {
    if (const int error =
            platform::Socket_PrepareListening(static_cast<std::uintptr_t>(core.acceptor.native_handle()))) {
      ec = error_code(error, boost::system::system_category());
    }
  }
  if (!ec) core.acceptor.bind(endpoint, ec);
  if (!ec) core.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  tcp::endpoint bound;
  if (!ec) bound = core.acceptor.local_endpoint(ec);
  if (ec) {
    error_code ignored;
    core.acceptor.close(ignored);
    reason = OsText_Decode("cannot listen on " + address + ": " + ec.message());
    return ec == asio::error::address_in_use ? ListenStart::kPortInUse : ListenStart::kFailed;
  }
  // Taken from the bound endpoint, so a prefix with port 0 reports the port the system chose.
  core.port = bound.port();
  core.port_text = std::to_string(core.port);
  std::wstring no_lookup;
  // A failed lookup only warns, and the listener still starts.
  if (!core.peers.Open({bound.address().to_v4().to_uint(), core.port}, no_lookup)) {
    platform::Console_WriteLine(platform::ConsoleStream::Err,
                                L"foldweb: cannot tell which user a connection comes from (" + no_lookup +
                                    L"): any user of this computer can connect");
  }
  core.connection_cap = Accept_ConnectionCap();
  {
    // Set under the lock because GetContext reads `running` there.
    std::lock_guard lock(core.mutex);
    core.running = true;
  }
  core.Accept();
  impl_->io_thread = std::thread([&core] {
    platform::Thread_PrepareForStreaming();
    core.io.run();
  });
  return ListenStart::kListening;
}

std::uint16_t HttpListener::Port() const { return impl_->core->port; }

std::unique_ptr<HttpContext> HttpListener::GetContext() {
  Core& core = *impl_->core;
  std::unique_lock lock(core.mutex);
  // Returns at once before Start, since running is false. The predicate also guards against
  // spurious wakeups.
  core.ready.wait(lock, [&core] { return core.stopped || !core.running || !core.queue.empty(); });
  if (core.stopped || !core.running) return nullptr;
  auto context = std::move(core.queue.front());
  core.queue.pop_front();
  return context;
}

void HttpListener::Stop() {
  Core& core = *impl_->core;
  // Wakes every waiter but leaves the I/O thread running; later Flush calls destroy new requests,
  // each answering 500.
  std::lock_guard lock(core.mutex);
  core.stopped = true;
  core.ready.notify_all();
}

}  // namespace http
