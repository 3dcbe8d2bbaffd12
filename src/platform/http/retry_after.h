// Retry-After and HTTP dates: the service may ask us to wait either with a
// number of seconds or with an HTTP date. Everything here is pure: the
// current calendar time is an argument, so callers (and tests) choose "now".
#pragma once

#include <cstdint>
#include <string_view>

// Seconds to wait for the header value `text`, in 0..capSeconds (a negative
// cap counts as 0). Digits give seconds (a very long run saturates instead of
// wrapping); anything else must be an HTTP date, whose distance from
// `nowSeconds` (seconds since 1970-01-01 UTC) is used. Malformed text gives 0.
int ParseRetryAfter(std::string_view text, std::int64_t nowSeconds, int capSeconds);

// One of the three HTTP date forms (IMF-fixdate, RFC 850, asctime) as seconds
// since 1970-01-01 00:00:00 UTC. The zone must be written "GMT" or "UTC".
// False for anything else, for an impossible date and for years before 1970.
bool ParseHttpDate(std::string_view text, std::int64_t& seconds);

// "hh:mm:ss" (exactly eight characters, 00:00:00..23:59:59) as seconds of the day.
bool ParseClockTime(std::string_view token, std::int64_t& secondsOfDay);

// A three-letter English month abbreviation in any case: 1..12; 0 for anything else.
int ParseMonthName(std::string_view token);

// 1..maxDigits decimal digits and nothing else.
bool ParseDigitRun(std::string_view token, int maxDigits, std::int64_t& value);
