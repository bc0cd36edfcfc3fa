#pragma once
// Test support: catches what the code under test writes to a file
// descriptor (1 or 2) by pointing it at a temporary file meanwhile.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "tests/support/system.h"

class FdCapture {
 public:
  explicit FdCapture(int fd) : fd_(fd), file_(std::tmpfile()) {
    // Console lines are written by a thread of their own: what was handed
    // over before the capture goes where it was meant to go.
    platform::Console_Flush(kWaitMs);
    std::fflush(nullptr);
    saved_ = test_support::DupFd(fd_);
    test_support::Dup2Fd(test_support::FileFd(file_), fd_);
  }
  ~FdCapture() {
    Restore();
    std::fclose(file_);
  }
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;

  // Everything written so far; ends the capture.
  std::string Take() {
    Restore();
    std::string out;
    std::rewind(file_);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  static constexpr std::uint32_t kWaitMs = 10000;

  void Restore() {
    if (saved_ < 0) return;
    platform::Console_Flush(kWaitMs);
    test_support::Dup2Fd(saved_, fd_);
    test_support::CloseFd(saved_);
    saved_ = -1;
  }

  int fd_;
  std::FILE* file_;
  int saved_ = -1;
};
