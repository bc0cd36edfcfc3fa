#include "platform/console_sink.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace platform {

// A short write, an interruption, or a descriptor another program sharing
// the terminal made non-blocking continues where it stopped.
void ConsoleSink_WriteAll(ConsoleStream stream, const std::string& bytes) {
  const int fd = stream == ConsoleStream::Err ? STDERR_FILENO : STDOUT_FILENO;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, -1);
        continue;
      }
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

bool ConsoleSink_StartWriter(void (*run)(void*), void* arg) {
  // The writer takes no signal: the end signals belong to the thread that
  // waits for them, and a stray one must not end the process from here.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    std::thread([run, arg] {
      // Lines wait for the thread that queues them rather than take the
      // processor from it: where both share one core, a wake-up for every
      // line would cost more than the line.
      const sched_param none{};
      ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none);
      run(arg);
    }).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void ConsoleSink_AfterForkInChild(void (*fresh)()) { ::pthread_atfork(nullptr, nullptr, fresh); }

// A terminal's title belongs to the terminal and its shell, and a terminal
// closes as it was set up to: the program leaves both alone.
void Console_SetTitle(const std::wstring&) {}

ConsoleShare Console_Share() { return ConsoleShare{}; }

void Console_WaitForKey() {}

}  // namespace platform
