#pragma once
// The console: standard output and the error stream, as UTF-8.
//
// Writing never waits on the console: lines are handed to a writer of their
// own and keep their order, across both streams. When the console does not
// take them (a terminal stopped with Ctrl+S, a pipe nobody reads) and about
// a megabyte is waiting, further lines are left out until it has taken the
// rest; one line on the error stream then says how many. A normal exit waits
// up to 2 s for what is left.
#include <cstdint>
#include <string>

namespace platform {

enum class ConsoleStream { Out, Err };

// Writes the text and a line end in one write. Characters that would act on
// a terminal (C0 controls but tab, DEL, C1 controls) and bytes carried from
// non-UTF-8 names are shown escaped as \xNN, never raw.
void Console_WriteLine(ConsoleStream stream, const std::wstring& text);

// Writes the text as it is, without a line end: the progress display
// redraws its line with a carriage return.
void Console_Write(ConsoleStream stream, const std::wstring& text);

// Waits until everything handed over so far has been written, for at most
// `wait_ms` milliseconds. True when it has.
bool Console_Flush(std::uint32_t wait_ms);

// Titles the console's window; nothing where the console is a terminal the
// program does not own (Linux).
void Console_SetTitle(const std::wstring& title);

// Whom the console is shared with, and what the standard streams are.
struct ConsoleShare {
  std::uint32_t processes = 0;     // attached to the console, this one included; 0 for none
  bool input_is_console = false;   // standard input reads its keys
  bool output_is_console = false;  // standard output and the error stream show on it
};
ConsoleShare Console_Share();

// True when a program that ends with an error should wait for a key first:
// its console is its own (no shell or script shares it, as when Explorer
// starts it) and both shows the output and gives the keys, so the window
// would close before the message could be read. Never for a pipe.
bool Console_HoldsOnError(const ConsoleShare& share);

// Waits until a key is pressed on the console's input.
void Console_WaitForKey();

}  // namespace platform
