#include "tests/support/system.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include <vector>

#include "platform/os_text.h"

namespace test_support {

std::wstring PathText(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path PathFromUtf8(const std::string& bytes) {
  return std::filesystem::path(platform::OsText_Decode(bytes));
}

std::optional<std::string> GetEnv(const std::string& name) {
  const std::wstring wide = platform::OsText_Decode(name);
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> value(size);
  const DWORD length = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  return platform::OsText_Encode(std::wstring(value.data(), length));
}

void PutEnv(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide = platform::OsText_Decode(name);
  // The run-time keeps a copy of its own for getenv; "NAME=" removes it there.
  const std::wstring text = value ? platform::OsText_Decode(*value) : std::wstring();
  ::_wputenv((wide + L"=" + text).c_str());
  ::SetEnvironmentVariableW(wide.c_str(), value ? text.c_str() : nullptr);
}

std::string TempFolderVariable() { return "TMP"; }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  ::localtime_s(&local, &t);
  return local;
}

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool RunsUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

int FileFd(std::FILE* file) { return ::_fileno(file); }
int DupFd(int fd) { return ::_dup(fd); }
// In a console program the run-time also makes the new descriptor the
// process's standard handle, which the console writer uses.
void Dup2Fd(int from, int to) { ::_dup2(from, to); }
void CloseFd(int fd) { ::_close(fd); }
// The size asked for is what a write may put in before it waits for a reader.
bool PipeFds(int ends[2]) { return ::_pipe(ends, 64 * 1024, _O_BINARY | _O_NOINHERIT) == 0; }
long ReadFd(int fd, char* buffer, unsigned size) { return ::_read(fd, buffer, size); }

}  // namespace test_support
