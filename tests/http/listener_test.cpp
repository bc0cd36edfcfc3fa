/*
 * Drives the HTTP listener end to end over real loopback sockets. The tests cover prefix parsing
 * and start failures, pipelined order and keep-alive, and the answers the listener gives itself
 * (400, 405, 413, 414, 431). They also cover file bodies, byte ranges, conditional requests and
 * shutdown with work in flight. Most tests use the HttpListenerTest fixture: port_ is the
 * listening port, SetHandler replaces what runs for each HttpContext, and Seen() lists the targets
 * that reached the handler. A handler sets status, type and body and then calls Close; a context
 * dropped without Close is answered with 500. The tests without the fixture drive a listener by
 * hand: AddPrefix, Start, GetContext, then Stop.
 */
#include "http/listener.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "platform/os_text.h"
#include "platform/process.h"
#include "tests/http/listener_test_support.h"

namespace {

using namespace listener_test;
using http::ListenStart;

// As foldweb does at start: the soft open-file limit up to the hard one,
// before any listener sizes its connection cap from it.
const bool kFileLimitRaised = platform::Process_RaiseOpenFileLimit();

// --- Prefix and start -----------------------------------------------------------

TEST(HttpListenerPrefix, AcceptsOnlyTheLoopbackPrefixForm) {
  const struct {
    const wchar_t* prefix;
    bool accepted;
  } cases[] = {
      {L"http://127.0.0.1:0/", true},          {L"http://127.0.0.1:50123/", true},
      {L"http://127.0.0.1:65535/", true},      {L"", false},
      {L"http://127.0.0.1/", false},           {L"http://127.0.0.1:/", false},
      {L"http://127.0.0.1:65536/", false},     {L"http://127.0.0.1:50123", false},
      {L"http://127.0.0.1:50123/sub/", false}, {L"http://127.0.0.1:5x1/", false},
      {L"http://127.0.0.1:-1/", false},        {L"http://localhost:50123/", false},
      {L"https://127.0.0.1:50123/", false},    {L"http://0.0.0.0:50123/", false},
  };
  // Each row gets its own listener, so a prefix accepted in an earlier row cannot affect a later
  // one.
  for (const auto& row : cases) {
    SCOPED_TRACE(Utf8(row.prefix));
    HttpListener listener;
    EXPECT_EQ(listener.AddPrefix(row.prefix), row.accepted);
  }
}

// Holds a loopback port open with a plain Asio acceptor, so the listener's Start meets an address
// already in use rather than some other failure.
TEST(HttpListenerStart, PortTakenIsToldApartAndAnotherPortCanBeTried) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io);
  boost::system::error_code ec;
  taken.open(boost::asio::ip::tcp::v4(), ec);
  ASSERT_FALSE(ec);
  // Port 0 makes the system pick a free port, read back through local_endpoint below.
  taken.bind({boost::asio::ip::address_v4::loopback(), 0}, ec);
  ASSERT_FALSE(ec);
  taken.listen(1, ec);
  ASSERT_FALSE(ec);
  // Kept as wide text because prefixes and reasons are wide strings.
  const auto port = std::to_wstring(taken.local_endpoint().port());

  HttpListener listener;
  ASSERT_TRUE(listener.AddPrefix(L"http://127.0.0.1:" + port + L"/"));
  std::wstring reason;
  // kPortInUse is a result of its own, distinct from kFailed, so a caller can tell that trying
  // another port may help.
  EXPECT_EQ(listener.Start(reason), ListenStart::kPortInUse);
  // The reason names the address and port and ends with the system's own address-in-use message.
  EXPECT_EQ(reason, L"cannot listen on 127.0.0.1:" + port + L": " + AddressInUseReason());
  taken.close();
  // The failed listener starts on the next prefix it is given.
  ASSERT_TRUE(listener.AddPrefix(L"http://127.0.0.1:0/"));
  // Port 0 here, so the retry cannot collide with the port just released.
  EXPECT_EQ(listener.Start(reason), ListenStart::kListening) << Utf8(reason);
  EXPECT_NE(listener.Port(), 0);
}

// Start with no prefix fails with a non-empty reason. GetContext on a listener that never started
// must return null at once; if it waited, the test would hang.
TEST(HttpListenerStart, WithoutPrefixFailsAndGetContextDoesNotWait) {
  HttpListener listener;
  std::wstring reason;
  EXPECT_EQ(listener.Start(reason), ListenStart::kFailed);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(listener.GetContext(), nullptr);
}

// --- Order and connection handling ---------------------------------------------

TEST_F(HttpListenerTest, EachConnectionGetsItsPipelinedAnswersInOrder) {
  // 4 connections × 5 requests = 20 requests in all, checked against Seen() at the end.
  constexpr int kConnections = 4;
  constexpr int kRequests = 5;
  std::vector<std::unique_ptr<Client>> clients;
  for (int c = 0; c < kConnections; ++c) {
    clients.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(clients.back()->Connected());
  }
  // Interleaved: request r of every connection goes out before request r + 1
  // of any, and each connection's requests stay queued in its own buffer.
  for (int r = 0; r < kRequests; ++r) {
    for (int c = 0; c < kConnections; ++c) {
      ASSERT_TRUE(clients[c]->Send(Get("/c" + std::to_string(c) + "/r" + std::to_string(r))));
    }
  }
  // Every answer of one connection is read before the next connection's, so each connection's
  // order is checked on its own, however the server interleaved them.
  for (int c = 0; c < kConnections; ++c) {
    for (int r = 0; r < kRequests; ++r) {
      const auto response = clients[c]->Read();
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(response->body, "GET /c" + std::to_string(c) + "/r" + std::to_string(r));
    }
  }
  // Every one of the 20 requests reached the handler exactly once.
  EXPECT_EQ(Seen().size(), static_cast<std::size_t>(kConnections * kRequests));
}

TEST_F(HttpListenerTest, OnePipelinedWriteIsAnsweredInOrder) {
  Client client(port_);
  // All three requests go out in one send, so the server must split a single read into three
  // requests and answer them in turn.
  ASSERT_TRUE(client.Send(Get("/one") + Get("/two") + Get("/three")));
  for (const char* expected : {"GET /one", "GET /two", "GET /three"}) {
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, expected);
  }
  EXPECT_EQ(Seen(), (std::vector<std::wstring>{L"/one", L"/two", L"/three"}));
}

// An HTTP/1.1 request stays open unless it sends Connection: close, and an HTTP/1.0 request closes
// unless it sends keep-alive. The answer names "close" whenever it closes, and names "keep-alive"
// only for the 1.0 request that kept the connection open.
TEST_F(HttpListenerTest, KeepAliveFollowsTheHttpVersionAndConnectionHeader) {
  const struct {
    const char* version;
    const char* connection;  // header line or ""
    bool stays_open;
    const char* answer_connection;  // expected Connection header, "" for none
  } cases[] = {
      {"HTTP/1.1", "", true, ""},
      {"HTTP/1.1", "Connection: close\r\n", false, "close"},
      {"HTTP/1.0", "", false, "close"},
      {"HTTP/1.0", "Connection: keep-alive\r\n", true, "keep-alive"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.version) + " " + row.connection);
    Client client(port_);
    const std::string request =
        std::string("GET /ka ") + row.version + "\r\nHost: " + Host() + "\r\n" + row.connection + "\r\n";
    ASSERT_TRUE(client.Send(request));
    const auto first = client.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "GET /ka");
    EXPECT_EQ(first->Header("connection"), row.answer_connection);
    // Staying open is proven by a second answer on the same socket; closing is proven by the peer
    // ending the connection.
    if (row.stays_open) {
      ASSERT_TRUE(client.Send(request));
      const auto second = client.Read();
      ASSERT_TRUE(second);
      EXPECT_EQ(second->body, "GET /ka");
    } else {
      EXPECT_TRUE(client.ClosedByPeer());
    }
  }
}

TEST_F(HttpListenerTest, HeadGetsTheHeadersAndNoBody) {
  TempFolder folder;
  const auto path = folder.File("page.txt");
  // "twelve bytes" is 12 bytes long, which is the Content-Length expected for the HEAD of /file
  // below.
  WriteFile(path, "twelve bytes");
  SetHandler([&](HttpContext& context) {
    if (context.RawUrl() == L"/file") {
      // Only /file gets a file body; every other target is echoed, so HEAD is checked for both a
      // memory body and a file body.
      EXPECT_TRUE(context.SetBodyFile(PathText(path)));
      context.Close();
      return;
    }
    Echo(context);
  });
  Client client(port_);
  // The GET after each HEAD is read right after the HEAD's headers: any body
  // bytes sent for HEAD would spoil it.
  ASSERT_TRUE(
      client.Send(Get("/text", "", "HEAD") + Get("/after") + Get("/file", "", "HEAD") + Get("/after")));
  // Read(true) reads the headers only, because a HEAD answer carries none of the body its length
  // announces.
  const auto text = client.Read(/*head=*/true);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->status, 200);
  // The length is that of the body a GET would have had: the echo "HEAD /text" is 10 bytes.
  EXPECT_EQ(text->Header("content-length"), std::to_string(std::string("HEAD /text").size()));
  EXPECT_EQ(text->Header("content-type"), "text/plain");
  auto after = client.Read();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "GET /after");

  const auto file = client.Read(/*head=*/true);
  ASSERT_TRUE(file);
  // The file's size is announced even though none of its bytes are sent.
  EXPECT_EQ(file->Header("content-length"), "12");
  after = client.Read();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "GET /after");
}

TEST_F(HttpListenerTest, StatusAndContentTypeAsSet) {
  const struct {
    int status;
    const wchar_t* type;
    const char* status_line;
  } cases[] = {
      {200, L"text/html", "HTTP/1.1 200 OK"},
      {403, L"text/plain", "HTTP/1.1 403 Forbidden"},
      {500, L"", "HTTP/1.1 500 Internal Server Error"},
  };
  // One connection serves every row; only the handler changes between requests.
  Client client(port_);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.status_line);
    // The row is captured by reference, and it lives until the loop step ends, after the answer
    // has been read.
    SetHandler([&row](HttpContext& context) {
      context.SetStatus(row.status);
      // An empty type (the 500 row) must lead to no Content-Type header at all, as checked below.
      context.SetContentType(row.type);
      context.SetBody("x");
      context.Close();
    });
    ASSERT_TRUE(client.Send(Get("/status")));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    // The reason phrase in the status line follows the status code the handler set.
    EXPECT_EQ(response->status_line, row.status_line);
    EXPECT_EQ(response->Has("content-type"), *row.type != 0);
    if (*row.type != 0) {
      EXPECT_EQ(response->Header("content-type"), Utf8(row.type));
    }
    EXPECT_EQ(response->body, "x");
  }
}

TEST_F(HttpListenerTest, RawUrlIsTheTargetAsSent) {
  const std::string port = std::to_string(port_);
  const struct {
    std::string target;
    std::wstring raw_url;
  } cases[] = {
      {"/", L"/"},
      {"/a%20b/c+d.html?x=%zz&y=%2F#", L"/a%20b/c+d.html?x=%zz&y=%2F#"},
      {"/\xC3\xA9t\xC3\xA9", L"/\u00E9t\u00E9"},
      // Where names are bytes, bytes that are not UTF-8 are carried.
      {"/\xFF\xFE.txt", platform::OsText_CarriesBytes() ? L"/\xDCFF\xDCFE.txt" : L"/\uFFFD\uFFFD.txt"},
      // Absolute form: its path and query.
      {"http://127.0.0.1:" + port + "/a/b?x=1", L"/a/b?x=1"},
      {"HTTP://LocalHost:" + port + "/c", L"/c"},
      {"http://127.0.0.1:" + port, L"/"},
      {"http://127.0.0.1:" + port + "?q=1", L"/?q=1"},
  };
  // One connection for every row, so each target is parsed on a connection that has already served
  // others.
  Client client(port_);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.target);
    ASSERT_TRUE(client.Send(Get(row.target)));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    ASSERT_FALSE(Seen().empty());
    // The last entry of Seen() is the target of the request just answered.
    EXPECT_EQ(Seen().back(), row.raw_url);
  }
}

// --- What the listener answers itself ------------------------------------------

TEST_F(HttpListenerTest, HostMustNameThisServer) {
  const std::string port = std::to_string(port_);
  // A port that is valid and differs from the listener's: 65535 wraps to 1, and every other port
  // goes up by one.
  const std::string other_port = std::to_string(port_ == 65535 ? 1 : port_ + 1);
  const struct {
    std::string target;
    std::string host_lines;
    int status;
  } cases[] = {
      {"/h1", "Host: 127.0.0.1:" + port + "\r\n", 200},
      {"/h2", "Host: localhost:" + port + "\r\n", 200},
      {"/h3", "Host: LOCALHOST:" + port + "\r\n", 200},
      {"/h4", "", 400},
      {"/h5", "Host: \r\n", 400},
      {"/h6", "Host: evil.example:" + port + "\r\n", 400},
      {"/h7", "Host: 127.0.0.1\r\n", 400},
      {"/h8", "Host: localhost\r\n", 400},
      {"/h9", "Host: 127.0.0.1:" + other_port + "\r\n", 400},
      {"/h10", "Host: 127.0.0.1:" + port + "0\r\n", 400},
      {"/h11", "Host: 127.0.0.2:" + port + "\r\n", 400},
      {"/h12", "Host: localhost.:" + port + "\r\n", 400},
      {"/h13", "Host: 127.0.0.1:" + port + "\r\nHost: evil.example\r\n", 400},
      {"/h14", "Host: [::1]:" + port + "\r\n", 400},
      {"http://evil.example:" + port + "/h15", "Host: 127.0.0.1:" + port + "\r\n", 400},
  };
  std::vector<std::wstring> answered;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.target + " " + row.host_lines);
    // A fresh client for each row, because a 400 closes the connection.
    Client client(port_);
    ASSERT_TRUE(client.Send("GET " + row.target + " HTTP/1.1\r\n" + row.host_lines + "\r\n"));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, row.status);
    if (row.status == 200) {
      // The target is converted to the wide form Seen() records, so the list built here can be
      // compared with it whole.
      answered.push_back(platform::OsText_Decode(row.target));
    } else {
      EXPECT_TRUE(client.ClosedByPeer());
    }
  }
  // Only the three accepted rows reached the handler, in order; refused requests never did.
  EXPECT_EQ(Seen(), answered);
}

TEST_F(HttpListenerTest, MalformedRequestsAre400AndClosed) {
  const std::string host = "Host: " + Host() + "\r\n";
  // The cases are: no request line, no version, an extra word after the version, a target that
  // neither starts with '/' nor is absolute, '*', a non-http absolute target, a field line without
  // a colon, a non-numeric or repeated Content-Length, and a chunk size that is not hex.
  const std::string cases[] = {
      "garbage\r\n\r\n",
      "GET /\r\n\r\n",
      "GET / HTTP/1.1 extra\r\n" + host + "\r\n",
      "GET relative HTTP/1.1\r\n" + host + "\r\n",
      "GET * HTTP/1.1\r\n" + host + "\r\n",
      "GET ftp://127.0.0.1/x HTTP/1.1\r\n" + host + "\r\n",
      "GET / HTTP/1.1\r\n" + host + "Bad Header\r\n\r\n",
      "POST / HTTP/1.1\r\n" + host + "Content-Length: 12x\r\n\r\n",
      "POST / HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n",
      "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
  };
  for (const auto& request : cases) {
    SCOPED_TRACE(request);
    Client client(port_);
    ASSERT_TRUE(client.Send(request));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status_line, "HTTP/1.1 400 Bad Request");
    // Every 400 also ends the connection, and none of these requests reaches the handler (checked
    // below).
    EXPECT_TRUE(client.ClosedByPeer());
  }
  EXPECT_TRUE(Seen().empty());
}

// The limit is on the whole block, request line and fields together, up to
// and including the blank line that ends it.
TEST_F(HttpListenerTest, HeaderBlockOver16KiBIs431Or414) {
  // A block of 16384 bytes is still served and 16385 is refused. The answer is 414 in the rows
  // where the target alone exceeds 16 KiB and 431 where the excess lies in the fields. The limit
  // also holds when the block arrives spread over several reads.
  const struct {
    std::size_t block;      // bytes of the whole header block
    std::size_t in_target;  // of which in the target
    bool sent_in_pieces;
    int status;
  } cases[] = {
      {16000, 100, false, 200},      {16384, 100, false, 200},   {16385, 100, false, 431},
      {16000, 15000, true, 200},     {17000, 9000, false, 431},  {17000, 9000, true, 431},
      {17000, 16500, false, 414},    {17000, 16500, true, 414},  {64 * 1024, 100, false, 431},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.block << " bytes, target " << row.in_target
                                    << (row.sent_in_pieces ? ", in pieces" : ""));
    std::string target(row.in_target, 't');
    target[0] = '/';
    // The request is built with an empty X-Pad header whose value is then filled to bring the
    // whole block to the row's size.
    std::string request = Get(target, "X-Pad: \r\n");
    // Guards the subtraction below: if Get already produced more than the block, the unsigned
    // difference would wrap around.
    ASSERT_LE(request.size(), row.block);
    // Inserts block minus current size 'p' bytes right after "X-Pad: " (7 bytes), so the request
    // line and the blank line stay intact.
    request.insert(request.find("X-Pad: ") + 7, row.block - request.size(), 'p');
    ASSERT_EQ(request.size(), row.block);
    Client client(port_);
    if (row.sent_in_pieces) {
      // 4000-byte pieces 5 ms apart: a 17000-byte block arrives in five sends, so the limit must
      // count across reads and not just within one.
      for (std::size_t at = 0; at < request.size(); at += 4000) {
        ASSERT_TRUE(client.Send(std::string_view(request).substr(at, 4000)));
        std::this_thread::sleep_for(5ms);
      }
    } else {
      ASSERT_TRUE(client.Send(request));
    }
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, row.status);
    if (row.status != 200) {
      EXPECT_TRUE(client.ClosedByPeer());
    }
  }
  // The three rows that expect 200 reached the handler; the refused ones did not.
  EXPECT_EQ(Seen().size(), 3u);
}

TEST_F(HttpListenerTest, RequestBodyIsDroppedUpTo1MiB) {
  // Exactly 1 MiB, the largest body still accepted.
  const std::string body(1024 * 1024, 'b');
  Client client(port_);
  // The next request follows the body in the same send, so it is parsed correctly only if exactly
  // Content-Length bytes were skipped.
  ASSERT_TRUE(client.Send(Get("/upload", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body +
                          Get("/next")));
  for (const char* expected : {"GET /upload", "GET /next"}) {
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, expected);
  }
}

TEST_F(HttpListenerTest, BodyOver1MiBIs413) {
  // One byte over the 1 MiB body limit.
  constexpr std::size_t kOver = 1024 * 1024 + 1;
  std::string chunked;
  // Each chunk is 0x10000 = 65536 bytes. The loop runs 17 times (16 × 65536 = 1048576 is still
  // below kOver), so 1114112 bytes are sent in all.
  for (std::size_t sent = 0; sent < kOver; sent += 65536) {
    chunked += "10000\r\n" + std::string(65536, 'c') + "\r\n";
  }
  // The zero-size chunk and the blank line end the chunked body.
  chunked += "0\r\n\r\n";
  const std::string cases[] = {
      // The announced length alone is refused, before any body arrives.
      Get("/len", "Content-Length: " + std::to_string(kOver) + "\r\n"),
      Get("/chunks", "Transfer-Encoding: chunked\r\n") + chunked,
  };
  for (const auto& request : cases) {
    SCOPED_TRACE(request.substr(0, 12));
    Client client(port_);
    ASSERT_TRUE(client.Send(request));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status_line, "HTTP/1.1 413 Payload Too Large");
    EXPECT_TRUE(client.ClosedByPeer());
  }
  // Neither request reached the handler, whether refused on its announced length or on the chunks
  // counted as they arrived.
  EXPECT_TRUE(Seen().empty());
}

// The loop would answer any method as a GET, listing and writing a page:
// the listener answers every other one itself, and ends the connection.
TEST_F(HttpListenerTest, MethodsOtherThanGetAndHeadAre405) {
  // Lower-case "get" is refused too: the method name is matched exactly, case included.
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "TRACE", "PATCH", "PROPFIND", "get"}) {
    SCOPED_TRACE(method);
    Client client(port_);
    // The body and a following request are sent too. Because the 405 ends the connection, "/after"
    // is never answered, which is why Seen() stays empty.
    ASSERT_TRUE(client.Send(Get("/m", "Content-Length: 3\r\n", method) + "abc" + Get("/after")));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status_line, "HTTP/1.1 405 Method Not Allowed");
    // Allow lists the two methods that are served.
    EXPECT_EQ(response->Header("allow"), "GET, HEAD");
    EXPECT_TRUE(client.ClosedByPeer());
  }
  EXPECT_TRUE(Seen().empty());
}

TEST_F(HttpListenerTest, ExpectContinueGetsTheGoAheadBeforeTheBody) {
  Client client(port_);
  ASSERT_TRUE(client.Send(Get("/post", "Content-Length: 5\r\nExpect: 100-continue\r\n")));
  // The interim 100 answer must come before the client sends any body; ReadHead reads just that
  // status and its headers.
  const auto go_ahead = client.ReadHead();
  ASSERT_TRUE(go_ahead);
  EXPECT_EQ(go_ahead->status_line, "HTTP/1.1 100 Continue");
  ASSERT_TRUE(client.Send("hello"));
  // The final answer comes after the 5-byte body has been consumed.
  const auto response = client.Read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "GET /post");
}

TEST_F(HttpListenerTest, DroppedContextAnswers500AndTheConnectionGoesOn) {
  SetHandler([](HttpContext& context) {
    // Returns without Close; the context is destroyed unanswered, and the listener sends 500 on
    // its behalf.
    if (context.RawUrl() == L"/drop") return;
    Echo(context);
  });
  Client client(port_);
  ASSERT_TRUE(client.Send(Get("/drop") + Get("/after")));
  const auto dropped = client.Read();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->status_line, "HTTP/1.1 500 Internal Server Error");
  // The 500 does not end the connection: the pipelined request after it is still served.
  const auto after = client.Read();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "GET /after");
}

// --- Clients that misbehave -----------------------------------------------------

TEST_F(HttpListenerTest, SilentClientsDoNotDelayOthers) {
  // One client connects and sends nothing, and another stops in the middle of a header name. The
  // third client's answer must still arrive while both of them stay open.
  Client silent(port_);
  Client half(port_);
  ASSERT_TRUE(silent.Connected());
  ASSERT_TRUE(half.Send("GET /half HTTP/1.1\r\nHo"));
  Client prompt(port_);
  ASSERT_TRUE(prompt.Send(Get("/prompt")));
  const auto response = prompt.Read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "GET /prompt");
}

TEST_F(HttpListenerTest, ClientGoneBeforeItsAnswerDoesNotDisturbTheNext) {
  TempFolder folder;
  const auto big = folder.File("big.bin");
  // 64 MiB file, created sparse so the test needs little disk.
  ASSERT_TRUE(MakeSparseFile(big, 64ull << 20));
  Client::MakeReady();
  // Open handles counted before the loop; the loop must give back every file and socket it causes
  // the server to open.
  const long files_before = OpenHandleCount();
  for (const bool file_body : {false, true}) {
    SCOPED_TRACE(file_body ? "file body" : "text body");
    // The handler sets arrived once it holds the request, then waits on gone, which is set only
    // after the client has been destroyed. The answer is therefore written to a connection the
    // client has already left.
    std::promise<void> arrived;
    std::promise<void> gone;
    auto gone_future = gone.get_future();
    SetHandler([&](HttpContext& context) {
      if (context.RawUrl() != L"/wait") return Echo(context);
      arrived.set_value();
      // wait_for with a limit rather than wait, so a failed assertion elsewhere cannot leave the
      // handler blocked for ever.
      gone_future.wait_for(kWait);
      if (file_body) {
        EXPECT_TRUE(context.SetBodyFile(PathText(big)));
      } else {
        context.SetBody(std::string(8 << 20, 'x'));
      }
      context.Close();
      context.Close();  // a second close does nothing
    });
    {
      Client leaving(port_);
      ASSERT_TRUE(leaving.Send(Get("/wait")));
      ASSERT_EQ(arrived.get_future().wait_for(kWait), std::future_status::ready);
    }
    gone.set_value();
    Client next(port_);
    ASSERT_TRUE(next.Send(Get("/next")));
    const auto response = next.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "GET /next");
  }
  // The answers' files and sockets are all closed once the server has seen
  // both clients go.
  const auto until = std::chrono::steady_clock::now() + kWait;
  // The server closes its side asynchronously, so the count is polled for up to kWait before it is
  // checked.
  while (OpenHandleCount() > files_before && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_LE(OpenHandleCount(), files_before);
}

TEST_F(HttpListenerTest, TwoHundredParallelConnectionsAreAllAnswered) {
  constexpr int kConnections = 200;
  std::vector<std::unique_ptr<Client>> clients;
  // All 200 connections are open before any request is sent, so all of them are held at once.
  for (int c = 0; c < kConnections; ++c) {
    clients.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(clients.back()->Connected());
  }
  for (int c = 0; c < kConnections; ++c) {
    ASSERT_TRUE(clients[c]->Send(Get("/p" + std::to_string(c))));
  }
  // Each connection's answer carries its own target, so no answer went to the wrong socket.
  for (int c = 0; c < kConnections; ++c) {
    const auto response = clients[c]->Read();
    ASSERT_TRUE(response) << c;
    EXPECT_EQ(response->body, "GET /p" + std::to_string(c));
  }
}

TEST_F(HttpListenerTest, AtTheCapTheStalestConnectionMakesWay) {
  // The cap follows the open-file limit the listener started under.
  if (platform::Process_OpenFileLimit() < 1200) GTEST_SKIP() << "fewer than 1200 file descriptors allowed";
  std::vector<std::unique_ptr<Client>> clients;
  for (int c = 0; c < 512; ++c) {
    clients.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(clients.back()->Connected());
    // The pauses after connections 0 and 1 separate them clearly in time from the other 510.
    if (c == 0 || c == 1) std::this_thread::sleep_for(20ms);  // clearly the oldest
  }
  // The oldest begins a request: progress, so the next oldest is the stalest.
  ASSERT_TRUE(clients[0]->Send("GET /slow HTTP/1.1\r\n"));
  // Gives the server time to see connection 0's bytes before any newcomer arrives.
  std::this_thread::sleep_for(50ms);
  // Each newcomer beyond the cap must still be answered; an older idle connection is closed to
  // make room for it.
  for (int extra = 0; extra < 2; ++extra) {
    Client newcomer(port_);
    ASSERT_TRUE(newcomer.Send(Get("/newcomer")));
    const auto response = newcomer.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "GET /newcomer");
  }
  // Connection 1 connected early and never sent anything, so it is the stalest and the one closed.
  // Connection 0 survives because it made progress.
  EXPECT_TRUE(clients[1]->ClosedByPeer());
  // The others are still served, the one that made progress too.
  ASSERT_TRUE(clients[0]->Send("Host: " + Host() + "\r\n\r\n"));
  const auto finished = clients[0]->Read();
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->body, "GET /slow");
  // The newest of the 512 is still served.
  ASSERT_TRUE(clients[511]->Send(Get("/still")));
  const auto response = clients[511]->Read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, "GET /still");
}

// --- File bodies ----------------------------------------------------------------

TEST_F(HttpListenerTest, SetBodyFileTakesOnlyRegularFilesWithoutBlocking) {
  TempFolder folder;
  // The name holds a UTF-8 'é', so a path with non-ASCII characters must still open.
  const auto regular = folder.File("r\xC3\xA9gular.txt");
  WriteFile(regular, "file bytes");
  const SpecialFiles special = MakeSpecialFiles(folder.Path());
  struct Row {
    std::wstring path;
    bool opened;
    const char* body;
  };
  std::vector<Row> cases = {
      {PathText(regular), true, "file bytes"},
      {PathText(folder.File("missing.txt")), false, "unchanged"},
      {PathText(folder.Path()), false, "unchanged"},
      {L"", false, "unchanged"},
  };
  // Every special path must be refused as well, just like a missing file, a folder and an empty
  // path.
  for (const auto& path : special.paths) cases.push_back({path, false, "unchanged"});
  for (const auto& row : cases) {
    SCOPED_TRACE(Utf8(row.path));
    // Starts opposite to the expected result, so the check fails if the handler never ran.
    std::atomic<bool> result = !row.opened;
    SetHandler([&](HttpContext& context) {
      // Set before SetBodyFile, so a refused file must leave this body in place, as each failing
      // row expects.
      context.SetBody("unchanged");
      result = context.SetBodyFile(row.path);
      context.Close();
    });
    Client client(port_);
    ASSERT_TRUE(client.Send(Get("/f")));
    const auto response = client.Read();
    special.release();
    ASSERT_TRUE(response);
    EXPECT_EQ(result, row.opened);
    EXPECT_EQ(response->body, row.body);
  }
}

// Small files leave with their header in one send, larger ones are
// streamed after it: every size either side of the switch arrives whole and
// in order on one connection.
TEST_F(HttpListenerTest, FileBodiesOfEverySizeArriveWholeAndInOrder) {
  TempFolder folder;
  // Sizes on both sides of 64 KiB (the boundary the comment above calls the switch), plus an empty
  // file and a 3 MiB one.
  const std::size_t sizes[] = {0, 1, 4096, 64 * 1024 - 1, 64 * 1024, 64 * 1024 + 1, 3 << 20};
  std::map<std::wstring, std::string> files;
  for (const std::size_t size : sizes) {
    std::string bytes(size, '\0');
    // The pattern depends on the size, so files of different sizes differ; for size 1 the only
    // byte is 'a' + 1 = 'b'.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + size) % 26);
    const std::string number = std::to_string(size);
    const auto path = folder.File("f" + number);
    WriteFile(path, bytes);
    files[L"/" + std::to_wstring(size)] = bytes;
  }
  SetHandler([&](HttpContext& context) {
    const auto found = files.find(context.RawUrl());
    if (found == files.end()) return Echo(context);
    // Strips the leading '/' from the key, so "/4096" opens file "f4096".
    EXPECT_TRUE(context.SetBodyFile(PathText(folder.File("f" + Utf8(found->first.substr(1))))));
    context.SetContentType(L"application/octet-stream");
    context.Close();
  });
  Client client(port_);
  std::string requests;
  for (const std::size_t size : sizes) {
    const std::string number = std::to_string(size);
    // Each file request is followed by "/after": that answer parses correctly only if the file's
    // length and bytes were exact.
    requests += Get("/" + number) + Get("/after");
  }
  ASSERT_TRUE(client.Send(requests));
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const auto file = client.Read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->Header("content-type"), "application/octet-stream");
    // Compared with EXPECT_TRUE so a mismatch does not print megabytes of body.
    EXPECT_TRUE(file->body == files[L"/" + std::to_wstring(size)]);
    const auto after = client.Read();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "GET /after");
  }
}

// Served whole with its length announced, straight from the file: the
// process's memory stays flat. A reader that stalls on the same file holds
// up nobody else.
TEST_F(HttpListenerTest, FileOfSeveralGigabytesIsStreamed) {
  TempFolder folder;
  const auto big = folder.File("big.bin");
  // 4 GiB, past 32-bit sizes; created sparse.
  constexpr std::uint64_t kSize = 4ull << 30;
  ASSERT_TRUE(MakeSparseFile(big, kSize));
  SetHandler([&](HttpContext& context) {
    if (context.RawUrl() != L"/big") return Echo(context);
    EXPECT_TRUE(context.SetBodyFile(PathText(big)));
    context.Close();
  });

  // This client never reads its 4 GiB answer, yet another client's request must still be answered
  // meanwhile.
  Client stalled(port_);
  ASSERT_TRUE(stalled.Send(Get("/big")));
  Client other(port_);
  ASSERT_TRUE(other.Send(Get("/other")));
  const auto other_response = other.Read();
  ASSERT_TRUE(other_response);
  EXPECT_EQ(other_response->body, "GET /other");

  // If the peak can be reset, growth is measured from the peak; otherwise only the current
  // resident size can be used.
  const bool peak_reset = ResetPeakResident();
  const long rss_before = ResidentKb();
  ASSERT_GT(rss_before, 0);

  Client reader(port_);
  ASSERT_TRUE(reader.Send(Get("/big")));
  const auto head = reader.ReadHead();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  ASSERT_EQ(head->Header("content-length"), std::to_string(kSize));
  // Discard reads and drops the body, returning how many bytes it got; all 4 GiB must arrive.
  EXPECT_EQ(reader.Discard(kSize), kSize);

  const long growth = (peak_reset ? PeakResidentKb() : ResidentKb()) - rss_before;
  // Less than 50 MiB of growth while 4 GiB passed through, so the body was not held in memory.
  EXPECT_LT(growth, 50 * 1024) << "kB";
  // The same connection goes on after the body.
  ASSERT_TRUE(reader.Send(Get("/after")));
  const auto after = reader.Read();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "GET /after");
}

// --- Byte ranges ----------------------------------------------------------------

// One range of a file answer comes as 206 with its place in the file; what
// cannot be met is 416 with the file's size; whatever is not one plain
// range of a GET for a file gets the whole answer. Every answer arrives on
// the same connection, so each one's length was exact.
TEST_F(HttpListenerTest, RangesOfFileAnswers) {
  TempFolder folder;
  // 200 KiB = 204800 bytes.
  std::string bytes(200 * 1024, '\0');  // past the size sent with the header
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 13 + i / 251) % 26);
  WriteFile(folder.File("big"), bytes);
  WriteFile(folder.File("small"), bytes.substr(0, 100));
  WriteFile(folder.File("empty"), "");
  // 5 << 30 = 5368709120 bytes.
  constexpr std::uint64_t kHuge = 5ull << 30;  // offsets past 32 bits
  ASSERT_TRUE(MakeSparseFile(folder.File("huge"), kHuge));
  SetHandler([&](HttpContext& context) {
    const std::wstring url = context.RawUrl();
    if (url == L"/page") {  // an answer from memory
      context.SetBody("page");
    } else if (url == L"/pagefile") {  // a page written for the answer, as an index page is
      // SetBodyPageFile marks the body as made for this request, which keeps Range from applying
      // to it.
      EXPECT_TRUE(context.SetBodyPageFile(PathText(folder.File("big"))));
    } else {
      EXPECT_TRUE(context.SetBodyFile(PathText(folder.Path()) + url));
      // Set after the file, so the answer is a file body with a non-200 status.
      if (url == L"/small") context.SetStatus(404);  // not a file answer to cut
    }
    context.Close();
  });
  const std::string big = std::to_string(bytes.size());
  // For kHuge this gives "5368709110-5368709119/5368709120".
  const std::string tail = std::to_string(kHuge - 10) + "-" + std::to_string(kHuge - 1) + "/" + std::to_string(kHuge);
  const struct {
    std::string target, headers;
    int status;
    std::string content_range;  // empty: none
    std::uint64_t first, length;  // of the body within the file
  } cases[] = {
      {"/big", "Range: bytes=0-0\r\n", 206, "bytes 0-0/" + big, 0, 1},
      {"/big", "Range: bytes=10-19\r\n", 206, "bytes 10-19/" + big, 10, 10},
      {"/big", "range: BYTES=100000-\r\n", 206, "bytes 100000-204799/" + big, 100000, 104800},
      {"/big", "Range: bytes=-5\r\n", 206, "bytes 204795-204799/" + big, 204795, 5},
      {"/big", "Range: bytes=-999999\r\n", 206, "bytes 0-204799/" + big, 0, 204800},
      {"/big", "Range: bytes=204799-99999999999999999999999\r\n", 206, "bytes 204799-204799/" + big, 204799, 1},
      {"/big", "Range: bytes=204800-\r\n", 416, "bytes */" + big, 0, 0},
      {"/big", "Range: bytes=99999999999999999999999-\r\n", 416, "bytes */" + big, 0, 0},
      {"/big", "Range: bytes=-0\r\n", 416, "bytes */" + big, 0, 0},
      {"/empty", "Range: bytes=0-\r\n", 416, "bytes */0", 0, 0},
      {"/huge", "Range: bytes=-10\r\n", 206, "bytes " + tail, kHuge - 10, 10},
      // The whole file, 200, for anything else.
      {"/big", "", 200, "", 0, 204800},
      {"/big", "Range: bytes=0-1,5-6\r\n", 200, "", 0, 204800},
      {"/big", "Range: bytes=0-1\r\nRange: bytes=5-6\r\n", 200, "", 0, 204800},
      {"/big", "Range: bytes=9-3\r\n", 200, "", 0, 204800},
      {"/big", "Range: bytes=-\r\n", 200, "", 0, 204800},
      {"/big", "Range: bytes=x-3\r\n", 200, "", 0, 204800},
      {"/big", "Range: bytes=+1-3\r\n", 200, "", 0, 204800},
      {"/big", "Range: items=0-3\r\n", 200, "", 0, 204800},
      {"/big", "Range: bytes=0-3\r\nIf-Range: \"x\"\r\n", 200, "", 0, 204800},
  };
  Client client(port_);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.target + " " + row.headers);
    ASSERT_TRUE(client.Send(Get(row.target, row.headers)));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, row.status);
    EXPECT_EQ(response->Header("content-range"), row.content_range);
    // Every answer that is a file answer announces ranges, whatever status it ends with.
    EXPECT_EQ(response->Header("accept-ranges"), "bytes");
    // A 416 carries no part of the file, so its body is not compared.
    if (row.status == 416) continue;
    // The sparse huge file reads as zero bytes.
    const std::string expected = row.target == "/huge" ? std::string(row.length, '\0')
                                                       : bytes.substr(row.first, row.length);
    EXPECT_TRUE(response->body == expected) << response->body.size();
  }
  // Not a GET, not a file answer, or not a 200: nothing is cut. Only a
  // file answer tells that it could be.
  for (const auto& [request, status, length, announced] :
       std::vector<std::tuple<std::string, int, std::size_t, bool>>{
           {Get("/big", "Range: bytes=0-3\r\n", "HEAD"), 200, 204800, true},
           {Get("/page", "Range: bytes=0-1\r\n"), 200, 4, false},
           {Get("/pagefile", "Range: bytes=0-1\r\n"), 200, 204800, false},
           {Get("/small", "Range: bytes=0-1\r\n"), 404, 100, false},
       }) {
    SCOPED_TRACE(request);
    ASSERT_TRUE(client.Send(request));
    // A request starting with "HEAD" is read headers-only.
    const auto response = client.Read(request.rfind("HEAD", 0) == 0);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, status);
    EXPECT_EQ(response->Header("content-length"), std::to_string(length));
    EXPECT_FALSE(response->Has("content-range"));
    // Only a file answer with status 200, here the HEAD, announces Accept-Ranges; the memory body,
    // the page file and the 404 do not.
    EXPECT_EQ(response->Has("accept-ranges"), announced);
  }
}

// A file answer carries its validators; a request that holds them gets 304
// and no body on a connection that goes on; a file changed in any way gets
// new ones. Every other answer is never kept.
TEST_F(HttpListenerTest, ConditionalRequestsOfFileAnswers) {
  TempFolder folder;
  const std::string bytes(1000, 'a');
  WriteFile(folder.File("doc"), bytes);
  // The file is backdated by one hour, giving a fixed whole-second time; later edits are set one
  // second after it.
  const auto written = std::filesystem::last_write_time(folder.File("doc")) - std::chrono::hours(1);
  std::filesystem::last_write_time(folder.File("doc"), written);
  SetHandler([&](HttpContext& context) {
    const std::wstring url = context.RawUrl();
    if (url == L"/page") {
      context.SetBody("page");
    } else if (url == L"/pagefile") {
      EXPECT_TRUE(context.SetBodyPageFile(PathText(folder.File("doc"))));
    } else {
      EXPECT_TRUE(context.SetBodyFile(PathText(folder.File("doc"))));
    }
    context.Close();
  });
  Client client(port_);
  ASSERT_TRUE(client.Send(Get("/doc")));
  const auto first = client.Read();
  ASSERT_TRUE(first);
  const std::string tag = first->Header("etag");
  const std::string modified = first->Header("last-modified");
  // A strong tag: it starts with a quote, not with "W/".
  ASSERT_EQ(tag.front(), '"');
  // An HTTP date is always 29 characters, for example "Thu, 01 Jan 1970 00:00:00 GMT".
  EXPECT_EQ(modified.size(), 29u) << modified;
  EXPECT_EQ(first->Header("cache-control"), "no-cache");
  EXPECT_EQ(first->Header("date").size(), 29u);

  // If-None-Match matches the tag anywhere in a list, as a weak form, across two lines, or as '*';
  // when it is present and does not match, If-Modified-Since is ignored. Only If-Modified-Since
  // equal to the file's time gives 304; an earlier date, a far-future date, two lines or an
  // unparsable date give 200. If-Range must match the strong tag or the exact date to allow 206. A
  // matching If-None-Match beats Range.
  const struct {
    std::string method, headers;
    int status;  // 304: no body at all; 206: bytes 0-3
  } cases[] = {
      {"GET", "If-None-Match: " + tag + "\r\n", 304},
      {"HEAD", "If-None-Match: " + tag + "\r\n", 304},
      {"GET", "If-None-Match: \"old\", W/" + tag + "\r\n", 304},
      {"GET", "If-None-Match: \"old\"\r\nIf-None-Match: " + tag + "\r\n", 304},
      {"GET", "If-None-Match: *\r\n", 304},
      {"GET", "If-None-Match: \"old\"\r\n", 200},
      {"GET", "If-None-Match: \"old\"\r\nIf-Modified-Since: " + modified + "\r\n", 200},
      {"GET", "If-Modified-Since: " + modified + "\r\n", 304},
      {"GET", "If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 200},
      {"GET", "If-Modified-Since: Fri, 31 Dec 9999 23:59:59 GMT\r\n", 200},
      {"GET", "If-Modified-Since: " + modified + "\r\nIf-Modified-Since: " + modified + "\r\n", 200},
      {"GET", "If-Modified-Since: yesterday\r\n", 200},
      {"GET", "Range: bytes=0-3\r\nIf-Range: " + tag + "\r\n", 206},
      {"GET", "Range: bytes=0-3\r\nIf-Range: " + modified + "\r\n", 206},
      {"GET", "Range: bytes=0-3\r\nIf-Range: W/" + tag + "\r\n", 200},
      {"GET", "Range: bytes=0-3\r\nIf-Range: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 200},
      {"GET", "Range: bytes=0-3\r\nIf-None-Match: " + tag + "\r\n", 304},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.method + " " + row.headers);
    // The same connection throughout: a 304 without a length must not
    // leave the client waiting for a body.
    ASSERT_TRUE(client.Send(Get("/doc", row.headers, row.method)));
    // A 304 has no body and no length, so only its head is read; a HEAD is read headers-only.
    const auto response = row.status == 304 ? client.ReadHead() : client.Read(row.method == "HEAD");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, row.status);
    // Every answer for the file, 304 included, repeats the same tag.
    EXPECT_EQ(response->Header("etag"), tag);
    EXPECT_EQ(response->Header("cache-control"), "no-cache");
    EXPECT_TRUE(response->Has("date"));
    if (row.status == 304) {
      EXPECT_FALSE(response->Has("content-length"));
      EXPECT_FALSE(response->Has("content-type"));
    } else if (row.method == "GET") {
      EXPECT_EQ(response->body, row.status == 206 ? bytes.substr(0, 4) : bytes);
    }
  }

  // Rewritten to the same size, or replaced under its name by a copy of
  // the same size and time: a new tag, and the new bytes. (Whole seconds:
  // the Windows runtime sets file times to the second.)
  const auto fetch = [&](const std::string& headers) {
    EXPECT_TRUE(client.Send(Get("/doc", headers)));
    auto response = client.Read();
    EXPECT_TRUE(response);
    return response ? *response : Response{};
  };
  const std::string edited(1000, 'b');
  // Same size, new content, and a time one second later.
  WriteFile(folder.File("doc"), edited);
  std::filesystem::last_write_time(folder.File("doc"), written + std::chrono::seconds(1));
  // The old tag no longer matches, so the whole new file comes back with a new tag.
  auto changed = fetch("If-None-Match: " + tag + "\r\n");
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, edited);
  EXPECT_NE(changed.Header("etag"), tag);
  const std::string edited_tag = changed.Header("etag");

  const std::string copied(1000, 'c');
  WriteFile(folder.File("copy"), copied);
  std::filesystem::last_write_time(folder.File("copy"), written + std::chrono::seconds(1));
  // The rename replaces the file under its name with a copy of the same size and time as the
  // edited file.
  std::filesystem::rename(folder.File("copy"), folder.File("doc"));
  changed =
      fetch("If-None-Match: " + edited_tag + "\r\nRange: bytes=0-3\r\nIf-Range: " + edited_tag + "\r\n");
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, copied);
  EXPECT_NE(changed.Header("etag"), edited_tag);

  // Answers made for the request carry no validator and are never kept,
  // whatever the request holds.
  for (const std::string target : {"/page", "/pagefile"}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(client.Send(Get(target, "If-None-Match: *\r\n")));
    const auto made = client.Read();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->status, 200);
    EXPECT_EQ(made->Header("cache-control"), "no-store");
    EXPECT_FALSE(made->Has("etag"));
    EXPECT_FALSE(made->Has("last-modified"));
    EXPECT_TRUE(made->Has("date"));
  }
  // A 405 is no-store too. This comes last because a 405 ends the connection.
  ASSERT_TRUE(client.Send(Get("/doc", "", "POST")));
  const auto refused = client.Read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 405);
  EXPECT_EQ(refused->Header("cache-control"), "no-store");
  EXPECT_TRUE(refused->Has("date"));
}

// --- Lifetime -------------------------------------------------------------------

// Listeners come and go with connections half-way, requests nobody took and
// contexts that outlive them; Stop wakes a waiting GetContext.
TEST(HttpListenerLifetime, StopAndDestroyWithWorkInFlight) {
  // Twenty rounds; even rounds call Stop while a GetContext waits, and odd rounds call it after
  // that call has returned.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Declared outside the listener's scope so both contexts outlive the listener.
    std::unique_ptr<HttpContext> kept;
    std::unique_ptr<HttpContext> dropped;
    {
      HttpListener listener;
      ASSERT_TRUE(listener.AddPrefix(L"http://127.0.0.1:0/"));
      std::wstring reason;
      ASSERT_EQ(listener.Start(reason), ListenStart::kListening) << Utf8(reason);
      const std::string request =
          "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(listener.Port()) + "\r\n\r\n";
      // Each client is left in a different state: half never finishes its request line, first and
      // second are taken, and unclaimed sends a request after they are taken.
      Client half(listener.Port());
      ASSERT_TRUE(half.Send("GET /half HTTP/1.1\r\n"));
      Client first(listener.Port());
      Client second(listener.Port());
      Client unclaimed(listener.Port());
      ASSERT_TRUE(first.Send(request));
      ASSERT_TRUE(second.Send(request));

      // GetContext runs on another thread, so a call that never returns shows up as a timeout
      // rather than a hung test.
      auto taken = std::async(std::launch::async, [&listener] {
        auto one = listener.GetContext();
        auto two = listener.GetContext();
        return std::make_pair(std::move(one), std::move(two));
      });
      ASSERT_EQ(taken.wait_for(kWait), std::future_status::ready);
      auto contexts = taken.get();
      kept = std::move(contexts.first);
      dropped = std::move(contexts.second);
      ASSERT_TRUE(kept);
      ASSERT_TRUE(dropped);
      ASSERT_TRUE(unclaimed.Send(request));

      // In even rounds nothing else may arrive for this call, so only Stop can wake it.
      auto waiting = std::async(std::launch::async, [&listener] { return listener.GetContext(); });
      if (round % 2 == 0) {
        listener.Stop();
        ASSERT_EQ(waiting.wait_for(kWait), std::future_status::ready);
      } else {
        // The unclaimed request may still arrive first; either way the next
        // call after Stop gives null.
        ASSERT_EQ(waiting.wait_for(kWait), std::future_status::ready);
        listener.Stop();
      }
      // After Stop, GetContext returns null at once, whether or not requests were left unclaimed.
      EXPECT_EQ(listener.GetContext(), nullptr);
      waiting.get();
    }
    // The listener is gone by now; setting a body on a kept context and closing it must still
    // return normally.
    kept->SetBody("late");
    kept->Close();
    // One context is destroyed without ever being closed, and the other after its Close.
    dropped.reset();
    kept.reset();
  }
}

}  // namespace
