#pragma once
// The small tree the folder-listing tests of every system share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/types.h"
#include "platform/separator.h"
#include "tests/index/temp_tree.h"

using List = std::vector<wstring>;

// `path` with each '/' as the system's separator, which the listing adds.
inline wstring Sep(wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = platform::kPathSeparator;
  }
  return path;
}

class FolderListTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Folder("docs");
    tree_.File("a.txt");
    tree_.File("b.html");
  }
  // A path in the tree; '/' in `rest` stands for the system's separator.
  wstring P(const wstring& rest) const { return tree_.Path() + Sep(rest); }
  TempTree tree_;
};
