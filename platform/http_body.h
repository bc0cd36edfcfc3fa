#pragma once
// What the HTTP listener does differently on each system: how a file body is
// opened and streamed to a connection, and the few socket and thread
// settings that go with it. Internal to platform/; the listener's rules
// (parsing, limits, ranges, eviction) live once, in http_listener.cpp.
#include <cstdint>
#include <memory>
#include <string>

#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

#include <boost/asio/ip/tcp.hpp>

namespace platform {

// An open file answered as a body: a descriptor or a handle, closed with its
// owner.
class BodyFile {
 public:
  struct Native;

  BodyFile();
  explicit BodyFile(std::unique_ptr<Native> native);
  BodyFile(BodyFile&& other) noexcept;
  BodyFile& operator=(BodyFile&& other) noexcept;
  ~BodyFile();

  bool IsOpen() const { return native_ != nullptr; }
  void Reset();
  Native* Get() const { return native_.get(); }

 private:
  std::unique_ptr<Native> native_;
};

enum class BodyOpen {
  kFile,    // `file` is open; `size` is its length now
  kMemory,  // `bytes` hold the whole file (one whose size the system cannot tell)
  kFailed,  // missing, unreadable, not a regular file, or too large to hold
};

// Opens `path` as a body without ever waiting: a FIFO or device is refused,
// not opened for reading. A file whose file system makes its contents when
// read (it reports no real size) is read whole into `bytes` instead.
BodyOpen BodyFile_Open(const std::wstring& path, BodyFile& file, std::uint64_t& size, std::string& bytes);

// Reads `bytes.size()` bytes from `offset` into `bytes`, waiting for the
// disk. False when the file ends sooner (it shrank) or cannot be read.
bool BodyFile_ReadAt(BodyFile& file, std::uint64_t offset, std::string& bytes);

// The connection a file body goes out on, as the streamer sees it. Every
// call happens on the I/O thread.
class BodySink {
 public:
  virtual boost::asio::ip::tcp::socket& BodySocket() = 0;
  // Bytes reached the socket.
  virtual void BodyProgress() = 0;
  // The streamer is about to wait on the client taking bytes.
  virtual void BodyWaitsForReader() = 0;
  // Every byte went out.
  virtual void BodySent() = 0;
  // The promised length cannot be kept (the file shrank or could not be
  // read, or the connection broke): the connection must end.
  virtual void BodyFailed() = 0;

 protected:
  ~BodySink() = default;
};

// Streams `length` bytes of `file` from `offset` to the sink's socket in
// bounded steps, so memory stays flat whatever the file's size and one
// download does not starve the other connections. `sink` is kept alive
// while a step waits; a step that finds the socket closed stops silently.
// The streamer owns the file from here on.
void BodyFile_Stream(BodyFile file, std::uint64_t offset, std::uint64_t length, std::shared_ptr<BodySink> sink);

// Socket flags for a header whose file body follows at once: where the
// system can, the header then waits for the body's first bytes and leaves in
// the same packet.
boost::asio::socket_base::message_flags BodyFile_HeaderFlags();

// Settings of an accepted socket the streamer relies on. False when the
// socket cannot be used.
bool HttpSocket_Prepare(boost::asio::ip::tcp::socket& socket);

// Settings of the listening socket before it is bound: a restarted server
// takes its port back from connections still closing, while a port another
// socket listens on stays refused.
void HttpAcceptor_Prepare(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec);

// Run first on the listener's I/O thread.
void HttpThread_Prepare();

}  // namespace platform
