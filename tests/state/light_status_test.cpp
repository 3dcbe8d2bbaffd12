// Light-status documents turned into the bars' and anchors' light fields,
// with the pending commands overlaid, and documents that must not be applied.
#include "state/light_status.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/light_command_acks.h"
#include "state/light_commands.h"
#include "state_fixture.h"

namespace {

using nlohmann::json;

// A reconcile callback returns whether a pending command decides the state, which it would write
// to its last parameter. These two always say no, so the tests using them see the document's
// effect alone.
const BarReconcile kNoBarCommand = [](const std::string&, bool, bool&) { return false; };
const IhpReconcile kNoIhpCommand = [](const std::string&, std::int32_t, std::int32_t&) { return false; };

StopBar Ihp(const std::string& id, const std::string& type = "ihp") {
  StopBar record = MakeBar("EDDF", id, {});
  record.type = type;
  return record;
}

RelAnchor Anchor(const std::string& airport, const std::string& id) {
  RelAnchor anchor;
  anchor.airport = airport;
  anchor.id = id;
  return anchor;
}

TEST(LightStatusDocument, BarsFollowTheDocumentWithTheirSpecialCases) {
  std::vector<StopBar> bars = {MakeBar("EDDF", "B1", {}), MakeBar("EDDF", "B2", {}, true),
                               MakeBar("EDDF", "N1", {}), MakeBar("EDDF", "X1", {}, true),
                               MakeBar("EDDM", "B1", {})};
  // N1 is a no-entry bar, and the document below says false for it to show that the mark is
  // stronger than the member.
  bars[2].noentry = true;
  std::vector<RelAnchor> anchors = {Anchor("EDDF", "R1"), Anchor("EDDF", "R2"), Anchor("EDDM", "R1")};
  // Bars stand under their bare id and anchors behind "REL-"; the inop list uses the same names,
  // so one list serves both kinds.
  const json document = {{"B1", true}, {"B2", 1},           {"N1", false},      {"X1", true},
                         {"REL-R1", true}, {"REL-R2", true}, {"inop", {"X1", "REL-R2"}}};
  ClaimKeySets result;
  // Called directly, the function reads a bar's number as "not lit". The poll lane's way in,
  // tested further down, refuses such a document as a whole.
  ApplyLightStatusDocument("EDDF", document, bars, anchors, {}, result, kNoBarCommand, kNoIhpCommand);
  EXPECT_TRUE(bars[0].on && bars[0].serverOn);
  EXPECT_FALSE(bars[1].on);  // 1 is not true
  EXPECT_TRUE(bars[2].on && bars[2].serverOn);  // a no-entry bar is always lit
  EXPECT_TRUE(bars[3].inop);
  EXPECT_FALSE(bars[3].on || bars[3].serverOn);  // out of service: dark whatever the document says
  EXPECT_FALSE(bars[4].on);                      // another airport: untouched
  EXPECT_TRUE(anchors[0].lit);
  EXPECT_TRUE(anchors[1].inop);
  EXPECT_FALSE(anchors[1].lit);
  EXPECT_FALSE(anchors[2].lit);
  EXPECT_EQ(result.inopNames, (std::set<std::string>{"REL-R2", "X1"}));
  EXPECT_TRUE(result.overlaidKeys.empty());
}

TEST(LightStatusDocument, IhpStatesFromTheOverrideAndTheLitMembers) {
  // The state is 1 for forced on, -1 for forced off and 0 for automatic. An override that is an
  // array, or a member that is not a boolean, counts as no override and gives 0. In the fourth
  // case the IHP is forced on but stays dark because its bar is lit.
  struct Case {
    const char* name;
    json document;
    bool barOn;
    std::int32_t state;
    bool lit;
  } cases[] = {
      {"forced on", {{"ihpOverride", {{"I1", true}}}, {"IHP-I1", true}}, false, 1, true},
      {"forced off", {{"ihpOverride", {{"I1", false}}}, {"IHP-I1", false}}, false, -1, false},
      {"automatic follows IHP-", {{"IHP-I1", true}}, false, 0, true},
      {"forced on, bar on", {{"I1", true}, {"ihpOverride", {{"I1", true}}}, {"IHP-I1", true}}, true, 1, false},
      {"override as an array", {{"ihpOverride", {"I1"}}, {"IHP-I1", false}}, false, 0, false},
      {"override member 1", {{"ihpOverride", {{"I1", 1}}}, {"IHP-I1", false}}, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The type has both parts, so I1 can appear in the document as a bar and as an IHP at the same
    // time.
    std::vector<StopBar> bars = {Ihp("I1", "bar+ihp")};
    std::vector<RelAnchor> anchors;
    ClaimKeySets result;
    ApplyLightStatusDocument("EDDF", c.document, bars, anchors, {}, result, kNoBarCommand, kNoIhpCommand);
    EXPECT_EQ(bars[0].on, c.barOn);
    EXPECT_EQ(bars[0].ihpState, c.state);
    // No command is pending, so the shown state and the service's state must agree.
    EXPECT_EQ(bars[0].serverIhpState, c.state);
    EXPECT_EQ(bars[0].ihpLit, c.lit);
  }
}

TEST(LightStatusDocument, APlainBarHasNoIhpWhateverTheDocumentSays) {
  std::vector<StopBar> bars = {MakeBar("EDDF", "B1", {}), Ihp("B2", "bar")};
  // Leftovers from an earlier state: the application has to clear them and not merely refrain from
  // setting them. The second bar checks the type "bar" written out.
  bars[0].ihpState = 1;
  bars[0].ihpLit = true;
  std::vector<RelAnchor> anchors;
  ClaimKeySets result;
  const json document = {{"IHP-B1", true}, {"IHP-B2", true}, {"ihpOverride", {{"B1", true}, {"B2", true}}}};
  ApplyLightStatusDocument("EDDF", document, bars, anchors, {}, result, kNoBarCommand, kNoIhpCommand);
  for (const StopBar& bar : bars) {
    EXPECT_EQ(bar.ihpState, 0);
    EXPECT_FALSE(bar.ihpLit);
  }
}

TEST(LightStatusDocument, LeadOnMembersAreCollectedByTheirFullName) {
  std::vector<StopBar> bars;
  std::vector<RelAnchor> anchors;
  ClaimKeySets result;
  // The prefix is "LEAD-" with its dash. A member that consists of nothing else still counts,
  // while "LEADX" and "LEAD" do not. The names are kept whole, prefix included, behind the
  // airport.
  const json document = {{"LEAD-A1", true}, {"LEAD-", false}, {"LEADX", true}, {"LEAD", true}};
  ApplyLightStatusDocument("EDDF", document, bars, anchors, {}, result, kNoBarCommand, kNoIhpCommand);
  EXPECT_EQ(result.leadStates, (std::unordered_map<std::string, bool>{{MakeCompositeKey("EDDF", "LEAD-A1"), true},
                                                                      {MakeCompositeKey("EDDF", "LEAD-"), false}}));
}

TEST(LightStatusDocument, AMistypedLeadOnMemberStopsADirectApplication) {
  std::vector<StopBar> bars = {MakeBar("EDDF", "B1", {})};
  std::vector<RelAnchor> anchors;
  ClaimKeySets result;
  // The direct call does not check types beforehand and may stop halfway, so documents from the
  // service go through ApplyAirportLightStatus, which refuses this one without throwing.
  EXPECT_THROW(ApplyLightStatusDocument("EDDF", {{"LEAD-A1", "on"}}, bars, anchors, {}, result, kNoBarCommand,
                                        kNoIhpCommand),
               json::type_error);
}

// ---------------------------------------------------------------- the poll lane's apply on the shared tables

class AirportLightStatus : public LockedStateTest {
 protected:
  AirportLightStatus() {
    // The EDDF block sits between two other airports so that a test can see it stay in place. The
    // tests below count on the order: B1 is at 1, B2 at 2 and I1 at 3.
    barTable = {MakeBar("EDDM", "M1", {}, true), MakeBar("EDDF", "B1", {}, true), MakeBar("EDDF", "B2", {}, true),
                Ihp("I1"), MakeBar("EDDK", "K1", {})};
    relAnchors = {Anchor("EDDF", "R1")};
  }

  // `readBegan`: when the document's read began, steady ns (0: now).
  bool Apply(const json& document, bool apply = true, std::int64_t readBegan = 0) {
    // Each call starts with an empty result, so lateLandings, readAgain and overlaidKeys tell
    // about this one document. What must last from one status to the next is kept in the shared
    // tables.
    result_ = ClaimKeySets{};
    return ApplyAirportLightStatus("EDDF", document, apply, {}, barTable, relAnchors, lightStatusStamps,
                                   lightStatusCache, 100.0, result_,
                                   ReconcileNotingLandings(result_, readBegan ? readBegan : SteadyNanoseconds()),
                                   ReconcilePendingIhp, PendingBarOffState, PendingIhpState);
  }

  ClaimKeySets result_;
};

TEST_F(AirportLightStatus, APendingSwitchWinsUntilTheServiceShowsIt) {
  barTable[1].on = false;
  QueueBarCommand("EDDF", "B1", false, 3, {});
  ASSERT_TRUE(Apply({{"B1", true}, {"B2", true}}));
  // The pending OFF decides what is shown, while serverOn keeps what the service really said. The
  // key is noted as overlaid, so others can tell that the shown value is not the document's.
  EXPECT_FALSE(barTable[1].on);
  EXPECT_TRUE(barTable[1].serverOn);
  EXPECT_EQ(result_.overlaidKeys, (std::set<std::string>{MakeCompositeKey("EDDF", "B1")}));
  EXPECT_EQ(pendingBarCommands.size(), 1u);

  ASSERT_TRUE(Apply({{"B1", false}, {"B2", true}}));
  EXPECT_TRUE(pendingBarCommands.empty());  // the service shows it: done
  EXPECT_FALSE(barTable[1].on);
  EXPECT_EQ(lightStatusStamps.at("EDDF"), 100.0);
  EXPECT_EQ(barTable[0].airport, "EDDM");  // the block stays in place
  EXPECT_EQ(barTable[4].airport, "EDDK");
}

TEST_F(AirportLightStatus, AnExpiredSwitchNoLongerWinsAndWaitsForItsRevert) {
  barTable[1].on = false;
  QueueBarCommand("EDDF", "B1", false, 3, {});
  AdvanceClockForTest(kCommandAckTimeoutNs + 1);
  // The command is past its limit, so the document decides again and the bar shows lit. The entry
  // is left alone, because removing it and telling the controller is the revert's work.
  ASSERT_TRUE(Apply({{"B1", true}, {"B2", true}}));
  EXPECT_TRUE(barTable[1].on);
  EXPECT_EQ(pendingBarCommands.size(), 1u);
}

// B1's clear went out unanswered; the controller's switch back ON is
// acknowledged. A status read begun before the acknowledgement came may
// predate that ON: its B1 OFF is no late landing, the ON still shows. The
// next read showing OFF is the clear landing over the ON.
TEST_F(AirportLightStatus, OnlyAReadBegunAfterANewerCommandWasConfirmedTellsAnOlderOneLanding) {
  const std::string key = MakeCompositeKey("EDDF", "B1");
  // Off, stamp 1. The text is the time of sending, and it comes back as sentAt when the landing is
  // told.
  NoteBarCommandSent(key, false, 1, true, "16:02:11");
  NoteBarCommandEnded(key, false, 1, /*answered=*/false, SteadyNanoseconds());
  // Taken before the ON is queued. With the two steps of one second, this read lies 1 s before the
  // confirmation and the later one 1 s after it.
  const std::int64_t staleRead = SteadyNanoseconds();
  AdvanceClockForTest(kNanosecondsPerSecond);
  QueueBarCommand("EDDF", "B1", true, 2, {});
  pendingBarCommands[key].acknowledged = true;
  NoteBarStateConfirmed(key, true, 2, SteadyNanoseconds());
  AdvanceClockForTest(kNanosecondsPerSecond);

  ASSERT_TRUE(Apply({{"B1", false}, {"B2", true}}, true, staleRead));
  EXPECT_TRUE(result_.lateLandings.empty());
  // The document is too old to decide, so a new read is asked for instead of guessing. The
  // acknowledged entry stays until that read arrives.
  EXPECT_TRUE(result_.readAgain);
  EXPECT_TRUE(barTable[1].on) << "the confirmed ON still shows";
  EXPECT_EQ(pendingBarCommands.count(key), 1u);

  // This read begins now, after the confirmation, so the same OFF has a different meaning: the
  // clear with stamp 1 took effect after the ON.
  ASSERT_TRUE(Apply({{"B1", false}, {"B2", true}}));
  EXPECT_FALSE(result_.readAgain);
  ASSERT_EQ(result_.lateLandings.count(key), 1u);
  EXPECT_EQ(result_.lateLandings.at(key).sentAt, "16:02:11");
  EXPECT_FALSE(barTable[1].on);
  EXPECT_EQ(pendingBarCommands.count(key), 0u) << "the service's state stands";
}

// The host timer's revert of B1's unanswered command `stamp`, the
// controller told it is not confirmed; the bar then shows the service's
// state.
void RevertToldNotConfirmed(bool on, std::uint64_t stamp) {
  AdvanceClockForTest(kCommandAckTimeoutNs + 1);
  // The revert has to come first, since the next line passes on what the bar shows after it. Taken
  // before, the flag would still be the wish of the command being given up.
  RevertExpiredBarCommands(barTable, pendingBarCommands);
  NoteBarCommandToldUnconfirmed(MakeCompositeKey("EDDF", "B1"), on, stamp, barTable[1].on);
}

// B1's clear went out and got no answer; the switch back ON, sent after it,
// got none either and was reverted with the bar still lit at the service.
// Each status is applied with a read begun after all that: the clear
// landing is told once, as what may have landed.
TEST_F(AirportLightStatus, AClearLandingAfterAnUnansweredSwitchBackIsToldOnce) {
  const std::string key = MakeCompositeKey("EDDF", "B1");
  // The switch back is queued while the clear is still under way, and each of the two ends without
  // an answer. So two commands are open in the notes, and the OFF below has to be traced to stamp
  // 1.
  QueueBarCommand("EDDF", "B1", false, 1, {});
  NoteBarCommandSent(key, false, 1, false, "16:02:11");
  QueueBarCommand("EDDF", "B1", true, 2, {});
  NoteBarCommandEnded(key, false, 1, /*answered=*/false, SteadyNanoseconds());
  NoteBarCommandSent(key, true, 2, false, "16:02:16");
  NoteBarCommandEnded(key, true, 2, /*answered=*/false, SteadyNanoseconds());
  RevertToldNotConfirmed(true, 2);
  // The service never showed the bar dark, so giving up the ON leaves it lit.
  ASSERT_TRUE(barTable[1].on);
  struct Status {
    const char* name;
    bool b1;
    bool told;
  } statuses[] = {
      {"lit, as before the clear", true, false},
      {"the clear landing", false, true},
      {"the same again", false, false},
  };
  // The steps build on each other and cannot be reordered: a lit status must not use up the open
  // clear, the first dark one tells it, and the second dark one finds it told already.
  for (const Status& status : statuses) {
    SCOPED_TRACE(status.name);
    ASSERT_TRUE(Apply({{"B1", status.b1}, {"B2", true}}));
    EXPECT_EQ(barTable[1].on, status.b1);
    ASSERT_EQ(result_.lateLandings.count(key), status.told ? 1u : 0u);
    if (status.told) {
      EXPECT_EQ(result_.lateLandings.at(key).sentAt, "16:02:11");
      EXPECT_FALSE(result_.lateLandings.at(key).own);
    }
  }
}

// B1's clear got no answer and was told not confirmed; the bar then shows
// out (anyone's switch), told as the clear that may have landed. The
// controller switches it on again and the service confirms it. The clear
// may still land all along: its landing over that ON is told too.
TEST_F(AirportLightStatus, AClearThatSeemedToLandIsToldAgainWhenItUndoesTheNextConfirmedSwitch) {
  const std::string key = MakeCompositeKey("EDDF", "B1");
  QueueBarCommand("EDDF", "B1", false, 1, {});
  NoteBarCommandSent(key, false, 1, true, "16:02:11");
  NoteBarCommandEnded(key, false, 1, /*answered=*/false, SteadyNanoseconds());
  // Stamp 1 is given up after its 8 s and the bar goes back to lit, but the clear itself stays on
  // record as one that may still land.
  RevertToldNotConfirmed(false, 1);
  ASSERT_TRUE(barTable[1].on);

  ASSERT_TRUE(Apply({{"B1", false}, {"B2", true}}));
  ASSERT_EQ(result_.lateLandings.count(key), 1u);
  // The flag given when the command was noted as sent, true here, comes back with the landing.
  EXPECT_TRUE(result_.lateLandings.at(key).own);

  QueueBarCommand("EDDF", "B1", true, 2, {});
  pendingBarCommands[key].acknowledged = true;
  NoteBarStateConfirmed(key, true, 2, SteadyNanoseconds());
  // Puts the following reads after the confirmation. A read from before it would ask for another
  // one instead of telling a landing.
  AdvanceClockForTest(kNanosecondsPerSecond);
  ASSERT_TRUE(Apply({{"B1", true}, {"B2", true}}));
  EXPECT_TRUE(result_.lateLandings.empty());

  // In the test before, a repeated OFF was not told again. Here a confirmed ON lies between the
  // two, so the second OFF undoes something new. It is told with the same time of sending, but own
  // is now false.
  ASSERT_TRUE(Apply({{"B1", false}, {"B2", true}}));
  ASSERT_EQ(result_.lateLandings.count(key), 1u) << "the clear's landing over the confirmed ON";
  EXPECT_FALSE(result_.lateLandings.at(key).own);
  EXPECT_EQ(result_.lateLandings.at(key).sentAt, "16:02:11");
  EXPECT_FALSE(barTable[1].on);
}

// A re-light the controller is to hear of is told once the service took it,
// by its answer or by a status that shows it lit, and only once; never when
// it is not taken.
TEST_F(AirportLightStatus, ARelightToBeToldIsToldOnceTheServiceTookIt) {
  // Two ways for the service to report, the answer to the command and a status document, each with
  // the bar lit or left dark.
  enum How { kAnswerLit, kAnswerDark, kStatusLit, kStatusDark };
  struct Case {
    const char* name;
    bool toBeTold;
    How how;
    bool told;
  } cases[] = {
      {"taken, by its answer", true, kAnswerLit, true},
      {"answered, left dark", true, kAnswerDark, false},
      {"taken, shown by a status", true, kStatusLit, true},
      {"a status that still shows it dark", true, kStatusDark, false},
      {"a re-light not to be told", false, kAnswerLit, false},
  };
  const std::string key = MakeCompositeKey("EDDF", "B1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the notices, entries and outbox of the previous case have to
    // go first. Otherwise an old notice would count as this case's.
    lightCommandNotices.clear();
    pendingBarCommands.clear();
    lightCommandOutbox.clear();
    barTable[1].on = barTable[1].serverOn = false;
    QueueBarCommand("EDDF", "B1", true, 5, {});
    // Set after queueing, because QueueBarCommand writes the whole entry anew and would wipe flags
    // set earlier.
    pendingBarCommands[key].relight = true;
    pendingBarCommands[key].relightTold = c.toBeTold;
    const LightCommand command = lightCommandOutbox.back();
    if (c.how == kAnswerLit || c.how == kAnswerDark) {
      const bool served = c.how == kAnswerLit;
      // The answer fits the command in state and stamp, on and 5; the last argument says whether
      // the service now has the bar lit. With false the re-light was answered but not taken, and
      // nothing is told.
      ApplyBarAcknowledgement(barTable, pendingBarCommands, command, "B1", true, 5, served);
    } else {
      ASSERT_TRUE(Apply({{"B1", c.how == kStatusLit}, {"B2", true}}));
    }
    const std::deque<std::string> expected =
        c.told ? std::deque<std::string>{"B1 @ EDDF: re-lit automatically"} : std::deque<std::string>{};
    EXPECT_EQ(lightCommandNotices, expected);
    if (c.told) {
      // A second status showing the bar lit must add nothing, so the notice has to be used up
      // along with the command it belongs to.
      ASSERT_TRUE(Apply({{"B1", true}, {"B2", true}}));
      EXPECT_EQ(lightCommandNotices, expected) << "shown lit once more: told already";
    }
  }
}

TEST_F(AirportLightStatus, APendingIhpCommandDecidesTheIhpState) {
  QueueIhpCommand("EDDF", "I1", 1, {});
  ASSERT_TRUE(Apply({{"IHP-I1", false}}));
  // The shown state and lamp come from the command although the document says the IHP is dark. The
  // service's own state stays 0, which is what a revert would go back to.
  EXPECT_EQ(barTable[3].ihpState, 1);
  EXPECT_TRUE(barTable[3].ihpLit);
  EXPECT_EQ(barTable[3].serverIhpState, 0);
  // The override now shows the forced state 1 that was asked for, so the entry has done its work
  // and is removed.
  ASSERT_TRUE(Apply({{"IHP-I1", true}, {"ihpOverride", {{"I1", true}}}}));
  EXPECT_TRUE(pendingIhpCommands.empty());
  EXPECT_EQ(barTable[3].serverIhpState, 1);
}

// Refusal is all or nothing. In the first case B2's false is well formed and would put out a lit
// bar, yet it is not applied because B1 beside it is a number.
TEST_F(AirportLightStatus, RejectedDocumentsChangeNothingAndThrowNothing) {
  struct Case {
    const char* name;
    json document;
  } cases[] = {
      {"a bar's state is a number", {{"B1", 1}, {"B2", false}}},
      {"a lead-on member is a text", {{"B1", false}, {"LEAD-A1", "on"}}},
      {"an IHP member is null", {{"B1", false}, {"IHP-I1", nullptr}}},
      {"a REL member is an object", {{"REL-R1", json::object()}}},
      {"inop is a text", {{"B1", false}, {"inop", "B2"}}},
      {"not an object", json::array({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<StopBar> before = barTable;
    // Starts as true so that a call which throws, and so never assigns, fails the next check too.
    bool applied = true;
    EXPECT_NO_THROW(applied = Apply(c.document));
    EXPECT_FALSE(applied);
    ASSERT_EQ(barTable.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(barTable[i].on, before[i].on);
      EXPECT_EQ(barTable[i].serverOn, before[i].serverOn);
    }
    EXPECT_TRUE(result_.leadStates.empty());
    // Without a stamp the airport does not pass for having a current status, and the notice tells
    // the controller what is paused meanwhile.
    EXPECT_EQ(lightStatusStamps.count("EDDF"), 0u);
    EXPECT_EQ(lightStatusCache.notices.at("EDDF").text, "unavailable, new routes and automatic ON paused");
  }
}

TEST_F(AirportLightStatus, AnAirportWhoseMapCannotTakeItWaitsQuietly) {
  PostAirportNotice(lightStatusCache, "EDDF", "unavailable, new routes and automatic ON paused", false, 0, 5);
  // The document is fine, but the caller says it may not be applied yet. The bars stay as they are
  // and the earlier notice is withdrawn, unlike for a refused document, which posts one.
  EXPECT_FALSE(Apply({{"B1", false}}, false));
  EXPECT_TRUE(barTable[1].on);
  EXPECT_EQ(lightStatusCache.notices.count("EDDF"), 0u);
}

TEST(CachedLightStatus, TheWorkerAppliesToItsCopiesWithoutHoldingTheLock) {
  ResetSharedState();
  LightKeySets cache;
  // The worker stores the raw text first and applies it in a second step. The map revision is read
  // from the stored document, so it is there apart from whether the lights were applied.
  ASSERT_TRUE(StoreMapStatus(cache, "EDDF", true, R"({"B1":false,"LEAD-A1":true,"mapRev":"r7"})"));
  std::vector<StopBar> bars = {MakeBar("EDDF", "B1", {}, true)};
  std::vector<RelAnchor> anchors;
  ClaimKeySets result;
  ASSERT_TRUE(ApplyCachedLightStatus(cache, "EDDF", true, bars, anchors, "EDDF", bars, anchors, {}, result, {}));
  EXPECT_FALSE(bars[0].on);
  EXPECT_EQ(cache.applied, (std::set<std::string>{"EDDF"}));
  EXPECT_EQ(GetMapRevision(cache, "EDDF"), "r7");

  // The text is valid JSON and is stored, but the number under the lead-on member makes the
  // application refuse it. B1 stays dark although the document says lit.
  ASSERT_TRUE(StoreMapStatus(cache, "EDDF", true, R"({"B1":true,"LEAD-A1":0})"));
  bars[0].on = false;
  EXPECT_FALSE(ApplyCachedLightStatus(cache, "EDDF", true, bars, anchors, "EDDF", bars, anchors, {}, result, {}));
  EXPECT_FALSE(bars[0].on);
  // With the flag false the stored document is not tried. The airport is marked as waiting
  // instead, which CommitMapData takes as a reason to post no notice.
  EXPECT_FALSE(ApplyCachedLightStatus(cache, "EDDF", false, bars, anchors, "EDDF", bars, anchors, {}, result, {}));
  EXPECT_EQ(cache.waiting, (std::set<std::string>{"EDDF"}));
}

class PendingCallbacks : public LockedStateTest {};

TEST_F(PendingCallbacks, CarryOverAndOverlayAfterAnApplication) {
  std::vector<StopBar> bars = {MakeBar("EDDF", "B1", {}), MakeBar("EDDF", "B2", {}, true), Ihp("I1")};
  QueueBarCommand("EDDF", "B1", true, 4, {});
  pendingBarCommands.at(MakeCompositeKey("EDDF", "B1")).acknowledged = true;
  // B2 was overlaid when the document was applied, but its command has ended since. Its flag in
  // the new records can no longer be explained by a command, so the earlier value, false, replaces
  // it.
  const std::set<std::string> overlaid = {MakeCompositeKey("EDDF", "B2")};
  const std::unordered_map<std::string, bool> earlier = {{MakeCompositeKey("EDDF", "B2"), false}};
  CarryOverBarFlags(bars, overlaid, PendingBarOffState, earlier);
  EXPECT_TRUE(bars[0].on && bars[0].serverOn);  // live and acknowledged
  EXPECT_FALSE(bars[1].on);  // overlaid by a command that is gone: the earlier value

  QueueIhpCommand("EDDF", "I1", -1, {});
  auto& entry = pendingIhpCommands.at(MakeCompositeKey("EDDF", "I1"));
  // The service has acknowledged the command and said the lamp is dark. So the overlay sets the
  // service's state as well, to -1, and the answer's dark lamp beats the older serverIhpLit.
  entry.acknowledged = true;
  entry.acknowledgedLit = false;
  bars[2].serverIhpLit = true;
  OverlayPendingIhpStates(bars, PendingIhpState);
  EXPECT_EQ(bars[2].ihpState, -1);
  EXPECT_EQ(bars[2].serverIhpState, -1);
  EXPECT_FALSE(bars[2].ihpLit);
}

// The lamp is derived anew at each call: automatic follows serverIhpLit, forced off is dark, and
// forced on is dark too while the record's bar is lit. serverIhpLit stays true throughout, so the
// last two results do not come from it.
TEST(IhpRecord, SetIhpStateDerivesTheLitFlag) {
  StopBar record = Ihp("I1");
  record.serverIhpLit = true;
  SetIhpState(record, 0);
  EXPECT_TRUE(record.ihpLit);
  SetIhpState(record, -1);
  EXPECT_FALSE(record.ihpLit);
  record.on = true;
  SetIhpState(record, 1);
  EXPECT_FALSE(record.ihpLit);
}

}  // namespace
