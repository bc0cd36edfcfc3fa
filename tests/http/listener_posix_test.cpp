#include "http/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/http/listener_test_support.h"

namespace listener_test {

namespace {

// A value in kB from /proc/self/status ("VmRSS", "VmHWM"); -1 when absent.
long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

}  // namespace

long ResidentKb() { return StatusKb("VmRSS"); }

// Writing 5 to clear_refs starts the peak (VmHWM) afresh from here.
bool ResetPeakResident() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush); }

long PeakResidentKb() { return StatusKb("VmHWM"); }

long OpenHandleCount() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

bool MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return sized;
}

std::wstring AddressInUseReason() { return L"Address already in use"; }

SpecialFiles MakeSpecialFiles(const std::filesystem::path& folder) {
  const auto fifo = folder / "pipe";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  return {{PathText(fifo)}, [fifo] {
            // Had the loop blocked on the FIFO, a writer opening it sets it free.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
          }};
}

namespace {

// Files under /proc report a size of 0 and are made as they are read: they
// go out whole, with their real length.
TEST_F(HttpListenerTest, FilesMadeWhenReadGoOutWithTheirRealLength) {
  std::ifstream version_file("/proc/version", std::ios::binary);
  const std::string version((std::istreambuf_iterator<char>(version_file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(version.empty());
  SetHandler([](HttpContext& context) {
    EXPECT_TRUE(context.SetBodyFile(L"/proc" + context.RawUrl()));
    context.Close();
  });
  Client client(port_);
  ASSERT_TRUE(client.Send(Get("/version") + Get("/self/status")));
  const auto fixed = client.Read();
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->body, version);
  // The same connection goes on: each length was exact.
  const auto status = client.Read();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->body.rfind("Name:", 0), 0u) << status->body;
}

}  // namespace

namespace {

// What a client running as `uid` got back from one GET on a new connection:
// forked, it drops to that user before connecting, and hands the answer's
// bytes back through a pipe. Empty when it could not run.
std::string AnswerToAnotherUser(std::uint16_t port, uid_t uid) {
  const std::string request =
      "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  // NOTE: the test process has threads: the child makes system calls only.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) ::_exit(3);
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) ::_exit(4);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
      if (::write(pipe_ends[1], buffer, static_cast<std::size_t>(got)) != got) ::_exit(5);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string answer;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return answer;
}

// Only the user who started the server, and root, are served: another
// user's connection gets 403 and its reason, and nothing reaches the loop.
TEST_F(HttpListenerTest, AnotherUsersConnectionIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  constexpr uid_t kNobody = 65534;
  const std::string answer = AnswerToAnotherUser(port_, kNobody);
  EXPECT_EQ(answer.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("only the user who started it"), std::string::npos) << answer;
  // The own user's client on the same listener is served.
  Client client(port_);
  ASSERT_TRUE(client.Send(Get("/mine")));
  const auto response = client.Read();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(Seen(), std::vector<std::wstring>{L"/mine"});
}

}  // namespace

}  // namespace listener_test
