#include "http/fetch_metadata.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using http::FetchFields;

// Names true in the expected column so that refusals read as such; accepted rows write false.
constexpr bool kRefused = true;
const std::string kPort = "50123";

// A top-level navigation as Chromium sends it, before the test's changes.
FetchFields Navigation(std::string_view site, std::optional<std::string_view> user) {
  FetchFields fields;
  // The form's POST row clears this and is refused, though otherwise it is the accepted clicked
  // link.
  fields.get_or_head = true;
  fields.site = site;
  fields.mode = "navigate";
  fields.dest = "document";
  // Cross-site and same-site navigations are accepted in the table only with "?1"; "?0" and
  // std::nullopt are refused.
  fields.user = user;
  return fields;
}

TEST(FetchIsForeign, TableOfBrowserRequests) {
  FetchFields none;
  none.get_or_head = true;
  // Takes the fields by value, so each row changes its own copy and none stays empty for the rows
  // after it.
  auto with = [](FetchFields fields, auto change) {
    change(fields);
    return fields;
  };
  const struct {
    const char* what;
    FetchFields fields;
    bool refused;
  } cases[] = {
      {"no metadata: a command-line tool", none, false},
      {"typed address or bookmark", Navigation("none", std::nullopt), false},
      {"own page's request",
       with(none,
            [](auto& f) {
              f.site = "same-origin";
              f.mode = "cors";
            }),
       false},
      {"link clicked on another site", Navigation("cross-site", "?1"), false},
      {"link clicked on another port", Navigation("same-site", "?1"), false},
      {"own origin", with(none, [](auto& f) { f.origin = "http://127.0.0.1:50123"; }), false},
      {"own origin, localhost", with(none, [](auto& f) { f.origin = "http://LOCALHOST:50123"; }), false},
      {"a script's navigation, cross-site", Navigation("cross-site", std::nullopt), kRefused},
      {"a script's navigation, same-site", Navigation("same-site", std::nullopt), kRefused},
      {"Sec-Fetch-User other than ?1", Navigation("cross-site", "?0"), kRefused},
      {"navigation into a frame", with(Navigation("cross-site", "?1"), [](auto& f) { f.dest = "iframe"; }),
       kRefused},
      {"navigation without a destination",
       with(Navigation("cross-site", "?1"), [](auto& f) { f.dest.reset(); }), kRefused},
      {"a form's POST", with(Navigation("cross-site", "?1"), [](auto& f) { f.get_or_head = false; }),
       kRefused},
      {"image of another site",
       with(none,
            [](auto& f) {
              f.site = "cross-site";
              f.mode = "no-cors";
            }),
       kRefused},
      {"case of the site",
       with(none,
            [](auto& f) {
              // The table expects "Same-Site" to be refused, so the site value must match
              // "same-site" in case.
              f.site = "Same-Site";
              f.mode = "cors";
            }),
       kRefused},
      {"prefetch by speculation rules",
       with(Navigation("cross-site", std::nullopt), [](auto& f) { f.purpose = "prefetch"; }), kRefused},
      {"prerender from a click's page",
       with(Navigation("cross-site", "?1"), [](auto& f) { f.purpose = "prefetch;prerender"; }), kRefused},
      {"Sec-Purpose without metadata", with(none, [](auto& f) { f.purpose = ""; }), kRefused},
      {"WebSocket handshake",
       with(none,
            [](auto& f) {
              // An Upgrade is refused whatever the origin, even the server's own or none at all,
              // as the next rows show.
              f.upgrade = true;
              f.origin = "http://evil.example";
            }),
       kRefused},
      {"Upgrade from our own page",
       with(none,
            [](auto& f) {
              f.upgrade = true;
              f.origin = "http://127.0.0.1:50123";
            }),
       kRefused},
      {"Upgrade alone", with(none, [](auto& f) { f.upgrade = true; }), kRefused},
      {"other origin", with(none, [](auto& f) { f.origin = "http://evil.example"; }), kRefused},
      {"opaque origin", with(none, [](auto& f) { f.origin = "null"; }), kRefused},
      {"empty origin", with(none, [](auto& f) { f.origin = ""; }), kRefused},
      {"own host, other port", with(none, [](auto& f) { f.origin = "http://127.0.0.1:50124"; }), kRefused},
      {"own authority, other scheme", with(none, [](auto& f) { f.origin = "https://127.0.0.1:50123"; }),
       kRefused},
      {"origin with a path", with(none, [](auto& f) { f.origin = "http://127.0.0.1:50123/"; }), kRefused},
      {"origin without a port", with(none, [](auto& f) { f.origin = "http://localhost"; }), kRefused},
      {"clicked link with a foreign origin",
       with(Navigation("cross-site", "?1"), [](auto& f) { f.origin = "http://evil.example"; }), kRefused},
  };
  for (const auto& row : cases) {
    // Puts the row's text on any failure, so a mismatch names the case that failed.
    SCOPED_TRACE(row.what);
    EXPECT_EQ(http::Fetch_IsForeign(row.fields, kPort), row.refused);
  }
}

}  // namespace
