/*
 * Checks how the text of a Retry-After header becomes a number of seconds to wait, from the whole
 * value down to its parts. A table runs ParseRetryAfter against a fixed present time, so its date
 * cases give the same wait on every run. The tests after it call the date, month, clock and digit
 * parsers directly, to pin the exact instants and refusals that the table shows only as a wait or
 * 0.
 */
#include "platform/http/retry_after.h"

#include <gtest/gtest.h>

namespace {

// 1994-11-06 08:48:07 UTC: 90 s before the dates below.
constexpr std::int64_t kNow = 784111687;

// The cap and the expected wait are in seconds. An expected 0 covers a wait of nothing as well as
// text that cannot be read, so the table does not tell the two apart.
struct RetryAfterCase {
  const char* text;
  int cap;
  int expected;
};

class RetryAfterTable : public ::testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfterTable, GivesSecondsWithinTheCap) {
  const auto& c = GetParam();
  EXPECT_EQ(ParseRetryAfter(c.text, kNow, c.cap), c.expected) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryAfterTable,
    ::testing::Values(
        RetryAfterCase{"120", 300, 120}, RetryAfterCase{"120", 60, 60}, RetryAfterCase{"0", 300, 0},
        RetryAfterCase{"99999999999999", 300, 300},
        RetryAfterCase{"99999999999999999999999999999999999999", 300, 300},
        RetryAfterCase{" 120 \r\n", 300, 120}, RetryAfterCase{"\t7\t", 300, 7},
        RetryAfterCase{"-5", 300, 0}, RetryAfterCase{"12abc", 300, 0}, RetryAfterCase{"+30", 300, 0},
        RetryAfterCase{"", 300, 0}, RetryAfterCase{" \r\n", 300, 0}, RetryAfterCase{"120", -5, 0},
        // The three forms of an HTTP date 90 s ahead.
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:37 GMT", 300, 90},
        RetryAfterCase{"Sunday, 06-Nov-94 08:49:37 GMT", 300, 90},
        RetryAfterCase{"Sun Nov  6 08:49:37 1994", 300, 90},
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:37 GMT", 60, 60},
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:37 UTC", 300, 90},
        RetryAfterCase{"Sun, 6 Nov 1994 08:49:37 GMT", 300, 90},
        RetryAfterCase{"Sun, 06 NOV 1994 08:49:37 GMT", 300, 90},
        // In the past, or not a date at all.
        RetryAfterCase{"Sun, 06 Nov 1994 08:48:06 GMT", 300, 0},
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:37 gmt", 300, 0},
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:37 CET", 300, 0},
        RetryAfterCase{"Thu, 29 Feb 2001 00:00:00 GMT", 300, 0},
        RetryAfterCase{"Sun, 06 Nov 1994 24:00:00 GMT", 300, 0},
        RetryAfterCase{"Sun, 06 Nov 1994 8:49:37 GMT", 300, 0},
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:60 GMT", 300, 0},
        RetryAfterCase{"Sun, 06 Nov 994 08:49:37 GMT", 300, 0}));

TEST(HttpDate, ReadsEveryFormAsTheSameInstant) {
  std::int64_t imf = 0, rfc850 = 0, asctime = 0;
  ASSERT_TRUE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", imf));
  ASSERT_TRUE(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT", rfc850));
  ASSERT_TRUE(ParseHttpDate("Sun Nov  6 08:49:37 1994", asctime));
  EXPECT_EQ(imf, 784111777);
  EXPECT_EQ(rfc850, imf);
  EXPECT_EQ(asctime, imf);
}

TEST(HttpDate, TwoDigitYearsPivotAt1970) {
  std::int64_t seconds = 0;
  ASSERT_TRUE(ParseHttpDate("Thu, 01-Jan-70 00:00:00 GMT", seconds));
  EXPECT_EQ(seconds, 0);
  // 69 reads as 2069: 99 years with 25 leap days are 36160 days of 86400 s. That day is a Tuesday,
  // so the Sun in the text also shows that the weekday is not held against the date.
  ASSERT_TRUE(ParseHttpDate("Sun, 01-Jan-69 00:00:00 GMT", seconds));
  EXPECT_EQ(seconds, 3124224000);  // 2069-01-01
  EXPECT_FALSE(ParseHttpDate("Wed, 31 Dec 1969 23:59:59 GMT", seconds));
}

TEST(HttpDate, KnowsLeapYears) {
  std::int64_t seconds = 0;
  // 2000 divides by 400 and keeps its leap day; 2100 divides by 100 but not by 400 and has none.
  EXPECT_TRUE(ParseHttpDate("Tue, 29 Feb 2000 00:00:00 GMT", seconds));
  EXPECT_EQ(seconds, 951782400);
  EXPECT_TRUE(ParseHttpDate("Thu, 29 Feb 2024 00:00:00 GMT", seconds));
  EXPECT_FALSE(ParseHttpDate("Thu, 29 Feb 2100 00:00:00 GMT", seconds));
  EXPECT_FALSE(ParseHttpDate("Thu, 31 Apr 2024 00:00:00 GMT", seconds));
  EXPECT_FALSE(ParseHttpDate("Thu, 00 Apr 2024 00:00:00 GMT", seconds));
}

// The date minus INT64_MIN does not fit in 64 bits; wrapped, it would turn negative and give 0
// instead of the cap.
TEST(RetryAfter, FarPastNowSaturatesInsteadOfWrapping) {
  EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:49:37 GMT", INT64_MIN, 300), 300);
  EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:49:37 GMT", INT64_MAX, 300), 0);
}

TEST(DateParts, MonthNamesClockTimesAndDigitRuns) {
  EXPECT_EQ(ParseMonthName("jan"), 1);
  EXPECT_EQ(ParseMonthName("DEC"), 12);
  EXPECT_EQ(ParseMonthName("Sept"), 0);
  EXPECT_EQ(ParseMonthName("xyz"), 0);

  std::int64_t value = 0;
  EXPECT_TRUE(ParseClockTime("23:59:59", value));
  // 23 * 3600 + 59 * 60 + 59, the last second of a day.
  EXPECT_EQ(value, 86399);
  EXPECT_FALSE(ParseClockTime("23:60:00", value));
  EXPECT_FALSE(ParseClockTime("2:00:00", value));
  EXPECT_FALSE(ParseClockTime("02-00-00", value));

  EXPECT_TRUE(ParseDigitRun("07", 2, value));
  EXPECT_EQ(value, 7);
  // Refused for its three digits, not for its value of 7.
  EXPECT_FALSE(ParseDigitRun("007", 2, value));
  EXPECT_FALSE(ParseDigitRun("", 2, value));
  EXPECT_FALSE(ParseDigitRun("1a", 2, value));
}

}  // namespace
