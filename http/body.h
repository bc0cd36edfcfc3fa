#pragma once
// Sending a file body, the one part of a connection's life that differs
// between systems: Linux copies from the file to the socket in the kernel
// (body_posix.cpp), Windows reads into a buffer and writes it
// (body_win.cpp). The rules around it are the same on both.
#include <cstdint>
#include <memory>

#include <utility>  // before Boost: 1.74's Asio uses std::exchange without it

#include <boost/asio/ip/tcp.hpp>

#include "platform/body_file.h"

namespace http {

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
void Body_Stream(platform::BodyFile file, std::uint64_t offset, std::uint64_t length,
                 std::shared_ptr<BodySink> sink);

// Settings of an accepted socket the streamer relies on. False when the
// socket cannot be used.
bool Connection_Prepare(boost::asio::ip::tcp::socket& socket);

// Closes an accepted socket; operations still pending on it complete as
// aborted.
void Connection_Close(boost::asio::ip::tcp::socket& socket);

}  // namespace http
