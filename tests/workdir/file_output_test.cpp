/*
 * Tests the file-writing helpers against a scratch folder. SaveUTF8 and v_c_Save write whole
 * files, FileSaving writes in pieces and then puts the file in place, Open_File opens a stream,
 * and File_Copy copies. Each test reads the bytes back and lists the names left in the folder. A
 * save must either replace the old file whole or leave it exactly as it was. Failures are checked
 * by return value, and captured standard error shows whether a call went into its waiting path.
 */
#include "workdir/file_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fd_capture.h"
#include "tests/workdir/workdir_test_support.h"

namespace {

using namespace workdir_test;
using namespace std::string_literals;

class FileOutputTest : public ScratchTest {};

TEST_F(FileOutputTest, SaveUTF8WritesTheTextUpToItsFirstNul) {
  // Each row pairs wide text and the mark flag with the exact bytes expected. In the embedded NUL
  // row, only the text before the NUL is written. In the lone surrogate row, the save still
  // succeeds and writes the three bytes given.
  const struct {
    const char* name;
    std::wstring text;
    bool with_bom;
    std::string bytes;
  } cases[] = {
      {"empty", L"", false, ""},
      {"empty with mark", L"", true, "\xEF\xBB\xBF"},
      {"text", L"<p>\u00e9\u20ac\U0001F600</p>", false, "<p>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</p>"},
      {"text with mark", L"a", true, "\xEF\xBB\xBF" "a"},
      {"embedded NUL", L"ab"s + L'\0' + L"cd", false, "ab"},
      {"lone surrogate", std::wstring(1, static_cast<wchar_t>(0xD800)), false, "\xEF\xBF\xBD"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path file = root_ / "page.htm";
    // The seed content is longer than any expected result, so a save that wrote into the file
    // instead of replacing it would leave old trailing bytes.
    WriteBytes(file, "an older and longer content that must go");
    EXPECT_TRUE(SaveUTF8(W(file).c_str(), row.text, row.with_bom));
    EXPECT_EQ(ReadBytes(file), row.bytes);
  }
}

TEST_F(FileOutputTest, SavesThatDoNotLeaveTheWholeTextAreFailures) {
  // The last check needs standard error to hold no "::Open_File" line from any of these calls.
  FdCapture err(2);
  // No folder: fails at once, without waiting (no progress line).
  EXPECT_FALSE(SaveUTF8(W(root_ / "nosuch" / "page.htm").c_str(), L"x", false));
  // An empty name fails too, rather than writing somewhere else.
  EXPECT_FALSE(SaveUTF8(L"", L"x", false));
  // A folder at the name is left as it is.
  fs::create_directories(root_ / "folder.htm");
  EXPECT_FALSE(SaveUTF8(W(root_ / "folder.htm").c_str(), L"x", false));
  // SaveUTF8, v_c_Save and Open_File all refuse a folder. The folder must still be empty
  // afterwards, so no temporary file was left inside it.
  EXPECT_FALSE(v_c_Save(W(root_ / "folder.htm").c_str(), {'a'}, 0));
  EXPECT_EQ(Open_File(W(root_ / "folder.htm").c_str(), L"ab", 10), nullptr);
  EXPECT_TRUE(fs::is_empty(root_ / "folder.htm"));
  EXPECT_EQ(err.Take().find("::Open_File"), std::string::npos);
}

// The new page takes the name's place rather than writing into the file
// there: a second name of that file (a hard link) keeps the old bytes.
TEST_F(FileOutputTest, ASaveReplacesTheFileRatherThanWritingIntoIt) {
  const fs::path pages = root_ / "pages";
  fs::create_directories(pages);
  const fs::path file = pages / "page.htm";
  WriteBytes(file, "old page");
  fs::create_hard_link(file, pages / "other-name");
  EXPECT_TRUE(SaveUTF8(W(file).c_str(), L"new page", false));
  EXPECT_EQ(ReadBytes(file), "new page");
  EXPECT_EQ(ReadBytes(pages / "other-name"), "old page");
  // Only the two names remain, so the save left no temporary file beside the page.
  EXPECT_EQ(Names(pages), (std::vector<std::string>{"other-name", "page.htm"}));
}

TEST_F(FileOutputTest, VcSaveWritesBytesAsTheyAre) {
  const fs::path file = root_ / "bytes.bin";
  // NUL and 0xFF bytes are written unchanged, whereas SaveUTF8 stops at the first NUL.
  EXPECT_TRUE(v_c_Save(W(file).c_str(), {'\0', '\xff', 'a'}, 0));
  EXPECT_EQ(ReadBytes(file), "\0\xff" "a"s);
  // An empty byte vector still succeeds and leaves a file of zero bytes.
  EXPECT_TRUE(v_c_Save(W(file).c_str(), {}, 0));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(ReadBytes(file), "");
}

// Written in pieces, the file takes its name only once put in place: until
// then the earlier file stays as it was, and one given up leaves nothing.
TEST_F(FileOutputTest, AFileWrittenInPiecesAppearsWhole) {
  const fs::path pages = root_ / "pages";
  fs::create_directories(pages);
  const fs::path file = pages / "page.htm";
  WriteBytes(file, "earlier");
  {
    // This object leaves scope without PutInPlace. The checks below require the old content and no
    // leftover name.
    FileSaving given_up(W(file).c_str());
    ASSERT_TRUE(given_up.IsOpen());
    EXPECT_TRUE(given_up.Write("never"));
  }
  EXPECT_EQ(ReadBytes(file), "earlier");
  EXPECT_EQ(Names(pages), (std::vector<std::string>{"page.htm"}));

  FileSaving saving(W(file).c_str());
  ASSERT_TRUE(saving.IsOpen());
  // As a const char*, "\0two" ends at its first character, so it writes nothing, like the empty
  // piece. Only "<html>" and "one" reach the file.
  for (const char* piece : {"<html>", "", "one", "\0two"}) EXPECT_TRUE(saving.Write(piece));
  // Pieces already written are not visible at the name until PutInPlace.
  EXPECT_EQ(ReadBytes(file), "earlier");
  EXPECT_EQ(saving.PutInPlace(), FileSaving::Result::kSaved);
  EXPECT_EQ(ReadBytes(file), "<html>one");
  EXPECT_EQ(Names(pages), (std::vector<std::string>{"page.htm"}));
  // Once only.
  EXPECT_EQ(saving.PutInPlace(), FileSaving::Result::kFailed);
  // After the file is put in place, Write refuses as well.
  EXPECT_FALSE(saving.Write("more"));

  // The folder is missing, so nothing opens, and every later call reports failure.
  FileSaving nowhere(W(root_ / "nosuch" / "page.htm").c_str());
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_FALSE(nowhere.Write("x"));
  EXPECT_EQ(nowhere.PutInPlace(), FileSaving::Result::kFailed);
}

TEST_F(FileOutputTest, FileCopyMakesTheDestinationFolder) {
  const fs::path src = root_ / "src.txt";
  WriteBytes(src, "source");
  const fs::path dst = root_ / "a" / "b" / "dst.txt";
  // Folders a and b do not exist yet; the copy makes them.
  EXPECT_TRUE(File_Copy(W(src).c_str(), W(dst).c_str(), false));
  EXPECT_EQ(ReadBytes(dst), "source");

  WriteBytes(src, "changed");
  // With true, an existing destination makes the copy fail and keeps its content. With false
  // (below), it is overwritten.
  EXPECT_FALSE(File_Copy(W(src).c_str(), W(dst).c_str(), true));
  EXPECT_EQ(ReadBytes(dst), "source");
  EXPECT_TRUE(File_Copy(W(src).c_str(), W(dst).c_str(), false));
  EXPECT_EQ(ReadBytes(dst), "changed");

  EXPECT_FALSE(File_Copy(W(root_ / "missing").c_str(), W(root_ / "x").c_str(), false));
  WriteBytes(root_ / "blocker", "x");
  // A file named blocker stands where a folder would have to be made, so the copy fails.
  EXPECT_FALSE(File_Copy(W(src).c_str(), W(root_ / "blocker" / "dst.txt").c_str(), false));
}

}  // namespace
