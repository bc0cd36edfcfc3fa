/*
 * Tests how the program's title is chosen from its running name and the name in its version
 * record, how that recorded name is read from a program file, and how the working folder's levels
 * are laid out and made below a scratch root. The WorkingFolderTest fixture builds its expected
 * paths from the test binary's own stem, because that binary has no version record. Checks that
 * depend on the date read it before and after the call, so a midnight rollover does not fail them.
 */
#include "workdir/working_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/process.h"
#include "platform/separator.h"
#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

// Formats today's local date as YYYYMMDD, the name the day folder gets; the 16-character buffer
// holds the 8 digits and the NUL.
std::string Today() {
  const std::tm local = test_support::LocalTime(std::time(nullptr));
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

TEST(ProgramTitleTest, OriginalNameWinsUnlessItDiffersOnlyInCase) {
  // Each row gives the running name, the recorded name and the expected title. A recorded name
  // that differs wins, while one that differs only in letter case gives the running name's
  // spelling without its ending.
  const struct {
    const wchar_t* running;
    const wchar_t* original;
    const wchar_t* title;
  } cases[] = {
      {L"copy.exe", L"viewer.exe", L"viewer"},  // renamed after build
      {L"Viewer.EXE", L"viewer.exe", L"Viewer"},
      {L"tool.part.exe", L"", L"tool.part"},
      {L"renamed", L"foldweb", L"foldweb"},
      {L"foldweb", L"foldweb", L"foldweb"},
      {L".exe", L"", L""},  // no program level
      {L"x", L"?", L""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(N(row.running) + " / " + N(row.original));
    EXPECT_EQ(Program_Title(row.running, row.original), row.title);
  }
  // With both names empty the title is a date; reading the day on both sides of the call accepts
  // either day if midnight passes in between.
  const std::string before = Today();
  const std::string dated = N(Program_Title(L"", L""));
  EXPECT_TRUE(dated == before || dated == Today()) << dated;
}

TEST(OriginalFilenameTest, ARenamedCopyOfTheProgramKeepsItsOriginalName) {
  const char* binary = std::getenv("FOLDWEB_BINARY");
  // Without the environment variable there is no binary to copy, so the test is skipped rather
  // than failed.
  if (binary == nullptr || *binary == '\0') GTEST_SKIP() << "FOLDWEB_BINARY is set by ctest";
  // The process id in the name keeps concurrent runs from copying onto each other's file.
  const fs::path copy =
      fs::temp_directory_path() / ("foldweb_renamed_" + std::to_string(test_support::ProcessId()));
  fs::copy_file(test_support::PathFromUtf8(binary), copy, fs::copy_options::overwrite_existing);
  const std::wstring original = Get_OriginalFilename(W(copy));
  // The copy is removed before the checks, so it is gone whatever they find.
  fs::remove(copy);
  // The name the program was built under, with the system's own ending.
  EXPECT_EQ(fs::path(original).stem(), "foldweb");
  EXPECT_EQ(Program_Title(W(copy.filename()), original), L"foldweb");
}

// The test program has no version record.
TEST(OriginalFilenameTest, AProgramWithoutRecordIsKnownByItsFileName) {
  const std::wstring self = platform::Process_ExecutablePath();
  EXPECT_EQ(Get_OriginalFilename(self), L"");
  EXPECT_EQ(Get_Self_Original(), W(test_support::PathFromUtf8(N(self)).filename()));
}

// The program here is the test binary itself, which has no version record.
class WorkingFolderTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // The binary's stem is the title expected when no version record exists.
    title_ = test_support::PathFromUtf8(N(platform::Process_ExecutablePath())).stem();
    tmp_ = root_ / "tmp";
    suite_ = tmp_ / "Vantre.tmp";
    program_ = suite_ / title_;
  }

  // `folder` with the trailing separator the path functions give.
  static std::wstring F(const fs::path& folder) { return W(folder) + platform::kPathSeparator; }

  fs::path title_, tmp_, suite_, program_;
};

TEST_F(WorkingFolderTest, LevelsAreMadeWhenAskedFor) {
  // The path getter only names the program folder; the checks that follow show that the other
  // getters create their levels.
  EXPECT_EQ(Get_Vantre_tmp_Path(), F(program_));
  EXPECT_FALSE(fs::exists(suite_));

  EXPECT_EQ(Get_Vantre_tmp(), F(program_));
  EXPECT_TRUE(fs::is_directory(program_));

  const std::string day = Today();
  const std::wstring dated = Get_Vantre_tmp_date();
  // If the day changed between reading `day` and the call, the later date is the one expected.
  const std::string expected_day = Today() == day ? day : Today();
  EXPECT_EQ(dated, F(program_ / expected_day));
  EXPECT_TRUE(fs::is_directory(program_ / expected_day));

  bool is_private = false;
  // Named folders sit directly under the suite folder, not under the program folder.
  EXPECT_EQ(Get_Vantre_tmp_name(L"_trace_", is_private), W(suite_ / "_trace_"));
  EXPECT_TRUE(is_private);
  EXPECT_TRUE(fs::is_directory(suite_ / "_trace_"));
  EXPECT_EQ(Get_Vantre_tmp_name(L"other"), W(suite_ / "other"));
  EXPECT_TRUE(fs::is_directory(suite_ / "other"));
}

// A file where the day's folder belongs: the pages go to the program's
// folder itself.
TEST_F(WorkingFolderTest, AFileAtTheDayFolderSendsPagesToTheProgramFolder) {
  const std::string day = Today();
  fs::create_directories(program_);
  WriteBytes(program_ / day, "x");
  // The blocking file was written under the old day's name, so a date change would make the check
  // meaningless.
  if (Today() != day) GTEST_SKIP() << "the day changed during the test";
  EXPECT_EQ(Get_Vantre_tmp_date(), F(program_));
  EXPECT_EQ(ReadBytes(program_ / day), "x");
}

}  // namespace
