#include "platform/console.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fd_capture.h"
#include "tests/support/system.h"

namespace {

using platform::ConsoleStream;

TEST(ConsoleTest, WriteLineEscapesWhatWouldActOnATerminal) {
  struct Row {
    std::wstring text;
    std::string want;
  };
  const Row rows[] = {
      {L"plain", "plain\n"},
      {L"caf\u00e9 \u20ac", "caf\xC3\xA9 \xE2\x82\xAC\n"},
      {L"a\tb", "a\tb\n"},
      {L"\x1b[2J", "\\x1b[2J\n"},
      {L"a\rb\nc", "a\\x0db\\x0ac\n"},
      {std::wstring(L"a\0b", 3), "a\\x00b\n"},
      {L"\x7f\x80\x9b\x9f\xa0", "\\x7f\\x80\\x9b\\x9f\xC2\xA0\n"},
      // Bytes carried from non-UTF-8 names.
      {std::wstring{L'x', static_cast<wchar_t>(0xDCE9)}, "x\\xe9\n"},
      {std::wstring{static_cast<wchar_t>(0xD800)}, "\xEF\xBF\xBD\n"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    FdCapture err(2);
    platform::Console_WriteLine(ConsoleStream::Err, rows[i].text);
    EXPECT_EQ(err.Take(), rows[i].want);
  }
}

TEST(ConsoleTest, StreamsGoToTheirDescriptors) {
  FdCapture out(1);
  FdCapture err(2);
  platform::Console_WriteLine(ConsoleStream::Out, L"to out");
  platform::Console_WriteLine(ConsoleStream::Err, L"to err");
  EXPECT_EQ(err.Take(), "to err\n");
  EXPECT_EQ(out.Take(), "to out\n");
}

TEST(ConsoleTest, WriteKeepsTheTextAsItIs) {
  FdCapture err(2);
  platform::Console_Write(ConsoleStream::Err, L"line\r");
  platform::Console_Write(ConsoleStream::Err, L"  \u00e9\r");
  EXPECT_EQ(err.Take(), "line\r  \xC3\xA9\r");
}

// Points descriptors 1 and 2 at one pipe for as long as it lives, and
// reads what comes out on a thread of its own once told to.
class SharedPipe {
 public:
  SharedPipe() {
    platform::Console_Flush(10000);
    if (!test_support::PipeFds(ends_)) return;
    saved_out_ = test_support::DupFd(1);
    saved_err_ = test_support::DupFd(2);
    test_support::Dup2Fd(ends_[1], 1);
    test_support::Dup2Fd(ends_[1], 2);
  }
  ~SharedPipe() {
    StartReading();
    Restore();
    if (reader_.joinable()) reader_.join();
    test_support::CloseFd(ends_[0]);
  }
  SharedPipe(const SharedPipe&) = delete;
  SharedPipe& operator=(const SharedPipe&) = delete;

  void StartReading() {
    if (reader_.joinable()) return;
    reader_ = std::thread([this] {
      char buffer[65536];
      for (long n; (n = test_support::ReadFd(ends_[0], buffer, sizeof buffer)) > 0;) {
        std::lock_guard<std::mutex> lock(mutex_);
        read_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }

  // Everything read once `last` has come out, or after 10 s.
  std::string ReadUntil(const std::string& last) {
    StartReading();
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (read_.find(last) != std::string::npos) return read_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return read_;
  }

  // Puts descriptors 1 and 2 back; the reader then sees the end.
  void Restore() {
    if (saved_out_ < 0) return;
    platform::Console_Flush(10000);
    test_support::Dup2Fd(saved_out_, 1);
    test_support::Dup2Fd(saved_err_, 2);
    test_support::CloseFd(saved_out_);
    test_support::CloseFd(saved_err_);
    test_support::CloseFd(ends_[1]);
    saved_out_ = saved_err_ = -1;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_out_ = -1;
  int saved_err_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string read_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Through a pipe, as to a program reading the output, text comes out as
// its UTF-8 bytes whatever code page a console would have.
TEST(ConsoleTest, APipeGetsUtf8) {
  SharedPipe pipe;
  platform::Console_WriteLine(ConsoleStream::Out, L"\u0436 \u20ac \U0001F600 caf\u00e9");
  EXPECT_TRUE(platform::Console_Flush(10000));
  EXPECT_EQ(pipe.ReadUntil("\n"), "\xD0\xB6 \xE2\x82\xAC \xF0\x9F\x98\x80 caf\xC3\xA9\n");
}

// Lines are written by a thread of their own; the two streams still come
// out in the order they were written, as on one terminal.
TEST(ConsoleTest, BothStreamsKeepTheirOrder) {
  SharedPipe pipe;
  pipe.StartReading();
  std::vector<std::string> want;
  for (int i = 0; i < 200; ++i) {
    const ConsoleStream stream = i % 3 == 0 ? ConsoleStream::Err : ConsoleStream::Out;
    platform::Console_WriteLine(stream, L"line " + std::to_wstring(i));
    want.push_back("line " + std::to_string(i));
  }
  EXPECT_TRUE(platform::Console_Flush(10000));
  EXPECT_EQ(Lines(pipe.ReadUntil("line 199\n")), want);
}

// A console nobody reads (a pipe not drained, a terminal stopped with
// Ctrl+S) never holds up the caller. What does not fit while it is stuck is
// left out; once it drains, one line says how many, and the lines kept are
// in their order, those before the gap and those after it.
TEST(ConsoleTest, AConsoleNobodyReadsHoldsUpNoCaller) {
  SharedPipe pipe;
  constexpr int kLines = 4000;  // 4 MB: far more than the pipe and the queue hold
  const std::wstring filler(1000, L'x');
  auto writes = std::async(std::launch::async, [&] {
    for (int i = 0; i < kLines; ++i) {
      platform::Console_WriteLine(ConsoleStream::Out, std::to_wstring(i) + L" " + filler);
    }
  });
  const bool returned = writes.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "a write waited on the console";
  EXPECT_FALSE(platform::Console_Flush(100));  // nothing drains it yet

  const std::string text = pipe.ReadUntil("left out");
  writes.wait();
  platform::Console_WriteLine(ConsoleStream::Err, L"after the gap");
  const std::vector<std::string> lines = Lines(pipe.ReadUntil("after the gap\n"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "after the gap");
  const std::string& notice = lines[lines.size() - 2];
  std::size_t kept = 0;
  for (; kept + 2 < lines.size(); ++kept) {
    ASSERT_EQ(lines[kept], std::to_string(kept) + " " + std::string(1000, 'x')) << "line " << kept;
  }
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, static_cast<std::size_t>(kLines));
  EXPECT_EQ(notice, "foldweb: " + std::to_string(kLines - kept) +
                        " lines of console output left out: the console did not take them in time");
}

// A normal exit waits for the lines still queued.
TEST(ConsoleTest, LinesWrittenBeforeExitComeOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 2000; ++i) {
          platform::Console_WriteLine(ConsoleStream::Err, L"line " + std::to_wstring(i));
        }
        std::exit(0);
      },
      // The order is the writer's (tested above): here the last line matters.
      ::testing::ExitedWithCode(0), "line 1998\nline 1999\n");
}

}  // namespace

namespace {

// Only a console that is the program's own, and that both shows its output
// and gives it keys, is held open after an error: a console a shell shares
// stays open by itself, and a pipe or a file has nobody to press a key.
TEST(ConsoleTest, HoldsOnErrorOnlyForAConsoleOfItsOwn) {
  struct Row {
    std::uint32_t processes;
    bool input;
    bool output;
    bool holds;
  };
  const Row rows[] = {
      {1, true, true, true},    // started from Explorer
      {2, true, true, false},   // from cmd or PowerShell
      {3, true, true, false},   // from a batch file run by cmd
      {0, true, true, false},   // no console at all
      {1, false, true, false},  // input from a file or pipe
      {1, true, false, false},  // output to a pipe
      {1, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.processes << " " << row.input << " " << row.output);
    EXPECT_EQ(platform::Console_HoldsOnError({row.processes, row.input, row.output}), row.holds);
  }
}

// The tests run with their output to CTest's pipes: never held open.
TEST(ConsoleTest, APipedRunIsNeverHeldOpen) {
  EXPECT_FALSE(platform::Console_HoldsOnError(platform::Console_Share()));
}

}  // namespace
