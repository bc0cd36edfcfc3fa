#pragma once
// Which request methods reach the request loop.
#include <string_view>

namespace http {

// The Allow header of a refused method's answer.
inline constexpr std::string_view kAllowedMethods = "GET, HEAD";

// True for GET and HEAD, written exactly so (methods are case-sensitive):
// the loop reads and lists, and any other method would be answered as a
// GET, each one writing a page. Every other method gets 405.
bool Method_IsServed(std::string_view method);

}  // namespace http
