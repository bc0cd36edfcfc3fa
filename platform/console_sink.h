#pragma once
// What the console writer needs of the system: writing a line's bytes to a
// stream, a thread of its own, and a fresh start in a forked child.
#include <string>

#include "platform/console.h"

namespace platform {

// Writes all of `bytes` (UTF-8) to the stream; failures are ignored, as there
// is nowhere left to report them.
void ConsoleSink_WriteAll(ConsoleStream stream, const std::string& bytes);

// Runs `run(arg)` on a detached thread that takes no signals. False when no
// thread could be started.
bool ConsoleSink_StartWriter(void (*run)(void*), void* arg);

// Has `fresh` called in the child of a fork, where there is no writer
// thread; a system without fork ignores it.
void ConsoleSink_AfterForkInChild(void (*fresh)());

}  // namespace platform
