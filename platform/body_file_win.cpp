#include "platform/body_file.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace platform {

struct BodyFile::Native {
  explicit Native(HANDLE file) : handle(file) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  HANDLE handle;
};

BodyFile::BodyFile() = default;
BodyFile::BodyFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}
BodyFile::BodyFile(BodyFile&& other) noexcept = default;
BodyFile& BodyFile::operator=(BodyFile&& other) noexcept = default;
BodyFile::~BodyFile() = default;
void BodyFile::Reset() { native_.reset(); }

namespace {

// The most one read asks for: the streamer's buffer size.
constexpr std::size_t kReadChunk = 256 * 1024;

// Reads at most one buffer's worth at an offset, waiting for the disk. The
// handle was opened for overlapped I/O, so the wait is on an event of its
// own; its low bit keeps the completion off any completion port the handle
// is bound to.
bool ReadOnce(HANDLE file, std::uint64_t offset, char* into, DWORD size, DWORD& got) {
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return false;
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(event) | 1);
  got = 0;
  bool ok =
      ::ReadFile(file, into, size, nullptr, &overlapped) != FALSE || ::GetLastError() == ERROR_IO_PENDING;
  if (ok) ok = ::GetOverlappedResult(file, &overlapped, &got, TRUE) != FALSE;
  ::CloseHandle(event);
  return ok;
}

}  // namespace

BodyOpen BodyFile_Open(const std::wstring& path, BodyFile& file, std::uint64_t& size, BodyStamp& stamp,
                       std::string&) {
  // A NUL would end the name early and name another file.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return BodyOpen::kFailed;
  // Others may go on reading, writing, renaming and deleting the file while
  // it is sent, as they may on Linux.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return BodyOpen::kFailed;
  BodyFile opened(std::make_unique<BodyFile::Native>(handle));
  // Pipes, consoles and devices such as NUL are not files to send.
  if (::GetFileType(handle) != FILE_TYPE_DISK) return BodyOpen::kFailed;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return BodyOpen::kFailed;
  }
  LARGE_INTEGER length;
  if (!::GetFileSizeEx(handle, &length) || length.QuadPart < 0) return BodyOpen::kFailed;
  file = std::move(opened);
  size = static_cast<std::uint64_t>(length.QuadPart);
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // 100 ns steps since 1601-01-01 UTC.
  constexpr std::int64_t kSteps1601To1970 = 116444736000000000;
  const auto steps =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  const std::int64_t since = steps - kSteps1601To1970;
  stamp.modified_ns = since > INT64_MAX / 100 ? INT64_MAX : since < INT64_MIN / 100 ? INT64_MIN : since * 100;
  return BodyOpen::kFile;
}

bool BodyFile_ReadAt(BodyFile& file, std::uint64_t offset, std::string& bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, kReadChunk));
    DWORD n = 0;
    if (!ReadOnce(file.Get()->handle, offset + got, bytes.data() + got, want, n) || n == 0) return false;
    got += n;
  }
  return true;
}

void* BodyFile_Handle(BodyFile& file) { return file.Get()->handle; }

void BodyFile_DisownHandle(BodyFile& file) { file.Get()->handle = INVALID_HANDLE_VALUE; }

}  // namespace platform
