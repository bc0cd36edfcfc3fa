/*
 * Checks that directory listing classes a symbolic link by its target: a link to a folder lists as
 * a folder.
 */
#include "index/folder_list.h"

#include <gtest/gtest.h>

#include "tests/index/folder_list_fixture.h"

namespace {

// Symbolic links need no privilege here.
TEST_F(FolderListTree, LinksCountAsWhatTheyPointTo) {
  tree_.Link(tree_.Bytes() + "/docs", "linked");
  // A link whose target does not exist is listed as a file.
  tree_.Link(tree_.Bytes() + "/nowhere", "broken.html");
  EXPECT_EQ(EnumFolders(P(L"").c_str()), (List{P(L"/docs/"), P(L"/linked/")}));
  EXPECT_EQ(EnumFiles(P(L"").c_str(), L"*.htm*"), (List{P(L"/b.html"), P(L"/broken.html")}));
}

}  // namespace
