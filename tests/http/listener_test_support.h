#pragma once
// What the listener's tests share: a client over a real socket on
// 127.0.0.1, files in a folder of their own, a started listener with a
// request loop, and the few things each system measures its own way
// (http_listener_posix_test.cpp, http_listener_win_test.cpp).
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "http/listener.h"
#include "platform/os_text.h"
#include "tests/support/system.h"

namespace listener_test {

using namespace std::chrono_literals;
using http::HttpContext;
using http::HttpListener;

// Every wait on the server is bounded by this: a fault fails, never hangs.
constexpr auto kWait = 10s;

// --- What each system measures its own way ------------------------------------

// Memory of this process in use now, in kB; -1 when it cannot be read.
long ResidentKb();
// Starts the count of the highest memory use afresh; false where the system
// cannot, and PeakResidentKb is then of no use.
bool ResetPeakResident();
long PeakResidentKb();
// Files and sockets this process holds open.
long OpenHandleCount();
// A file of `size` bytes that occupies no disk: a hole from end to end.
bool MakeSparseFile(const std::filesystem::path& path, std::uint64_t size);
// "cannot listen on ...: REASON" gives the system's own reason.
std::wstring AddressInUseReason();

// Names of things that are not regular files, made in `folder` or given by
// the system (a FIFO; a pipe, devices), which the listener must refuse
// without waiting on them. `release` sets free a loop that waited all the
// same, so such a fault fails instead of hanging.
struct SpecialFiles {
  std::vector<std::wstring> paths;
  std::function<void()> release;
};
SpecialFiles MakeSpecialFiles(const std::filesystem::path& folder);

// --- Client -----------------------------------------------------------------------

struct Response {
  int status = 0;
  std::string status_line;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  bool Has(const std::string& name) const { return headers.count(name) != 0; }
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// A client socket on 127.0.0.1 whose every receive and send gives up after
// kWait. Clients are used from one thread at a time and share one I/O
// context, so hundreds of them hold no more than their sockets.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(Io()) {
    boost::system::error_code ec;
    socket_.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
    connected_ = !ec;
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return connected_; }

  bool Send(std::string_view bytes) {
    boost::system::error_code result;
    boost::asio::async_write(socket_, boost::asio::buffer(bytes.data(), bytes.size()),
                             [&result](const boost::system::error_code& ec, std::size_t) { result = ec; });
    return Wait() && !result;
  }

  // Ends the sending side: the server sees the end of the stream.
  void EndSending() {
    boost::system::error_code ignored;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  }

  // The status line and headers of the next response; no body is read.
  std::optional<Response> ReadHead() {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return std::nullopt;
    }
    const std::string block = pending_.substr(0, end + 2);
    pending_.erase(0, end + 4);
    Response response;
    std::size_t line_end = block.find("\r\n");
    response.status_line = block.substr(0, line_end);
    if (response.status_line.rfind("HTTP/1.1 ", 0) != 0) return std::nullopt;
    response.status = std::atoi(response.status_line.c_str() + 9);
    for (std::size_t at = line_end + 2; at < block.size(); at = line_end + 2) {
      line_end = block.find("\r\n", at);
      const std::string line = block.substr(at, line_end - at);
      const auto colon = line.find(':');
      if (colon == std::string::npos) return std::nullopt;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const auto value_at = line.find_first_not_of(' ', colon + 1);
      response.headers[name] = value_at == std::string::npos ? "" : line.substr(value_at);
    }
    return response;
  }

  // The next whole response; every response must carry Content-Length. A
  // response to HEAD has none of the body it announces.
  std::optional<Response> Read(bool head = false) {
    auto response = ReadHead();
    if (!response || !response->Has("content-length")) return std::nullopt;
    if (head) return response;
    const auto length = std::stoull(response->Header("content-length"));
    while (pending_.size() < length) {
      if (!Fill()) return std::nullopt;
    }
    response->body = pending_.substr(0, length);
    pending_.erase(0, length);
    return response;
  }

  // Reads and drops `length` body bytes; returns how many arrived.
  std::uint64_t Discard(std::uint64_t length) {
    std::uint64_t got = std::min<std::uint64_t>(pending_.size(), length);
    pending_.erase(0, got);
    std::vector<char> chunk(1 << 20);
    while (got < length) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - got));
      const auto n = Receive(chunk.data(), want);
      if (!n) break;
      got += *n;
    }
    return got;
  }

  // Everything the server sends until it ends the connection.
  std::string ReadToEnd() {
    while (Fill()) {
    }
    return std::exchange(pending_, std::string());
  }

  // True when the server ends the connection (end of stream or reset)
  // before anything else arrives; false on data or timeout.
  bool ClosedByPeer() {
    if (!pending_.empty()) return false;
    char byte;
    boost::system::error_code result = boost::asio::error::timed_out;
    socket_.async_read_some(boost::asio::buffer(&byte, 1),
                            [&result](const boost::system::error_code& ec, std::size_t) { result = ec; });
    Wait();
    return result == boost::asio::error::eof || result == boost::asio::error::connection_reset;
  }

  // Makes the clients' shared I/O machinery (its own descriptors or handles)
  // before a test counts the server's.
  static void MakeReady() {
    boost::asio::ip::tcp::socket probe(Io());
    boost::system::error_code ignored;
    probe.open(boost::asio::ip::tcp::v4(), ignored);
  }

 private:
  static boost::asio::io_context& Io() {
    static boost::asio::io_context io;
    return io;
  }

  // Runs the operation just started until it completes, or cancels it after
  // kWait. False on timeout.
  bool Wait() {
    auto& io = Io();
    io.restart();
    io.run_for(kWait);
    if (io.stopped()) return true;
    boost::system::error_code ignored;
    socket_.cancel(ignored);
    io.restart();
    io.run();
    return false;
  }

  // Some bytes into `into`; nullopt at the end of the stream, on an error
  // or timeout.
  std::optional<std::size_t> Receive(char* into, std::size_t size) {
    boost::system::error_code result = boost::asio::error::timed_out;
    std::size_t got = 0;
    socket_.async_read_some(boost::asio::buffer(into, size),
                            [&](const boost::system::error_code& ec, std::size_t n) {
                              result = ec;
                              got = n;
                            });
    if (!Wait() || result || got == 0) return std::nullopt;
    return got;
  }

  bool Fill() {
    char chunk[65536];
    const auto n = Receive(chunk, sizeof chunk);
    if (!n) return false;
    pending_.append(chunk, *n);
    return true;
  }

  boost::asio::ip::tcp::socket socket_;
  bool connected_ = false;
  std::string pending_;
};

// Sends everything, ends its side and reads until the server closes.
inline std::string Exchange(std::uint16_t port, const std::string& bytes) {
  Client client(port);
  if (!client.Connected()) return {};
  client.Send(bytes);
  client.EndSending();
  return client.ReadToEnd();
}

// --- Files ------------------------------------------------------------------------

inline std::string Utf8(const std::wstring& text) { return platform::OsText_Encode(text); }

// A path as the listener is given it.
inline std::wstring PathText(const std::filesystem::path& path) { return test_support::PathText(path); }

// A folder of its own under the temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> made{0};
    std::error_code ec;
    const auto folder = std::filesystem::temp_directory_path(ec) /
                        ("listener_test_" + std::to_string(test_support::ProcessId()) + "_" + std::to_string(++made));
    if (!ec && std::filesystem::create_directories(folder, ec)) path_ = folder;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // `name` in UTF-8.
  std::filesystem::path File(const std::string& name) const { return path_ / test_support::PathFromUtf8(name); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// --- A started listener -------------------------------------------------------------

// "METHOD RAW-URL" as the body: what the loop saw comes back to the client.
inline void Echo(HttpContext& context) {
  context.SetContentType(L"text/plain");
  context.SetBody(Utf8(context.Method() + L" " + context.RawUrl()));
  context.Close();
}

// A started listener on a port of the system's choice, with a request loop
// thread that answers every request through the current handler (Echo
// unless a test sets another). The loop records every raw URL it was given.
class HttpListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener_.AddPrefix(L"http://127.0.0.1:0/"));
    std::wstring reason;
    ASSERT_EQ(listener_.Start(reason), http::ListenStart::kListening) << Utf8(reason);
    port_ = listener_.Port();
    ASSERT_NE(port_, 0);
    loop_ = std::thread([this] {
      while (auto context = listener_.GetContext()) {
        std::function<void(HttpContext&)> handler;
        {
          std::lock_guard lock(mutex_);
          handler = handler_;
          seen_.push_back(context->RawUrl());
        }
        handler(*context);
      }
    });
  }

  void TearDown() override {
    listener_.Stop();
    if (loop_.joinable()) loop_.join();
  }

  void SetHandler(std::function<void(HttpContext&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  std::vector<std::wstring> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

  std::string Get(const std::string& target, const std::string& more_headers = "",
                  const std::string& method = "GET") const {
    return method + " " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + more_headers + "\r\n";
  }

  HttpListener listener_;
  std::uint16_t port_ = 0;

 private:
  std::thread loop_;
  std::mutex mutex_;
  std::function<void(HttpContext&)> handler_ = Echo;
  std::vector<std::wstring> seen_;
};

}  // namespace listener_test
