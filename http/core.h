#pragma once
// What the I/O thread and the request loop share, and what a handed-over
// request holds. Internal to http/.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "http/limits.h"
#include "http/listener.h"
#include "http/reply.h"
#include "platform/peer_owner.h"

namespace http {

class Session;

// Contexts keep it alive, so a context that outlives its listener still has
// an I/O context to post its answer to.
struct Core : std::enable_shared_from_this<Core> {
  // The request loop's side: complete requests in arrival order.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::unique_ptr<HttpContext>> queue;
  bool stopped = false;
  bool running = false;

  // The I/O thread's side. Requests completed in one turn of the I/O
  // context wait here and go to the loop together: one wake-up of the loop
  // thread for the lot rather than one per request, which on a busy core
  // halves the thread switches.
  std::vector<std::unique_ptr<HttpContext>> pending;
  bool flush_posted = false;
  std::unordered_set<Session*> sessions;
  // Sized from the open-file limit when the listener starts.
  std::size_t connection_cap = kMaxConnections;
  std::uint16_t port = 0;
  std::string port_text;
  // Who holds the other end of a new connection; closed where the system
  // cannot tell, and then every local program is served.
  platform::PeerLookup peers;
  // Refused connections are told on the console at most once a second;
  // the rest are counted and told together.
  std::chrono::steady_clock::time_point last_refusal_told;
  bool refusal_told = false;
  std::size_t refusals_untold = 0;
  bool refusal_timer_armed = false;

  // Declared after the rest so it goes first: the handlers it destroys may
  // still hold sessions, which unregister from `sessions`.
  boost::asio::io_context io{1};
  boost::asio::ip::tcp::acceptor acceptor{io};
  boost::asio::steady_timer accept_retry{io};
  boost::asio::steady_timer refusal_timer{io};

  // Hands a complete request to the loop (listener.cpp).
  void Push(std::unique_ptr<HttpContext> context);
  void Flush();
  // Taking connections in and making room for them (accept.cpp).
  void Accept();
  void MakeRoom();
  bool AdmitPeer(const boost::asio::ip::tcp::socket& socket, platform::PeerFound& found);
  void TellRefusal(const platform::PeerFound& found);
  void TellUntoldRefusals();
  void ShutDown();
};

// As many connections as the open-file limit leaves room for, each with a
// socket and a file, beside the descriptors the rest of the program needs.
std::size_t Accept_ConnectionCap();

}  // namespace http

struct http::HttpContext::Impl {
  std::shared_ptr<Core> core;
  std::shared_ptr<Session> session;
  std::wstring raw_url;
  std::wstring method;
  Reply reply;
  bool closed = false;
};
