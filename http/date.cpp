/*
 * Turns seconds since 1970 into the one HTTP date form answers use, and reads the three forms a
 * client may send back into seconds. Both directions go through a count of days. Date_Format
 * splits the seconds into days and time of day, and CivilFromDays turns the days into year, month
 * and day. The parsers read each field with a Reader, whose first miss spoils every later read.
 * Seconds then checks the day against the month's length before DaysFromCivil turns the date back
 * into days.
 */
#include "http/date.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

namespace {

// Index 0 is Sunday: Date_Format's weekday arithmetic picks names by this order. The parsers only
// match the name and never use its value.
constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
// Name's index plus 1 gives the month as 1..12, the range DaysFromCivil, DaysInMonth and
// Date_Format expect.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::int64_t kDaySeconds = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back: counted in 400-year eras, which repeat exactly.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Starting the year in March puts February and its leap day at the year's end, so a day's place
  // in the year does not depend on leap years; January 1970 counts as day 306 of year 1969.
  y -= m <= 2 ? 1 : 0;
  // Floor division for negative years: y = -1 gives era -1 and yoe 399, where plain division would
  // give era 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  // Worked: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 +
  // 135080 − 719468 = 0.
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days so far before dividing by 365; the last day of an era (doe 146096)
  // gives 145999 / 365 = 399, where 400 would be wrong.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr std::array<unsigned, 12> kLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kLength[m - 1];
}

// Pads with zeros to `width` but never cuts a longer value short.
void AppendDigits(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<std::size_t>(width)) out.append(width - digits.size(), '0');
  out += digits;
}

// Reads what the text holds, piece by piece; any miss spoils the whole.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // True only when every piece matched and no text is left over, so trailing text fails the whole
  // parse.
  bool Done() const { return ok_ && text_.empty(); }

  void Literal(std::string_view expected) {
    if (ok_ && text_.substr(0, expected.size()) == expected) {
      text_.remove_prefix(expected.size());
    } else {
      ok_ = false;
    }
  }

  // Exactly `width` digits; with `space_pad`, a leading space may stand for
  // a zero (the obsolete form's day of the month).
  std::int64_t Digits(int width, bool space_pad = false) {
    // Once ok_ is false, every read returns 0 and takes nothing, so a parser reads on without
    // checks and asks Done once at the end.
    if (!ok_ || text_.size() < static_cast<std::size_t>(width)) {
      ok_ = false;
      return 0;
    }
    std::int64_t value = 0;
    for (int i = 0; i < width; ++i) {
      const char c = text_[static_cast<std::size_t>(i)];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
      } else if (!(space_pad && i == 0 && c == ' ')) {
        ok_ = false;
        return 0;
      }
    }
    text_.remove_prefix(static_cast<std::size_t>(width));
    return value;
  }

  // The index of the name the text starts with.
  template <std::size_t N>
  unsigned Name(const std::array<std::string_view, N>& names) {
    // The first name in table order that starts the text wins. A miss returns 0, so a caller's
    // month becomes 1, but Done still reports the failure.
    for (unsigned i = 0; ok_ && i < N; ++i) {
      if (text_.substr(0, names[i].size()) == names[i]) {
        text_.remove_prefix(names[i].size());
        return i;
      }
    }
    ok_ = false;
    return 0;
  }

  // "08:49:37" as seconds into the day.
  std::int64_t Time() {
    const auto h = Digits(2);
    Literal(":");
    const auto m = Digits(2);
    Literal(":");
    const auto s = Digits(2);
    // 60 is a leap second, which the count since 1970 folds into the next.
    if (h > 23 || m > 59 || s > 60) ok_ = false;
    return h * 3600 + m * 60 + s;
  }

 private:
  std::string_view text_;
  bool ok_ = true;
};

std::optional<std::int64_t> Seconds(std::int64_t year, unsigned month, std::int64_t day, std::int64_t time) {
  // Rejects days the month lacks, such as 29 Feb 1900, since 1900 is not a leap year.
  if (day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return DaysFromCivil(year, month, static_cast<unsigned>(day)) * kDaySeconds + time;
}

// "Sun, 06 Nov 1994 08:49:37 GMT" and "Sunday, 06-Nov-94 08:49:37 GMT":
// the same order, with other day names, separators and year digits.
std::optional<std::int64_t> DayFirst(std::string_view text, const std::array<std::string_view, 7>& days,
                                     char separator, int year_digits) {
  // A one-character view of the parameter, valid for this call only.
  const std::string_view between(&separator, 1);
  Reader r(text);
  r.Name(days);
  r.Literal(", ");
  const auto day = r.Digits(2);
  r.Literal(between);
  const auto month = r.Name(kMonths) + 1;
  r.Literal(between);
  auto year = r.Digits(year_digits);
  r.Literal(" ");
  const auto time = r.Time();
  r.Literal(" GMT");
  if (!r.Done()) return std::nullopt;
  // Two digits name the nearest such year that is not far ahead.
  if (year_digits == 2) year += year < 70 ? 2000 : 1900;
  return Seconds(year, month, day, time);
}

}  // namespace

std::string Date_Format(std::int64_t seconds) {
  std::int64_t days = seconds / kDaySeconds;
  std::int64_t rest = seconds % kDaySeconds;
  // Division truncates toward zero: seconds -1 first gives day 0 and rest -1, then day -1 and rest
  // 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += kDaySeconds;
    --days;
  }
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  if (year < 1 || year > 9999) return {};
  // 1970-01-01 was a Thursday.
  const auto weekday = static_cast<std::size_t>(((days % 7) + 11) % 7);
  std::string out(kDays[weekday]);
  out += ", ";
  AppendDigits(out, day, 2);
  out += ' ';
  out += kMonths[month - 1];
  out += ' ';
  AppendDigits(out, year, 4);
  out += ' ';
  AppendDigits(out, rest / 3600, 2);
  out += ':';
  AppendDigits(out, rest / 60 % 60, 2);
  out += ':';
  AppendDigits(out, rest % 60, 2);
  out += " GMT";
  return out;
}

std::optional<std::int64_t> Date_Parse(std::string_view text) {
  // A comma after three letters ("Sun,") picks the fixed form. Any other comma picks the
  // two-digit-year form, and no comma picks the asctime form.
  if (text.size() > 3 && text[3] == ',') return DayFirst(text, kDays, ' ', 4);
  if (text.find(',') != std::string_view::npos) return DayFirst(text, kLongDays, '-', 2);
  // "Sun Nov  6 08:49:37 1994"
  Reader r(text);
  r.Name(kDays);
  r.Literal(" ");
  const auto month = r.Name(kMonths) + 1;
  r.Literal(" ");
  const auto day = r.Digits(2, true);
  r.Literal(" ");
  const auto time = r.Time();
  r.Literal(" ");
  const auto year = r.Digits(4);
  if (!r.Done()) return std::nullopt;
  return Seconds(year, month, day, time);
}

}  // namespace http
