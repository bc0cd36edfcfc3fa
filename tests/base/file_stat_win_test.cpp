#include "base/file_stat.h"

#include <gtest/gtest.h>

#include "tests/base/file_stat_fixture.h"

namespace {

// "\" is the root of the current drive. A drive's root written with its
// backslash reaches the system unchanged; the existence queries drop that
// backslash first and ask about the bare drive, whatever the system makes
// of it.
TEST_F(FileStatTest, Roots) {
  ExpectStatus(L"\\", false, true);
  ExpectExistence(L"\\", true, true, true);
  const std::wstring drive = P("").substr(0, 2);
  ASSERT_EQ(drive[1], L':');
  ExpectStatus(drive + L"\\", false, true);
  // The folder query drops a trailing backslash; the file query passes it
  // on, and the system finds nothing by that name.
  ExpectExistence(L"folder\\", true, false, false);
}

}  // namespace
