#pragma once
// The whole-file read each system does its own way, under the two reads of
// fs.h that share it.
#include <cstddef>
#include <string>

namespace platform {

// Reads the regular file `path` into `bytes` from its start, over what is
// there, in the room `bytes` has (grown when the file is longer); `got` is
// how much was read. False when it cannot be opened or read.
bool Fs_ReadFileOver(const std::wstring& path, std::string& bytes, std::size_t& got);

}  // namespace platform
