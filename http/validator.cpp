#include "http/validator.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/date.h"
#include "http/text.h"

namespace http {

namespace {

constexpr std::int64_t kBillion = 1000000000;

void AppendHex(std::string& out, std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buffer[16];
  int n = 0;
  do {
    buffer[n++] = kDigits[value & 0xf];
    value >>= 4;
  } while (value != 0);
  while (n > 0) out += buffer[--n];
}

// Seconds of a time in nanoseconds, rounded down as file times are shown.
std::int64_t FloorSeconds(std::int64_t ns) {
  const std::int64_t s = ns / kBillion;
  return ns % kBillion < 0 ? s - 1 : s;
}

// Walks a list of entity tags ("*" aside): `"x"`, `W/"x"`, separated by
// commas and spaces. Calls `take(opaque, weak)` for each; false when the
// list is malformed.
template <typename Take>
bool EachTag(std::string_view list, Take take) {
  std::size_t i = 0;
  bool any = false;
  for (;;) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == ',')) ++i;
    if (i == list.size()) return any;
    bool weak = false;
    if (list.compare(i, 2, "W/") == 0) {
      weak = true;
      i += 2;
    }
    if (i == list.size() || list[i] != '"') return false;
    const auto end = list.find('"', i + 1);
    if (end == std::string_view::npos) return false;
    take(list.substr(i, end + 1 - i), weak);
    any = true;
    i = end + 1;
    if (i < list.size() && list[i] != ',' && list[i] != ' ' && list[i] != '\t') return false;
  }
}

}  // namespace

std::string Validator_ETag(const platform::BodyStamp& stamp, std::uint64_t size) {
  std::string tag = "\"";
  AppendHex(tag, stamp.volume);
  tag += '-';
  AppendHex(tag, stamp.id);
  tag += '-';
  AppendHex(tag, size);
  tag += '-';
  AppendHex(tag, static_cast<std::uint64_t>(stamp.modified_ns));
  tag += '"';
  return tag;
}

Validators Validator_Make(const platform::BodyStamp& stamp, std::uint64_t size, std::int64_t now) {
  Validators v;
  v.etag = Validator_ETag(stamp, size);
  const std::int64_t modified = FloorSeconds(stamp.modified_ns);
  v.modified = std::min(modified, now);
  // Written within the last second, the file may change again within the
  // same second shown: its date alone cannot vouch for the bytes.
  v.modified_strong = modified < now - 1 || (modified == now - 1 && stamp.modified_ns % kBillion == 0);
  return v;
}

bool Validator_NotModified(const Conditions& conditions, const Validators& validators, std::int64_t now) {
  if (conditions.if_none_match) {
    const auto list = Text_Trim(*conditions.if_none_match);
    if (list == "*") return true;
    bool match = false;
    const bool well_formed =
        EachTag(list, [&](std::string_view opaque, bool) { match = match || opaque == validators.etag; });
    return well_formed && match;
  }
  if (!conditions.if_modified_since) return false;
  const auto since = Date_Parse(Text_Trim(*conditions.if_modified_since));
  // A date ahead of this clock says nothing about the file: a client whose
  // clock runs fast would otherwise keep a stale copy.
  return since && *since <= now && validators.modified <= *since;
}

bool Validator_RangeApplies(const Conditions& conditions, const Validators& validators) {
  if (!conditions.if_range) return true;
  const auto value = Text_Trim(*conditions.if_range);
  if (value.empty()) return false;
  if (value.front() == '"' || value.substr(0, 2) == "W/") return value == validators.etag;
  const auto date = Date_Parse(value);
  return date && validators.modified_strong && *date == validators.modified;
}

}  // namespace http
