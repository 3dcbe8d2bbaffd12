// The life of a pending light command: the 8 s rule, queueing, the send
// bracket and the revert of what nobody acknowledged.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/light_command_send.h"
#include "state/light_commands.h"
#include "state_fixture.h"

namespace {


// Shared tables reset around each test, which runs with stateMutex held.
class PendingCommands : public LockedStateTest {
 protected:
  // The derived destructor runs before the base's, so the counter is put back while the fixture's
  // lock still exists. A test that bumps changeCounter by queueing therefore leaves it as it was
  // for the tests that run later in the same process.
  ~PendingCommands() override { changeCounter = counter_; }
  const std::uint64_t counter_ = changeCounter;
};

// The limit is strict: an age of exactly kCommandAckTimeoutNs still counts as live, one nanosecond
// more does not. The entries' times are set by hand and the current time is passed in, so no clock
// can blur the edge.
TEST(CommandTimeout, TheEightSecondRuleToTheNanosecond) {
  PendingBarCommand bar;
  bar.time = 1000;
  PendingIhpCommand ihp;
  ihp.time = 1000;
  EXPECT_FALSE(IsBarPendingStale(bar, 1000 + kCommandAckTimeoutNs));
  EXPECT_TRUE(IsBarPendingStale(bar, 1000 + kCommandAckTimeoutNs + 1));
  EXPECT_FALSE(IsIhpDeadlinePassed(ihp, 1000 + kCommandAckTimeoutNs));
  EXPECT_TRUE(IsIhpDeadlinePassed(ihp, 1000 + kCommandAckTimeoutNs + 1));
  // An entry whose command is being sent does not run out, not even at a hundred times the limit.
  // Its outcome is still open, and a revert now could contradict the answer that is on its way.
  bar.inFlight = ihp.inFlight = true;
  EXPECT_FALSE(IsBarDeadlinePassed(bar, 1000 + 100 * kCommandAckTimeoutNs));
  EXPECT_FALSE(IsIhpPendingStale(ihp, 1000 + 100 * kCommandAckTimeoutNs));
}

TEST_F(PendingCommands, QueueingOverwritesTheWholeEntry) {
  QueueBarCommand("EDDF", "B1", false, 5, {"B2"});
  // Both marks are set by hand so that the second QueueBarCommand has something to wipe. Had it
  // kept them, the new switch would pass for already acknowledged and could not expire.
  pendingBarCommands[kB1].acknowledged = true;
  pendingBarCommands[kB1].inFlight = true;
  AdvanceClockForTest(1000);
  // Read after the clock was moved, so an entry that had kept the first command's time would fail
  // the comparison below: the 8 s start afresh with the second switch.
  const std::int64_t requeuedAfter = SteadyNanoseconds();
  QueueBarCommand("EDDF", "B1", true, 6, {});
  const PendingBarCommand& entry = pendingBarCommands.at(kB1);
  EXPECT_TRUE(entry.on);
  EXPECT_FALSE(entry.previousOn);
  EXPECT_EQ(entry.stamp, 6u);
  EXPECT_TRUE(entry.primary);
  EXPECT_FALSE(entry.acknowledged);
  EXPECT_FALSE(entry.inFlight);
  EXPECT_GE(entry.time, requeuedAfter);
  ASSERT_EQ(lightCommandOutbox.size(), 2u);  // the older one is refused when sent
  // There is one pending entry per bar but one outbox element per command, so the first command
  // still holds its partner B2 although the entry now describes the second.
  EXPECT_EQ(lightCommandOutbox[0].partners, (std::vector<std::string>{"B2"}));
  EXPECT_EQ(lightCommandOutbox[1].length, -1);
  EXPECT_EQ(recentBarClears.count(kB1), 1u);  // from the switch-off
}

// The sequence runs on across IHPs, 1 for I1 and then 2 for I2. It is what later ties a sent
// command to its entry, as the stamp does for bars; an IHP command leaves the stamp at 0.
TEST_F(PendingCommands, IhpCommandsCountFromOne) {
  EXPECT_EQ(QueueIhpCommand("EDDF", "I1", 0, {}), 1);
  EXPECT_EQ(QueueIhpCommand("EDDF", "I2", 1, {"I3"}), 2);
  const LightCommand& command = lightCommandOutbox.back();
  EXPECT_EQ(command.name, "IHP-I2");
  EXPECT_TRUE(command.isIhp);
  EXPECT_TRUE(command.on);
  EXPECT_EQ(command.ihpState, 1);
  EXPECT_EQ(command.ihpSequence, 2);
  EXPECT_EQ(command.stamp, 0u);
  const PendingIhpCommand& entry = pendingIhpCommands.at(MakeCompositeKey("EDDF", "I2"));
  EXPECT_EQ(entry.desiredState, 1);
  EXPECT_EQ(entry.sequence, 2);
}

// The partner travels in the partners list of the switched bar's command. Marking it changes the
// bar's own flag and adds an entry with primary false, while the outbox stays empty; a second
// command would switch the bar twice.
TEST_F(PendingCommands, APartnerIsMarkedWithoutACommandOfItsOwn) {
  StopBar partner = MakeBar("EDDF", "B2", {"25C"}, true);
  MarkBarChangePending(partner, false, true, 9);
  EXPECT_FALSE(partner.on);
  const PendingBarCommand& entry = pendingBarCommands.at(kB2);
  EXPECT_FALSE(entry.primary);
  EXPECT_TRUE(entry.previousOn);
  EXPECT_EQ(entry.stamp, 9u);
  EXPECT_TRUE(lightCommandOutbox.empty());
  EXPECT_EQ(recentBarClears.count(kB2), 1u);
}

TEST_F(PendingCommands, TheBeginCallDecidesWhetherACommandGoesOut) {
  QueueBarCommand("EDDF", "B1", false, 7, {"B2", "B3"});
  StopBar b2 = MakeBar("EDDF", "B2", {}, true);
  StopBar b3 = MakeBar("EDDF", "B3", {}, true);
  MarkBarChangePending(b2, false, true, 7);
  MarkBarChangePending(b3, false, true, 6);  // another group's stamp
  const LightCommand command = lightCommandOutbox.front();

  // Each copy differs from the entry (off, stamp 7) in one value: first the stamp, then the wanted
  // state. Either difference is enough to refuse it, and so is a bar without an entry, such as B9.
  LightCommand stale = command;
  stale.stamp = 6;
  EXPECT_EQ(BeginBarCommandSend(pendingBarCommands, "EDDF", "B1", {}, stale), kSendNotPending);
  stale = command;
  stale.on = true;
  EXPECT_EQ(BeginBarCommandSend(pendingBarCommands, "EDDF", "B1", {}, stale), kSendNotPending);
  EXPECT_EQ(BeginBarCommandSend(pendingBarCommands, "EDDF", "B9", {}, command), kSendNotPending);

  // Begin marks the bar and those partners that share the command's stamp. B2 has 7 and is marked;
  // B3 has 6, belongs to another switch, and must go on ageing by itself.
  EXPECT_EQ(BeginBarCommandSend(pendingBarCommands, "EDDF", "B1", command.partners, command), kSendGo);
  EXPECT_TRUE(pendingBarCommands.at(kB1).inFlight);
  EXPECT_TRUE(pendingBarCommands.at(kB2).inFlight);
  EXPECT_FALSE(pendingBarCommands.at(MakeCompositeKey("EDDF", "B3")).inFlight);
  EndBarCommandSend(pendingBarCommands, "EDDF", "B1", command.partners, command);
  EXPECT_FALSE(pendingBarCommands.at(kB1).inFlight);
  EXPECT_FALSE(pendingBarCommands.at(kB2).inFlight);

  // With the marks cleared by the End call, the age counts again from the time of queueing. The
  // expired entry is refused without being marked, which leaves it free for the revert.
  AdvanceClockForTest(kCommandAckTimeoutNs + 1);
  EXPECT_EQ(BeginBarCommandSend(pendingBarCommands, "EDDF", "B1", {}, command), kSendExpired);
  EXPECT_FALSE(pendingBarCommands.at(kB1).inFlight);
}

// Both commands carry stamp 0 and ask for the same state, so the first still matches the entry the
// second one wrote. There is no End call between the two sends: an entry already in flight does
// not make Begin refuse.
TEST_F(PendingCommands, TwoCommandsWithoutAStampAreBothSent) {
  QueueBarCommand("EDDF", "B1", true, 0, {});
  QueueBarCommand("EDDF", "B1", true, 0, {});
  for (const LightCommand& command : lightCommandOutbox) {
    EXPECT_EQ(BeginBarCommandSend(pendingBarCommands, "EDDF", "B1", {}, command), kSendGo);
  }
}

TEST_F(PendingCommands, IhpSendsGoByTheSequenceOnly) {
  QueueIhpCommand("EDDF", "I1", 1, {"I2"});
  // Desired state 1, sequence 1, queued now. The partner's sequence equals that of I1's command,
  // and that is why Begin marks it as well.
  pendingIhpCommands[MakeCompositeKey("EDDF", "I2")] = {1, 1, SteadyNanoseconds()};
  LightCommand command = lightCommandOutbox.front();
  command.ihpState = -1;  // not compared
  EXPECT_EQ(BeginIhpCommandSend(pendingIhpCommands, "EDDF", "I1", command.partners, command), kSendGo);
  EXPECT_TRUE(pendingIhpCommands.at(MakeCompositeKey("EDDF", "I2")).inFlight);
  // The entry of I1 has sequence 1, so a command with 5 does not belong to it.
  command.ihpSequence = 5;
  EXPECT_EQ(BeginIhpCommandSend(pendingIhpCommands, "EDDF", "I1", {}, command), kSendNotPending);
}

TEST_F(PendingCommands, TheEndGuardClearsTheMarkAlsoWhenTheSendThrows) {
  QueueBarCommand("EDDF", "B1", false, 3, {});
  const LightCommand command = lightCommandOutbox.front();
  const std::string key = "B1";
  ASSERT_EQ(BeginBarCommandSend(pendingBarCommands, "EDDF", key, {}, command), kSendGo);
  lock_.unlock();  // the guard takes stateMutex itself
  try {
    bool armed = true;
    // The guard is destroyed while the exception unwinds the inner block, before the handler is
    // entered. Without it a failed send would leave inFlight set, and such an entry never expires.
    EndCommandSend guard(armed, command, key);
    throw std::runtime_error("reply could not be read");
  } catch (const std::runtime_error&) {
  }
  // The table may be read only under the lock again, and the rest of the fixture counts on holding
  // it.
  lock_.lock();
  EXPECT_FALSE(pendingBarCommands.at(kB1).inFlight);
}

TEST_F(PendingCommands, AnExpiredEntryIsRevertedUnlessInFlightOrAcknowledged) {
  barTable = {MakeBar("EDDF", "B1", {}, true), MakeBar("EDDF", "B2", {}, true), MakeBar("EDDF", "B3", {}, false)};
  // The flags are set to what the three switches ask for, as the queue call is given names and no
  // bar record.
  barTable[0].on = barTable[1].on = false;
  barTable[2].on = true;
  QueueBarCommand("EDDF", "B1", false, 1, {});
  QueueBarCommand("EDDF", "B2", false, 2, {});
  QueueBarCommand("EDDF", "B3", true, 3, {});
  pendingBarCommands.at(kB2).inFlight = true;
  pendingBarCommands.at(MakeCompositeKey("EDDF", "B3")).acknowledged = true;

  // This stops 0.1 s short of the limit, and the next step of 0.2 s ends 0.1 s past it. The margin
  // covers the real time that passes between queueing and the check.
  AdvanceClockForTest(kCommandAckTimeoutNs - 100'000'000);
  EXPECT_TRUE(RevertExpiredBarCommands(barTable, pendingBarCommands).empty());
  AdvanceClockForTest(200'000'000);
  const auto reverted = RevertExpiredBarCommands(barTable, pendingBarCommands);
  ASSERT_EQ(reverted.size(), 1u);
  EXPECT_EQ(reverted[0].key, kB1);
  EXPECT_TRUE(reverted[0].changed);
  EXPECT_TRUE(barTable[0].on);
  EXPECT_EQ(pendingBarCommands.count(kB2), 1u);  // in flight: kept
  EXPECT_EQ(pendingBarCommands.count(MakeCompositeKey("EDDF", "B3")), 0u);  // acknowledged: gone silently
  EXPECT_TRUE(barTable[2].on);
}

TEST_F(PendingCommands, ARevertOfAnInopOrMissingBarChangesNothingVisible) {
  barTable = {MakeBar("EDDF", "B1", {}, true)};
  barTable[0].inop = true;
  QueueBarCommand("EDDF", "B1", true, 1, {});
  QueueBarCommand("EDDF", "GONE", false, 2, {});
  AdvanceClockForTest(kCommandAckTimeoutNs + 1);
  const auto reverted = RevertExpiredBarCommands(barTable, pendingBarCommands);
  // Both expired entries are reported even though no lamp changes, so a caller has to look at
  // changed before it tells anyone. The INOP bar ends dark although it was built lit.
  ASSERT_EQ(reverted.size(), 2u);
  EXPECT_FALSE(reverted[0].changed);
  EXPECT_FALSE(reverted[1].changed);
  EXPECT_FALSE(barTable[0].on);
}

TEST_F(PendingCommands, AnIhpRevertPutsTheServiceStateBack) {
  StopBar record = MakeBar("EDDF", "I1", {});
  record.type = "ihp";
  record.serverIhpState = 0;
  record.serverIhpLit = true;
  record.ihpState = -1;
  barTable = {record};
  // Forced off, sequence 4. The entry holds no earlier state, so the revert takes it from the
  // record: serverIhpState 0 replaces -1, and ihpLit follows serverIhpLit.
  pendingIhpCommands[MakeCompositeKey("EDDF", "I1")] = {-1, 4, SteadyNanoseconds()};
  AdvanceClockForTest(kCommandAckTimeoutNs + 1);
  const auto reverted = RevertExpiredIhpCommands(barTable, pendingIhpCommands);
  ASSERT_EQ(reverted.size(), 1u);
  EXPECT_TRUE(reverted[0].changed);
  EXPECT_EQ(barTable[0].ihpState, 0);
  EXPECT_TRUE(barTable[0].ihpLit);
  EXPECT_TRUE(pendingIhpCommands.empty());
}

// A queued command must match in airport, name, kind and stamp or sequence to be dropped. Of the
// four here the first goes with the bar entry and the third with the IHP entry, which leaves stamp
// 2 at EDDF and the one at EDDM. Both helpers work like std::remove_if: they return the new end
// and the caller erases from there.
TEST_F(PendingCommands, OnlyTheRevertedCommandLeavesTheOutbox) {
  QueueBarCommand("EDDF", "B1", false, 1, {});
  QueueBarCommand("EDDF", "B1", true, 2, {});
  QueueIhpCommand("EDDF", "B1", 1, {});
  QueueBarCommand("EDDM", "B1", false, 1, {});
  PendingBarCommand reverted;
  reverted.on = false;
  reverted.stamp = 1;
  lightCommandOutbox.erase(
      DropQueuedBarCommand(lightCommandOutbox.begin(), lightCommandOutbox.end(), "EDDF", "B1", reverted),
      lightCommandOutbox.end());
  ASSERT_EQ(lightCommandOutbox.size(), 3u);
  PendingIhpCommand ihp;
  ihp.sequence = 1;
  lightCommandOutbox.erase(
      DropQueuedIhpCommand(lightCommandOutbox.begin(), lightCommandOutbox.end(), "EDDF", "B1", ihp),
      lightCommandOutbox.end());
  ASSERT_EQ(lightCommandOutbox.size(), 2u);
  EXPECT_EQ(lightCommandOutbox[0].stamp, 2u);
  EXPECT_EQ(lightCommandOutbox[1].airport, "EDDM");
}

// A single name is written "name @ airport", several are listed behind their airport. Later names
// join the group that is already there, so B8 and B9 follow B7 although EDDF came in between.
TEST(ReportUnsentCommands, OneTextPerAirportInOrderOfFirstAppearance) {
  EXPECT_EQ(ReportUnsentCommands({{"EDDF", "B1"}, {"EDDF", "B2"}, {"EDDM", "B7"}}),
            (std::vector<std::string>{"EDDF: B1, B2 not applied - server unreachable",
                                      "B7 @ EDDM: not applied - server unreachable"}));
  EXPECT_EQ(ReportUnsentCommands({{"EDDM", "B7"}, {"EDDF", "Alpha 1"}, {"EDDM", "B8"}, {"EDDM", "B9"}}),
            (std::vector<std::string>{"EDDM: B7, B8, B9 not applied - server unreachable",
                                      "Alpha 1 @ EDDF: not applied - server unreachable"}));
}

TEST(CollectNewlyFlaggedNames, OnlyNewTrueNamesSorted) {
  // The literals are split because a hex escape takes in all hex digits that follow; written in
  // one piece, the 25C would become part of the escape.
  std::unordered_map<std::string, bool> seen = {{"EDDF\x1f" "25C", true}};
  const std::unordered_map<std::string, bool> flags = {
      {"EDDM\x1f" "26L", true}, {"EDDF\x1f" "25C", true}, {"EDDF\x1f" "07C", true}, {"EDDF\x1f" "18", false}};
  EXPECT_EQ(CollectNewlyFlaggedNames(flags, seen),
            (std::vector<std::string>{"EDDF\x1f" "07C", "EDDM\x1f" "26L"}));
  EXPECT_TRUE(CollectNewlyFlaggedNames(flags, seen).empty());
  // One name was there before and two were added by the first call. The false flag was not
  // recorded, so "18" would still be reported if it turned true later.
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
