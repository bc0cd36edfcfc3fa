/*
 * Builds status-line reason phrases from Beast's status table, and the listener's own plain-text
 * error answers.
 */
#include "http/reply.h"

#include <string>

#include <boost/beast/http/status.hpp>

namespace http {

std::string Reply_ReasonText(int status) {
  namespace beast_http = boost::beast::http;
  const auto known = beast_http::int_to_status(static_cast<unsigned>(status));
  // A number outside Beast's status list maps to unknown and gets "Unknown".
  if (known == beast_http::status::unknown) return "Unknown";
  const auto reason = beast_http::obsolete_reason(known);
  return std::string(reason.data(), reason.size());
}

Reply Reply_Error(int status, const std::string& detail) {
  Reply reply;
  reply.status = status;
  reply.content_type = "text/plain; charset=utf-8";
  // For 404 the body is "404 Not Found" and a newline, with the detail on a second line when
  // given.
  reply.body = std::to_string(status) + " " + Reply_ReasonText(status) + "\n";
  if (!detail.empty()) reply.body += detail + "\n";
  return reply;
}

}  // namespace http
