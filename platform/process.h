#pragma once
// What the process asks its environment: arguments, environment variables,
// its own executable, the current folder, the user, special folders.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The command-line arguments, decoded, the invocation name first; null until
// Process_RunWideMain has stored them.
const std::vector<std::wstring>* Process_Arguments();

// Decodes argv, stores it, makes SIGINT, SIGTERM and SIGHUP end the process
// by a normal exit (so exit handlers run), ignores SIGPIPE and SIGXFSZ (a
// write past the file-size limit fails instead of ending the server), and
// runs `wmain` with the decoded arguments. Returns what `wmain` returns.
int Process_RunWideMain(int argc, char** argv, int (*wmain)(int, wchar_t**));

// Raises the soft limit on open files to the hard limit. The common soft
// limit of 1024 is soon reached by a server whose downloads each hold a
// socket and a file. True when the soft limit is now as high as it may go:
// the hard limit, or the system's most (fs.nr_open) when that is unlimited.
bool Process_RaiseOpenFileLimit();

// How many files the process may hold open at once (the soft limit), for
// sizing what holds descriptors; the largest value when there is no limit.
std::uint64_t Process_OpenFileLimit();

// The value of an environment variable; nullopt when it is not set.
std::optional<std::wstring> Env_Get(const std::wstring& name);

// Full path of the running executable; empty when it cannot be read.
std::wstring Process_ExecutablePath();

// Current folder; empty when it cannot be read.
std::wstring Process_CurrentFolder();

// `path` as a full path: a relative one is taken against the current folder.
// On Windows the system's own rules give it its drive, turn '/' into '\\'
// and drop "." and ".." steps ("\\?\" paths stay as written); on Linux a
// leading "./" (which only says "here") is dropped and nothing else changes.
// `path` itself when the current folder cannot be read.
std::wstring Process_FullPath(const std::wstring& path);

// Login name of the effective user; empty when unknown.
std::wstring Process_UserName();

// The folder standing for a Windows special-folder id: 46 (documents shared
// by all users) is $XDG_CACHE_HOME, else $HOME/.cache; 36, 37, 38 are /usr,
// /usr/bin and /opt. Empty for any other id.
std::wstring Process_SpecialFolder(int csidl);

// The system's temporary folder as it names it; empty where the system has
// no such call and the environment alone decides (Linux).
std::wstring Process_TempPath();

// The long form of `path` (no 8.3 short names); `path` itself when there is
// none or the system has no short names.
std::wstring Process_LongPath(const std::wstring& path);

}  // namespace platform
