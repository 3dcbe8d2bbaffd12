// What the service's answer to a posted command does: confirmation, the
// partners it left unchanged, and the undo after a refusal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/light_command_acks.h"
#include "state/light_commands.h"
#include "state_fixture.h"

namespace {

using nlohmann::json;

const std::string kB3 = MakeCompositeKey("EDDF", "B3");

// B1 switched off with its partners B2 and B3 (stamp 7), all three on before.
class Acknowledgements : public LockedStateTest {
 protected:
  // The service still shows all three bars on while the table and the pending entries already say
  // off. The shared stamp 7 ties the three entries to one command, and answers are matched by it.
  Acknowledgements() {
    barTable = {MakeBar("EDDF", "B1", {}, true), MakeBar("EDDF", "B2", {}, true), MakeBar("EDDF", "B3", {}, true)};
    barTable[0].on = false;
    QueueBarCommand("EDDF", "B1", false, 7, {"B2", "B3"});
    MarkBarChangePending(barTable[1], false, true, 7);
    MarkBarChangePending(barTable[2], false, true, 7);
    command_ = lightCommandOutbox.front();
    // Taken after the queueing, so that the tests see only the steps made by the answer itself.
    counter_ = changeCounter;
  }
  // The counter is global, so it is put back for later tests. before_ is initialized before the
  // constructor body runs and thus holds the value from before the queueing.
  ~Acknowledgements() override { changeCounter = before_; }
  const std::uint64_t before_ = changeCounter;
  LightCommand command_;
  std::uint64_t counter_ = 0;
};

TEST_F(Acknowledgements, TheOwnCommandIsConfirmedOnlyWhenTheServiceShowsIt) {
  // The stamp fits but the service still shows the bar on, so the command stays pending. The next
  // call has the right state under stamp 6 and changes nothing either; only state and stamp
  // together confirm.
  ApplyBarAcknowledgement(barTable, pendingBarCommands, command_, "B1", false, 7, true);
  EXPECT_FALSE(pendingBarCommands.at(kB1).acknowledged);
  EXPECT_TRUE(barTable[0].serverOn);
  ApplyBarAcknowledgement(barTable, pendingBarCommands, command_, "B1", false, 6, false);
  EXPECT_FALSE(pendingBarCommands.at(kB1).acknowledged);  // another stamp
  ApplyBarAcknowledgement(barTable, pendingBarCommands, command_, "B1", false, 7, false);
  EXPECT_TRUE(pendingBarCommands.at(kB1).acknowledged);
  EXPECT_FALSE(barTable[0].serverOn);
}

TEST_F(Acknowledgements, PartnersTheServiceSwitchedAreConfirmedTheOthersReset) {
  const json reply = {{"B1", false}, {"B2", false}, {"B3", true}};
  // B2 is off as asked and is confirmed. B3 is still on, so its pending entry goes, the table
  // returns to on and its name is reported back to the caller.
  EXPECT_EQ(AcknowledgeBarCommand(command_, &reply, false), (std::vector<std::string>{"B3"}));
  EXPECT_TRUE(pendingBarCommands.at(kB2).acknowledged);
  EXPECT_FALSE(barTable[1].serverOn);
  EXPECT_EQ(pendingBarCommands.count(kB3), 0u);
  EXPECT_TRUE(barTable[2].on);
  EXPECT_TRUE(barTable[2].serverOn);
  EXPECT_EQ(recentBarClears.count(kB3), 0u);
  EXPECT_FALSE(pendingBarCommands.at(kB1).acknowledged);  // the own entry is not the partners' business
  // Two partners changed, but the counter moves once for the whole answer.
  EXPECT_EQ(changeCounter, counter_ + 1);
}

TEST_F(Acknowledgements, ARefusalWithoutAReplyUndoesTheGroup) {
  // With stamp 8 the entry belongs to a later command, so undoing stamp 7 must leave B3 off and
  // pending. Matching by name alone would throw away the newer switch.
  pendingBarCommands.at(kB3).stamp = 8;  // switched again since: not this group's
  const std::vector<std::string> reset = AcknowledgeBarCommand(command_, nullptr, true);
  EXPECT_EQ(reset, (std::vector<std::string>{"B1", "B2"}));
  EXPECT_TRUE(barTable[0].on);
  EXPECT_TRUE(barTable[1].on);
  EXPECT_FALSE(barTable[2].on);
  EXPECT_TRUE(barTable[0].serverOn);  // no reply: serverOn as it was
  EXPECT_EQ(pendingBarCommands.count(kB1) + pendingBarCommands.count(kB2), 0u);
  EXPECT_EQ(pendingBarCommands.count(kB3), 1u);
  EXPECT_EQ(recentBarClears.count(kB1), 0u);
  EXPECT_EQ(changeCounter, counter_ + 1);
}

TEST_F(Acknowledgements, NothingToDoMovesNothing) {
  pendingBarCommands.clear();
  // The reply names B2, but without a pending entry there is nothing to confirm or reset, and the
  // counter must not report a change.
  const json reply = {{"B2", true}};
  EXPECT_TRUE(AcknowledgeBarCommand(command_, &reply, false).empty());
  EXPECT_EQ(changeCounter, counter_);
}

TEST_F(Acknowledgements, IhpPartnersFollowTheOverride) {
  barTable.clear();
  for (const char* id : {"I1", "I2", "I3"}) {
    StopBar record = MakeBar("EDDF", id, {});
    record.type = "ihp";
    barTable.push_back(record);
  }
  QueueIhpCommand("EDDF", "I1", 1, {"I2", "I3"});
  const LightCommand command = lightCommandOutbox.back();
  for (const char* id : {"I2", "I3"}) {
    // Each partner gets the wanted state 1 and the sequence number of the command, which plays the
    // part that the stamp plays for bars.
    pendingIhpCommands[MakeCompositeKey("EDDF", id)] = {1, command.ihpSequence, SteadyNanoseconds()};
  }
  // The override and the light are separate values: I2 takes state 1 from ihpOverride and its lit
  // flag from "IHP-I2". I3 reads as automatic, state 0, which differs from the wanted 1, so it is
  // reset.
  const json reply = {{"ihpOverride", {{"I1", true}, {"I2", true}, {"I3", 1}}}, {"IHP-I2", true}};
  EXPECT_EQ(AcknowledgeIhpCommand(command, &reply, false), (std::vector<std::string>{"I3"}));
  const PendingIhpCommand& i2 = pendingIhpCommands.at(MakeCompositeKey("EDDF", "I2"));
  EXPECT_TRUE(i2.acknowledged);
  EXPECT_TRUE(i2.acknowledgedLit);
  EXPECT_EQ(barTable[1].ihpState, 1);
  EXPECT_TRUE(barTable[1].ihpLit);
  EXPECT_EQ(pendingIhpCommands.count(MakeCompositeKey("EDDF", "I3")), 0u);  // 1 is not a boolean: automatic
  EXPECT_EQ(barTable[2].ihpState, 0);
  EXPECT_EQ(barTable[2].serverIhpState, 0);

  // Refused: the own IHP goes back to the service's state too.
  barTable[0].serverIhpState = -1;
  barTable[0].ihpState = 1;
  // I1 returns from 1 to the service's -1. I2 is listed although it was acknowledged, because its
  // entry is still pending under this sequence; I3 lost its entry in the first answer and is not
  // listed again.
  EXPECT_EQ(AcknowledgeIhpCommand(command, nullptr, true), (std::vector<std::string>{"I1", "I2"}));
  EXPECT_EQ(barTable[0].ihpState, -1);
  EXPECT_FALSE(barTable[0].ihpLit);
}

TEST(DescribeLinkedPartners, NamesThePartnersButNotTheCommandItself) {
  LightCommand bar;
  bar.name = "B1";
  EXPECT_EQ(DescribeLinkedPartners(bar, {"B1", "B2", "B3"}), " (linked: B2, B3 reverted with it)");
  EXPECT_EQ(DescribeLinkedPartners(bar, {"B1"}), "");
  EXPECT_EQ(DescribeLinkedPartners(bar, {}), "");
  LightCommand ihp;
  // The name of an IHP command carries the prefix "IHP-" while the list holds bare ids, so the
  // prefix has to be taken into account or I1 would be named as its own partner.
  ihp.name = "IHP-I1";
  ihp.isIhp = true;
  EXPECT_EQ(DescribeLinkedPartners(ihp, {"I1", "I2"}), " (linked: I2 reverted with it)");
}

}  // namespace
