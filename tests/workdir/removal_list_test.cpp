/*
 * Tests the removal helpers. Remove_File_later queues old matching files into one list for the
 * whole process, and the list is carried out at exit. DelFF_E removes or moves its entries once it
 * leaves scope. F_Attribute and FA_Is_ReadOnly read and change a file's read-only flag. Each test
 * builds files in a scratch folder and sets their ages. It then runs the helper, in a child
 * process for Remove_File_later, and checks which paths remain.
 */
#include "workdir/removal_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;

// Remove_File_later queues into one list for the whole process, carried out
// at exit: every call of it here runs in a child process that then exits.
class RemoveFileLaterDeathTest : public ScratchTest {};

TEST_F(RemoveFileLaterDeathTest, QueuesOldMatchingFilesAndRemovesThemAtExit) {
  const fs::path logs = root_ / "logs";
  // sub.txt is a folder whose name matches the pattern. It is checked to survive.
  fs::create_directories(logs / "sub.txt");
  // Ten days exactly is removed, while one hour less is kept. An upper-case name still matches,
  // but a name ending in .bak does not.
  const struct {
    const char* name;
    int days;
    int seconds;
    bool removed;
  } files[] = {
      {"exact.txt", 10, 0, true},        // exactly ten days
      {"young.txt", 9, 23 * 3600, false},  // nine days and 23 hours
      {"LOG.TXT", 11, 0, true},
      {"a.txt.bak", 11, 0, false},
      {"readonly.txt", 11, 0, false},
      {"sub.txt/inner.txt", 11, 0, false},  // not in sub-folders
  };
  for (const auto& f : files) {
    WriteBytes(logs / f.name, f.name);
    SetAge(logs / f.name, f.days, f.seconds);
  }
  // Without owner write permission, readonly.txt stays even though it is old enough.
  fs::permissions(logs / "readonly.txt", fs::perms::owner_write, fs::perm_options::remove);
  SetAge(logs / "sub.txt", 11);

  const fs::path named = root_ / "named";
  fs::create_directories(named);
  // The pattern named/log.txt takes log_1.txt but not other.txt, as checked after the exit.
  for (const char* name : {"log_1.txt", "other.txt"}) {
    WriteBytes(named / name, name);
    SetAge(named / name, 11);
  }
  fs::create_directories(root_ / "fresh");
  WriteBytes(root_ / "fresh" / "new.txt", "new");

  // Remove_File_later returns false when it queued something and true when nothing matched. So
  // fresh, which holds only a new file, gives true.
  EXPECT_EXIT(
      {
        const bool queued = !Remove_File_later(W(logs / ".txt").c_str(), 10);
        // The same files again: each is still removed once.
        Remove_File_later(W(logs / ".txt").c_str(), 10);
        const bool by_title = !Remove_File_later(W(named / "log.txt").c_str(), 10);
        const bool none = Remove_File_later(W(root_ / "fresh" / ".txt").c_str(), 10);
        // Nothing goes before the exit.
        const bool kept_meanwhile = fs::exists(logs / "exact.txt");
        std::exit(queued && by_title && none && kept_meanwhile ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  // These checks run in the parent after the child has exited and its list has been carried out.
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(fs::exists(logs / f.name), !f.removed);
  }
  EXPECT_TRUE(fs::is_directory(logs / "sub.txt"));
  EXPECT_FALSE(fs::exists(named / "log_1.txt"));
  EXPECT_TRUE(fs::exists(named / "other.txt"));
  EXPECT_TRUE(fs::exists(root_ / "fresh" / "new.txt"));
}

// A trace may be written from another thread while the process exits, after
// the list has been carried out: what it finds then is not queued into the
// list that is gone, and nothing breaks.
const std::wstring* g_found_late = nullptr;

// Runs during exit and must find nothing queued. std::_Exit ends the process at once; code 3 marks
// a file that was queued.
void QueueWhileExiting() {
  const bool none = Remove_File_later(g_found_late->c_str(), 10);
  std::_Exit(none ? 0 : 3);
}

TEST_F(RemoveFileLaterDeathTest, WhatIsFoundAfterTheListWasCarriedOutIsNotQueued) {
  for (const char* folder : {"early", "late"}) {
    fs::create_directories(root_ / folder);
    WriteBytes(root_ / folder / "old.txt", "old");
    SetAge(root_ / folder / "old.txt", 11);
  }
  const std::wstring late = W(root_ / "late" / ".txt");
  EXPECT_EXIT(
      {
        g_found_late = &late;
        // Registered before the list exists, so it runs after the list's
        // own exit handler.
        std::atexit(QueueWhileExiting);
        const bool queued = !Remove_File_later(W(root_ / "early" / ".txt").c_str(), 10);
        std::exit(queued ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The early file went with the list, while the late one was found too late and stays.
  EXPECT_FALSE(fs::exists(root_ / "early" / "old.txt"));
  EXPECT_TRUE(fs::exists(root_ / "late" / "old.txt"));
}

class DelFFETest : public ScratchTest {};

TEST_F(DelFFETest, AFoldersFilesGoBeforeTheFolderWhateverTheOrderOfAdding) {
  // Entries ending in a slash name folders. The test tries the given order, the reverse, and a
  // mixed one.
  const std::vector<std::string> entries = {"d/", "d/a", "d/b", "d/s/", "d/s/c"};
  std::vector<std::vector<std::string>> orders = {entries, {entries.rbegin(), entries.rend()}};
  orders.push_back({"d/s/", "d/a", "d/", "d/s/c", "d/b"});
  for (const auto& order : orders) {
    SCOPED_TRACE(order.front());
    // Made again on each pass, since the previous pass removed it.
    fs::create_directories(root_ / "d" / "s");
    for (const char* file : {"d/a", "d/b", "d/s/c"}) WriteBytes(root_ / file, "x");
    {
      DelFF_E list;
      for (const std::string& entry : order) list.Add(W(root_) + L"/" + platform::OsText_Decode(entry));
    }
    // The whole tree is gone in every order, so files and the inner folder were removed before d.
    EXPECT_FALSE(fs::exists(root_ / "d"));
  }
}

TEST_F(DelFFETest, AFolderThatStillHoldsSomethingStays) {
  fs::create_directories(root_ / "d");
  WriteBytes(root_ / "d" / "queued", "x");
  WriteBytes(root_ / "d" / "unqueued", "x");
  {
    DelFF_E list;
    // The folder stays because it still holds an unqueued file. The duplicate entry and the
    // missing path do not stop the queued file from going.
    list.Add(std::vector<std::wstring>{W(root_ / "d") + L"/", W(root_ / "d" / "queued")});
    list.Add(W(root_ / "d" / "queued"));  // twice
    list.Add(W(root_ / "missing"));
  }
  EXPECT_FALSE(fs::exists(root_ / "d" / "queued"));
  EXPECT_TRUE(fs::exists(root_ / "d" / "unqueued"));
}

TEST_F(DelFFETest, AFileWrittenAfterItWasQueuedIsKept) {
  WriteBytes(root_ / "0101_10.txt", "last year");
  WriteBytes(root_ / "0101_11.txt", "last year");
  SetAge(root_ / "0101_10.txt", 365);
  SetAge(root_ / "0101_11.txt", 365);
  {
    DelFF_E list;
    list.Add(W(root_ / "0101_10.txt"));
    list.Add(W(root_ / "0101_11.txt"));
    list.Add(W(root_ / "later.txt"));
    // This year's records go into the file of the same name.
    std::ofstream(root_ / "0101_10.txt", std::ios::binary | std::ios::app) << "+this year";
    WriteBytes(root_ / "later.txt", "made after it was queued");
  }
  EXPECT_EQ(ReadBytes(root_ / "0101_10.txt"), "last year+this year");
  EXPECT_FALSE(fs::exists(root_ / "0101_11.txt"));
  // later.txt was queued before it existed and was written afterwards, so it is kept.
  EXPECT_TRUE(fs::exists(root_ / "later.txt"));
}

TEST_F(DelFFETest, MovesCopyFirstAndKeepWhatCouldNotBeCopied) {
  WriteBytes(root_ / "moved", "moved");
  WriteBytes(root_ / "stuck", "stuck");
  WriteBytes(root_ / "blocker", "x");
  {
    DelFF_E list;
    list.AddMove(W(root_ / "moved").c_str(), W(root_ / "new" / "place").c_str());
    // blocker is a file, so this destination folder cannot be made. The source stays instead of
    // being deleted.
    list.AddMove(W(root_ / "stuck").c_str(), W(root_ / "blocker" / "place").c_str());
  }
  EXPECT_FALSE(fs::exists(root_ / "moved"));
  EXPECT_EQ(ReadBytes(root_ / "new" / "place"), "moved");
  EXPECT_EQ(ReadBytes(root_ / "stuck"), "stuck");
}

class FAttributeTest : public ScratchTest {};

TEST_F(FAttributeTest, ReadsOnceAndChangesTheReadOnlyBit) {
  WriteBytes(root_ / "file", "x");
  WriteBytes(root_ / ".hidden", "x");
  EXPECT_EQ(FA_Is_ReadOnly(W(root_ / "file")), 0u);
  EXPECT_EQ(FA_Is_ReadOnly(W(root_ / "missing")), 1u);  // unreadable counts as read-only
  EXPECT_TRUE(F_Attribute(W(root_ / "missing")).IsError());
  EXPECT_EQ(F_Attribute(W(root_ / "missing")).GetFileName(), L"");
  // Flag 2 is reported for a name beginning with a dot.
  EXPECT_NE(F_Attribute(W(root_ / ".hidden")).Is___Flag(2), 0u);
  // The doubled separator is collapsed in the name that is kept.
  EXPECT_EQ(F_Attribute(W(root_) + L"//file").GetFileName(), W(root_ / "file"));

  F_Attribute attr(W(root_ / "file"));
  EXPECT_TRUE(attr.Clear_Flag(1));  // not set: nothing to do
  EXPECT_TRUE(attr.Set__Flag(1));
  EXPECT_EQ(FA_Is_ReadOnly(W(root_ / "file")), 1u);
  EXPECT_EQ(attr.Is___Flag(1), 0u);  // a snapshot
  F_Attribute read_only(W(root_ / "file"));
  // A fresh read sees the flag set above, and ClearForWrite removes it.
  EXPECT_TRUE(read_only.ClearForWrite());
  EXPECT_EQ(FA_Is_ReadOnly(W(root_ / "file")), 0u);
  // Setting a flag on a missing file fails.
  EXPECT_FALSE(F_Attribute(W(root_ / "missing")).Set__Flag(1));
}

}  // namespace
