#include "http/listener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace listener_test
