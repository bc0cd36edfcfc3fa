#include "server/entry.h"

#include <gtest/gtest.h>

#include "platform/os_text.h"

namespace {

// The root is served when it is named; a name in it that does not exist
// (a typo of "/docs") serves nothing, rather than the whole file system.
TEST(FolderToServePosix, TheRootOnlyWhenNamed) {
  const Served_folder root = Folder_to_serve(L"/");
  EXPECT_EQ(root.refusal, L"");
  EXPECT_EQ(root.shown, L"/");
  EXPECT_EQ(root.joined, L"");  // request paths begin with their own '/'
  EXPECT_EQ(Folder_to_serve(L"//").shown, L"/");

  for (const wchar_t* argument : {L"/nosuch-foldweb-4711", L"/?", L"/nosuch-foldweb-4711/"}) {
    SCOPED_TRACE(platform::OsText_Encode(argument));
    const Served_folder served = Folder_to_serve(argument);
    EXPECT_EQ(served.shown, L"");
    EXPECT_EQ(served.refusal, std::wstring(L"foldweb: cannot serve ") + argument +
                                  L": no such file or folder, and the folder it would lie in is the root /; "
                                  L"name the root itself to serve it");
  }
}

// A '"' is a name's own character here, never a quote to drop.
TEST(FolderToServePosix, AQuoteIsPartOfTheName) {
  EXPECT_NE(Folder_to_serve(L"/etc\"").refusal, L"");  // not /etc: no such name in /
  EXPECT_EQ(Folder_to_serve(L"/etc/\"").shown, L"/etc");
}

}  // namespace
