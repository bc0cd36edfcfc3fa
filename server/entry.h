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
