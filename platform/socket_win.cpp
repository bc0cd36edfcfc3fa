#include "platform/socket.h"

#include <winsock2.h>

#include <cstdint>

namespace platform {

int Socket_PrepareListening(std::uintptr_t socket) {
  // A port another socket listens on is refused by default here, and
  // connections still closing do not hold a listening port.
  const BOOL exclusive = TRUE;
  if (::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
    return ::WSAGetLastError();
  }
  return 0;
}

int Socket_MoreFlag() { return 0; }

// No signals to mask: a send to a closed connection fails with an error.
void Thread_PrepareForStreaming() {}

}  // namespace platform
