#pragma once
#include <cstdint>

#include "base/types.h"
#include "http/listener.h"

// The program: serves the folder named by the first argument or, with none,
// the folder of a file the user picks.
int wmain(int argc, wchar_t** argv);

// Serves the folder `str` names (or the folder of the file it names). Does
// not return while serving; false when the server could not start.
bool start_web_server(const wstring& str);

// The folder an argument of the command line names to serve: the folder
// itself, or the folder that holds the file (or the name that does not
// exist) it names. A drive's root is served only when the argument names it
// ("D:", "D:\", "\\?\D:\", "\\server\share\", "/") or a file in it; never
// the root of the current drive for a name without a drive ("\x"), nor a
// root reached through a name that does not exist.
struct Served_folder {
  wstring shown;    // as printed: a root keeps its separator ("D:\", "/")
  wstring joined;   // what request paths are put after: no trailing separator
  wstring refusal;  // the line that says why nothing is served; empty if served
};
Served_folder Folder_to_serve(const wstring& argument);

// The ports foldweb serves on.
inline constexpr std::uint16_t kFirstPort = 50000;
inline constexpr std::uint16_t kLastPort = 58191;

// The port for a tick count: its low 13 bits plus 50000 (50000 to 58191).
std::uint16_t Port_from_tick(std::uint32_t tick);

// The port tried after `port`: the next one, and 50000 after 58191.
std::uint16_t Next_port(std::uint16_t port);

// Starts `listener` on `port` or, while another socket holds that one, on
// the next port of the range, through the whole range. On success `port` is
// the port listened on. False when no port could be listened on (every one
// in use, or a failure that another port would not mend); `reason` says why.
bool Listen_from(http::HttpListener& listener, std::uint16_t& port, wstring& reason);
