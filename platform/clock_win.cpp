/*
 * Gives the platform clock calls on Windows: a millisecond tick count, a sleep, seconds since
 * 1970, and conversion of those seconds to local time.
 */
#include "platform/clock.h"

#include <windows.h>

#include <time.h>

namespace platform {

// The count wraps to zero about every 49.7 days, so compare ticks by unsigned subtraction.
std::uint32_t Clock_TickCount() { return ::GetTickCount(); }

void Clock_Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

std::int64_t Clock_Now() { return static_cast<std::int64_t>(::_time64(nullptr)); }

bool Clock_LocalTime(std::int64_t seconds, std::tm& out) {
  const __time64_t t = seconds;
  std::tm result{};
  // The conversion fills a local copy, so `out` is left untouched when it fails.
  if (::_localtime64_s(&result, &t) != 0) return false;
  out = result;
  return true;
}

}  // namespace platform
