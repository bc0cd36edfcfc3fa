// Taking connections in, and the cap on how many are open at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

#include "http/core.h"
#include "http/limits.h"
#include "http/session.h"
#include "platform/process.h"

namespace http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

void Core::Accept() {
  acceptor.async_accept([this](const error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      accept_retry.expires_after(kAcceptRetry);
      accept_retry.async_wait([this](const error_code& wait_ec) {
        if (!wait_ec) Accept();
      });
      return;
    }
    MakeRoom();
    std::make_shared<Session>(*this, std::move(socket))->Start();
    Accept();
  });
}

// At the cap, the connection that has gone longest without progress makes
// way for the new one, a connection waiting on its client before one
// waiting on us: idle or trickling connections can then never lock the
// user's browser out.
void Core::MakeRoom() {
  std::size_t open = 0;
  Session* stalest = nullptr;
  for (Session* session : sessions) {
    if (!session->IsOpen()) continue;  // closed, its handlers not yet run
    ++open;
    if (stalest == nullptr || session->AwaitsClient() > stalest->AwaitsClient() ||
        (session->AwaitsClient() == stalest->AwaitsClient() &&
         session->LastProgress() < stalest->LastProgress())) {
      stalest = session;
    }
  }
  if (open >= connection_cap && stalest != nullptr) stalest->CloseNow();
}

void Core::ShutDown() {
  error_code ec;
  acceptor.close(ec);
  accept_retry.cancel();
  for (Session* session : sessions) session->CloseNow();
  io.stop();
}

std::size_t Accept_ConnectionCap() {
  const std::uint64_t soft = platform::Process_OpenFileLimit();
  constexpr std::size_t kFewest = 8;
  if (soft < kReservedDescriptors + 2 * kFewest) return kFewest;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(kMaxConnections, (soft - kReservedDescriptors) / 2));
}

}  // namespace http
