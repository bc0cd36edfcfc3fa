#include "http/listener.h"

#include <windows.h>
#include <winioctl.h>
#include <winsock2.h>
#include <psapi.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/system/error_code.hpp>
#include <gtest/gtest.h>

#include "platform/os_text.h"
#include "tests/http/listener_test_support.h"
#include "tests/support/system.h"

namespace listener_test {

namespace {

PROCESS_MEMORY_COUNTERS MemoryCounters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) counters = {};
  return counters;
}

}  // namespace

long ResidentKb() { return static_cast<long>(MemoryCounters().WorkingSetSize / 1024); }

// The peak working set counts from the process's start, whatever happens.
bool ResetPeakResident() { return false; }

long PeakResidentKb() { return static_cast<long>(MemoryCounters().PeakWorkingSetSize / 1024); }

long OpenHandleCount() {
  DWORD count = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) return -1;
  return static_cast<long>(count);
}

bool MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Where the file system has no holes the file takes its size on disk.
  DWORD ignored = 0;
  ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool sized = ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
  ::CloseHandle(file);
  return sized;
}

std::wstring AddressInUseReason() {
  return platform::OsText_Decode(boost::system::error_code(WSAEADDRINUSE, boost::system::system_category()).message());
}

SpecialFiles MakeSpecialFiles(const std::filesystem::path&) {
  const std::wstring pipe_name = L"\\\\.\\pipe\\foldweb_listener_test_" + std::to_wstring(test_support::ProcessId());
  const HANDLE pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                         4096, 4096, 0, nullptr);
  EXPECT_NE(pipe, INVALID_HANDLE_VALUE);
  std::shared_ptr<void> kept(pipe, [](HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  });
  // Nothing here can make the listener wait: the pipe is only kept open.
  return {{pipe_name, L"NUL", L"\\\\.\\NUL"}, [kept] {}};
}

namespace {

// The file is opened sharing reading, writing and deleting: one another
// program holds open for writing is served, and it may be deleted while it
// is sent, with the answer still whole.
TEST_F(HttpListenerTest, FileOthersUseIsServedAndMayBeDeletedWhileSent) {
  TempFolder folder;
  const auto path = folder.File("held.bin");
  std::string bytes(300 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 11 + i / 97) % 26);
  WriteFile(path, bytes);
  const HANDLE writer = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  SetHandler([&](HttpContext& context) {
    EXPECT_TRUE(context.SetBodyFile(PathText(path)));
    EXPECT_TRUE(::DeleteFileW(path.c_str()));
    context.Close();
  });
  Client client(port_);
  ASSERT_TRUE(client.Send(Get("/held")));
  const auto first = client.Read();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_TRUE(first->body == bytes) << first->body.size();
  ::CloseHandle(writer);
}

}  // namespace

}  // namespace listener_test
