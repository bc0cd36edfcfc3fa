/*
 * Both readers fill a buffer through Fs_ReadFileOver and trim it to the count of bytes it reports
 * read, differing in whether the caller's buffer is reused.
 */
#include "platform/fs.h"

#include <utility>

#include "platform/fs_read.h"

namespace platform {

bool Fs_ReadWholeFile(const std::wstring& path, std::string& out) {
  std::string bytes;
  std::size_t got = 0;
  if (!Fs_ReadFileOver(path, bytes, got)) return false;
  // `out` is assigned only on success, so a failed read leaves it as it was.
  bytes.resize(got);
  out = std::move(bytes);
  return true;
}

bool Fs_ReadWholeFileOver(const std::wstring& path, std::string& bytes) {
  const std::size_t held = bytes.size();
  std::size_t got = 0;
  if (!Fs_ReadFileOver(path, bytes, got)) {
    // On failure the buffer gets back the size it came with.
    bytes.resize(held);
    return false;
  }
  bytes.resize(got);
  return true;
}

}  // namespace platform
