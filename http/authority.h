#pragma once
// Which names reach this server: the Host header and absolute-form targets
// must name it.
#include <string>
#include <string_view>

namespace http {

// True when `authority` ("host:port") names this server: 127.0.0.1 or
// localhost (any case) and exactly our port, written as `port_text`.
// Anything else may be a page of another site reaching us through a
// rebound DNS name.
bool Authority_IsOwn(std::string_view authority, const std::string& port_text);

// The raw URL of a request target: an origin-form target unchanged, an
// absolute-form one ("http://host:port/path?q") reduced to its path and
// query once its authority proved to be ours. Empty when the target is
// refused (another authority, `*`, `host:port`, another scheme).
std::string Authority_TargetPath(std::string_view target, const std::string& port_text);

}  // namespace http
