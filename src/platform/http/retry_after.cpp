/*
 * Turns a Retry-After value into a capped number of seconds. ParseRetryAfter adds up digits as it
 * walks the trimmed text, and the first other character hands the whole text to ParseHttpDate.
 * That splits it into tokens, tells the date form by their count and gives each part to a small
 * parser before DaysFromCivil counts the days. A parser with an output argument writes it only on
 * success, and no state is kept between calls.
 */
#include "platform/http/retry_after.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::int64_t kDigitSaturation = 1000000000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty()) {
    const char c = text.back();
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    text.remove_suffix(1);
  }
  return text;
}

// The hyphen separates too, so "06-Nov-94" yields the same three tokens as "06 Nov 94". The colon
// does not, which keeps "08:49:37" whole for ParseClockTime.
bool IsDateSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '-'; }

std::vector<std::string_view> SplitDateTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsDateSeparator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsDateSeparator(text[i])) ++i;
    // A run of separators gives no empty token, so asctime's padded day in "Nov  6" does not
    // change the count that ParseHttpDate relies on. The tokens are views into `text` and must not
    // outlive it.
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1..12, since it indexes the table unchecked.
int DaysInMonth(std::int64_t year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const int shiftedMonth = month > 2 ? month - 3 : month + 9;
  // The fraction gives the days before the shifted month: 0 for March, 31 for April, 61 for May.
  const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years have 146097 days, and 719468 moves day 0 to 1970-01-01. That date gives year 1969,
  // era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

bool ParseDigitRun(std::string_view token, int maxDigits, std::int64_t& value) {
  // The length limit also bounds the sum below: up to 18 digits fit in 64 bits.
  if (token.empty() || maxDigits < 1 || token.size() > static_cast<std::size_t>(maxDigits)) {
    return false;
  }
  std::int64_t result = 0;
  for (char c : token) {
    if (!IsDigit(c)) return false;
    result = result * 10 + (c - '0');
  }
  value = result;
  return true;
}

int ParseMonthName(std::string_view token) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() != 3) return 0;
  char lower[3];
  for (int i = 0; i < 3; ++i) {
    const char c = token[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view folded(lower, 3);
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == folded) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool ParseClockTime(std::string_view token, std::int64_t& secondsOfDay) {
  if (token.size() != 8 || token[2] != ':' || token[5] != ':') return false;
  std::int64_t hours = 0, minutes = 0, seconds = 0;
  if (!ParseDigitRun(token.substr(0, 2), 2, hours) || !ParseDigitRun(token.substr(3, 2), 2, minutes) ||
      !ParseDigitRun(token.substr(6, 2), 2, seconds)) {
    return false;
  }
  if (hours > 23 || minutes > 59 || seconds > 59) return false;
  secondsOfDay = hours * 3600 + minutes * 60 + seconds;
  return true;
}

bool ParseHttpDate(std::string_view text, std::int64_t& seconds) {
  const auto tokens = SplitDateTokens(text);
  std::string_view dayToken, monthToken, yearToken, timeToken;
  std::int64_t year = 0;
  if (tokens.size() == 6) {
    // weekday, day, month, year, time, zone (IMF-fixdate and RFC 850)
    if (tokens[5] != "GMT" && tokens[5] != "UTC") return false;
    dayToken = tokens[1];
    monthToken = tokens[2];
    yearToken = tokens[3];
    timeToken = tokens[4];
    if (yearToken.size() == 2) {
      if (!ParseDigitRun(yearToken, 2, year)) return false;
      // 94 becomes 1994 and 69 becomes 2069.
      year += year >= 70 ? 1900 : 2000;
    } else if (yearToken.size() != 4 || !ParseDigitRun(yearToken, 4, year)) {
      return false;
    }
  } else if (tokens.size() == 5) {
    // weekday, month, day, time, year (asctime)
    monthToken = tokens[1];
    dayToken = tokens[2];
    timeToken = tokens[3];
    yearToken = tokens[4];
    if (yearToken.size() != 4 || !ParseDigitRun(yearToken, 4, year)) return false;
  } else {
    return false;
  }
  std::int64_t day = 0, secondsOfDay = 0;
  if (!ParseDigitRun(dayToken, 2, day)) return false;
  const int month = ParseMonthName(monthToken);
  // Month 0 has to be turned away here, before DaysInMonth uses it as an index.
  if (month == 0 || !ParseClockTime(timeToken, secondsOfDay)) return false;
  if (day < 1 || day > DaysInMonth(year, month) || year < 1970) return false;
  seconds = DaysFromCivil(year, month, static_cast<int>(day)) * 86400 + secondsOfDay;
  return true;
}

int ParseRetryAfter(std::string_view text, std::int64_t nowSeconds, int capSeconds) {
  const int cap = std::max(capSeconds, 0);
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return 0;
  std::int64_t value = 0;
  for (char c : trimmed) {
    if (!IsDigit(c)) {
      std::int64_t date = 0;
      if (!ParseHttpDate(trimmed, date)) return 0;
      // A "now" far in the past must saturate, not wrap.
      if (__builtin_sub_overflow(date, nowSeconds, &value)) value = kDigitSaturation;
      break;
    }
    // Growth stops at 1000000000 or more, so the largest result is 999999999 * 10 + 9 =
    // 9999999999. Later characters are still examined, and a non-digit among them replaces the sum
    // with the date path.
    if (value < kDigitSaturation) value = value * 10 + (c - '0');
  }
  // A date already past gives a negative distance, which means no wait.
  if (value < 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(value, cap));
}
