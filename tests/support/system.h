#pragma once
// Test support: the few calls tests make of the operating system for their
// own set-up (paths as the system under test names them, the environment,
// local time, standard streams pointed elsewhere). Each system implements
// them in system_posix.cpp or system_win.cpp.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

// `path` as the system under test names it: the UTF-8 bytes decoded (non-UTF-8
// ones carried) on POSIX, the path's own wide text on Windows.
std::wstring PathText(const std::filesystem::path& path);
// The way back, from the UTF-8 form of that text (any bytes on POSIX).
std::filesystem::path PathFromUtf8(const std::string& bytes);

// Environment variables of this process, names and values in UTF-8, seen
// alike by the C library and by the system's own calls. A nullopt value
// removes the variable.
std::optional<std::string> GetEnv(const std::string& name);
void PutEnv(const std::string& name, const std::optional<std::string>& value);

// The variable that decides the system's temporary folder for this process
// when a test sets it to a folder's PathText in UTF-8: TMPDIR on POSIX, TMP
// on Windows. (A program that Wine starts from Linux gets TMP from the test
// prefix's registry instead, which names FOLDWEB_TEST_TMP; Wine finds its
// own server through TMPDIR, so that one stays as it is.)
std::string TempFolderVariable();

std::tm LocalTime(std::time_t t);

// This process's id, for names no other run of the tests shares.
long ProcessId();

// True when the Windows build runs under Wine, whose system tables lack
// some of what Windows reports.
bool RunsUnderWine();

// File descriptors of the C library, for pointing 1 or 2 at a file.
int FileFd(std::FILE* file);
int DupFd(int fd);
void Dup2Fd(int from, int to);
void CloseFd(int fd);
// A pipe, its read end first; neither end is inherited by child processes.
// False when none could be made.
bool PipeFds(int ends[2]);
// Reads up to `size` bytes: the count read, 0 at the end, negative on failure.
long ReadFd(int fd, char* buffer, unsigned size);

}  // namespace test_support
