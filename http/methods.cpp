/*
 * Decides which request methods the request loop serves, by exact comparison.
 */
#include "http/methods.h"

#include <string_view>

namespace http {

bool Method_IsServed(std::string_view method) { return method == "GET" || method == "HEAD"; }

}  // namespace http
