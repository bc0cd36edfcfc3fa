/*
 * Checks whether a host and port name this server on the loopback. Reduces a request target to its
 * path, or to empty text when it is neither a path nor an http address of this server.
 */
#include "http/authority.h"

#include <string>
#include <string_view>

#include "http/text.h"

namespace http {

bool Authority_IsOwn(std::string_view authority, const std::string& port_text) {
  // The last colon is used, so the port is the text after it. Text with no colon has no port and
  // is not this server.
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  const auto host = authority.substr(0, colon);
  const auto port = authority.substr(colon + 1);
  return port == port_text && (host == "127.0.0.1" || Text_EqualsNoCase(host, "localhost"));
}

std::string Authority_TargetPath(std::string_view target, const std::string& port_text) {
  if (!target.empty() && target.front() == '/') return std::string(target);
  constexpr std::string_view kScheme = "http://";
  if (target.size() < kScheme.size() || !Text_EqualsNoCase(target.substr(0, kScheme.size()), kScheme)) {
    return {};
  }
  target.remove_prefix(kScheme.size());
  const auto end = target.find_first_of("/?#");
  const auto authority = target.substr(0, end);
  if (!Authority_IsOwn(authority, port_text)) return {};
  if (end == std::string_view::npos) return "/";
  const auto rest = target.substr(end);
  std::string path;
  if (rest.front() != '/') path = "/";
  path.append(rest);
  return path;
}

}  // namespace http
