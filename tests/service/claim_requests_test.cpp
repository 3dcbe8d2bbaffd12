// The bodies of the claim, LVP and heartbeat posts, exactly as sent.
#include <gtest/gtest.h>

#include "service/claim_requests.h"
#include "state/shared_state.h"

namespace {

// A claim names the callsign, facility and scope, while a release sends only the airport, runway
// and kind. In both, kind "bar" is left out, and "auto" appears only in the claim whose fifth
// member is false.
TEST(ClaimRequestBody, MembersFollowOpKindAndWhoAsked) {
  // Spliced in unescaped, so the expected texts hold for a scopeId that JSON writes without
  // escapes.
  const std::string scope = "\"scope\":\"" + scopeId + "\"";
  struct Case {
    ClaimRequest request;
    std::string path;
    std::string body;
  } cases[] = {
      {{"claim", "EDDF", "25C", "bar", true, 3}, "/api/claims",
       R"({"callsign":"EDDF_TWR","facility":4,"icao":"EDDF","runway":"25C",)" + scope + R"(,"v":"1.6.2"})"},
      {{"claim", "EDDF", "25C", "thl", false, 0}, "/api/claims",
       R"({"auto":true,"callsign":"EDDF_TWR","facility":4,"icao":"EDDF","kind":"thl","runway":"25C",)" + scope +
           R"(,"v":"1.6.2"})"},
      {{"release", "EDDF", "25C", "rel", true, 1}, "/api/claims/release", R"({"icao":"EDDF","kind":"rel","runway":"25C"})"},
      {{"release", "EDDF", "25C", "bar", false, 0}, "/api/claims/release", R"({"icao":"EDDF","runway":"25C"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClaimRequestPath(c.request), c.path);
    // The whole text is compared, so an extra member fails too; nlohmann's json sorts object keys,
    // hence the alphabetical order in the expected bodies.
    EXPECT_EQ(BuildClaimRequestBody(c.request, "EDDF_TWR", 4).dump(), c.body);
  }
  // Not connected as a controller: the claim still names an empty callsign.
  EXPECT_EQ(BuildClaimRequestBody({"claim", "EDDF", "18", "bar", true, 0}, "", 0).at("callsign"), "");
}

TEST(LvpAndHeartbeatBodies, LeaveOutAnEmptyCallsign) {
  EXPECT_EQ(BuildLvpDeclarationBody("EDDF", true, "EDDF_TWR").dump(), R"({"callsign":"EDDF_TWR","icao":"EDDF","lvp":true})");
  // A false lvp is still sent, unlike an empty callsign.
  EXPECT_EQ(BuildLvpDeclarationBody("EDDF", false, "").dump(), R"({"icao":"EDDF","lvp":false})");
  EXPECT_EQ(BuildHeartbeatBody("EDDF_TWR", true).dump(),
            R"({"callsign":"EDDF_TWR","scope":")" + scopeId + R"(","v":"1.6.2"})");
  // With the empty callsign and false, scope is missing as well, and only the version remains.
  EXPECT_EQ(BuildHeartbeatBody("", false).dump(), R"({"v":"1.6.2"})");
}

}  // namespace
