// The lead-on asks: one per bar, renewed for 8 s at a time but never past a
// minute after the first, taken out and logged once they expire unopened.
#include <gtest/gtest.h>

#include "platform/sys/clock.h"
#include "state/lead_on_asks.h"
#include "state_fixture.h"

namespace {

// The asks live in a global list and the refresher is global too, so both are reset around each
// test. Time is moved by hand with Advance, and the 0.5 s tolerances absorb the real time a test
// takes.
class LeadOnAsks : public ::testing::Test {
 protected:
  void SetUp() override { leadOnAsks.clear(); }
  void TearDown() override {
    leadOnAsks.clear();
    SetScreensRefresher(nullptr);
  }
  static void Advance(double seconds) { AdvanceClockForTest(static_cast<std::int64_t>(seconds * 1e9)); }
  ProductLogScope log_;
};

// It stands outside the test so that a lambda without captures can count with it.
int refreshes = 0;

TEST_F(LeadOnAsks, OnePerBarRenewedWithinItsMinute) {
  refreshes = 0;
  SetScreensRefresher([] { ++refreshes; });
  const StopBar bar = MakeBar("EDDF", "B1", {"25C"});
  const double first = NowSeconds();
  AddLeadOnAsk(bar);
  ASSERT_EQ(leadOnAsks.size(), 1u);
  EXPECT_EQ(leadOnAsks[0].name, kB1);
  EXPECT_NEAR(leadOnAsks[0].expiresAt - first, 8.0, 0.5);
  EXPECT_NEAR(leadOnAsks[0].dropAt - first, 60.0, 0.5);
  EXPECT_EQ(refreshes, 1) << "every screen asked to pick it up";

  Advance(5);
  AddLeadOnAsk(bar);
  ASSERT_EQ(leadOnAsks.size(), 1u);
  EXPECT_NEAR(leadOnAsks[0].expiresAt - first, 13.0, 0.5);
  // The clock is now at 55 s. The ask ran out at 13 s but is still in the list, because only
  // TakeExpiredLeadOnAsks removes it, so the next call renews it. Eight more seconds would make
  // 63, which is cut to the 60 of dropAt.
  Advance(50);
  AddLeadOnAsk(bar);
  EXPECT_DOUBLE_EQ(leadOnAsks[0].expiresAt, leadOnAsks[0].dropAt) << "never past a minute";
  EXPECT_EQ(refreshes, 3);

  AddLeadOnAsk(MakeBar("EDDF", "B2", {"25C"}));
  EXPECT_EQ(leadOnAsks.size(), 2u);
  EXPECT_TRUE(RemoveLeadOnAsk(kB1));
  EXPECT_FALSE(RemoveLeadOnAsk(kB1));
  EXPECT_EQ(leadOnAsks[0].name, kB2);
}

TEST_F(LeadOnAsks, ExpiredAsksAreTakenOutAndLoggedWithTheirReason) {
  AddLeadOnAsk(MakeBar("EDDF", "B1", {"25C"}));
  AddLeadOnAsk(MakeBar("EDDF", "B2", {"25C"}));
  leadOnAsks[1].reason = "five pick windows are already open";
  // B2 now runs out at 7 s and B1 still at 8 s, so the step to 7.5 s takes only B2 and the step to
  // 8.5 s takes B1.
  leadOnAsks[1].expiresAt -= 1.0;
  Advance(7.5);
  EXPECT_TRUE(TakeExpiredLeadOnAsks(NowSeconds()).size() == 1u);
  Advance(1.0);
  std::vector<LeadOnAsk> expired = TakeExpiredLeadOnAsks(NowSeconds());
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_TRUE(leadOnAsks.empty());
  AddLeadOnAsk(MakeBar("EDDF", "B3", {"25C"}));
  leadOnAsks[0].reason = "five pick windows are already open";
  Advance(9);
  std::vector<LeadOnAsk> later = TakeExpiredLeadOnAsks(NowSeconds());
  // B3 is put in front of B1 to show that the log follows the order of the list and that an ask
  // without a reason gets the default text.
  expired.insert(expired.begin(), later.begin(), later.end());
  LogExpiredLeadOnAsks(expired);
  EXPECT_EQ(log_.Lines("lead-on ask"),
            (std::vector<std::string>{"lead-on ask EDDF/B3: expired unopened - five pick windows are already open",
                                      "lead-on ask EDDF/B1: expired unopened - no screen ever claimed it"}));
}

}  // namespace
