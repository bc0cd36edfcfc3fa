// Taking connections in, and the cap on how many are open at once.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

#include "http/core.h"
#include "http/limits.h"
#include "http/session.h"
#include "platform/console.h"
#include "platform/peer_owner.h"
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
    platform::PeerFound found;
    const bool admitted = AdmitPeer(socket, found);
    MakeRoom();
    auto session = std::make_shared<Session>(*this, std::move(socket));
    if (admitted) {
      session->Start();
    } else {
      session->StartRefused("this server answers only the user who started it");
      // A client gone before it could be looked up (a port probe, say) is
      // refused too, but there is nobody to tell about.
      if (found.owner == platform::PeerOwner::kOtherUser) TellRefusal(found);
    }
    Accept();
  });
}

// A connection is taken only from a program of this user (or root): the
// loopback address is shared by every user of the machine. Looked up once,
// when the connection is new; its requests cost nothing more.
bool Core::AdmitPeer(const tcp::socket& socket, platform::PeerFound& found) {
  if (!peers.IsOpen()) return true;
  error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  if (ec || !remote.address().is_v4()) return false;  // gone already
  const auto local = socket.local_endpoint(ec);
  if (ec || !local.address().is_v4()) return false;
  found = peers.Find({remote.address().to_v4().to_uint(), remote.port()},
                     {local.address().to_v4().to_uint(), local.port()});
  return found.owner == platform::PeerOwner::kOwnUser;
}

void Core::TellRefusal(const platform::PeerFound& found) {
  const auto now = std::chrono::steady_clock::now();
  if (refusal_told && now - last_refusal_told < kRefusalLineGap) {
    ++refusals_untold;
    if (!refusal_timer_armed) {
      refusal_timer_armed = true;
      refusal_timer.expires_at(last_refusal_told + kRefusalLineGap);
      refusal_timer.async_wait([this](const error_code& ec) {
        refusal_timer_armed = false;
        if (!ec) TellUntoldRefusals();
      });
    }
    return;
  }
  refusal_told = true;
  last_refusal_told = now;
  platform::Console_WriteLine(
      platform::ConsoleStream::Err,
      L"foldweb: refused a connection of another user (" + found.who + L"): only its own user is served");
}

void Core::TellUntoldRefusals() {
  if (refusals_untold == 0) return;
  last_refusal_told = std::chrono::steady_clock::now();
  platform::Console_WriteLine(platform::ConsoleStream::Err,
                              L"foldweb: refused " + std::to_wstring(refusals_untold) + L" more connection" +
                                  (refusals_untold == 1 ? L"" : L"s") + L" of other users");
  refusals_untold = 0;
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
  refusal_timer.cancel();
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
