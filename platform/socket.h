#pragma once
// Socket and thread settings the HTTP layer asks of the system, by native
// handle, so that no system header reaches the layer.
#include <cstdint>

namespace platform {

// Settings of a listening socket before it is bound. POSIX: a restarted
// server takes its port back from connections still in TIME_WAIT, while a
// port another socket listens on stays refused. Windows: the socket is
// exclusive, so no other program can bind the same port with
// SO_REUSEADDR and take its connections. 0, or the system's error code.
int Socket_PrepareListening(std::uintptr_t socket);

// The send flag that holds a header back until the body's first bytes join
// it in one packet; 0 where the system has none.
int Socket_MoreFlag();

// Run first on the thread that streams bodies. POSIX: a client gone away
// gives EPIPE there instead of a signal that ends the process, and the
// thread yields to the request loop on a shared core.
void Thread_PrepareForStreaming();

}  // namespace platform
