#pragma once
// Opening an address or document with the user's associated application,
// and starting a program the same detached way.
#include <string>
#include <vector>

namespace platform {

// Opens `target` with the application associated with it and never waits
// for that application. Returns the result in the Windows shell's terms:
// above 32 when launched, else the reason. On Windows that is the shell's
// own result. Elsewhere `xdg-open target` (found on PATH) is started with
// standard input from /dev/null and its output discarded: 33 when launched
// (or still running after 10 s: it may be the browser itself, started
// cold), 31 when no opener could be started or it exited 3, 2 when it
// exited 2, 1 for any other failure. It may take that long: call it where
// nothing waits on it.
int Launch_Open(const std::wstring& target);

// One request to the shell: a verb, the item to open, parameters for it, the
// folder it starts in and how its window shows. A null item is unset, which
// differs from an empty one.
struct ShellRequest {
  const wchar_t* verb = nullptr;  // null: the item's default verb
  const wchar_t* item = nullptr;
  const wchar_t* parameters = nullptr;
  const wchar_t* directory = nullptr;
  int show = 1;  // a normal window
};

// Carries out `request` with the user's associated application. Returns the
// result in the Windows shell's terms: above 32 when launched, else the
// reason. A null item gives 2. On Windows the request goes to the shell
// as it is. Elsewhere a verb other than "open" or "explore" (any case) 31,
// as no application takes it; a program file, unless the verb is
// "explore", is run as Launch_Run runs it with the parameters as its one
// argument (none when they are empty); anything else goes to Launch_Open.
// The directory and the show command have no counterpart there.
int Launch_Shell(const ShellRequest& request);

// The program that shows a folder in the user's file manager.
#ifdef _WIN32
inline constexpr const wchar_t* kFileManager = L"explorer.exe";
#else
inline constexpr const wchar_t* kFileManager = L"xdg-open";
#endif

// Starts the program file at `program` (a path, never searched on PATH) with
// `arguments`, each reaching it as one argument untouched by any shell, with
// its standard streams on the null device, not waiting for it: an exit
// within a short wait maps as the opener's does elsewhere (0 launched, 2,
// 3 as 31, else 1); still running counts as launched. A program that cannot be started gives 2 (no such file), 5
// (not permitted), 11 (not a program this system can run), 8 (out of
// memory) or 1.
int Launch_Run(const std::wstring& program, const std::vector<std::wstring>& arguments);

// True when `path` names a regular file (after following links) that this
// process may run: on Windows a file named ".exe" or ".com".
bool Launch_IsProgram(const std::wstring& path);

}  // namespace platform
