#include "platform/peer_owner.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tests/support/system.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using platform::PeerOwner;
using platform::TcpEnd;

TcpEnd EndOf(const tcp::endpoint& endpoint) {
  return {endpoint.address().to_v4().to_uint(), endpoint.port()};
}

// A listener on 127.0.0.1 and one connection to it from this process.
struct Loopback {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
  tcp::socket client{io};
  tcp::socket accepted{io};

  Loopback() {
    client.connect(acceptor.local_endpoint());
    acceptor.accept(accepted);
  }
};

TEST(PeerLookup, FindsThisProcessAsTheOwnerOfItsClient) {
  Loopback loop;
  platform::PeerLookup lookup;
  std::wstring reason;
  if (!lookup.Open(EndOf(loop.acceptor.local_endpoint()), reason)) {
    // Wine's TCP table names no owning process (every row says 0): there
    // the look-up is not available, and the listener serves as before.
    if (test_support::RunsUnderWine()) GTEST_SKIP() << reason;
    FAIL() << reason;
  }
  ASSERT_TRUE(lookup.IsOpen());
  // The client's socket: its own end first, then the server's.
  const auto found = lookup.Find(EndOf(loop.client.local_endpoint()), EndOf(loop.client.remote_endpoint()));
  EXPECT_EQ(found.owner, PeerOwner::kOwnUser);
#if defined(_WIN32)
  EXPECT_EQ(found.who, L"process " + std::to_wstring(test_support::ProcessId()));
#else
  EXPECT_EQ(found.who.rfind(L"uid ", 0), 0u);
#endif
}

TEST(PeerLookup, AConnectionThatIsNotThereIsGone) {
  Loopback loop;
  platform::PeerLookup lookup;
  std::wstring reason;
  if (!lookup.Open(EndOf(loop.acceptor.local_endpoint()), reason)) {
    if (test_support::RunsUnderWine()) GTEST_SKIP() << reason;
    FAIL() << reason;
  }
  const TcpEnd server = EndOf(loop.acceptor.local_endpoint());
  // Ends no socket has: another port on both sides.
  EXPECT_EQ(lookup.Find({0x7F000001, 1}, server).owner, PeerOwner::kGone);
  // A client that has closed its socket is no longer anybody's.
  const TcpEnd client = EndOf(loop.client.local_endpoint());
  loop.client.close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (lookup.Find(client, server).owner != PeerOwner::kGone &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(lookup.Find(client, server).owner, PeerOwner::kGone);
}

TEST(PeerLookup, UnopenedFindsNobody) {
  platform::PeerLookup lookup;
  EXPECT_FALSE(lookup.IsOpen());
  EXPECT_EQ(lookup.Find({0x7F000001, 1}, {0x7F000001, 2}).owner, PeerOwner::kGone);
}

}  // namespace
