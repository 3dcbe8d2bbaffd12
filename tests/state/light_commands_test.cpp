// Queueing bar commands and reverting those nobody acknowledged within 8 s.
#include "state/light_commands.h"

#include <gtest/gtest.h>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/linked_bars.h"
#include "state_fixture.h"

namespace {

// The first argument says whether the command is in flight; when it is, no age counts as expired.
// The other two are the time of queueing and the current time.
TEST(CommandTimeout, EightSecondsAreStillLive) {
  EXPECT_FALSE(IsPendingExpired(false, 0, kCommandAckTimeoutNs));
  EXPECT_TRUE(IsPendingExpired(false, 0, kCommandAckTimeoutNs + 1));
  EXPECT_FALSE(IsPendingExpired(true, 0, kCommandAckTimeoutNs * 10));
}

TEST(ReportUnsentCommands, GroupsByAirportInOrderOfFirstAppearance) {
  EXPECT_EQ(ReportUnsentCommands({{"EDDF", "B1"}, {"EDDM", "B7"}, {"EDDF", "B2"}}),
            (std::vector<std::string>{"EDDF: B1, B2 not applied - server unreachable",
                                      "B7 @ EDDM: not applied - server unreachable"}));
  EXPECT_TRUE(ReportUnsentCommands({}).empty());
}

// This runs the whole path without a fixture, so it takes stateMutex itself. B1 is the switched
// bar and B2 its partner, tied together by stamp 7.
TEST(BarCommands, QueueThenRevertPutsTheServiceStateBack) {
  ResetSharedState();
  std::lock_guard<std::mutex> lock(stateMutex);
  barTable = {MakeBar("EDDF", "B1", {"25C"}, true), MakeBar("EDDF", "B2", {"25C"}, true)};
  barTable[0].on = false;
  QueueBarCommand("EDDF", "B1", false, 7, {"B2"});
  MarkBarChangePending(barTable[1], false, true, 7);
  ASSERT_EQ(lightCommandOutbox.size(), 1u);
  EXPECT_EQ(lightCommandOutbox[0].partners, (std::vector<std::string>{"B2"}));
  EXPECT_EQ(recentBarClears.count(MakeCompositeKey("EDDF", "B1")), 1u);
  EXPECT_TRUE(RevertExpiredBarCommands(barTable, pendingBarCommands).empty());  // still live

  AdvanceClockForTest(kCommandAckTimeoutNs + 1);
  const auto reverted = RevertExpiredBarCommands(barTable, pendingBarCommands);
  // Both entries expire together, but each is reverted on its own, and primary tells the caller
  // which one was the switched bar.
  ASSERT_EQ(reverted.size(), 2u);
  EXPECT_TRUE(reverted[0].entry.primary);
  EXPECT_TRUE(reverted[0].changed);
  EXPECT_FALSE(reverted[1].entry.primary);
  EXPECT_TRUE(barTable[0].on);
  EXPECT_TRUE(barTable[1].on);
  EXPECT_TRUE(pendingBarCommands.empty());
  // The reverted entry serves as the pattern for the drop. If the command stayed queued, it would
  // outlive the switch it belongs to.
  lightCommandOutbox.erase(DropQueuedBarCommand(lightCommandOutbox.begin(), lightCommandOutbox.end(), "EDDF",
                                                "B1", reverted[0].entry),
                           lightCommandOutbox.end());
  EXPECT_TRUE(lightCommandOutbox.empty());
  // No fixture resets the shared tables here, so the test empties them before it ends.
  barTable.clear();
  recentBarClears.clear();
}

TEST(LinkedBars, PartnersOfTheSameAirportInServiceOnly) {
  std::vector<StopBar> bars = {MakeBar("EDDF", "B1", {}), MakeBar("EDDF", "B2", {}), MakeBar("EDDF", "B3", {}),
                               MakeBar("EDDM", "B4", {}), MakeBar("EDDF", "B5", {})};
  for (StopBar& b : bars) b.link = "L";
  bars[2].inop = true;
  bars[4].link = "";
  // Neither list names the bar that was asked about. The full group keeps the INOP B3, while the
  // list for switching leaves it out. B4 has the same link at another airport, and B5's empty link
  // groups it with nobody.
  EXPECT_EQ(FindLinkGroup(bars, "EDDF", "B1"), (std::vector<std::string>{"B2", "B3"}));
  EXPECT_EQ(ListLinkedBars(bars, "EDDF", "B1"), (std::vector<std::string>{"B2"}));
  EXPECT_TRUE(FindLinkGroup(bars, "EDDF", "B5").empty());
  // Clearing B1 takes B2 along but yields one switch carrying stamp 9, because the partner needs
  // no command of its own.
  const LinkedBarSet off = BuildBarSwitchGroup(bars, bars[0], "B1", false, 9);
  EXPECT_EQ(off.clearedIds, (std::vector<std::string>{"B1", "B2"}));
  ASSERT_EQ(off.switches.size(), 1u);
  EXPECT_EQ(off.switches[0].stamp, 9u);
}

}  // namespace
