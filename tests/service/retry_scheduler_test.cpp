// The retry schedule of per-airport fetches with its jitter made exact by an
// injected random source.
#include "service/retry_scheduler.h"

#include <gtest/gtest.h>

namespace {

// A scheduler whose random source returns `r` (which the test may change).
struct FixedJitter {
  double r = 0.0;
  // The source reads r at each draw, so a change counts from the next delay on. It holds the
  // address of this object: a copy of the struct would still read the r of the first one.
  RetryScheduler table{[this] { return r; }};
};

// The delay is the first delay doubled per failure and stretched by up to a fifth: the third
// failure at r = 1 waits 2 * 4 * 1.2 = 9.6 s. After the doubling steps it is 50 + 10 * r, from the
// sixth failure on, or from the fourth for a 404, which starts at 10 s.
TEST(ScheduleRetry, DelaysGrowWithJitterAndEndInTheOneMinuteBand) {
  struct Case {
    const char* name;
    int status;
    double r;
    std::vector<double> delays;
  } cases[] = {
      {"no answer", 0, 0.0, {2, 4, 8, 16, 32, 50, 50}},
      {"server error, most jitter", 503, 1.0, {2.4, 4.8, 9.6, 19.2, 38.4, 60, 60}},
      {"half jitter", 500, 0.5, {2.2, 4.4, 8.8, 17.6, 35.2, 55}},
      {"not found", 404, 0.0, {10, 20, 40, 50, 50, 50}},
      {"not found, most jitter", 404, 1.0, {12, 24, 48, 60, 60}},
      {"a source outside [0, 1] is clamped", 500, 7.0, {2.4, 4.8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedJitter jitter;
    jitter.r = c.r;
    // One ticket serves the whole streak, since booking a failure does not replace the record.
    const RetryTicket ticket = BeginRetryTicket(jitter.table, "EDDF", "");
    double now = 1000.0;
    for (const double expected : c.delays) {
      const RetryDecision decision = ScheduleRetry(jitter.table, ticket, now, c.status, 0);
      EXPECT_FALSE(decision.unknown);
      EXPECT_NEAR(decision.delay, expected, 1e-9);
      EXPECT_NEAR(jitter.table.records.at("EDDF").nextTry, now + expected, 1e-9);
      now += expected;
    }
    // The count stops at 6: the first row books seven failures.
    EXPECT_LE(jitter.table.records.at("EDDF").failures, 6);
  }
}

// The second constructor argument is the first delay. The band still begins at the sixth failure,
// so 16 is followed by 50 and not by 32.
TEST(ScheduleRetry, AFirstDelayOfOneSecondDoublesUpToTheOneMinuteBand) {
  RetryScheduler table{[] { return 0.0; }, 1.0};
  const RetryTicket ticket = BeginRetryTicket(table, "KROC", "");
  std::vector<double> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(ScheduleRetry(table, ticket, 0.0, 500, 0).delay);
  EXPECT_EQ(delays, (std::vector<double>{1, 2, 4, 8, 16, 50, 50}));
  // The longer of the two waits is used, here 120 s against a back-off of 50 s.
  EXPECT_DOUBLE_EQ(ScheduleRetry(table, ticket, 0.0, 503, 120).delay, 120.0) << "Retry-After still counts";
}

TEST(BringRetriesForward, ANewTokenEndsTheBackOffButNotTheServicesWait) {
  FixedJitter jitter;
  ScheduleRetry(jitter.table, BeginRetryTicket(jitter.table, "EDDF", ""), 100.0, 500, 0);  // until 102
  ScheduleRetry(jitter.table, BeginRetryTicket(jitter.table, "KROC", ""), 100.0, 503, 30);  // until 130
  EXPECT_DOUBLE_EQ(NextRetryAt(jitter.table, "EDDF"), 102.0);
  EXPECT_DOUBLE_EQ(NextRetryAt(jitter.table, "EDDM"), 0.0) << "no record: due at once";
  // At 101 the back-off of EDDF, which had one second left, is dropped. KROC would have been due
  // at 102 by its back-off alone, but the 30 s asked for by the service hold it until 130.
  BringRetriesForward(jitter.table, 101.0);
  EXPECT_TRUE(IsRetryDue(jitter.table, "EDDF", 101.0, ""));
  EXPECT_DOUBLE_EQ(NextRetryAt(jitter.table, "KROC"), 130.0);
  // With the count kept at 1 the next failure is the second one and waits 4 s, not 2 s again.
  EXPECT_EQ(RetryFailures(jitter.table, "EDDF"), 1) << "the streak goes on";
  EXPECT_EQ(RetryFailures(jitter.table, "EDDM"), 0);
}

// An answer of the service ends the wait it asked for, never the back-off
// of the failures: a service shedding load is not asked once per read.
TEST(EndRetryWait, EndsTheServicesWaitButNotTheFailureBackOff) {
  struct Case {
    const char* name;
    int failures;     // booked at 0, 1, 2 ... s, the last with `retryAfter`
    int retryAfter;
    double answeredAt;
    // This is the later of the answer's time and the end of the back-off. In the second row the
    // fourth failure is booked at 3 and backs off 8 s, until 11; the service's wait would last
    // until 13. The answer at 5 removes that wait, and 11 remains.
    double nextTry;
  } cases[] = {
      {"the service's wait outlasts the back-off", 1, 10, 3.0, 3.0},
      {"answered before the back-off's end", 4, 10, 5.0, 3.0 + 8.0},
      {"a back-off of a minute", 6, 10, 7.0, 5.0 + 50.0},
      {"answered after the back-off, before the wait", 2, 10, 4.0, 4.0},
      {"no wait asked for", 3, 0, 2.5, 2.0 + 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RetryScheduler table{[] { return 0.0; }, 1.0};
    const RetryTicket ticket = BeginRetryTicket(table, "KROC", "");
    for (int i = 0; i < c.failures; ++i) {
      // The loop index is also the time of the failure, so n failures end at n - 1 seconds.
      ScheduleRetry(table, ticket, i, 503, i + 1 == c.failures ? c.retryAfter : 0);
    }
    EndRetryWait(table, "KROC", c.answeredAt);
    EXPECT_DOUBLE_EQ(NextRetryAt(table, "KROC"), c.nextTry);
    EXPECT_DOUBLE_EQ(table.records.at("KROC").serverRetryAt, 0.0);
    EXPECT_EQ(RetryFailures(table, "KROC"), c.failures) << "the level stays";
  }
  RetryScheduler table;
  // Ending a wait must not create a record for an airport that has none.
  EndRetryWait(table, "KROC", 1.0);
  EXPECT_TRUE(table.records.empty()) << "no record: nothing to end";
}

TEST(ScheduleRetry, TheServicesWaitCountsUpToFiveMinutes) {
  FixedJitter jitter;
  const RetryTicket ticket = BeginRetryTicket(jitter.table, "EDDF", "r1");
  RetryDecision decision = ScheduleRetry(jitter.table, ticket, 100.0, 503, 900);
  // The 900 s asked for are cut to 300, so the wait ends at 100 + 300 = 400.
  EXPECT_DOUBLE_EQ(decision.delay, 300.0);
  EXPECT_DOUBLE_EQ(jitter.table.records.at("EDDF").serverRetryAt, 400.0);
  EXPECT_EQ(jitter.table.records.at("EDDF").tag, "r1");
  // A wait shorter than the back-off does not shorten it.
  decision = ScheduleRetry(jitter.table, ticket, 400.0, 503, 1);
  EXPECT_DOUBLE_EQ(decision.delay, 4.0);
  // The shorter wait is still stored, although the back-off of 4 s decides the delay; the two ends
  // are kept apart.
  EXPECT_DOUBLE_EQ(jitter.table.records.at("EDDF").serverRetryAt, 401.0);
  decision = ScheduleRetry(jitter.table, ticket, 500.0, 503, 0);
  // A failure without Retry-After takes away the wait an earlier one had stored.
  EXPECT_DOUBLE_EQ(jitter.table.records.at("EDDF").serverRetryAt, 0.0);
}

TEST(ScheduleRetry, AStaleTicketChangesNothing) {
  FixedJitter jitter;
  const RetryTicket old = BeginRetryTicket(jitter.table, "EDDF", "");
  // Clearing and beginning again gives the airport a new id, which is how a late answer to the old
  // request is told apart.
  ClearRetryEntry(jitter.table, "EDDF");
  const RetryTicket fresh = BeginRetryTicket(jitter.table, "EDDF", "");
  EXPECT_NE(old.id, fresh.id);
  const RetryDecision decision = ScheduleRetry(jitter.table, old, 10.0, 500, 0);
  EXPECT_TRUE(decision.unknown);
  EXPECT_EQ(jitter.table.records.at("EDDF").failures, 0);
  // A ticket for an airport without a record is unknown as well.
  EXPECT_TRUE(ScheduleRetry(jitter.table, {"EDDM", 1, ""}, 10.0, 500, 0).unknown);
}

// The first six failures each raise the count and are reported. From the seventh on the count
// stays at its cap, so only the time since the last report, made at 5.0, decides: 34.9 is too
// early and 35.0 is just 30 s later.
TEST(ScheduleRetry, ReportsEachRiseThenOncePerHalfMinute) {
  FixedJitter jitter;
  const RetryTicket ticket = BeginRetryTicket(jitter.table, "EDDF", "");
  double now = 0.0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(ScheduleRetry(jitter.table, ticket, now, 500, 0).report) << i;
    now += 1.0;
  }
  EXPECT_FALSE(ScheduleRetry(jitter.table, ticket, now, 500, 0).report);  // 1 s after the last report
  EXPECT_FALSE(ScheduleRetry(jitter.table, ticket, 34.9, 500, 0).report);
  EXPECT_TRUE(ScheduleRetry(jitter.table, ticket, 35.0, 500, 0).report);
  EXPECT_FALSE(ScheduleRetry(jitter.table, ticket, 36.0, 500, 0).report);
}

TEST(RetryTickets, RecordsAreKeptUnderTheCurrentAirportCode) {
  FixedJitter jitter;
  const RetryTicket a = BeginRetryTicket(jitter.table, "EDDF", "x");
  // A second begin finds the record of the first and keeps its id; only the tag of the ticket
  // differs. The counter therefore rises with new records, not with tickets.
  const RetryTicket b = BeginRetryTicket(jitter.table, "EDDF", "y");
  EXPECT_EQ(a.airport, "EDDF");
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(b.tag, "y");
  EXPECT_EQ(BeginRetryTicket(jitter.table, "EDDM", "").id, a.id + 1);
  EXPECT_EQ(jitter.table.counter, 2u);

  // A success clears the record it began, not a newer one.
  ClearRetryOnSuccess(jitter.table, {"EDDM", 99, ""});
  EXPECT_EQ(jitter.table.records.count("EDDM"), 1u);
  // Airport and id decide the match: ticket a carries the tag "x", though a later ticket of the
  // same record has "y".
  ClearRetryOnSuccess(jitter.table, a);
  EXPECT_EQ(jitter.table.records.count("EDDF"), 0u);
}

TEST(IsRetryDue, DueAtTheNextTryOrOnceEarlyForANewRevision) {
  FixedJitter jitter;
  EXPECT_TRUE(IsRetryDue(jitter.table, "EDDF", 0.0, ""));  // no record
  const RetryTicket ticket = BeginRetryTicket(jitter.table, "EDDF", "r1");
  ScheduleRetry(jitter.table, ticket, 100.0, 503, 5);  // next try 105, service wait until 105
  // The second failure backs off 4 s, until 104, while the service's wait now ends at 103. Between
  // the two only the back-off holds, and there a new revision may cut in.
  ScheduleRetry(jitter.table, ticket, 100.0, 503, 3);  // next try 104, service wait until 103
  EXPECT_FALSE(IsRetryDue(jitter.table, "EDDF", 102.0, "r2"));  // the service's wait holds
  EXPECT_FALSE(IsRetryDue(jitter.table, "EDDF", 103.5, "r1"));  // same revision: no reason
  EXPECT_FALSE(IsRetryDue(jitter.table, "EDDF", 103.5, ""));
  // Asking is not free of effects: this true answer uses up the early try, so the next call with
  // "r3" is refused.
  EXPECT_TRUE(IsRetryDue(jitter.table, "EDDF", 103.5, "r2"));   // republished: one early try
  EXPECT_FALSE(IsRetryDue(jitter.table, "EDDF", 103.6, "r3"));  // only one per streak
  EXPECT_TRUE(IsRetryDue(jitter.table, "EDDF", 104.0, ""));
}

TEST(RetryScheduler, TheDefaultSourceIsUniformOnTheUnitInterval) {
  RetryScheduler table;
  // The start values are the wrong way round on purpose, so that the first draw replaces both.
  double low = 1.0;
  double high = 0.0;
  for (int i = 0; i < 2000; ++i) {
    const double r = table.random();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  // With 2000 uniform draws the chance that none falls below 0.05 is 0.95^2000, far below 1e-40,
  // so the random source does not make this check fail by chance.
  EXPECT_LT(low, 0.05);
  EXPECT_GT(high, 0.95);
}

}  // namespace
