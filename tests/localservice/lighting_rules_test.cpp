// The service's lighting rules on a small airport held in memory: which
// switches are refused and why, what a switch changes, and the documents
// served from the state.
#include <gtest/gtest.h>

#include "localservice/airport_data.h"
#include "localservice/auth.h"
#include "localservice/light_status.h"
#include "localservice/state.h"

namespace {

using nlohmann::json;

// A1, A2 and A3 share the link "pair" on 09/27, and A3 is a no-entry bar. B1 stands alone on
// 18/36. I1 has type "ihp", so it brings a second light, IHP-I1. The tests below rely on these
// differences.
AirportData SmallAirport() {
  AirportData data;
  data.icao = "EXMP";
  data.mapRevision = "m-1";
  data.holds = json::parse(R"({
    "holds": [
      {"id": "A1", "runways": ["09/27"], "nodes": [[0,0],[0,1]], "link": "pair"},
      {"id": "A2", "runways": ["09/27"], "nodes": [[0,0],[0,1]], "link": "pair"},
      {"id": "A3", "runways": ["09/27"], "nodes": [[0,0],[0,1]], "link": "pair", "noentry": true},
      {"id": "B1", "runways": ["18/36"], "nodes": [[0,0],[0,1]]},
      {"id": "I1", "runways": ["APRON"], "nodes": [[0,0],[0,1]], "type": "ihp"}
    ],
    "leadOn": [{"id": "A1-09", "bar": "A1"}],
    "relAnchors": [{"id": "A1", "runways": ["09/27"], "nodes": [[0,0],[0,1]]}],
    "lvp": false, "inop": [], "mapRev": "m-1"})");
  // Lights from leadOn and relAnchors appear here under the prefixes LEAD- and REL-, so the anchor
  // A1 becomes REL-A1 and does not collide with the bar A1.
  data.initialStatus = json::parse(R"({"mapRev": "m-1", "inop": [], "ihpOverride": {},
    "A1": true, "A2": true, "A3": true, "B1": true, "I1": false, "IHP-I1": true,
    "LEAD-A1-09": false, "REL-A1": false})");
  // The index is built from the hold map, so this must come after data.holds is filled.
  data.lights = IndexLights(data.holds);
  return data;
}

class LightingRules : public ::testing::Test {
 protected:
  // Looking the airport up as "exmp" while the data says "EXMP" also shows that the search ignores
  // case. The result is dereferenced at once, so the fixture depends on the airport being found.
  LightingRules() : data_{SmallAirport()}, state_(data_), airport_(*FindAirport(state_, "exmp")) {}

  // The default account has the form Authorize gives an unregistered token T1, "token:" followed
  // by the token.
  SwitchVerdict Check(std::vector<LightSwitch> switches, const std::string& account = "token:T1") {
    return CheckLightSwitches(state_, airport_, switches, account);
  }

  // Members are initialised in the order they are declared: state_ is built from data_, and
  // airport_ refers into state_. Reordering these three lines would use a member before it exists.
  std::vector<AirportData> data_;
  ServiceState state_;
  AirportState& airport_;
};

TEST_F(LightingRules, IndexNamesEveryLightWithTheRunwaysThatGuardIt) {
  const auto& lights = data_[0].lights;
  ASSERT_EQ(lights.count("A1"), 1u);
  EXPECT_EQ(lights.at("A1").kind, LightKind::Bar);
  EXPECT_EQ(lights.at("IHP-I1").kind, LightKind::Ihp);
  EXPECT_EQ(lights.at("IHP-I1").runways, std::vector<std::string>{"APRON"});
  EXPECT_EQ(lights.at("LEAD-A1-09").runways, std::vector<std::string>{"09/27"});
  EXPECT_EQ(lights.at("REL-A1").kind, LightKind::Rel);
  // A1 is not of type "ihp", so no IHP- light may be indexed for it.
  EXPECT_EQ(lights.count("IHP-A1"), 0u);
}

struct RefusalCase {
  const char* what;
  LightSwitch light;
  int status;
};

TEST_F(LightingRules, RefusesWhatMustNotBeSwitched) {
  // The claim covers bars on 18/36 only, which leaves the A bars on 09/27 free. Each case below is
  // then refused for the reason it names.
  state_.claims.push_back(Claim{"EXMP", "18/36", "bar", "controller:OTHER", "OTHER"});
  airport_.inop.insert("A2");
  airport_.inop.insert("I1");
  const RefusalCase cases[] = {
      {"unknown light", {"Z9", true}, 404},
      {"not a boolean", {"A1", 1}, 400},
      {"null for a bar", {"A1", nullptr}, 400},
      {"claimed by another account", {"B1", false}, 403},
      {"out of service", {"A2", false}, 409},
      {"IHP of a record out of service", {"IHP-I1", false}, 409},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check({c.light}).status, c.status) << c.what;
  }
  // A request without any switch is malformed, not an accepted request that does nothing.
  EXPECT_EQ(Check({}).status, 400);
  EXPECT_EQ(Check({{"B1", false}}).error, "runway not claimed");
}

TEST_F(LightingRules, ClaimsOfTheSameAccountAndOtherKindsDoNotRefuse) {
  state_.claims.push_back(Claim{"EXMP", "18/36", "bar", "token:T1", "ME"});
  state_.claims.push_back(Claim{"EXMP", "09/27", "rel", "controller:OTHER", "OTHER"});
  // Status 0 means that nothing stands against the switch; the other values are HTTP statuses.
  EXPECT_EQ(Check({{"B1", false}}).status, 0);
  EXPECT_EQ(Check({{"A1", false}}).status, 0);          // a REL claim does not guard bars
  EXPECT_EQ(Check({{"REL-A1", true}}).status, 403);     // but it guards the REL light
  EXPECT_EQ(Check({{"THL-09", true}}).status, 0);       // THL lights have no map entry
}

TEST_F(LightingRules, OneRefusedSwitchRefusesTheWholeRequest) {
  airport_.inop.insert("B1");
  // The switch of A1 would pass alone. It comes first here, so the check has to look beyond the
  // first entry to find B1.
  EXPECT_EQ(Check({{"A1", false}, {"B1", false}}).status, 409);
}

// Switching A1 off takes A2 along through their common link. A3 has the same link but stays lit
// because of "noentry", and B1 has no link to follow.
TEST_F(LightingRules, BarSwitchTakesLinkedBarsButNotNoEntryOnes) {
  const auto revision = airport_.revision;
  ApplyLightSwitches(state_, airport_, {{"A1", false}});
  const json document = BuildLightStatusDocument(airport_);
  EXPECT_EQ(document["A1"], false);
  EXPECT_EQ(document["A2"], false);
  EXPECT_EQ(document["A3"], true);
  EXPECT_EQ(document["B1"], true);
  EXPECT_EQ(document["mapRev"], "m-1");
  EXPECT_GT(airport_.revision, revision);
}

TEST_F(LightingRules, IhpOverrideLightsTheIhpAndNullReturnsToAutomatic) {
  ApplyLightSwitches(state_, airport_, {{"IHP-I1", false}});
  json document = BuildLightStatusDocument(airport_);
  EXPECT_EQ(document["IHP-I1"], false);
  // The override is listed under the record's id, I1, while the switch and the light use IHP-I1.
  EXPECT_EQ(document["ihpOverride"], json({{"I1", false}}));

  // Null is a valid value for an IHP light, unlike for a bar, where it is refused with 400. It
  // removes the override entry, and the light shows true again.
  ApplyLightSwitches(state_, airport_, {{"IHP-I1", nullptr}});
  document = BuildLightStatusDocument(airport_);
  EXPECT_EQ(document["IHP-I1"], true);
  EXPECT_EQ(document["ihpOverride"], json::object());
}

TEST_F(LightingRules, ServedMapCarriesLiveLvpAndInopUnderANewTag) {
  const std::string firstTag = ServedHoldsEtag(airport_);
  EXPECT_EQ(json::parse(ServedHoldsText(airport_))["lvp"], false);
  airport_.lvp = true;
  airport_.inop.insert("B1");
  // The fields are written directly here, so the test has to mark the served map stale itself
  // before it asks for the text and the tag again.
  airport_.holdsStale = true;
  const json served = json::parse(ServedHoldsText(airport_));
  EXPECT_EQ(served["lvp"], true);
  EXPECT_EQ(served["inop"], json({"B1"}));
  EXPECT_NE(ServedHoldsEtag(airport_), firstTag);
}

TEST(TokenJudgement, UnregisteredTokensAreValidRegisteredOnesFollowTheirState) {
  // Judging tokens needs no airports, so the state is built on an empty list.
  std::vector<AirportData> none;
  ServiceState state(none);
  EXPECT_EQ(Authorize(state, "").verdict, AuthVerdict::Missing);
  EXPECT_EQ(Authorize(state, "T1").verdict, AuthVerdict::Valid);
  EXPECT_EQ(Authorize(state, "T1").account, "token:T1");
  // The first two fields are the callsign and the account. A registered token answers with this
  // account instead of one derived from the token.
  state.tokens["T2"] = TokenEntry{"KROC_TWR", "acct-7", "valid"};
  state.tokens["T3"] = TokenEntry{"", "", "refused"};
  state.tokens["T4"] = TokenEntry{"", "", "revoked"};
  // Registering other tokens must not turn an unknown one invalid.
  EXPECT_EQ(Authorize(state, "T1").verdict, AuthVerdict::Valid);
  EXPECT_EQ(Authorize(state, "T2").account, "acct-7");
  EXPECT_EQ(Authorize(state, "T2").callsign, "KROC_TWR");
  EXPECT_EQ(Authorize(state, "T3").verdict, AuthVerdict::Refused);
  EXPECT_EQ(Authorize(state, "T4").verdict, AuthVerdict::Revoked);
}

}  // namespace
