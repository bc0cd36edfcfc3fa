#include "server/entry.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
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
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/separator.h"
#include "server/request_loop.h"
#include "server/switches.h"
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
    if (options_ended || !Switch_IsOne(arg)) {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == L"--") {
      options_ended = true;
    } else if (line.option == Command_option::Serve) {
      // The first option decides; an unknown one is never taken for a folder.
      switch (Switch_Named(arg)) {
        case Switch::Help:
          line.option = Command_option::Help;
          break;
        case Switch::Version:
          line.option = Command_option::Version;
          break;
        case Switch::Unknown:
          line.option = Command_option::Unknown;
          line.unknown = arg;
          break;
      }
    }
  }
  return line;
}

void Print_usage() {
  for (const wchar_t* line : Switch_Synopsis())
    platform::Console_WriteLine(platform::ConsoleStream::Out, line);
  for (const wchar_t* line : Switch_Usage()) platform::Console_WriteLine(platform::ConsoleStream::Out, line);
}

// An unknown option ends the run before anything is served: taken for a
// folder name, "-h" or a typo would serve the current folder (and "/?" on
// Windows the root of the current drive).
void Print_unknown_option(const wstring& option) {
  platform::Console_WriteLine(platform::ConsoleStream::Err, L"foldweb: unknown option " + option);
  for (const wchar_t* line : Switch_Synopsis())
    platform::Console_WriteLine(platform::ConsoleStream::Err, line);
  platform::Console_WriteLine(platform::ConsoleStream::Err, Switch_HelpHint());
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

int Run(int argc, wchar_t** argv) {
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

// Started from Explorer, the console window is the program's own and closes
// with it: the message that says why it ended would go with it unread.
void Hold_window_after_error() {
  if (!platform::Console_HoldsOnError(platform::Console_Share())) return;
  platform::Console_WriteLine(platform::ConsoleStream::Err, L"Press any key to close this window");
  platform::Console_Flush(2000);
  platform::Console_WaitForKey();
}

// Opens the browser on `address` from a thread of its own, so the loop
// answers the browser's first request while the opener still runs: xdg-open
// stays while a browser that was not running starts, and ShellExecuteW can
// block as long. A refused launch is reported by the launcher (trace log and
// console); serving goes on either way.
// NOTE: the thread is detached, not joined at exit: joining would hold up
// Ctrl+C for as long as a slow opener runs. It owns its copy of the address
// and shares nothing with the loop; what it reaches of the process (console
// queue, argument list, removal list) is never destroyed and takes callers
// from any thread, so the exit handlers may run while it still waits.
void Open_browser(const wstring& address) {
  const auto launch = [](const wstring& item) {
    S_Exec exec;
    exec.SetFile(item.c_str());
    exec.Execute();
  };
  try {
    std::thread(launch, address).detach();
  } catch (const std::system_error&) {
    launch(address);  // no thread to spare: the first page waits for the opener
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::setlocale(LC_ALL, "");
  const int status = Run(argc, argv);
  // A cancelled dialog is no error; a dialog that could not be shown is.
  if (status != 0 || ask_path_failed()) Hold_window_after_error();
  return status;
}

Served_folder Folder_to_serve(const wstring& argument) {
  constexpr wchar_t sp = platform::kPathSeparator;
  Served_folder served;
  wstring arg = argument;
  // NOTE: the run-time reads the backslash of a quoted "C:\sub dir\" as
  // escaping the closing quote, and hands over C:\sub dir". No Windows name
  // holds '"': that quote is what is left of the trailing separator.
  if (sp == L'\\' && !arg.empty() && arg.back() == L'"') arg.pop_back();
  // "D:" alone names the drive, not the folder last current on it.
  if (platform::Path_IsRoot(arg) && !Path_LastIsSP(arg)) arg += sp;
  const wstring named = platform::Process_FullPath(arg);
  // NOTE: the path functions take '\' for a separator, so where it is not the
  // system's own, a name holding one would stand for another folder; that
  // folder is never served instead.
  if (sp != L'\\' && named.find(L'\\') != wstring::npos) {
    served.refusal = L"foldweb: cannot serve " + named + L": a name holding a backslash is not supported";
    return served;
  }
  wstring folder = platform::Path_IsRoot(named) ? named : Path_DelLastSP(named);
  bool names_something = true;
  if (!platform::Path_IsRoot(folder) && !F_Stat::IsDirectory(folder.c_str())) {
    names_something = platform::Fs_Exists(folder);
    folder = Path_GetDir(folder);
    // The folder part of a name in a root is that root, separator and all:
    // "D:" alone would be the folder current on D:, "" no folder at all.
    const std::size_t root = platform::Path_RootLength(named);
    if (folder.size() <= root) folder = named.substr(0, root);
  }
  if (folder.empty()) {
    served.refusal = L"foldweb: cannot serve " + argument + L": it names no folder";
    return served;
  }
  if (platform::Path_IsRoot(folder)) {
    // A whole drive is served only when the argument names it: not the
    // current drive's root for "\x" (or "/?"), nor a root reached through a
    // name that does not exist (a typo of "/docs").
    if (platform::Path_RootLength(arg) > 0 && !platform::Path_RootIsComplete(arg)) {
      served.refusal =
          L"foldweb: cannot serve " + argument +
          L": it does not say which drive; name the folder with its drive, or the drive's root " +
          L"itself (" + Path_AddLastSP(folder, sp) + L")";
      return served;
    }
    if (!names_something) {
      served.refusal = L"foldweb: cannot serve " + argument +
                       L": no such file or folder, and the folder it would lie in is the root " +
                       Path_AddLastSP(folder, sp) + L"; name the root itself to serve it";
      return served;
    }
    served.shown = Path_AddLastSP(folder, sp);
    // Request paths begin with a separator of their own.
    served.joined = Path_DelLastSP(served.shown);
  } else {
    served.shown = folder;
    served.joined = folder;
  }
  return served;
}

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
  const Served_folder served = Folder_to_serve(str);
  if (!served.refusal.empty()) {
    platform::Console_WriteLine(platform::ConsoleStream::Err, served.refusal);
    return false;
  }
  platform::Console_WriteLine(platform::ConsoleStream::Err, served.shown);
  platform::Console_SetTitle(L"foldweb - " + served.shown);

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
  platform::Console_WriteLine(platform::ConsoleStream::Err, Switch_StopHint());
  Open_browser(address);
  return web_server(served.joined, port, listener);
}
