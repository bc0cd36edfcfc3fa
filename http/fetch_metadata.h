#pragma once
// Which browser requests come from a page of another site, told by the
// fetch metadata the browser adds.
#include <string_view>

namespace http {

// The request fields the rule reads, their values trimmed; an absent field
// is empty.
struct FetchFields {
  bool get_or_head = false;
  std::string_view site;  // Sec-Fetch-Site
  std::string_view mode;  // Sec-Fetch-Mode
  std::string_view dest;  // Sec-Fetch-Dest
};

// True for a request a page of another site made, other than following a
// link: such a page cannot read the answer, but each index request would
// still write a kept page. Requests without fetch metadata (command-line
// tools) are not foreign.
bool Fetch_IsForeignSubresource(const FetchFields& fields);

}  // namespace http
