/*
 * Tests FVersion on POSIX with small programs whose version record is a chosen byte string.
 * objcopy adds that string as a section to a copy of /bin/true. Each case checks what a load and a
 * GetOriginalFilename query return and print to standard error. InspectedVersion exposes the
 * string-table prefix the load chose. The tests skip when objcopy cannot build a program.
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
  // Returns the inherited VerBlock, which the load sets.
  const std::wstring& Block() const { return VerBlock; }
};

class FVersionPosixTest : public ScratchTest {
 protected:
  // A program whose version record is `record`; empty when it cannot be
  // made here.
  std::wstring ProgramWithRecord(const std::string& name, const std::string& record) {
    // The record goes to name.rec, and objcopy writes the program with it as a .foldweb_version
    // section. Its errors are discarded, and any nonzero exit yields the empty string.
    const fs::path bytes = root_ / (name + ".rec");
    WriteBytes(bytes, record);
    const fs::path program = root_ / name;
    const std::string command = "objcopy --add-section .foldweb_version='" + bytes.string() + "' /bin/true '" +
                                program.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? W(program) : std::wstring();
  }
};

TEST_F(FVersionPosixTest, ProgramsWithoutTheRecordOrItsParts) {
  // The std::string literal keeps the embedded NULs, so the record holds key and value strings.
  // Here the translation value zz is not a number.
  const std::wstring no_translation = ProgramWithRecord("bad", "Translation\0" "zz\0" "OriginalFilename\0" "x\0"s);
  if (no_translation.empty()) GTEST_SKIP() << "objcopy is not available";
  // The construction and query columns give what each step writes to standard error. With an empty
  // value or a missing key the load prints nothing, and only the query reports. /proc/self/exe is
  // the test program itself, which has no such section.
  const struct {
    const char* name;
    std::wstring file;
    const char* construction;  // what loading writes
    const char* query;         // what GetOriginalFilename writes
  } cases[] = {
      {"no record", L"/proc/self/exe", "::GetFileVersionInfoSize ... 0\n", "::GetFileVersionInfoSize ... 0\n"},
      {"a translation that is no number", no_translation, "::VerQueryValue ... false\n",
       "::VerQueryValue ... false\n"},
      {"no translation value", ProgramWithRecord("empty", "Translation\0" "\0" "OriginalFilename\0" "x\0"s),
       "::VerQueryValue   len = 0\n", "::VerQueryValue   len = 0\n"},
      {"an empty value", ProgramWithRecord("blank", "Translation\0" "040904b0\0" "OriginalFilename\0" "\0"s), "",
       "::VerQueryValue len=0 OriginalFilename\n"},
      {"no such key", ProgramWithRecord("nokey", "Translation\0" "040904b0\0" "ProductName\0" "p\0"s), "",
       "::VerQueryValue ...   OriginalFilename\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    FdCapture load(2);
    FVersion version(row.file);
    EXPECT_EQ(load.Take(), row.construction);
    FdCapture query(2);
    EXPECT_EQ(version.GetOriginalFilename(), L"");
    EXPECT_EQ(query.Take(), row.query);
  }
}

TEST_F(FVersionPosixTest, TheFirstTranslationNamesTheBlockInLowerCase) {
  // The translation holds two entries. Only the first is used, with its letters lowered: 041104B0
  // becomes 041104b0 in the block.
  const std::wstring program = ProgramWithRecord(
      "viewer", "Translation\0" "041104B0 040904b0\0" "OriginalFilename\0" "viewer.exe\0" "\0"s);
  if (program.empty()) GTEST_SKIP() << "objcopy is not available";
  InspectedVersion version(program);
  EXPECT_EQ(version.Block(), L"\\StringFileInfo\\041104b0\\");
  EXPECT_EQ(version.GetOriginalFilename(), L"viewer.exe");
}

}  // namespace
