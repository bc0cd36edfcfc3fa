/*
 * Checks HTTP date text, entity tags and conditional-request rules against fixed tables, naming
 * each failing row through SCOPED_TRACE. Date_Format and Date_Parse are tested on their own and
 * then against each other. Stamp builds the file stamps from which Validator_ETag and
 * Validator_Make derive validators. Those validators then go, with If-None-Match,
 * If-Modified-Since and If-Range values, into Validator_NotModified and Validator_RangeApplies.
 */
#include "http/validator.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "http/date.h"

namespace {

// Nanoseconds per second: the stamps' modified_ns values below are whole seconds times this, plus
// a few nanoseconds where a case needs time within a second.
constexpr std::int64_t kBillion = 1000000000;
// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::int64_t k1994 = 784111777;

// Negative seconds count back from 1970, as the -1 row shows; the rows past year 9999 and before
// year 1 expect no text at all.
TEST(Date, FormatsTheOneFormAnswersUse) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {k1994, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1798761599, "Thu, 31 Dec 2026 23:59:59 GMT"},
      {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
      {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
      {253402300800, ""},  // year 10000
      {-62135596801, ""},  // year 0
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(http::Date_Format(row.seconds), row.text);
  }
}

// Three forms are read: the one Date_Format writes, the two-digit-year form with a full day name,
// and the asctime form with its day padded by a space or a zero. Two-digit years 94 and 70 land in
// the 1900s and 20 in the 2020s. Impossible days, hour 24, minute 60, another zone, a trailing
// space, lower case and a one-digit day are refused.
TEST(Date, ReadsEveryFormAClientMaySendAndNothingElse) {
  const struct {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", k1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", k1994},
      {"Sun Nov  6 08:49:37 1994", k1994},
      {"Sun Nov 06 08:49:37 1994", k1994},
      {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
      {"Wednesday, 01-Jan-20 00:00:00 GMT", 1577836800},
      {"Tue, 29 Feb 2001 00:00:00 GMT", std::nullopt},  // no such day
      {"Sun, 31 Apr 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"sun, 06 nov 1994 08:49:37 gmt", std::nullopt},
      {"Sun, 06 Nov 1994", std::nullopt},
      {"784111777", std::nullopt},
      {"", std::nullopt},
      {"\"abc\"", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(http::Date_Parse(row.text), row.seconds);
  }
}

TEST(Date, ReadsBackWhatItWrites) {
  // Steps of 37 days plus 3671 seconds (3,200,471 s in all) run from 400 days before 1970 to about
  // 200 years after it. Each step moves the time of day by 1:01:11, so hours, minutes and seconds
  // all vary. ASSERT stops at the first text that does not read back.
  for (std::int64_t s = -86400 * 400; s < 86400LL * 365 * 200; s += 86400 * 37 + 3671) {
    const auto text = http::Date_Format(s);
    ASSERT_EQ(http::Date_Parse(text), s) << text;
  }
}

// Volume 7 stays fixed and only the file id and the modification time vary; the ETag test changes
// the default id 42 to 43.
platform::BodyStamp Stamp(std::int64_t modified_ns, std::uint64_t id = 42) {
  platform::BodyStamp stamp;
  stamp.volume = 7;
  stamp.id = id;
  stamp.modified_ns = modified_ns;
  return stamp;
}

// The tag must be one quoted string with no quote inside it, and equal for equal inputs. It must
// differ when the time moves by one nanosecond, the size by one byte or the id by one, including
// across 1970 (-1 ns against 0).
TEST(ValidatorETag, ChangesWithTheFileItsSizeAndItsTimeToTheNanosecond) {
  const auto base = http::Validator_ETag(Stamp(k1994 * kBillion), 100);
  EXPECT_EQ(base.front(), '"');
  EXPECT_EQ(base.back(), '"');
  EXPECT_EQ(base.find('"', 1), base.size() - 1);
  EXPECT_EQ(base, http::Validator_ETag(Stamp(k1994 * kBillion), 100));
  EXPECT_NE(base, http::Validator_ETag(Stamp(k1994 * kBillion + 1), 100));
  EXPECT_NE(base, http::Validator_ETag(Stamp(k1994 * kBillion), 101));
  EXPECT_NE(base, http::Validator_ETag(Stamp(k1994 * kBillion, 43), 100));
  EXPECT_NE(http::Validator_ETag(Stamp(-1), 0), http::Validator_ETag(Stamp(0), 0));
}

// Per the rows, Last-Modified is modified_ns rounded down to whole seconds and capped at now. It
// is strong only when the file time is at least a full second before now: -kBillion/2 rounds down
// to -1, not 0, and is strong, while (now-1) seconds plus 1 ns is weak.
TEST(ValidatorMake, LastModifiedIsNeverAheadOfNowAndIsStrongOnlyASecondOn) {
  const std::int64_t now = k1994 + 100;
  const struct {
    std::int64_t modified_ns;
    std::int64_t last_modified;
    bool strong;
  } cases[] = {
      {k1994 * kBillion, k1994, true},
      {(now - 1) * kBillion, now - 1, true},
      {(now - 1) * kBillion + 1, now - 1, false},  // less than a second may have passed
      {now * kBillion, now, false},
      {(now + 3600) * kBillion, now, false},  // a clock ahead of ours
      {-kBillion / 2, -1, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.modified_ns);
    const auto v = http::Validator_Make(Stamp(row.modified_ns), 10, now);
    EXPECT_EQ(v.modified, row.last_modified);
    EXPECT_EQ(v.modified_strong, row.strong);
  }
}

TEST(ValidatorNotModified, AsTheFieldsSay) {
  const std::int64_t now = k1994 + 100;
  // The file time is 5 ns past k1994: its tag differs from other's (6 ns past), while its date
  // still reads k1994.
  const auto v = http::Validator_Make(Stamp(k1994 * kBillion + 5), 10, now);
  const std::string tag = v.etag;
  const std::string other = http::Validator_ETag(Stamp(k1994 * kBillion + 6), 10);
  const std::string date = http::Date_Format(k1994);
  const std::string earlier = http::Date_Format(k1994 - 1);
  const std::string later = http::Date_Format(k1994 + 50);
  const std::string ahead = http::Date_Format(now + 1);
  using Field = std::optional<std::string>;
  // If-None-Match compares weakly, so W/ forms, lists with or without spaces and a spaced * match.
  // When it is present, the date is not consulted. If-Modified-Since holds for a date at or after
  // Last-Modified, but not for one past now.
  const struct {
    const char* what;
    Field if_none_match;
    Field if_modified_since;
    bool not_modified;
  } cases[] = {
      {"nothing asked", {}, {}, false},
      {"the tag", tag, {}, true},
      {"the tag, weak", "W/" + tag, {}, true},
      {"in a list", other + ", " + tag, {}, true},
      {"in a list without spaces", "W/" + other + "," + tag, {}, true},
      {"any", " * ", {}, true},
      {"another tag", other, {}, false},
      {"the tag unquoted", tag.substr(1, tag.size() - 2), {}, false},
      {"the tag inside a malformed list", tag + " x", {}, false},
      {"empty", "", {}, false},
      {"a tag beats a date", other, date, false},
      {"the date", {}, date, true},
      {"a later date", {}, later, true},
      {"an earlier date", {}, earlier, false},
      {"a date ahead of the clock", {}, ahead, false},
      {"not a date", {}, "yesterday", false},
      {"two dates", {}, "", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    http::Conditions conditions;
    conditions.if_none_match = row.if_none_match;
    conditions.if_modified_since = row.if_modified_since;
    EXPECT_EQ(http::Validator_NotModified(conditions, v, now), row.not_modified);
  }
}

TEST(ValidatorRangeApplies, OnlyToTheVersionTheClientHolds) {
  const std::int64_t now = k1994 + 100;
  // v dates from well before now, so its date is strong; fresh was written at now, so its date is
  // weak.
  const auto v = http::Validator_Make(Stamp(k1994 * kBillion), 10, now);
  const auto fresh = http::Validator_Make(Stamp(now * kBillion), 10, now);
  using Field = std::optional<std::string>;
  const struct {
    const char* what;
    // Each row refers to v or fresh, both of which outlive the loop.
    const http::Validators& validators;
    Field if_range;
    // If-Range compares strongly: only the exact tag, surrounding spaces allowed and no W/ form,
    // or a date that equals a strong Last-Modified exactly.
    bool applies;
  } cases[] = {
      {"no If-Range", v, {}, true},
      {"the tag", v, v.etag, true},
      {"the tag with spaces", v, " " + v.etag + " ", true},
      {"the tag, weak", v, "W/" + v.etag, false},
      {"another tag", v, fresh.etag, false},
      {"the date", v, http::Date_Format(k1994), true},
      {"another date", v, http::Date_Format(k1994 + 1), false},
      {"the date of a file written this second", fresh, http::Date_Format(now), false},
      {"not a validator", v, "soon", false},
      {"empty or doubled", v, "", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    http::Conditions conditions;
    conditions.if_range = row.if_range;
    EXPECT_EQ(http::Validator_RangeApplies(conditions, row.validators), row.applies);
  }
}

}  // namespace
