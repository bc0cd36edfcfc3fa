/*
 * Gives the POSIX wording of the command line's switches and help. Any argument that begins with
 * '-' is a switch, and only four spellings name something: -h, --help, -V and --version, compared
 * exactly with case included. The synopsis and help are static tables handed out as spans, so
 * callers print them line by line without copying.
 */
#include "server/switches.h"

namespace {

const wchar_t* const kSynopsis[] = {
    L"Usage: foldweb [--] [FOLDER | FILE]",
    L"       foldweb -h | --help | -V | --version",
};

// Each entry is one output line, and the empty strings are the blank lines between paragraphs.
const wchar_t* const kUsage[] = {
    L"",
    L"Serves FOLDER, or the folder that holds FILE, on http://127.0.0.1:PORT/",
    L"and opens your browser on it; with no argument it asks for a file.",
    L"Files come back as they are; every other address gets an index page",
    L"that links the parent folder, the sub-folders and the HTML pages.",
    L"Only this computer can connect.",
    L"",
    L"Prints the served folder on the error stream, then the address and, for",
    L"every request, its URL and local path on standard output.",
    L"",
    L"Writes, under TEMP (the first of $TMP, $TMPDIR, $TEMP that is set,",
    L"else /tmp/$USER):",
    L"  TEMP/Vantre.tmp/foldweb/YYYYMMDD/PORT_NNNN.htm  every index page, kept",
    L"  TEMP/Vantre.tmp/_trace_/WC/MMDD_HH.txt          failed browser launches",
    L"",
    L"Runs until stopped: press Ctrl+C in its terminal, or send SIGTERM.",
    L"",
    L"  -h, --help     show this help and end",
    L"  -V, --version  show the version and end",
    L"  --             end of options: a folder named -x is served with",
    L"                 'foldweb -- -x' or 'foldweb ./-x'",
    L"",
    L"More in the manual: man foldweb",
};

}  // namespace

// An empty argument is no switch. "--" also begins with '-', and Switch_Named gives Unknown for
// it, so these functions give it no meaning of their own.
bool Switch_IsOne(const wstring& arg) { return !arg.empty() && arg[0] == L'-'; }

Switch Switch_Named(const wstring& arg) {
  // Matching is exact: "-H" or "--Help" falls through to Unknown.
  if (arg == L"-h" || arg == L"--help") return Switch::Help;
  if (arg == L"-V" || arg == L"--version") return Switch::Version;
  return Switch::Unknown;
}

std::span<const wchar_t* const> Switch_Synopsis() { return kSynopsis; }

std::span<const wchar_t* const> Switch_Usage() { return kUsage; }

const wchar_t* Switch_HelpHint() { return L"Try 'foldweb --help' for more."; }

const wchar_t* Switch_StopHint() { return L"Press Ctrl+C to stop foldweb."; }
