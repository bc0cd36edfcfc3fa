#pragma once
// What one client may ask of the listener, and how long it may take.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace http {

// The whole header block, request line and fields together.
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 1024 * 1024;
constexpr std::size_t kMaxConnections = 512;
// Descriptors kept back from connections for page files, logs, folder
// listings and the opener: each connection may hold a socket and a file.
constexpr std::size_t kReservedDescriptors = 128;
// A request's header block must be complete this long after its first byte,
// however slowly it trickles; a body may pause this long between reads.
constexpr auto kRequestSilence = std::chrono::seconds(30);
constexpr auto kIdleKeepAlive = std::chrono::seconds(60);
constexpr auto kReaderSilence = std::chrono::seconds(60);
// After an answer that ends the connection the client's remaining bytes are
// read and dropped for a short while: closing with unread data sends a reset,
// which can destroy the answer before the client has read it.
constexpr auto kLinger = std::chrono::seconds(2);
// Accepting again at once after EMFILE and the like would spin.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
// Connections of other users are told on the console at most this often.
constexpr auto kRefusalLineGap = std::chrono::seconds(1);
constexpr std::size_t kReadChunk = 64 * 1024;
// A file up to this size goes out in the same send as its header: one
// packet instead of two, and no streaming, for the small files a page is
// mostly made of.
constexpr std::uint64_t kInlineFile = 64 * 1024;

}  // namespace http
