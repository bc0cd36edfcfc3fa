#include "server/entry.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/convert.h"
#include "base/file_stat.h"
#include "base/path.h"
#include "base/process_time.h"
#include "desktop/pickers.h"
#include "desktop/shell_exec.h"
#include "http/listener.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/separator.h"
#include "server/request_loop.h"
#include "workdir/file_version.h"

namespace {

// What the command line asks for. Options come before the folder or file;
// "--" ends them, so "foldweb -- -x" and "foldweb ./-x" serve a folder "-x".
enum class Command_option { Serve, Help, Version, Unknown };

struct Command_line {
  Command_option option = Command_option::Serve;
  wstring unknown;                // the first unknown option
  std::vector<wstring> operands;  // only the first is ever served
};

Command_line Read_command_line(int argc, wchar_t** argv) {
  Command_line line;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const wstring arg = argv[i];
    if (options_ended || arg.empty() || arg[0] != L'-') {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == L"--") {
      options_ended = true;
    } else if (line.option == Command_option::Serve) {
      // The first option decides; an unknown one is never taken for a folder.
      if (arg == L"-h" || arg == L"--help") {
        line.option = Command_option::Help;
      } else if (arg == L"-V" || arg == L"--version") {
        line.option = Command_option::Version;
      } else {
        line.option = Command_option::Unknown;
        line.unknown = arg;
      }
    }
  }
  return line;
}

const wchar_t* const kSynopsis[] = {
    L"Usage: foldweb [--] [FOLDER | FILE]",
    L"       foldweb -h | --help | -V | --version",
};

void Print_usage() {
  static const wchar_t* const kUsage[] = {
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
  for (const wchar_t* line : kSynopsis) platform::Console_WriteLine(platform::ConsoleStream::Out, line);
  for (const wchar_t* line : kUsage) platform::Console_WriteLine(platform::ConsoleStream::Out, line);
}

// An unknown option ends the run before anything is served: taken for a
// folder name, "-h" or a typo would serve the current folder.
void Print_unknown_option(const wstring& option) {
  platform::Console_WriteLine(platform::ConsoleStream::Err, L"foldweb: unknown option " + option);
  for (const wchar_t* line : kSynopsis) platform::Console_WriteLine(platform::ConsoleStream::Err, line);
  platform::Console_WriteLine(platform::ConsoleStream::Err, L"Try 'foldweb --help' for more.");
}

// The version comes from the program's own version record, so a renamed or
// installed copy reports the build it is. False when the record is missing.
bool Print_version() {
  const wstring program = Get_module_name(nullptr);
  FVersion record(program);
  wstring version = record.GetProductVersion();
  if (version.empty()) version = record.GetFileVersion();
  if (version.empty()) {
    platform::Console_WriteLine(platform::ConsoleStream::Err, L"foldweb: no version record in " + program);
    return false;
  }
  wstring name = record.GetProductName();
  if (name.empty()) name = L"foldweb";
  platform::Console_WriteLine(platform::ConsoleStream::Out, name + L" " + version);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::setlocale(LC_ALL, "");
  const Command_line line = Read_command_line(argc, argv);
  switch (line.option) {
    case Command_option::Help:
      Print_usage();
      return 0;
    case Command_option::Version:
      return Print_version() ? 0 : 1;
    case Command_option::Unknown:
      Print_unknown_option(line.unknown);
      return 2;
    case Command_option::Serve:
      break;
  }
  if (!line.operands.empty()) {
    // Only the first operand is ever served: the loop does not return.
    for (const wstring& operand : line.operands) {
      if (!start_web_server(operand)) return 1;
    }
    return 0;
  }
  const wstring chosen = ask_path(false);
  if (chosen.empty()) return 0;
  return start_web_server(chosen) ? 0 : 1;
}

namespace {

// A relative argument is taken against the current folder: the folder part
// of a bare name would otherwise be the root of the file system.
// A leading "./" only says "here" (it is how a folder named "--help" is
// reached) and is dropped, so the served folder reads as the user expects.
wstring Absolute_path(const wstring& str) {
  if (platform::Path_IsAbsolute(str)) return str;
  const wstring cwd = GetCWD();
  if (cwd.empty()) return str;
  if (str == L"." || str == L"./") return cwd;
  std::size_t start = 0;
  while (str.compare(start, 2, L"./") == 0 && start + 2 < str.size()) start += 2;
  return Path_AddLastSP(cwd, platform::kPathSeparator) + str.substr(start);
}

}  // namespace

std::uint16_t Port_from_tick(std::uint32_t tick) { return static_cast<std::uint16_t>((tick & 0x1FFF) + kFirstPort); }

std::uint16_t Next_port(std::uint16_t port) {
  return port >= kLastPort || port < kFirstPort ? kFirstPort : static_cast<std::uint16_t>(port + 1);
}

bool Listen_from(http::HttpListener& listener, std::uint16_t& port, wstring& reason) {
  for (int tried = 0; tried <= kLastPort - kFirstPort; ++tried, port = Next_port(port)) {
    listener.AddPrefix(Server_address(port));
    switch (listener.Start(reason)) {
      case http::ListenStart::kListening:
        return true;
      case http::ListenStart::kFailed:
        return false;
      case http::ListenStart::kPortInUse:
        break;  // another program, or another foldweb started in the same tick
    }
  }
  reason = L"cannot listen on 127.0.0.1: every port from " + To_tstring(kFirstPort, 10) + L" to " +
           To_tstring(kLastPort, 10) + L" is in use";
  return false;
}

bool start_web_server(const wstring& str) {
  const wstring named = Absolute_path(str);
  // NOTE: the path functions take '\' for a separator, so where it is not the
  // system's own, a name holding one would stand for another folder; that
  // folder is never served instead.
  if (platform::kPathSeparator != L'\\' && named.find(L'\\') != wstring::npos) {
    platform::Console_WriteLine(platform::ConsoleStream::Err,
                                L"foldweb: cannot serve " + named + L": a name holding a backslash is not supported");
    return false;
  }
  wstring folder = Path_DelLastSP(named);
  if (!F_Stat::IsDirectory(folder.c_str())) folder = Path_GetDir(folder);
  platform::Console_WriteLine(platform::ConsoleStream::Err, folder);

  // Every download holds a socket and a file: at the common soft limit of
  // 1024 a few hundred of them used up the descriptors pages are written
  // with. The listener sizes its connection cap from the raised limit.
  platform::Process_RaiseOpenFileLimit();

  // The browser is sent only to a server that already listens: opening it
  // first gave "connection refused", or another program's page on a taken port.
  http::HttpListener listener;
  std::uint16_t port = Port_from_tick(platform::Clock_TickCount());
  wstring reason;
  if (!Listen_from(listener, port, reason)) {
    platform::Console_WriteLine(platform::ConsoleStream::Err, L"foldweb: " + reason);
    return false;
  }
  const wstring address = Server_address(port);
  platform::Console_WriteLine(platform::ConsoleStream::Out, address);
  {
    // A refused launch is reported by the launcher; serving goes on.
    S_Exec exec;
    exec.SetFile(address.c_str());
    exec.Execute();
  }
  return web_server(folder, port, listener);
}
