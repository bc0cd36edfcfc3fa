#pragma once
// An answer as the request loop or the listener itself gives it.
#include <cstdint>
#include <string>

#include "platform/body_file.h"

namespace http {

struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
  platform::BodyFile file;
  std::uint64_t file_size = 0;
  bool file_whole = false;    // a page written for this answer: never offered in parts
  platform::BodyStamp stamp;  // the version of a file that is not such a page
  std::string more_headers;   // whole header lines the listener adds to its own answers
  std::string location;       // a redirect's target; sent only when set
};

// The status line's reason phrase: "Not Found" for 404, "Unknown" for a
// status without one.
std::string Reply_ReasonText(int status);

// The listener's own answers carry their reason as a short text body, with
// `detail` as a second line when there is one.
Reply Reply_Error(int status, const std::string& detail = {});

}  // namespace http
