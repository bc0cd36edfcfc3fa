#pragma once
// Test support on Windows: a test program that plays the program another
// one starts. Started with the probe's environment variable set, it writes
// what reached it to the file that variable names, in UTF-16, one entry a
// line, and ends; the test reads that record back.
#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/utf16.h"

namespace test_support {

// An environment variable's value; empty when unset or past 1024 units.
inline std::wstring Probe_Variable(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The running test program's own path, which a test starts again as the
// probe.
inline std::wstring Probe_ThisProgram() {
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::wstring(path.data(), length);
}

// Writes the probe's record whole: to a name beside it first, so a reader
// never finds it half-written.
inline void Probe_Write(const std::wstring& record, const std::wstring& text) {
  const std::wstring partial = record + L".part";
  const HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  ::CloseHandle(file);
  ::MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The record's lines; none when there is no record.
inline std::vector<std::wstring> Probe_Read(const std::filesystem::path& record) {
  std::ifstream in(record, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::wstring text = DecodeUtf16(bytes);
  std::vector<std::wstring> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find(L'\n', at)) != std::wstring::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

}  // namespace test_support
