/*
 * Tests FVersion against the built program named by FOLDWEB_BINARY and against files that have no
 * version record. It checks each key's value and the line printed to standard error when a lookup
 * finds nothing. InspectedVersion exposes the prefix the load chose. Tests needing the binary skip
 * when the variable is unset or empty.
 */
#include "workdir/file_version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/fd_capture.h"
#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;
using namespace std::string_literals;

// Shows the string-table prefix a load chose.
class InspectedVersion : public FVersion {
 public:
  using FVersion::FVersion;
  const std::wstring& Block() const { return VerBlock; }
};

using FVersionTest = ScratchTest;

TEST_F(FVersionTest, TheBuiltProgramAnswersEveryKeyItHolds) {
  const char* binary = std::getenv("FOLDWEB_BINARY");
  if (binary == nullptr || *binary == '\0') GTEST_SKIP() << "FOLDWEB_BINARY is set by ctest";
  // The copy has a new name, so the original filename must come from the record, not from the
  // file's own name.
  fs::copy_file(test_support::PathFromUtf8(binary), root_ / "renamed.bin");
  FdCapture err(2);
  InspectedVersion version(W(root_ / "renamed.bin"));
  EXPECT_EQ(version.Block(), L"\\StringFileInfo\\040904b0\\");
  // The name it was built under, with the system's own ending for programs.
  EXPECT_EQ(fs::path(version.GetOriginalFilename()).stem(), "foldweb");
  EXPECT_EQ(version.GetInternalName(), L"foldweb");
  EXPECT_EQ(version.GetProductName(), L"foldweb");
  EXPECT_FALSE(version.GetFileVersion().empty());
  EXPECT_FALSE(version.GetCompanyName().empty());
  EXPECT_FALSE(version.GetFileDescription().empty());
  EXPECT_FALSE(version.GetLegalCopyright().empty());
  EXPECT_EQ(version.GetProductVersion(), version.GetFileVersion());
  // A good load and queries of keys that are present print nothing.
  EXPECT_EQ(err.Take(), "");
  // Keys the record does not hold say so, one line each.
  FdCapture missing(2);
  EXPECT_EQ(version.GetComments(), L"");
  EXPECT_EQ(version.GetSpecialBuild(), L"");
  // Each missing key gives exactly one line, ending with the key's name.
  EXPECT_EQ(missing.Take(), "::VerQueryValue ...   Comments\n::VerQueryValue ...   SpecialBuild\n");
}

TEST_F(FVersionTest, FilesWithoutARecord) {
  WriteBytes(root_ / "page.htm", "<html></html>");
  const struct {
    const char* name;
    std::wstring file;
    const char* construction;  // what loading writes
  } cases[] = {
      {"not a program", W(root_ / "page.htm"), "::GetFileVersionInfoSize ... 0\n"},
      // Nothing is loaded; the query tries the load itself.
      {"no name", L"", ""},
      {"no such file", W(root_ / "missing"), ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    FdCapture load(2);
    FVersion version(row.file);
    EXPECT_EQ(load.Take(), row.construction);
    FdCapture query(2);
    EXPECT_EQ(version.GetOriginalFilename(), L"");
    // Even rows whose construction printed nothing print the size line once the query runs.
    EXPECT_EQ(query.Take(), "::GetFileVersionInfoSize ... 0\n");
  }
}

TEST_F(FVersionTest, ALaterFileWithoutRecordDoesNotAnswerWithTheEarlierOne) {
  const char* binary = std::getenv("FOLDWEB_BINARY");
  if (binary == nullptr || *binary == '\0') GTEST_SKIP() << "FOLDWEB_BINARY is set by ctest";
  FVersion version(W(test_support::PathFromUtf8(binary)));
  ASSERT_NE(version.GetOriginalFilename(), L"");
  WriteBytes(root_ / "page.htm", "<html></html>");
  FdCapture err(2);
  // SetFile on a file with no record returns false and must drop the earlier load. Otherwise the
  // next query would still answer with the built program's name.
  EXPECT_FALSE(version.SetFile(W(root_ / "page.htm")));
  EXPECT_EQ(version.GetOriginalFilename(), L"");
  // Discards what the failed load printed.
  err.Take();
}

}  // namespace
