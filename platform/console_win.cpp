#include "platform/console_sink.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace platform {

namespace {

HANDLE StreamHandle(ConsoleStream stream) {
  return ::GetStdHandle(stream == ConsoleStream::Err ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

}  // namespace

// A console shows wide text in any code page; a pipe or file gets the UTF-8
// bytes as they are (the C library's wide output would stop at the first
// character outside the console's code page).
void ConsoleSink_WriteAll(ConsoleStream stream, const std::string& bytes) {
  const HANDLE handle = StreamHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || bytes.empty()) return;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    const int length = static_cast<int>(bytes.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    if (units > 0) {
      std::wstring text(static_cast<std::size_t>(units), L'\0');
      ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, text.data(), units);
      std::size_t done = 0;
      while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
        if (!::WriteConsoleW(handle, text.data() + done, chunk, &written, nullptr) || written == 0) break;
        done += written;
      }
      return;
    }
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!::WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

bool ConsoleSink_StartWriter(void (*run)(void*), void* arg) {
  try {
    std::thread(run, arg).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ConsoleSink_AfterForkInChild(void (*)()) {}

void Console_SetTitle(const std::wstring& title) { ::SetConsoleTitleW(title.c_str()); }

namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

ConsoleShare Console_Share() {
  ConsoleShare share;
  // The count is all that is wanted; a longer list is not read.
  DWORD ids[4] = {};
  share.processes = ::GetConsoleProcessList(ids, 4);
  share.input_is_console = IsConsole(STD_INPUT_HANDLE);
  share.output_is_console = IsConsole(STD_OUTPUT_HANDLE) && IsConsole(STD_ERROR_HANDLE);
  return share;
}

void Console_WaitForKey() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  // A key pressed while the program ran is not the answer.
  ::FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &read)) return;
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace platform
