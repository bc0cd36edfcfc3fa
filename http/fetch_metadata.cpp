#include "http/fetch_metadata.h"

#include <string>
#include <string_view>

#include "http/authority.h"
#include "http/text.h"

namespace http {

namespace {

bool Is(const std::optional<std::string_view>& field, std::string_view token) {
  return field && Text_EqualsNoCase(*field, token);
}

// An origin is a scheme, a host and a port, nothing more: a path, even a
// lone `/`, makes it something else.
bool IsOwnOrigin(std::string_view origin, const std::string& port_text) {
  constexpr std::string_view kScheme = "http://";
  if (origin.size() <= kScheme.size() || !Text_EqualsNoCase(origin.substr(0, kScheme.size()), kScheme))
    return false;
  return Authority_IsOwn(origin.substr(kScheme.size()), port_text);
}

}  // namespace

bool Fetch_IsForeign(const FetchFields& fields, const std::string& port_text) {
  if (fields.upgrade || fields.purpose) return true;
  if (fields.origin && !IsOwnOrigin(*fields.origin, port_text)) return true;
  if (!Is(fields.site, "cross-site") && !Is(fields.site, "same-site")) return false;
  const bool users_navigation = fields.get_or_head && Is(fields.mode, "navigate") &&
                                Is(fields.dest, "document") && fields.user && *fields.user == "?1";
  return !users_navigation;
}

}  // namespace http
