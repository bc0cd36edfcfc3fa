#include "platform/process.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// Set by whichever way out comes first: wmain returning through
// Process_RunWideMain, or the console's Ctrl+C, Ctrl+Break or close. The
// other then leaves the exit to it, so the exit handlers never run twice.
std::atomic<bool> g_exiting{false};

// The console calls this on a thread of its own, where a normal exit (the
// exit handlers, the removal list among them) is safe. Closing the console
// gives the process a few seconds, enough for those handlers.
BOOL WINAPI EndOnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (!g_exiting.exchange(true)) std::exit(0);
      for (;;) ::Sleep(INFINITE);
    default:
      return FALSE;
  }
}

// The system starts the program at wmain itself, so the handler is put in
// place as the program loads, before wmain runs.
const bool g_console_events_handled = ::SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE) != FALSE;

std::vector<std::wstring> ReadArguments() {
  std::vector<std::wstring> arguments;
  // The run-time's own wide argument vector, as wmain receives it; a program
  // entered at main has none, and the command line is split the same way.
  if (__wargv != nullptr) {
    for (int i = 0; i < __argc && __wargv[i] != nullptr; ++i) arguments.emplace_back(__wargv[i]);
    return arguments;
  }
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (split == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.emplace_back(split[i]);
  ::LocalFree(split);
  return arguments;
}

// Calls `get(buffer, size)`, a call that writes a path and returns its
// length, or the size it needs when the buffer is too small, or 0.
template <typename Get>
std::wstring GrowingRead(Get get) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = get(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(std::max<std::size_t>(n + 1, buffer.size() * 2));
  }
}

}  // namespace

const std::vector<std::wstring>* Process_Arguments() {
  // Never destroyed: a thread may still read it while the exit handlers run.
  static const std::vector<std::wstring>* const arguments = new std::vector<std::wstring>(ReadArguments());
  return arguments;
}

int Process_RunWideMain(int /*argc*/, char** /*argv*/, int (*wmain)(int, wchar_t**)) {
  (void)g_console_events_handled;
  std::vector<std::wstring> copies = *Process_Arguments();
  std::vector<wchar_t*> pointers;
  pointers.reserve(copies.size() + 1);
  for (std::wstring& argument : copies) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int result = wmain(static_cast<int>(copies.size()), pointers.data());
  if (g_exiting.exchange(true)) {
    for (;;) ::Sleep(INFINITE);
  }
  return result;
}

// Sockets have no per-process limit here, and files are opened through
// handles, not the C library's small table.
bool Process_RaiseOpenFileLimit() { return true; }

std::uint64_t Process_OpenFileLimit() { return UINT64_MAX; }

std::optional<std::wstring> Env_Get(const std::wstring& name) {
  if (name.empty() || name.find_first_of(std::wstring(L"=\0", 2)) != std::wstring::npos) {
    return std::nullopt;
  }
  std::wstring buffer(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n);
  }
}

std::wstring Process_ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A full buffer means the path may have been cut short.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring Process_CurrentFolder() {
  return GrowingRead([](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
}

std::wstring Process_FullPath(const std::wstring& path) {
  // The empty name is the current folder, as on Linux.
  if (path.empty()) return Process_CurrentFolder();
  if (path.find(L'\0') != std::wstring::npos) return path;
  // The system takes these as they are written: no step is dropped.
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const std::wstring full = GrowingRead([&path](wchar_t* buffer, DWORD size) {
    return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
  return full.empty() ? path : full;
}

std::wstring Process_UserName() {
  wchar_t buffer[256 + 1] = {};
  DWORD size = sizeof buffer / sizeof buffer[0];
  if (!::GetUserNameW(buffer, &size)) return {};
  return buffer;
}

std::wstring Process_SpecialFolder(int csidl) {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, 0, buffer))) return {};
  return buffer;
}

std::wstring Process_TempPath() {
  return GrowingRead([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
}

std::wstring Process_LongPath(const std::wstring& path) {
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return path;
  const std::wstring found =
      GrowingRead([&path](wchar_t* buffer, DWORD size) { return ::GetLongPathNameW(path.c_str(), buffer, size); });
  return found.empty() ? path : found;
}

}  // namespace platform
