#pragma once
// Validators of a file answer: what lets a browser ask "has it changed?"
// and be told "no" without the bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/body_file.h"

namespace http {

// The conditions a GET or HEAD may carry, as sent; nothing where the field
// is absent. Several If-None-Match fields are one list; several
// If-Modified-Since or If-Range fields leave their value unusable ("").
struct Conditions {
  std::optional<std::string> if_none_match;
  std::optional<std::string> if_modified_since;
  std::optional<std::string> if_range;
};

// One file version's validators.
struct Validators {
  std::string etag;              // strong, quoted
  std::int64_t modified = 0;     // Last-Modified, seconds since 1970, never later than now
  bool modified_strong = false;  // written at least a second before now
};

// The strong entity tag of a file: its identity, size and modification
// time, so a file rewritten in place to the same size within one second, or
// replaced by another, still gets a new one.
std::string Validator_ETag(const platform::BodyStamp& stamp, std::uint64_t size);

// The validators of a file with `stamp` and `size` answered at `now`
// (seconds since 1970). A modification time ahead of now counts as now.
Validators Validator_Make(const platform::BodyStamp& stamp, std::uint64_t size, std::int64_t now);

// True when the client's copy is current, so the answer is 304: an
// If-None-Match list names the tag (by weak comparison) or is "*"; without
// If-None-Match, an If-Modified-Since date no older than Last-Modified and
// not ahead of now. A malformed field never gives 304.
bool Validator_NotModified(const Conditions& conditions, const Validators& validators, std::int64_t now);

// True when a Range may be honoured: no If-Range, or one that holds the
// current tag (strong comparison) or exactly the Last-Modified date of a
// file modified a second or more before now. Otherwise the whole file goes.
bool Validator_RangeApplies(const Conditions& conditions, const Validators& validators);

}  // namespace http
