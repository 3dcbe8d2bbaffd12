// Availability notices: delayed, shown once or repeated, and recovered once.
#include "state/availability.h"

#include <gtest/gtest.h>

namespace {

// Drives an AvailabilityStore with hand-written times in seconds, so no test waits on a real
// clock. PostAirportNotice records the state of one airport, and an empty text stands for
// recovery. TakeDueReport then returns what is due and remembers that it was told, so the order of
// the calls matters.
TEST(Availability, ShownOnceThenRecoveredOnce) {
  AvailabilityStore store("airport map");
  PostAirportNotice(store, "EDDF", "unavailable, retrying", false, 0, 0);
  EXPECT_EQ(TakeDueReport(store, 0), "airport map EDDF: unavailable, retrying");
  EXPECT_EQ(TakeDueReport(store, 1), "");
  PostAirportNotice(store, "EDDF", "", false, 2, 0);
  EXPECT_EQ(TakeDueReport(store, 2), "airport map EDDF: recovered");
  EXPECT_EQ(TakeDueReport(store, 3), "");
}

TEST(Availability, AShortOutageWithinTheDelayLeavesNoTrace) {
  AvailabilityStore store("light status");
  PostAirportNotice(store, "EDDF", "unavailable, new routes and automatic ON paused", false, 0, 5);
  EXPECT_EQ(TakeDueReport(store, 3), "");
  // The outage ends at 3 s, inside its 5 s delay. Nothing had been reported yet, so no recovery is
  // announced either.
  PostAirportNotice(store, "EDDF", "", false, 3, 0);
  EXPECT_EQ(TakeDueReport(store, 10), "");
}

TEST(Availability, RepeatingNoticeEvery30sWithoutRestartingItsDelay) {
  AvailabilityStore store("runway data");
  PostAirportNotice(store, "EDDF", "using last good data, retrying", true, 0, 5);
  PostAirportNotice(store, "EDDF", "using last good data, retrying", true, 4, 5);  // same: delay keeps running
  EXPECT_EQ(TakeDueReport(store, 4.9), "");
  EXPECT_EQ(TakeDueReport(store, 5), "runway data EDDF: using last good data, retrying");
  EXPECT_EQ(TakeDueReport(store, 34.9), "");
  // The interval runs from the report taken at 5, so 34.9 is too early and 35 is due.
  EXPECT_EQ(TakeDueReport(store, 35), "runway data EDDF: using last good data, retrying");
}

TEST(Availability, AirportsDueTogetherShareOneReportInCodeOrder) {
  AvailabilityStore store("airport map");
  // EDDM is posted first, so posting order alone would give the wrong report.
  PostAirportNotice(store, "EDDM", "not in the Varnoke database", false, 0, 0);
  PostAirportNotice(store, "EDDF", "unavailable, retrying", false, 0, 0);
  EXPECT_EQ(TakeDueReport(store, 0),
            "airport map EDDF: unavailable, retrying | airport map EDDM: not in the Varnoke database");
}

}  // namespace
