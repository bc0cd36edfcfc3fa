#pragma once
// Test support for the working-folder tests: a running program whose file
// cannot be written meanwhile (ETXTBSY).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/workdir/workdir_test_support.h"

namespace workdir_test {

// A copy of a program that runs for `seconds` in the background: while it
// runs, its file cannot be opened for writing (ETXTBSY).
class BusyProgram {
 public:
  BusyProgram(const fs::path& path, int seconds) : path_(path) {
    fs::copy_file("/bin/sleep", path_, fs::copy_options::overwrite_existing);
    const fs::path pid_file = path_.string() + ".pid";
    const std::string command =
        "'" + path_.native() + "' " + std::to_string(seconds) + " & echo $! > '" + pid_file.string() + "'";
    if (std::system(command.c_str()) != 0) return;
    pid_ = ReadBytes(pid_file);
    while (!pid_.empty() && (pid_.back() == '\n' || pid_.back() == ' ')) pid_.pop_back();
    // Running once the process image is this file; no open for writing is
    // tried before that, since it would make the start fail instead.
    for (int i = 0; i < 500 && !running_; ++i) {
      std::error_code error;
      running_ = fs::read_symlink("/proc/" + pid_ + "/exe", error) == path_;
      if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~BusyProgram() {
    if (pid_.empty()) return;
    [[maybe_unused]] const int gone = std::system(("kill " + pid_ + " 2>/dev/null").c_str());
  }
  BusyProgram(const BusyProgram&) = delete;
  BusyProgram& operator=(const BusyProgram&) = delete;

  bool running() const { return running_; }

 private:
  fs::path path_;
  std::string pid_;
  bool running_ = false;
};

}  // namespace workdir_test
