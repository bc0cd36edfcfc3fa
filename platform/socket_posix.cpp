#include "platform/socket.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace platform {

int Socket_PrepareListening(std::uintptr_t socket) {
  const int on = 1;
  return ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ? 0 : errno;
}

int Socket_MoreFlag() { return MSG_MORE; }

void Thread_PrepareForStreaming() {
  // sendfile has no MSG_NOSIGNAL: a client gone away must give EPIPE on
  // this thread, not end the process.
  sigset_t pipe;
  ::sigemptyset(&pipe);
  ::sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  // An answer handed over waits for the request loop's turn rather than
  // take the processor from it: where both share one core, the loop goes on
  // with the requests already queued, and the answers go out together.
  const sched_param none{};
  ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none);
}

}  // namespace platform
