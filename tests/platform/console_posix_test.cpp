#include "platform/console.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::ConsoleStream;

// In a child made by fork() alone (a "fast" death test), whose writer
// thread stayed behind in the parent, lines come out all the same.
TEST(ConsolePosixTest, LinesWrittenInAForkedChildComeOut) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator lock can be held by another of the parent's
  // threads at the fork; its leak check at the child's exit then waits on it
  // for good. The normal build runs this test.
  GTEST_SKIP() << "a forked child of a threaded process can deadlock in the sanitizer's allocator";
#endif
  platform::Console_WriteLine(ConsoleStream::Err, L"the parent's writer is running");
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 2000; ++i) {
          platform::Console_WriteLine(ConsoleStream::Err, L"line " + std::to_wstring(i));
        }
        std::exit(0);
      },
      // (LeakSanitizer may add a line of its own about the parent's threads.)
      ::testing::ExitedWithCode(0), "line 0\nline 1\n(.|\n)*line 1998\nline 1999\n");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
}

}  // namespace
