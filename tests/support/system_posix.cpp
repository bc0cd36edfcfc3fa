/*
 * Implements the test-support system calls on POSIX, mostly as direct library calls. Paths decode
 * their native bytes through OsText_Decode. Environment changes go through setenv and unsetenv, so
 * getenv sees them. Descriptors map one to one onto dup, dup2, close and read.
 */
#include "tests/support/system.h"

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os_text.h"

namespace test_support {

std::wstring PathText(const std::filesystem::path& path) { return platform::OsText_Decode(path.native()); }

std::filesystem::path PathFromUtf8(const std::string& bytes) { return std::filesystem::path(bytes); }

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A null from getenv means the variable is unset, so nullopt is returned.
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void PutEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

std::string TempFolderVariable() { return "TMPDIR"; }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  ::localtime_r(&t, &local);
  return local;
}

long ProcessId() { return static_cast<long>(::getpid()); }

bool RunsUnderWine() { return false; }

int FileFd(std::FILE* file) { return ::fileno(file); }
int DupFd(int fd) { return ::dup(fd); }
void Dup2Fd(int from, int to) { ::dup2(from, to); }
void CloseFd(int fd) { ::close(fd); }
// O_CLOEXEC is set on both ends as the pipe is made, so a child started later inherits neither.
bool PipeFds(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }
long ReadFd(int fd, char* buffer, unsigned size) { return static_cast<long>(::read(fd, buffer, size)); }

}  // namespace test_support
