/*
 * Tests how Switch_Named and Switch_IsOne read Windows command-line arguments. A table of slash,
 * dash and double-dash spellings is checked for the switch each one names. The current folder is
 * moved to the scratch folder's drive root so that a '/'-rooted path to that folder counts as a
 * name only while it names something; it is restored before the folder is removed.
 */
#include "server/switches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os_text.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

TEST(SwitchWin, TheSpellingsWindowsUsersType) {
  struct Row {
    const wchar_t* arg;
    Switch named;
  };
  const Row rows[] = {
      {L"/?", Switch::Help},           {L"-?", Switch::Help},          {L"/h", Switch::Help},
      {L"/H", Switch::Help},           {L"/help", Switch::Help},       {L"/HELP", Switch::Help},
      {L"-h", Switch::Help},           {L"--help", Switch::Help},      {L"/v", Switch::Version},
      {L"/V", Switch::Version},        {L"/Version", Switch::Version}, {L"-V", Switch::Version},
      {L"--version", Switch::Version}, {L"-v", Switch::Unknown},       {L"--HELP", Switch::Unknown},
      {L"/??", Switch::Unknown},       {L"/help:1", Switch::Unknown},  {L"/x", Switch::Unknown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.arg));
    EXPECT_EQ(Switch_Named(row.arg), row.named);
    // Rows named Unknown still count as switches, so this holds for every row.
    EXPECT_TRUE(Switch_IsOne(row.arg));
  }
}

// A path written with '/' from the current drive's root is a name when it
// names something there; "/x" that names nothing is an unknown switch.
TEST(SwitchWin, ANameThatExistsIsNoSwitch) {
  const fs::path folder = test_support::ScratchFolder("foldweb-switch-");
  fs::create_directories(folder);
  std::wstring rooted = fs::absolute(folder).wstring().substr(2);  // "\...", without "Z:"
  for (wchar_t& c : rooted) {
    if (c == L'\\') c = L'/';
  }
  const fs::path saved = fs::current_path();
  // Moving to the drive's root makes the driveless rooted path resolve on the same drive as the
  // scratch folder.
  fs::current_path(fs::absolute(folder).root_path());
  EXPECT_FALSE(Switch_IsOne(rooted)) << platform::OsText_Encode(rooted);
  EXPECT_TRUE(Switch_IsOne(rooted + L"-nosuch"));
  EXPECT_FALSE(Switch_IsOne(L"site"));
  EXPECT_FALSE(Switch_IsOne(L""));
  fs::current_path(saved);
  fs::remove_all(folder);
}

}  // namespace
