// What a controller sees of runway claims and the token's standing: claims
// read from the service with their holders, the service revoking the token,
// the claim heartbeat with the field LVP it answers, automatic re-claims, and
// answers that must not be applied.
#include "claims_fixture.h"

#include "state/lvp.h"
#include "util/log.h"

namespace {

using nlohmann::json;

const char* const kRevokedLine =
    "the server rejected your token and your runway claims ended - use Change token in the Varnoke menu";

TEST_F(ClaimsEndToEnd, AClaimShowsWithItsHolderWithinOnePass) {
  Start();
  WaitTokenAccepted();

  // The first claims read that arrives after the change shows it: once its
  // answer is applied, the claim is there. (A read already under way may show
  // it even earlier; nothing changes it back.)
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}, {"callsign", "EDDF_TWR"}});
  WaitForAnswerApplied("GET", "/api/claims/EDDF", service_.lastSeq());
  EXPECT_TRUE(Mine(k25C));
  EXPECT_EQ(Holder(k25C), "EDDF_TWR");

  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"callsign", "EDDF_N_TWR"}});
  WaitForAnswerApplied("GET", "/api/claims/EDDF", service_.lastSeq());
  EXPECT_EQ(Holder(k25C), "EDDF_N_TWR");
  EXPECT_FALSE(Mine(k25C));

  EXPECT_EQ(LogLines("claim "), (std::vector<std::string>{"claim GAINED: EDDF/25C", "claim LOST: EDDF/25C"}));
  const json read = service_.RequestsTo("GET", "/api/claims/EDDF").back();
  EXPECT_EQ(read["headers"]["authorization"], "Bearer T1");
  Tick();
  EXPECT_TRUE(Chat().empty());
}

TEST_F(ClaimsEndToEnd, ARevokedTokenEndsTheClaimsOnceAndANewOneIsAccepted) {
  Start();
  WaitTokenAccepted();
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}, {"callsign", "EDDF_TWR"}});
  ASSERT_TRUE(WaitFor([] { return Mine(k25C); }));
  ClaimFromMenu("18");

  service_.tokens({{"token", "T1"}, {"state", "revoked"}});
  ASSERT_TRUE(WaitFor([] { return Locked([] { return tokenAuth.claimsRevoked; }); }));
  const double rejectedAt = Locked([] { return tokenAuth.nextTry; }) - 5.0;
  const std::uint64_t revokedSeq = service_.lastSeq();
  Tick();
  EXPECT_EQ(ChatCount(kRevokedLine), 1u);
  EXPECT_EQ(LogLines("token revoked"),
            (std::vector<std::string>{"token revoked by the server -> claims, intents and pins dropped"}));
  EXPECT_FALSE(Mine(k25C));
  Locked([] {
    EXPECT_TRUE(barClaimIntents.empty());
    EXPECT_TRUE(airportStates.claimPins.empty());
    return 0;
  });

  // The gate refuses every read until 5 s after the rejection; then one
  // probe goes out. The rejection asks for a pass (the reads stop with it).
  const std::uint64_t probes = Locked([] { return tokenAuth.probesIssued; });
  WaitForWholePass();
  EXPECT_GT(Locked([] { return tokenAuth.ticketsRefused; }), 0u);
  MoveClockTo(static_cast<std::int64_t>((rejectedAt + 5.0) * 1e9));
  ASSERT_TRUE(WaitFor([&] { return Locked([] { return tokenAuth.probesIssued; }) > probes; }));
  EXPECT_GE(Locked([] { return tokenAuth.probeSentAt; }) - rejectedAt, 5.0);
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("GET", "/api/claims/EDDF", revokedSeq).empty(); }));
  EXPECT_EQ(service_.RequestsTo("GET", "/api/claims/EDDF", revokedSeq).size(), 1u);
  Tick(3);
  EXPECT_EQ(ChatCount(kRevokedLine), 1u);
  EXPECT_EQ(ChatCount("the server rejected your token - use Change token in the Varnoke menu"), 0u);

  // A new token: its first gated read is answered 200.
  const std::uint64_t newTokenSeq = service_.lastSeq();
  Locked([] { return SetToken("T2"); });
  WakePollThread();
  ASSERT_TRUE(WaitFor([] { return Locked([] { return tokenAuth.authState == 1; }); }));
  Tick();
  EXPECT_EQ(ChatCount("token accepted by the server."), 1u);
  const auto reads = service_.RequestsTo("GET", "/api/claims/EDDF", newTokenSeq);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.front()["headers"]["authorization"], "Bearer T2");
  EXPECT_EQ(reads.front()["status"], 200);
}

TEST_F(ClaimsEndToEnd, TheHeartbeatGoesEveryTwentySecondsAndTellsFieldLvpQuietly) {
  const std::int64_t startedAt = SteadyNanoseconds();  // before the first heartbeat
  Start();
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/claims/heartbeat").empty(); }));
  const json first = service_.RequestsTo("POST", "/api/claims/heartbeat").front();
  EXPECT_EQ(first["body"], R"({"callsign":"EDDF_TWR","scope":")" + scopeId + R"(","v":"1.6.2"})");
  EXPECT_EQ(first["headers"]["authorization"], "Bearer T1");
  ASSERT_TRUE(WaitFor([] { return Locked([] { return lvpState.lvpReported.count("EDDM") > 0; }); }));
  EXPECT_FALSE(Locked([] { return lvpState.lvpReported.at("EDDM"); }));

  service_.act({{"action", "lvp"}, {"icao", "EDDM"}, {"on", true}});
  AdvanceClockForTest(10 * kSecond);
  WaitForPasses(2);
  // No second one within 20 s of the first, unless real time has brought the
  // clock that far beside the move.
  const std::size_t beats = service_.RequestsTo("POST", "/api/claims/heartbeat").size();
  if (SteadyNanoseconds() < startedAt + 20 * kSecond) {
    EXPECT_EQ(beats, 1u);
  }
  AdvanceClockForTest(10 * kSecond);
  ASSERT_TRUE(WaitFor([] { return Locked([] { return lvpState.lvpReported.at("EDDM"); }); }));
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims/heartbeat").size(), 2u);
  Tick();
  ASSERT_EQ(ChatCount("EDDM LVP ON"), 1u);
  const auto line = std::find_if(host_.chat.begin(), host_.chat.end(),
                                 [](const FakeChatLine& l) { return l.text == "EDDM LVP ON"; });
  EXPECT_EQ(FlagsOf(*line), (Flags5{true, true, false, false, false}));  // quiet: no flashing

  // The same answer again says nothing new.
  AdvanceClockForTest(20 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return service_.RequestsTo("POST", "/api/claims/heartbeat").size() == 3; }));
  WaitForPasses(1);
  Tick();
  EXPECT_EQ(ChatCount("EDDM LVP ON"), 1u);
  std::vector<std::string> gaps = LogLines("heartbeat (gap ");
  ASSERT_EQ(gaps.size(), 3u);
  for (std::size_t i = 1; i < gaps.size(); ++i) {
    const double gap = std::stod(gaps[i].substr(std::string("heartbeat (gap ").size()));
    EXPECT_GE(gap, 20.0) << gaps[i];
    EXPECT_NE(gaps[i].find("s, 1 apt) -> ok"), std::string::npos) << gaps[i];
  }

  // Not an eligible controller any more: this scope's claims are released
  // and no heartbeat goes out.
  host_.connectionType = 0;
  Tick();
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/claims/releaseAll").empty(); }));
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims/releaseAll").front()["body"], R"({"scope":")" + scopeId + R"("})");
  AdvanceClockForTest(20 * kSecond);
  WaitForPasses(2);
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims/heartbeat").size(), 3u);
}

TEST_F(ClaimsEndToEnd, AReleasedClaimIsClaimedAgainAndDroppedWhenAnotherKeepsIt) {
  Start();
  WaitTokenAccepted();
  ClaimFromMenu("25C");
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/claims").empty(); }));
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims").front()["body"],
            R"({"callsign":"EDDF_TWR","facility":4,"icao":"EDDF","runway":"25C","scope":")" + scopeId +
                R"(","v":"1.6.2"})");
  ASSERT_TRUE(WaitFor([] { return Locked([] { return airportStates.claimPins.empty(); }); }))
      << "the service never agreed to the claim";
  EXPECT_TRUE(Mine(k25C));

  // The service ends the claim; once the runway shows free, the next check
  // claims it again by itself.
  service_.act({{"action", "release"}, {"icao", "EDDF"}, {"runway", "25C"}});
  ASSERT_TRUE(WaitFor([] { return Holder(k25C).empty(); }));
  AdvanceClockForTest(5 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return service_.RequestsTo("POST", "/api/claims").size() == 2; }));
  const json again = service_.RequestsTo("POST", "/api/claims").back();
  EXPECT_EQ(json::parse(again["body"].get<std::string>())["auto"], true);
  ASSERT_TRUE(WaitFor([] { return Mine(k25C); }));
  EXPECT_EQ(LogLines("auto re-claim"), (std::vector<std::string>{"auto re-claim (bar): EDDF/25C"}));

  // Another controller takes it: seen held by a check, and held again at
  // the next, it is given up.
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"callsign", "EDDF_N_TWR"}});
  ASSERT_TRUE(WaitFor([] { return Holder(k25C) == "EDDF_N_TWR"; }));
  AdvanceClockForTest(5 * kSecond);
  std::int32_t sightedIn = 0;
  ASSERT_TRUE(WaitFor([&] {
    return Locked([&] {
      sightedIn = autoReclaimState["bar"].count(k25C) ? autoReclaimState["bar"][k25C] : 0;
      return sightedIn != 0;
    });
  }));
  // Unless real time already brought the next check, the intent is still there.
  EXPECT_TRUE(Locked([&] { return barClaimIntents.count(k25C) > 0 || autoReclaimPass > sightedIn; }))
      << "dropped on the first sighting";
  AdvanceClockForTest(5 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return Locked([] { return autoReclaimPass; }) > sightedIn; }));
  EXPECT_FALSE(Locked([] { return barClaimIntents.count(k25C) > 0; }));
  EXPECT_EQ(LogLines("auto re-claim"),
            (std::vector<std::string>{"auto re-claim (bar): EDDF/25C",
                                      "auto re-claim (bar) dropped: EDDF/25C is held by EDDF_N_TWR now"}));

  // Given up means given up: free again, it is not claimed.
  service_.act({{"action", "release"}, {"icao", "EDDF"}, {"runway", "25C"}});
  ASSERT_TRUE(WaitFor([] { return Holder(k25C).empty(); }));
  const std::int32_t check = Locked([] { return autoReclaimPass; });
  AdvanceClockForTest(5 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return Locked([] { return autoReclaimPass; }) > check; }));
  WaitForPasses(1);
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims").size(), 2u);
  Tick();
  EXPECT_TRUE(Chat().empty());
}

TEST_F(ClaimsEndToEnd, AnOwnershipDocumentOfTheWrongShapeChangesNothing) {
  Start();
  WaitTokenAccepted();
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}, {"callsign", "EDDF_TWR"}});
  ASSERT_TRUE(WaitFor([] { return Mine(k25C); }));
  service_.addFault({{"method", "GET"}, {"path", "/api/claims/EDDF"}, {"count", 1}, {"status", 200},
                     {"body", R"({"25C": {"callsign": 7, "mine": false}})"}});
  ASSERT_TRUE(WaitForLog("claims EDDF: answer not applied (not an ownership document)"));
  EXPECT_TRUE(Mine(k25C));
  EXPECT_EQ(Holder(k25C), "EDDF_TWR");
  WaitForPasses(1);
  EXPECT_TRUE(Mine(k25C));
}

TEST_F(ClaimsEndToEnd, AClaimListAskedWithTheOldTokenIsNotApplied) {
  Start();
  WaitTokenAccepted();
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("GET", "/api/claims/mine").empty(); }));
  WaitForPasses(1);  // the first list is in
  // Without active airports the claim list is the only gated read of a pass.
  host_.airports.clear();
  plugin_->OnRunwaySetupChanged();
  ASSERT_TRUE(Locked([] { return activeAirports.empty(); }));
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}, {"callsign", "EDDF_TWR"}});
  ASSERT_TRUE(Locked([] { return claimList.empty(); }));

  // The token changes while the list's request is held up at the service,
  // so its answer (the old token's claims) arrives for a token that is no
  // longer current. The new token is refused, so no later list can hide what
  // the old one did. The list is held until the token has changed.
  service_.tokens({{"token", "T2"}, {"state", "refused"}});
  service_.addFault({{"method", "GET"}, {"path", "/api/claims/mine"}, {"count", 1}, {"delayMs", 120000}});
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(25 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("GET", "/api/claims/mine", since).empty(); }));
  Locked([] { return SetToken("T2"); });
  service_.releaseDelays();
  WakePollThread();
  ASSERT_TRUE(WaitFor([&] {
    const auto reads = service_.RequestsTo("GET", "/api/claims/mine", since);
    return reads.size() == 2 && reads[1]["status"] != 0;
  })) << "no answered claim list read for the new token";
  const auto reads = service_.RequestsTo("GET", "/api/claims/mine", since);
  EXPECT_EQ(reads[0]["headers"]["authorization"], "Bearer T1");
  EXPECT_EQ(reads[0]["status"], 200);
  EXPECT_EQ(reads[1]["headers"]["authorization"], "Bearer T2");
  EXPECT_EQ(reads[1]["status"], 401);
  EXPECT_TRUE(Locked([] { return claimList.empty(); }));
}

TEST_F(ClaimsEndToEnd, ARefusedClickIsToldAndRetriedInThirtySeconds) {
  Start();
  WaitTokenAccepted();
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"callsign", "EDDF_N_TWR"}});
  const std::int64_t clickedAt = SteadyNanoseconds();  // the retry is due 30 s after the verdict, or later
  ClaimFromMenu("25C");
  ASSERT_TRUE(WaitForLog("claim verdict 409 -> retry 1/5 in 30s: EDDF/25C (bar)"));
  EXPECT_EQ(LogLines("claim 25C"), (std::vector<std::string>{
                                        R"(claim 25C @ EDDF -> err 409 ({"error":"25C is held by EDDF_N_TWR"}))"}));
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"claim 25C @ EDDF: 25C is held by EDDF_N_TWR"}));
  EXPECT_EQ(FlagsOf(host_.chat.back()), (Flags5{true, true, false, true, false}));

  // The other controller leaves; the retry goes out once its 30 s are up, as
  // the click it repeats (no "auto"), and is granted.
  service_.act({{"action", "release"}, {"icao", "EDDF"}, {"runway", "25C"}});
  const std::int32_t check = Locked([] { return autoReclaimPass; });
  AdvanceClockForTest(5 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return Locked([] { return autoReclaimPass; }) > check; }));
  WaitForPasses(1);
  // Nothing before the retry, unless real time has brought it already.
  const std::size_t claims = service_.RequestsTo("POST", "/api/claims").size();
  if (SteadyNanoseconds() < clickedAt + 30 * kSecond) {
    EXPECT_EQ(claims, 1u);
  }
  AdvanceClockForTest(30 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return service_.RequestsTo("POST", "/api/claims").size() == 2; }));
  EXPECT_FALSE(json::parse(service_.RequestsTo("POST", "/api/claims").back()["body"].get<std::string>()).contains("auto"));
  ASSERT_TRUE(WaitFor([] { return Mine(k25C); }));
  EXPECT_TRUE(Locked([] { return autoReclaimKeys.empty(); }));

  // The claim list then names the claim with its runways' geometry.
  AdvanceClockForTest(25 * kSecond);
  ASSERT_TRUE(WaitFor([] { return Locked([] { return !claimList.empty(); }); }));
  Locked([] {
    EXPECT_EQ(claimList.front().callsign, "EDDF_TWR");
    EXPECT_EQ(runwayGeometries.size(), 2u);
    EXPECT_EQ(runwayGeometries.front().icao, "EDDF");
    EXPECT_EQ(runwayGeometries.front().name, "07C/25C");
    return 0;
  });

  // ".vrn releaseall" asks the worker to release every claim of the account.
  releaseAllRequest.store(2);
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/claims/releaseAll").empty(); }));
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims/releaseAll").front()["body"], "{}");
  ASSERT_TRUE(WaitFor([] { return !Mine(k25C); }));
  EXPECT_TRUE(service_.state()["claims"].empty());
}

TEST_F(ClaimsEndToEnd, AnLvpSwitchIsDeclaredOrRefusedWithTheServicesReason) {
  Start();
  WaitTokenAccepted();
  ToggleLvp("EDDF");
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"EDDF LVP ON - CAT II/III stop bars on every claimed runway."}));
  ASSERT_TRUE(WaitForLog("LVP EDDF declaration refused: HTTP 403 claim a runway at EDDF first"));
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims/lvp").front()["body"], R"({"callsign":"EDDF_TWR","icao":"EDDF","lvp":true})");
  Tick();
  EXPECT_EQ(Chat().back(), "EDDF LVP not changed - claim a runway at EDDF first");
  EXPECT_FALSE(Locked([] { return IsLvpOnAt("EDDF"); }));

  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}, {"callsign", "EDDF_TWR"}});
  ASSERT_TRUE(WaitFor([] { return Mine(k25C); }));
  ToggleLvp("EDDF");
  ASSERT_TRUE(WaitForLog("LVP EDDF ON declared"));
  EXPECT_TRUE(Locked([] { return IsLvpOnAt("EDDF"); }));
  EXPECT_EQ(service_.state()["airports"]["EDDF"]["lvp"], true);
}

}  // namespace
