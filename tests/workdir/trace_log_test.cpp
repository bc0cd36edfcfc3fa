/*
 * Checks the trace log's format and its exit-time sweep on every platform, with each trace run in
 * an EXPECT_EXIT child. A new log begins with the UTF-16LE byte order mark and a ten-field,
 * tab-separated header. Each later record holds the time, the program's file name and the message,
 * and every record ends in CRLF. The first trace of a process sweeps old ".txt" files at exit from
 * _trace_ and WC, keeping read-only files, other extensions and the log of the current hour. Tests
 * skip if the hour changes during the run.
 */
#include "workdir/trace_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "base/process_time.h"
#include "platform/process.h"
#include "tests/support/utf16.h"
#include "tests/workdir/workdir_test_support.h"
#include "workdir/temp_folder.h"

namespace {

using namespace workdir_test;
using namespace std::string_literals;

std::string HourStamp() {
  const std::tm local = test_support::LocalTime(std::time(nullptr));
  char text[16] = {};
  std::strftime(text, sizeof text, "%m%d_%H", &local);
  return text;
}

// UTF-16LE bytes as text; false when they are not whole code units.
bool DecodeUtf16(const std::string& bytes, std::wstring& out) {
  // An odd byte count cannot be whole 16-bit code units.
  if (bytes.size() % 2 != 0) return false;
  out = test_support::DecodeUtf16(bytes);
  return true;
}

// Keeps every piece between separators, so text ending in sep yields a final empty piece:
// "a\r\nb\r\n" gives {"a", "b", ""}.
std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& sep) {
  std::vector<std::wstring> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find(sep, at);
    // When nothing is found, end - at wraps around and substr takes the rest of the text.
    out.push_back(text.substr(at, end - at));
    if (end == std::wstring::npos) return out;
    at = end + sep.size();
  }
}

// The trace writer keeps process-wide state (the first trace sweeps) and the
// sweep is carried out at exit: every trace here runs in a child process.
class TraceLogDeathTest : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    trace_ = root_ / "tmp" / "Vantre.tmp" / "_trace_";
    wc_ = trace_ / "WC";
  }
  fs::path trace_, wc_;
};

TEST_F(TraceLogDeathTest, ANewFileStartsWithTheMarkAndTheHeader) {
  const std::string hour = HourStamp();
  // All four messages are traced in one child, so they land in one file after a single header.
  EXPECT_EXIT(
      {
        const bool ok = Vantre_Trace(L"one\ntwo") && Vantre_Trace(L"three\r\nfour") &&
                        Vantre_Trace(L"cut"s + L'\0' + L"hidden") && Vantre_Trace(L"\U0001F600\u00e9");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (HourStamp() != hour) GTEST_SKIP() << "the hour changed during the test";
  const std::string bytes = ReadBytes(wc_ / (hour + ".txt"));
  ASSERT_GE(bytes.size(), 2u);
  // FF FE is the UTF-16LE byte order mark.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::wstring text;
  ASSERT_TRUE(DecodeUtf16(bytes.substr(2), text));
  // The surrogate pair is real UTF-16.
  EXPECT_NE(bytes.find("\x3D\xD8\x00\xDE"s), std::string::npos);

  const std::vector<std::wstring> records = Split(text, L"\r\n");
  // The header, four records and the empty piece after the last CRLF make six.
  ASSERT_EQ(records.size(), 6u) << N(text);
  EXPECT_EQ(records.back(), L"");
  const std::wregex time(L"\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}");
  const std::wstring program = platform::Process_ExecutablePath();
  // Ten fields: the time, the user name, the temporary folder, the working folder and the program
  // path, with empty fields between and after them.
  const std::vector<std::wstring> header = Split(records[0], L"\t");
  ASSERT_EQ(header.size(), 10u) << N(records[0]);
  EXPECT_TRUE(std::regex_match(header[0], time)) << N(header[0]);
  const std::vector<std::wstring> expected_header = {
      header[0], Get_user_name(), L"", GetTmpPath(), L"", GetCWD(), L"", program, L"", L""};
  EXPECT_EQ(header, expected_header);
  // The temporary folder as the system names it (Windows ends it with its separator).
  EXPECT_EQ(GetTmpPath().rfind(W(root_ / "tmp"), 0), 0u);

  const std::wstring name = W(test_support::PathFromUtf8(N(program)).filename());
  // In the log, a lone LF becomes one tab, CRLF becomes two, and a NUL ends the message.
  const std::vector<std::wstring> messages = {L"one\ttwo", L"three\t\tfour", L"cut", L"\U0001F600\u00e9"};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    const std::wstring& record = records[i + 1];
    // The first 19 characters are the "YYYY/MM/DD hh:mm:ss" time.
    ASSERT_GT(record.size(), 20u);
    EXPECT_TRUE(std::regex_match(record.substr(0, 19), time)) << N(record);
    EXPECT_EQ(record.substr(19), L"\t" + name + L"\t" + messages[i]);
  }
}

TEST_F(TraceLogDeathTest, OldLogsGoAtExitAndEverythingElseStays) {
  const std::string hour = HourStamp();
  fs::create_directories(wc_);
  const struct {
    fs::path file;
    int days;
    bool removed;
  } files[] = {
      {trace_ / "old.txt", 11, true},
      {trace_ / "recent.txt", 9, false},
      {wc_ / "old.txt", 11, true},
      {wc_ / "OLD2.TXT", 10, true},
      {wc_ / "readonly.txt", 11, false},
      {wc_ / "old.log", 11, false},
      // Named for this very hour, but of an earlier year: this run's
      // records go into it, so it must survive the exit.
      {wc_ / (hour + ".txt"), 365, false},
  };
  for (const auto& f : files) {
    // Each file holds a byte order mark and one "old" record, so the earlier content of this
    // hour's file can be recognised afterwards.
    WriteBytes(f.file, "\xFF\xFE" "o\0l\0d\0\r\0\n\0"s);
    SetAge(f.file, f.days);
  }
  // Taking away the owner's write permission keeps this file from the sweep even though it is old.
  fs::permissions(wc_ / "readonly.txt", fs::perms::owner_write, fs::perm_options::remove);

  EXPECT_EXIT(
      {
        const bool ok = Vantre_Trace(L"new record");
        std::exit(ok && fs::exists(wc_ / "old.txt") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  if (HourStamp() != hour) GTEST_SKIP() << "the hour changed during the test";
  for (const auto& f : files) {
    SCOPED_TRACE(f.file.string());
    EXPECT_EQ(fs::exists(f.file), !f.removed);
  }
  std::wstring text;
  ASSERT_TRUE(DecodeUtf16(ReadBytes(wc_ / (hour + ".txt")), text));
  // Appended to the old records, without a second header.
  EXPECT_EQ(text.substr(0, 6), L"\uFEFFold\r\n");
  EXPECT_NE(text.find(L"\tnew record\r\n"), std::wstring::npos) << N(text);
  // Three pieces (the old record, the new record and the empty tail) show that no second header
  // was written.
  EXPECT_EQ(Split(text, L"\r\n").size(), 3u);
}

TEST_F(TraceLogDeathTest, OnlyTheFirstTraceOfAProcessSweeps) {
  fs::create_directories(wc_);
  WriteBytes(wc_ / "before.txt", "x");
  SetAge(wc_ / "before.txt", 20);
  EXPECT_EXIT(
      {
        Vantre_Trace(L"first");
        WriteBytes(wc_ / "late.txt", "x");
        SetAge(wc_ / "late.txt", 20);
        Vantre_Trace(L"second");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(wc_ / "before.txt"));
  EXPECT_TRUE(fs::exists(wc_ / "late.txt"));

  // A process that traces nothing removes nothing.
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(wc_ / "late.txt"));
}

}  // namespace
