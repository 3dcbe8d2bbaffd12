// The controller's side of claiming: pins settled and expired, automatic
// re-claims with their two-check drop rule, the clean-up after a revoked
// token, and released records leaving the claim list.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/sys/clock.h"
#include "state/airport_store.h"
#include "state/claim_intents.h"
#include "state/claims.h"
#include "state/keys.h"
#include "state/ownership_maps.h"
#include "state_fixture.h"

namespace {

using nlohmann::json;

// Exercises the claim bookkeeping on the shared state that the fixture provides. The tests fill
// the intents, ownership maps and pins by hand, run one step of the logic, and read the result
// from claimOutbox, the maps and the log. Check() stands in for one worker pass over the bar
// claims, and the tests empty claimOutbox between passes where a queued request would otherwise
// hide the next one.
const std::string kApron = MakeCompositeKey("EDDF", "APRON");
const std::vector<std::string> kAirports = {"EDDF"};

class ClaimIntents : public LockedStateTest {
 protected:
  // One check of the bar kind, as the worker runs it.
  void Check() {
    // The pass number has to move on before each check, because a claim is dropped only when it is
    // held on two passes in a row.
    ++autoReclaimPass;
    ProcessAutoReclaims(kAirports, barClaimIntents, "bar", barClaims, barClaimOwners);
  }
  void HeldBy(const std::string& key, const std::string& callsign) {
    // False means the claim is not ours; the owner map then tells a claim held by someone else
    // from a free one.
    barClaims[key] = false;
    barClaimOwners[key] = callsign;
  }

  ProductLogScope log_;
};

TEST_F(ClaimIntents, PinsGoWhenTheServiceAgreesOrAfterTenSeconds) {
  // The document grants only 25C, and only as a bar. The THL pin on the same runway therefore has
  // nothing to agree with.
  ApplyOwnershipDocument("EDDF", json::parse(R"({"25C": {"callsign": "EDDF_TWR", "mine": true}})"));
  auto& pins = airportStates.claimPins;
  pins[MakePinKey("bar", "EDDF", "25C")] = ClaimPin{true, 100.0};   // agreed
  pins[MakePinKey("thl", "EDDF", "25C")] = ClaimPin{true, 100.0};   // not yet
  pins[MakePinKey("bar", "EDDF", "18")] = ClaimPin{false, 100.0};   // never listed: counts as released
  pins[MakePinKey("lights", "EDDF", "18")] = ClaimPin{true, 100.0};  // unknown kind
  pins[MakePinKey("bar", "EDDM", "08L")] = ClaimPin{true, 100.0};   // another airport
  SettleClaimIntents("EDDF", 105.0);
  // Left are the THL pin, 5 s old and not yet confirmed, and the EDDM pin, which settling EDDF
  // does not touch.
  EXPECT_EQ(pins.size(), 2u);
  EXPECT_TRUE(pins.count(MakePinKey("thl", "EDDF", "25C")));
  SettleClaimIntents("EDDF", 110.0);
  EXPECT_EQ(pins.size(), 2u) << "exactly 10 s is still young";
  SettleClaimIntents("EDDF", 110.5);
  // At 10.5 s the THL pin is too old and goes. The EDDM pin is just as old but stays, since only
  // EDDF is settled here.
  EXPECT_EQ(pins.size(), 1u);

}

TEST_F(ClaimIntents, ExpiringPinsNamesEachAirportOnce) {
  auto& pins = airportStates.claimPins;
  pins[MakePinKey("rel", "EDDF", "18")] = ClaimPin{true, 100.0};
  pins[MakePinKey("bar", "EDDF", "07C")] = ClaimPin{true, 100.0};
  pins[MakePinKey("bar", "LOWW", "29")] = ClaimPin{true, 109.0};
  // At 111 both EDDF pins are 11 s old and go, yet the airport is named once. The LOWW pin is 2 s
  // old, so it stays and its airport is not reported.
  EXPECT_EQ(ExpireClaimPins(111.0), (std::vector<std::string>{"EDDF"}));
  EXPECT_EQ(pins.size(), 1u);
  // The result covers only pins removed by this very call, so a repeat at the same time returns
  // nothing.
  EXPECT_TRUE(ExpireClaimPins(111.0).empty());
}

TEST_F(ClaimIntents, AFreeWantedClaimIsRequestedOnceWhileQueued) {
  barClaimIntents[k25C] = true;
  barClaimIntents[MakeCompositeKey("EDDM", "08L")] = true;  // not an airport of the pass
  barClaimIntents[MakeCompositeKey("EDDF", "18")] = false;  // not wanted
  // A key that cannot be split into airport and runway is passed over without a request.
  barClaimIntents["no separator"] = true;
  Check();
  ASSERT_EQ(claimOutbox.size(), 1u);
  const ClaimRequest& request = claimOutbox.front();
  EXPECT_EQ(request.op, "claim");
  EXPECT_EQ(request.icao, "EDDF");
  EXPECT_EQ(request.runway, "25C");
  EXPECT_EQ(request.kind, "bar");
  EXPECT_FALSE(request.manual);
  EXPECT_EQ(request.seq, 0);
  // The first request is still queued, so the second pass adds neither a request nor a log line.
  Check();
  EXPECT_EQ(claimOutbox.size(), 1u);
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{"auto re-claim (bar): EDDF/25C"}));
  // Once granted no further request is made.
  claimOutbox.clear();
  // The outbox was emptied just before, so it is the grant and not a queued request that holds the
  // next one back.
  barClaims[k25C] = true;
  Check();
  EXPECT_TRUE(claimOutbox.empty());
}

TEST_F(ClaimIntents, ARetryTimeAheadHoldsTheRequestBackAndAPassedOneMakesItManual) {
  barClaimIntents[k25C] = true;
  const std::string kindKey = MakeCompositeKey(k25C, "bar");
  // The retry time is in steady-clock nanoseconds, here one second ahead.
  autoReclaimKeys[kindKey] = ReclaimRetry{SteadyNanoseconds() + 1'000'000'000, 1};
  claimRequestSeq[kindKey] = 4;
  Check();
  EXPECT_TRUE(claimOutbox.empty());
  // One nanosecond in the past is enough to be due, so the test need not sleep.
  autoReclaimKeys[kindKey].nextTry = SteadyNanoseconds() - 1;
  Check();
  ASSERT_EQ(claimOutbox.size(), 1u);
  EXPECT_TRUE(claimOutbox.front().manual);
  // The number comes from claimRequestSeq under the same runway and kind key; without an entry
  // there the request carries 0.
  EXPECT_EQ(claimOutbox.front().seq, 4);
}

TEST_F(ClaimIntents, AClaimHeldByAnotherOnTwoChecksInARowIsDropped) {
  barClaimIntents[k25C] = true;
  autoReclaimKeys[MakeCompositeKey(k25C, "bar")] = ReclaimRetry{};
  HeldBy(k25C, "EDDF_N_TWR");
  // Starting at 6 makes the two checks passes 7 and 8, so the rule cannot depend on counting from
  // zero.
  autoReclaimPass = 6;
  Check();  // 7: seen held
  EXPECT_TRUE(barClaimIntents.count(k25C));
  Check();  // 8: held again
  EXPECT_FALSE(barClaimIntents.count(k25C));
  // The retry record goes together with the intent.
  EXPECT_TRUE(autoReclaimKeys.empty());
  EXPECT_TRUE(claimOutbox.empty());
  EXPECT_EQ(log_.Lines(),
            (std::vector<std::string>{"auto re-claim (bar) dropped: EDDF/25C is held by EDDF_N_TWR now"}));
}

TEST_F(ClaimIntents, ACheckInBetweenStartsTheCountOver) {
  barClaimIntents[k25C] = true;
  HeldBy(k25C, "EDDF_N_TWR");
  Check();  // 1: held
  // An empty owner means nobody holds the claim, so this pass asks for it instead of counting it
  // as held.
  barClaimOwners[k25C] = "";
  Check();  // 2: free, a request is queued
  claimOutbox.clear();
  HeldBy(k25C, "EDDF_N_TWR");
  Check();  // 3: held
  // Had the hold seen in check 1 still counted, check 3 would have dropped the claim.
  EXPECT_TRUE(barClaimIntents.count(k25C));
  Check();  // 4: held again
  EXPECT_FALSE(barClaimIntents.count(k25C));
}

TEST_F(ClaimIntents, AnApronBarHeldByAnotherIsAskedForAgainAndNeverDropped) {
  barClaimIntents[kApron] = true;
  HeldBy(kApron, "EDDF_GND");
  // Three held passes in a row are one more than an ordinary bar claim survives.
  for (int check = 0; check < 3; ++check) {
    Check();
    EXPECT_EQ(claimOutbox.size(), 1u);
    claimOutbox.clear();
  }
  EXPECT_TRUE(barClaimIntents.count(kApron));
  // A THL claim on a runway named APRON is no exception.
  thlClaimIntents[kApron] = true;
  // thlClaims gets no entry for this key; a missing entry counts as not ours.
  thlClaimOwners[kApron] = "EDDF_GND";
  for (int check = 0; check < 2; ++check) {
    // Check() covers only bars, so this loop has to advance the pass number itself.
    ++autoReclaimPass;
    ProcessAutoReclaims(kAirports, thlClaimIntents, "thl", thlClaims, thlClaimOwners);
  }
  EXPECT_FALSE(thlClaimIntents.count(kApron));
}

TEST_F(ClaimIntents, DroppingAllClaimsKeepsOnlyQueuedReleases) {
  myCallsign = "EDDF_TWR";
  activeAirports = {"EDDF"};
  tokenAuth.claimsRevoked = true;
  barClaimIntents[k25C] = true;
  autoReclaimKeys["x"] = ReclaimRetry{};
  claimRequestSeq["x"] = 1;
  autoReclaimState["bar"][k25C] = 3;
  claimOutbox = {{"claim", "EDDF", "25C", "bar"}, {"release", "EDDF", "18", "bar"}, {"claim", "EDDF", "07C", "thl"}};
  airportStates.claimPins[MakePinKey("bar", "EDDF", "25C")] = ClaimPin{true, 1.0};
  claimList = {{"EDDF", "25C", "bar", "EDDF_TWR"}};
  autoRelightDue[MakeCompositeKey("EDDF", "B1")] = 0;
  // This claim is granted to us, so the call below has something to give back.
  SetClaimState("EDDF", "18", "bar", true, "EDDF_TWR");
  DropAllClaims();
  EXPECT_TRUE(barClaimIntents.empty());
  EXPECT_TRUE(autoReclaimKeys.empty());
  EXPECT_TRUE(claimRequestSeq.empty());
  EXPECT_TRUE(autoReclaimState.empty());
  // Both queued claims are gone, whatever their kind; the release of runway 18 still has to reach
  // the service.
  ASSERT_EQ(claimOutbox.size(), 1u);
  EXPECT_EQ(claimOutbox.front().op, "release");
  EXPECT_TRUE(airportStates.claimPins.empty());
  EXPECT_TRUE(claimList.empty());
  EXPECT_TRUE(autoRelightDue.empty());
  // The entry is set to false rather than erased; at() would throw if it were missing.
  EXPECT_EQ(barClaims.at(MakeCompositeKey("EDDF", "18")), false);
  EXPECT_TRUE(ownershipChanged.load());
}

TEST_F(ClaimIntents, GivingUpEveryClaimDropsQueuedClaimsAndKeepsReleasesAndPins) {
  barClaimIntents[k25C] = true;
  barClaims[k25C] = true;
  claimOutbox = {{"claim", "EDDF", "25C", "bar"}, {"release", "EDDF", "18", "bar"}, {"claim", "EDDF", "07C", "thl"}};
  airportStates.claimPins[MakePinKey("bar", "EDDF", "25C")] = ClaimPin{true, 1.0};
  // Only a change of this counter matters, not its value.
  const std::uint64_t before = ownClaimsForgotten;
  ForgetOwnClaims();
  ASSERT_EQ(claimOutbox.size(), 1u);
  EXPECT_EQ(claimOutbox.front().op, "release");
  EXPECT_NE(ownClaimsForgotten, before) << "the worker must drop the claims it already took";
  EXPECT_TRUE(barClaimIntents.empty());
  EXPECT_FALSE(barClaims.at(k25C));
  // Here the pins stay, whereas DropAllClaims clears them.
  EXPECT_EQ(airportStates.claimPins.size(), 1u);
}

TEST_F(ClaimIntents, ReleasedRecordsLeaveTheClaimListInOrder) {
  claimList = {{"EDDF", "25C", "bar", "A"}, {"EDDF", "25C", "thl", "A"}, {"EDDF", "18", "bar", "A"},
               {"EDDF", "25C", "bar", "B"}};
  // Records match on airport, runway and kind, whatever the callsign, so the entries of both A and
  // B go.
  EraseClaimRecords("EDDF", "25C", "bar");
  ASSERT_EQ(claimList.size(), 2u);
  EXPECT_EQ(claimList[0].kind, "thl");
  EXPECT_EQ(claimList[1].runway, "18");
}

}  // namespace
