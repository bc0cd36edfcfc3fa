#pragma once
// Byte ranges of a file answer.
#include <cstdint>
#include <string_view>

namespace http {

// How a request's Range header applies to a file of a known size.
enum class RangeFit { kWhole, kPart, kUnsatisfiable };

// One byte range: "bytes=A-B", "bytes=A-" or "bytes=-N", fitted to `size`
// as [first, last]. Anything else, a list of ranges included, gets the
// whole file (kWhole): a browser seeking in media asks for one range, and
// several would need a multipart body. A range that starts past the end,
// "-0", and any range of an empty file are kUnsatisfiable.
RangeFit Range_Fit(std::string_view value, std::uint64_t size, std::uint64_t& first, std::uint64_t& last);

}  // namespace http
