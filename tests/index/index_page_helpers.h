#pragma once
// Test support for the index page: local paths as the request loop makes
// them, and the pieces of a page.
#include <string>
#include <utility>
#include <vector>

#include "base/types.h"
#include "platform/separator.h"
#include "tests/index/temp_tree.h"

// The local path the request loop makes of a raw request path: the served
// folder, then the request with each '/' as the system's separator.
inline wstring Local(const TempTree& site, wstring request) {
  for (wchar_t& c : request) {
    if (c == L'/') c = platform::kPathSeparator;
  }
  return site.Path() + request;
}

// The body of a page: from its start tag to its end tag.
inline wstring Body(const wstring& page) {
  const std::size_t from = page.find(L"<body\t>");
  const std::size_t to = page.rfind(L"</body>");
  if (from == wstring::npos || to == wstring::npos) return L"(no body)";
  return page.substr(from, to + 7 - from);
}

// A page without its "Time" line, which says when it was made.
inline string WithoutTime(string page) {
  const std::size_t at = page.find("Time ");
  if (at != string::npos) page.erase(at, page.find("\r\n", at) - at);
  return page;
}

// The title text, or "(none)".
inline wstring Title(const wstring& page) {
  const std::size_t from = page.find(L"<title\t>");
  if (from == wstring::npos) return L"(none)";
  const std::size_t to = page.find(L"</title>", from);
  return page.substr(from + 8, to - from - 8);
}

// The body the page builder writes for these links, given as href and text.
using Links = std::vector<std::pair<wstring, wstring>>;
inline wstring BodyOf(const Links& folders, const Links& pages) {
  wstring body = L"<body\t>\t\t<a\thref=\"..\"\t>../</a>\t<hr\t/>\t";
  for (const auto& [href, text] : folders)
    body += L"<a\thref=\"" + href + L"\"\t>" + text + L"</a>\t<br\t/>\t";
  body += L"<hr\t/>";
  for (const auto& [href, text] : pages) body += L"\t<a\thref=\"" + href + L"\"\t>" + text + L"</a>\t<br\t/>";
  return body + L"\t</body>";
}
