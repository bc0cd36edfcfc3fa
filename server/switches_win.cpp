/*
 * Gives the Windows wording of the switches and help. Switch_Named first checks the POSIX
 * spellings exactly, then the slash spellings and "-?" after folding to lower case. Switch_IsOne
 * builds on Switch_Named: an argument beginning with '/' counts as a switch when it names a known
 * switch or when nothing of that name exists. The tables are static and returned as spans over
 * their whole length.
 */
#include "server/switches.h"

#include "base/strings.h"
#include "platform/fs.h"

namespace {

const wchar_t* const kSynopsis[] = {
    L"Usage: foldweb [--] [FOLDER | FILE]",
    L"       foldweb /? | -h | --help | /v | -V | --version",
};

const wchar_t* const kUsage[] = {
    L"",
    L"Serves FOLDER, or the folder that holds FILE, on http://127.0.0.1:PORT/",
    L"and opens your browser on it; with no argument it asks for a file.",
    L"A drive's root is served when it is named itself: foldweb D:\\",
    L"Files come back as they are; every other address gets an index page",
    L"that links the parent folder, the sub-folders and the HTML pages.",
    L"Only this computer can connect.",
    L"",
    L"Prints the served folder, the address and, for every request, its URL",
    L"and local path.",
    L"",
    L"Writes, under %TMP% (the temporary folder Windows names):",
    L"  %TMP%\\Vantre.tmp\\foldweb\\YYYYMMDD\\PORT_NNNN.htm  every index page, kept",
    L"  %TMP%\\Vantre.tmp\\_trace_\\WC\\MMDD_HH.txt          failed browser launches",
    L"",
    L"Runs until stopped: Ctrl+C or close this window to stop it.",
    L"",
    L"  /?, -h, --help     show this help and end",
    L"  /v, -V, --version  show the version and end",
    L"  --                 end of options: a folder named -x is served with",
    L"                     'foldweb -- -x' or 'foldweb .\\-x'",
    L"",
    L"More in the README that comes with foldweb.",
};

}  // namespace

Switch Switch_Named(const wstring& arg) {
  if (arg == L"-h" || arg == L"--help") return Switch::Help;
  if (arg == L"-V" || arg == L"--version") return Switch::Version;
  // Windows' own programs take these in any case.
  const wstring folded = String_ToLower(arg);
  if (folded == L"/?" || folded == L"-?" || folded == L"/h" || folded == L"/help") return Switch::Help;
  if (folded == L"/v" || folded == L"/version") return Switch::Version;
  return Switch::Unknown;
}

std::span<const wchar_t* const> Switch_Synopsis() { return kSynopsis; }

std::span<const wchar_t* const> Switch_Usage() { return kUsage; }

// NOTE: "/x" is also the root-relative path \x of the current drive; an
// unknown switch that names something there is taken for that name.
bool Switch_IsOne(const wstring& arg) {
  // An empty argument is read as no switch, so it goes on as a folder name.
  if (arg.empty()) return false;
  if (arg[0] == L'-') return true;
  // A known slash switch wins even when something of that name exists: "/v" is Version whatever \v
  // is. An unknown "/x" is a switch only when Fs_Exists reports nothing named "/x"; otherwise it
  // stays a path.
  return arg[0] == L'/' && (Switch_Named(arg) != Switch::Unknown || !platform::Fs_Exists(arg));
}

const wchar_t* Switch_HelpHint() { return L"Try 'foldweb /?' for more."; }

const wchar_t* Switch_StopHint() { return L"Press Ctrl+C or close this window to stop foldweb."; }
