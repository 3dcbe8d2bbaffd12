// LVP as the plug-in shows it: a pending request wins, otherwise the map's
// flag for an active airport and the service's report for another; the
// toggle; which requests go out; settling and reporting them.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/lvp.h"
#include "state_fixture.h"

namespace {

// LVP request times are kept in nanoseconds, so the tests write moments and ages as multiples of
// this one second.
constexpr std::int64_t kSecond = 1'000'000'000;

// The tests work on global state, so it is reset on both sides of each one. The fixture itself
// holds no lock: a test takes stateMutex, or goes through Locked, around its own access.
class Lvp : public ::testing::Test {
 protected:
  Lvp() { ResetSharedState(); }
  ~Lvp() override { ResetSharedState(); }
};

TEST_F(Lvp, ARequestWinsElseTheMapForActiveAndTheReportForOtherAirports) {
  LvpState state;
  state.lvpReported = {{"EDDF", true}, {"EDDM", true}};
  const std::vector<std::string> active = {"EDDF"};
  // The empty set means the map flags no airport. EDDF is active, so the map decides and it reads
  // off although the report says true; EDDM is not active, so its report counts.
  const std::unordered_set<std::string> flagged;
  EXPECT_FALSE(IsLvpOn(state, "EDDF", active, flagged));
  EXPECT_TRUE(IsLvpOn(state, "EDDM", active, flagged));
  EXPECT_TRUE(IsLvpOn(state, "EDDF", active, {"EDDF"}));
  EXPECT_FALSE(IsLvpOn(state, "LOWW", active, flagged));
  // The first member is the state asked for. This request for off beats the report of true for
  // EDDM.
  state.lvpStates["EDDM"] = LvpRequest{false, 0, false, 0};
  EXPECT_FALSE(IsLvpOn(state, "EDDM", active, flagged));
  // DeriveLvpState leaves the pending request out, so it still gives the reported true where
  // IsLvpOn gives false.
  EXPECT_TRUE(DeriveLvpState(state, "EDDM", active, flagged));
}

TEST_F(Lvp, TogglingTwiceAsksForOffThenOnAgainWithQuietLines) {
  Locked([] {
    activeAirports = {"EDDF"};
    // With EDDF active and flagged, LVP starts as on, so the first toggle has to ask for off.
    lvpAirports = {"EDDF"};
    return 0;
  });
  ToggleLvp("EDDF");
  Locked([] {
    EXPECT_FALSE(lvpState.lvpStates.at("EDDF").on);
    EXPECT_EQ(generalNotice.text, "EDDF LVP OFF - normal stop bars on every claimed runway.");
    EXPECT_TRUE(generalNotice.quiet);
    return 0;
  });
  // The exchange also clears the flag, so the check at the end proves that the second toggle
  // raised it again.
  EXPECT_TRUE(lvpChanged.exchange(false));
  ToggleLvp("EDDF");
  Locked([] {
    EXPECT_TRUE(lvpState.lvpStates.at("EDDF").on);
    EXPECT_EQ(generalNotice.text, "EDDF LVP ON - CAT II/III stop bars on every claimed runway.");
    return 0;
  });
  EXPECT_TRUE(lvpChanged.load());
}

TEST_F(Lvp, OnlyDueUnansweredRequestsGoOutAndSettlingKeepsNewerRequests) {
  std::lock_guard<std::mutex> lock(stateMutex);
  // EDDF is unanswered and due at once, EDDM already has its answer, and LOWW may not go out
  // before the five-second mark.
  lvpState.lvpStates = {{"EDDF", {true, 0, false, 0}},
                        {"EDDM", {true, 0, true, 0}},
                        {"LOWW", {false, 0, false, 5 * kSecond}}};
  EXPECT_EQ(ListLvpToSend(4 * kSecond), (std::vector<std::pair<std::string, bool>>{{"EDDF", true}}));
  // A request is due at its exact time: at 5 s LOWW joins EDDF, while the answered EDDM still
  // stays out.
  EXPECT_EQ(ListLvpToSend(5 * kSecond).size(), 2u);

  DeferLvpRequest("EDDF", false, 1 * kSecond);  // asks for the other state: untouched
  EXPECT_EQ(lvpState.lvpStates.at("EDDF").nextSendAt, 0);
  // The next try is set three seconds after the given moment: 1 s + 3 s = 4 s.
  DeferLvpRequest("EDDF", true, 1 * kSecond);
  EXPECT_EQ(lvpState.lvpStates.at("EDDF").nextSendAt, 4 * kSecond);

  // LOWW asks for off, so an answer about on belongs to some other request and must not settle
  // this one.
  MarkLvpAnswered("LOWW", true);
  EXPECT_FALSE(lvpState.lvpStates.at("LOWW").answered);
  MarkLvpAnswered("EDDF", true);
  EXPECT_TRUE(lvpState.lvpStates.at("EDDF").answered);
  EXPECT_EQ(lvpState.lvpReported.at("EDDF"), true);

  // The erase needs the state that the record asks for; a request for the opposite state survives.
  EraseFlagIfEqual("LOWW", true);
  EXPECT_TRUE(lvpState.lvpStates.count("LOWW"));
  EraseFlagIfEqual("LOWW", false);
  EXPECT_FALSE(lvpState.lvpStates.count("LOWW"));
}

TEST_F(Lvp, UnconfirmedRequestsGoAfterTenSecondsAndOnlyUnansweredOnesAreReported) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const std::int64_t now = SteadyNanoseconds();
  activeAirports = {"EDDF", "EDDM"};
  lvpAirports = {"EDDF"};
  // The limit is ten seconds. LOWW is one nanosecond past it. LFPG is 9.5 s old, and the half
  // second leaves room for the time that passes before ReportUnansweredLvp, which is given no
  // time, does its check.
  lvpState.lvpStates = {
      {"EDDF", {true, now, true, 0}},                     // answered, the map agrees: settled
      {"EDDM", {true, now, true, 0}},                     // answered, not yet shown: stays
      {"LOWW", {true, now - 10 * kSecond - 1, false, 0}},  // never answered: reported
      {"LSZH", {true, now - 11 * kSecond, true, 0}},      // answered but overdue: silent
      {"LFPG", {true, now - 10 * kSecond + kSecond / 2, false, 0}},
  };
  ReportUnansweredLvp();
  EXPECT_EQ(lvpState.lvpStates.size(), 2u);
  EXPECT_TRUE(lvpState.lvpStates.count("EDDM"));
  EXPECT_TRUE(lvpState.lvpStates.count("LFPG"));
  EXPECT_EQ(generalNotice.text, "LOWW LVP not changed - the server did not answer");
  EXPECT_FALSE(generalNotice.quiet);
}

TEST_F(Lvp, BarClaimAirportsComeFromTheMapsAndTheClaimListElsewhere) {
  std::lock_guard<std::mutex> lock(stateMutex);
  myCallsign = "EDDF_TWR";
  activeAirports = {"EDDF"};
  // Two held EDDF runways give one airport. The LOWW claim is false and the last key cannot be
  // split into airport and runway, so neither adds a name.
  barClaims = {{MakeCompositeKey("EDDF", "25C"), true}, {MakeCompositeKey("EDDF", "18"), true},
               {MakeCompositeKey("LOWW", "29"), false}, {"no separator", true}};
  // Only EDDM adds an airport: LOWW is a THL claim, LSZH belongs to another callsign, and EDDF is
  // in the result already.
  claimList = {{"EDDM", "08L", "bar", "EDDF_TWR"}, {"LOWW", "29", "thl", "EDDF_TWR"},
               {"LSZH", "28", "bar", "LSZH_TWR"}, {"EDDF", "07C", "bar", "EDDF_TWR"}};
  EXPECT_EQ(ListBarClaimAirports(), (std::vector<std::string>{"EDDF", "EDDM"}));

  LightStateSnapshot snapshot;
  lvpState.lvpReported["EDDM"] = true;
  CopyLightState(snapshot);
  EXPECT_EQ(snapshot.lvp.lvpReported, lvpState.lvpReported);
  EXPECT_EQ(snapshot.activeAirports, activeAirports);
}

}  // namespace
