#pragma once
// The command line's switches and the help, in the words of the system's
// own programs: on Linux "-h" and "--help", $TMPDIR and signals; on Windows
// also "/?", %TMP%, paths with '\' and a console window to close.
#include <span>

#include "base/types.h"

enum class Switch { Help, Version, Unknown };

// True when `arg` is to be read as a switch rather than a folder: it
// begins with '-' or, on Windows, with '/' and names no existing file or
// folder of the current drive.
bool Switch_IsOne(const wstring& arg);

// What the switch `arg` asks for.
Switch Switch_Named(const wstring& arg);

// The synopsis, shown first in the help and after an unknown switch.
std::span<const wchar_t* const> Switch_Synopsis();

// The help after the synopsis.
std::span<const wchar_t* const> Switch_Usage();

// The line after an unknown switch, naming the help.
const wchar_t* Switch_HelpHint();

// The line after the server's address: how to stop it.
const wchar_t* Switch_StopHint();
