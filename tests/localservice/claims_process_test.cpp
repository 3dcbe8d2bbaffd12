// The service's runway claims over TLS: who holds what, answered relative to
// the asking token; the claim list with runway geometry; the heartbeat with
// every airport's LVP; LVP declarations; revoked and refused tokens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/json_file.h"
#include "support/local_service.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

// Drives the claim endpoints as two accounts, the tokens T1 and T2, and checks both the answers
// and the state the service keeps. Get, Post and Claim build the requests, with T1 as the default
// asker. Changes that neither token posts come in through act() and tokens(), the test controls,
// and state() reads the result back without going through an account. A claim must exist before
// its release, its listing or an LVP declaration can succeed, so the order of calls within a test
// matters.
std::vector<std::string> Bearer(const std::string& token) { return {"Authorization: Bearer " + token}; }

class ClaimsProcess : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so claims and token states set in one test do
  // not reach the next.
  LocalService service_;

  LocalService::Answer Get(const std::string& path, const std::string& token = "T1") {
    return service_.Call("GET", path, "", Bearer(token));
  }
  LocalService::Answer Post(const std::string& path, const json& body, const std::string& token = "T1") {
    return service_.Call("POST", path, body.dump(), Bearer(token));
  }
  // The body names a callsign but no owner: the service ties the claim to the bearer token it came
  // with. Tests that need another scope overwrite that member afterwards.
  json Claim(const std::string& runway, const std::string& callsign, const std::string& kind = "bar") {
    return {{"icao", "KROC"}, {"runway", runway}, {"kind", kind}, {"callsign", callsign}, {"facility", 4},
            {"scope", "es-1"}, {"v", "1.6.2"}};
  }
};

TEST_F(ClaimsProcess, OwnershipIsToldRelativeToTheAskingToken) {
  ASSERT_EQ(Post("/api/claims", Claim("04/22", "KROC_TWR")).status, 200);
  // The same runway can be held once per kind. The "bar" claim appears directly under the runway's
  // name and the "thl" claim nested inside it, each with its own "mine".
  ASSERT_EQ(Post("/api/claims", Claim("04/22", "KROC_TWR", "thl")).status, 200);
  service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "10/28"}, {"callsign", "KROC_N_TWR"}});

  const json mine = Get("/api/claims/KROC").Json();
  EXPECT_EQ(mine.at("04/22"), json({{"callsign", "KROC_TWR"}, {"mine", true},
                                    {"thl", {{"callsign", "KROC_TWR"}, {"mine", true}}}}));
  // This claim came from the test control, not from T1, so T1 sees its callsign but not as its
  // own.
  EXPECT_EQ(mine.at("10/28"), json({{"callsign", "KROC_N_TWR"}, {"mine", false}}));
  // Runways the lights name are listed even when free.
  EXPECT_EQ(mine.at("07/25"), json::object());

  const json theirs = Get("/api/claims/KROC", "T2").Json();
  EXPECT_EQ(theirs.at("04/22").at("mine"), false);
  EXPECT_EQ(theirs.at("04/22").at("thl").at("mine"), false);
}

TEST_F(ClaimsProcess, AHeldClaimIsRefusedAndOnlyItsHolderReleasesIt) {
  ASSERT_EQ(Post("/api/claims", Claim("04/22", "KROC_TWR")).status, 200);
  // Another token asks for the same runway and kind. The error names the holder's callsign,
  // KROC_TWR, and not the asker's KROC_GND.
  const auto refused = Post("/api/claims", Claim("04/22", "KROC_GND"), "T2");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.Json(), json({{"error", "04/22 is held by KROC_TWR"}}));
  EXPECT_EQ(Post("/api/claims/release", {{"icao", "KROC"}, {"runway", "04/22"}}, "T2").status, 403);
  // Claiming again is no conflict; releasing a free claim is no error.
  EXPECT_EQ(Post("/api/claims", Claim("04/22", "KROC_TWR")).status, 200);
  EXPECT_EQ(Post("/api/claims/release", {{"icao", "KROC"}, {"runway", "04/22"}}).status, 200);
  EXPECT_EQ(Post("/api/claims/release", {{"icao", "KROC"}, {"runway", "04/22"}}).status, 200);
  // Read from the service's own state, this also shows that the refused claim by T2 left nothing
  // behind.
  EXPECT_TRUE(service_.state().at("claims").empty());

  // Four mistakes, told apart by status: a body without a runway and an unknown kind give 400, an
  // airport the service does not hold gives 404, and a complete claim sent without a token gives
  // 401.
  EXPECT_EQ(Post("/api/claims", {{"icao", "KROC"}}).status, 400);
  EXPECT_EQ(Post("/api/claims", Claim("04/22", "KROC_TWR", "lights")).status, 400);
  EXPECT_EQ(Post("/api/claims", {{"icao", "ZZZZ"}, {"runway", "04"}}).status, 404);
  EXPECT_EQ(service_.Call("POST", "/api/claims", Claim("04/22", "KROC_TWR").dump()).status, 401);
}

TEST_F(ClaimsProcess, TheClaimListCarriesTheAccountsClaimsAndTheirRunways) {
  ASSERT_EQ(Post("/api/claims", Claim("04/22", "KROC_TWR")).status, 200);
  // A claim at the same airport that is not T1's; it must stay out of T1's list.
  service_.act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "10/28"}, {"callsign", "KROC_N_TWR"}});
  const json list = Get("/api/claims/mine").Json();
  EXPECT_EQ(list.at("claims"),
            json::array({{{"icao", "KROC"}, {"runway", "04/22"}, {"kind", "bar"}, {"callsign", "KROC_TWR"}}}));
  // One runway is claimed but three are described, so the geometry is not limited to claimed
  // runways. An account without claims gets no runways at all, as T2's answer shows.
  ASSERT_EQ(list.at("runways").size(), 3u);
  EXPECT_EQ(list.at("runways")[0],
            json({{"icao", "KROC"}, {"name", "04/22"}, {"a", {43.106878, -77.687711}},
                  {"b", {43.125567, -77.671989}}, {"width", 45.72}, {"dispA", 0.0}, {"dispB", 46.02}}));
  EXPECT_EQ(Get("/api/claims/mine", "T2").Json(), json({{"claims", json::array()}, {"runways", json::array()}}));
}

TEST_F(ClaimsProcess, ReleasingAllOfAScopeKeepsTheOtherScopesClaims) {
  ASSERT_EQ(Post("/api/claims", Claim("04/22", "KROC_TWR")).status, 200);
  json other = Claim("10/28", "KROC_TWR");
  other["scope"] = "es-2";
  ASSERT_EQ(Post("/api/claims", other).status, 200);
  // Both claims belong to T1, so only the scope can explain why one of the two is released.
  EXPECT_EQ(Post("/api/claims/releaseAll", {{"scope", "es-1"}}).Json().at("released"), 1);
  EXPECT_EQ(service_.state().at("claims").at(0).at("scope"), "es-2");
  // Without a scope the release takes what the account still holds, here the es-2 claim.
  EXPECT_EQ(service_.Call("POST", "/api/claims/releaseAll", "{}", Bearer("T1")).Json().at("released"), 1);
}

TEST_F(ClaimsProcess, HeartbeatAnswersEveryAirportsFieldLvpAndDeclarationsNeedABarClaim) {
  const json body = {{"callsign", "KROC_TWR"}, {"scope", "es-1"}, {"v", "1.6.2"}};
  // Which other airports the folder holds, and their LVP, is its business:
  // only the two these tests use are named (the whole set is below).
  const json field = Post("/api/claims/heartbeat", body).Json().at("lvpField");
  EXPECT_EQ(field.at("KROC"), false);
  EXPECT_EQ(field.at("LZIB"), false);

  // T1 holds nothing yet, so the declaration is refused; the same airport and value pass once the
  // runway is claimed below.
  const auto refused = Post("/api/claims/lvp", {{"icao", "KROC"}, {"lvp", true}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.Json(), json({{"error", "claim a runway at KROC first"}}));
  ASSERT_EQ(Post("/api/claims", Claim("04/22", "KROC_TWR")).status, 200);
  EXPECT_EQ(Post("/api/claims/lvp", {{"callsign", "KROC_TWR"}, {"icao", "KROC"}, {"lvp", true}}).status, 200);
  // One declaration shows up in two places, the heartbeat's field list and the airport's holds
  // document.
  EXPECT_EQ(Post("/api/claims/heartbeat", body).Json().at("lvpField").at("KROC"), true);
  EXPECT_EQ(Get("/api/holds/KROC").Json().at("lvp"), true);

  // The bar claim is still held, so this 400 is about the text "on" and not about a lack of a
  // claim. ZZZZ, where nothing is claimed either, answers 404 rather than 403.
  EXPECT_EQ(Post("/api/claims/lvp", {{"icao", "KROC"}, {"lvp", "on"}}).status, 400);
  EXPECT_EQ(Post("/api/claims/lvp", {{"icao", "ZZZZ"}, {"lvp", true}}).status, 404);
}

TEST(ClaimsHeartbeat, AnswersEveryAirportOfItsFolderWithTheFieldLvpItsMapStartsWith) {
  // Two copies of KROC's map, one captured in LVP.
  TempDir data;
  const json kroc = ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/holds.json");
  for (const auto& [icao, lvp] : {std::pair{"EDDF", true}, std::pair{"EDDM", false}}) {
    // The folder name gives the airport its code in the answer, even though the map inside was
    // copied from KROC.
    std::filesystem::create_directories(data.File(icao));
    json holds = kroc;
    holds["lvp"] = lvp;
    WriteFileOrDie(data.File(std::string(icao) + "/holds.json"), holds.dump());
  }
  // Built after the folders are filled. Being declared after the temporary folder, it is also
  // destroyed before it, so the data outlives the service object.
  LocalService service(LocalService::Options{data.path()});
  const json body = {{"callsign", "EDDF_TWR"}, {"scope", "es-1"}, {"v", "1.6.2"}};
  const auto answer = service.Call("POST", "/api/claims/heartbeat", body.dump(), Bearer("T1"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  // Compares the whole object, so an airport from outside this folder would fail the test too.
  EXPECT_EQ(answer.Json().at("lvpField"), json({{"EDDF", true}, {"EDDM", false}}));
}

TEST_F(ClaimsProcess, RevokedAndRefusedTokensAreToldApart) {
  // Both tokens end in a 401; only the revoked one carries the AUTH_INVALID code, which is what a
  // client can tell them apart by.
  service_.tokens({{"token", "T1"}, {"state", "revoked"}});
  service_.tokens({{"token", "T2"}, {"state", "refused"}});
  const auto revoked = Get("/api/claims/KROC", "T1");
  EXPECT_EQ(revoked.status, 401);
  EXPECT_EQ(revoked.Json(), json({{"code", "AUTH_INVALID"}}));
  const auto refused = Get("/api/claims/mine", "T2");
  EXPECT_EQ(refused.status, 401);
  EXPECT_FALSE(refused.Json().contains("code"));
  EXPECT_EQ(Post("/api/claims/heartbeat", json::object(), "T1").status, 401);
}

}  // namespace
