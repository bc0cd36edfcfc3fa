#pragma once
// Test support: a fresh folder under the system's temporary folder, removed
// with everything in it when the object goes. Names are given in UTF-8, or
// on POSIX as any bytes the file system holds, so non-UTF-8 names can be
// made there too.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/os_text.h"
#include "tests/support/system.h"

class TempTree {
 public:
  TempTree() {
    std::random_device rd;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      root_ = base / ("foldweb-test-" + std::to_string(rd()));
      if (std::filesystem::create_directory(root_)) break;
    }
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The folder as the system names it, and as the system under test sees it.
  std::string Bytes() const { return platform::OsText_Encode(Path()); }
  std::wstring Path() const { return test_support::PathText(root_); }

  void File(const std::string& rel, const std::string& content = "") const {
    std::ofstream(At(rel), std::ios::binary) << content;
  }
  void Folder(const std::string& rel) const { std::filesystem::create_directories(At(rel)); }
  void Link(const std::string& target, const std::string& rel) const {
    std::filesystem::create_symlink(test_support::PathFromUtf8(target), At(rel));
  }

 private:
  std::filesystem::path At(const std::string& rel) const { return root_ / test_support::PathFromUtf8(rel); }

  std::filesystem::path root_;
};
