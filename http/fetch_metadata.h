#pragma once
// Which requests a page of another site made without the user: the browser
// tells in the fetch metadata and Origin it adds, and in what it asks for.
#include <optional>
#include <string>
#include <string_view>

namespace http {

// The request fields the rule reads, their values trimmed; nullopt when
// absent.
struct FetchFields {
  bool get_or_head = false;
  std::optional<std::string_view> site;     // Sec-Fetch-Site
  std::optional<std::string_view> mode;     // Sec-Fetch-Mode
  std::optional<std::string_view> dest;     // Sec-Fetch-Dest
  std::optional<std::string_view> user;     // Sec-Fetch-User
  std::optional<std::string_view> purpose;  // Sec-Purpose
  std::optional<std::string_view> origin;   // Origin
  bool upgrade = false;                     // any Upgrade header
};

// True for a request a page of another site could make on its own, which
// the listener refuses with 403: such a page cannot read the answer, but
// each index request would still write a kept page.
// - any Upgrade (a WebSocket handshake carries no Sec-Fetch-*);
// - an Origin other than this server's own, `http://127.0.0.1:PORT` or
//   `http://localhost:PORT` (`null` included);
// - any Sec-Purpose (a prefetch or prerender the user never asked for);
// - a cross-site or same-site request unless it is a GET or HEAD top-level
//   navigation (navigate, document) that the user made (Sec-Fetch-User ?1:
//   a click or a typed address, not a script).
// Requests without these fields (command-line tools, a bookmark, the
// address foldweb opens the browser at) pass.
bool Fetch_IsForeign(const FetchFields& fields, const std::string& port_text);

}  // namespace http
