// What the controller hears when the service refuses a claim, and what is
// retried, given up or left alone; what ".vrn releaseall" leaves behind; the
// LVP declarations' refusals and retries; and the THL frames documents.
#include "claims_fixture.h"

#include "state/lvp.h"
#include "state/thl_frames.h"

namespace {

using nlohmann::json;

class ClaimVerdictsEndToEnd : public ClaimsEndToEnd {
 protected:
  void StartAccepted() {
    Start();
    WaitTokenAccepted();
  }

  // Moves the clock 5 s, so the next commit runs the automatic re-claim
  // check, and waits until it ran.
  void RunReclaimCheck() {
    const std::int32_t check = Locked([] { return autoReclaimPass; });
    AdvanceClockForTest(5 * kSecond);
    ASSERT_TRUE(WaitFor([&] { return Locked([] { return autoReclaimPass; }) > check; }));
  }

  static bool HasRetry(const std::string& runway) {
    return Locked([&] { return autoReclaimKeys.count(MakeCompositeKey(MakeCompositeKey("EDDF", runway), "bar")) > 0; });
  }
  static bool HasIntent(const std::string& runway) {
    return Locked([&] { return barClaimIntents.count(MakeCompositeKey("EDDF", runway)) > 0; });
  }
  static bool HasPin(const std::string& runway) {
    return Locked([&] { return airportStates.claimPins.count(MakePinKey("bar", "EDDF", runway)) > 0; });
  }
};

TEST_F(ClaimVerdictsEndToEnd, ARefusedAutomaticReclaimDropsTheIntentQuietly) {
  StartAccepted();
  ClaimFromMenu("25C");
  ASSERT_TRUE(WaitFor([] { return Mine(k25C); }));
  ASSERT_TRUE(WaitFor([] { return Locked([] { return airportStates.claimPins.empty(); }); }));

  // The service ends the claim; the plug-in claims it again by itself and is
  // refused.
  service_.act({{"action", "release"}, {"icao", "EDDF"}, {"runway", "25C"}});
  ASSERT_TRUE(WaitFor([] { return Holder(k25C).empty(); }));
  service_.addFault({{"method", "POST"}, {"path", "/api/claims"}, {"count", 1}, {"status", 409},
                     {"body", R"({"error":"25C is held by EDDF_N_TWR"})"}});
  RunReclaimCheck();
  ASSERT_TRUE(WaitForLog("claim verdict 409 -> intent dropped: EDDF/25C (bar)"));
  EXPECT_EQ(Bodies("/api/claims").back()["auto"], true);
  EXPECT_FALSE(HasIntent("25C"));
  EXPECT_FALSE(HasRetry("25C"));
  Tick();
  EXPECT_TRUE(Chat().empty()) << "an automatic re-claim nobody asked for is refused quietly";

  // Given up: not claimed again once free.
  RunReclaimCheck();
  WaitForPasses(1);
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims").size(), 2u);
}

TEST_F(ClaimVerdictsEndToEnd, AClickRefusedFiveTimesIsRetriedEveryThirtySecondsThenGivenUp) {
  StartAccepted();
  service_.addFault({{"method", "POST"}, {"path", "/api/claims"}, {"count", 5}, {"status", 403},
                     {"body", R"({"error":"not your sector"})"}});
  ClaimFromMenu("25C");
  const std::string notice = "claim 25C @ EDDF: not your sector";
  for (int refusal = 1; refusal <= 4; ++refusal) {
    SCOPED_TRACE(refusal);
    ASSERT_TRUE(WaitForLog("claim verdict 403 -> retry " + std::to_string(refusal) + "/5 in 30s: EDDF/25C (bar)"));
    Tick();
    EXPECT_EQ(Chat().back(), notice);
    EXPECT_TRUE(HasIntent("25C"));
    // Not before its 30 s are up.
    RunReclaimCheck();
    WaitForPasses(1);
    EXPECT_EQ(service_.RequestsTo("POST", "/api/claims").size(), static_cast<std::size_t>(refusal));
    AdvanceClockForTest(25 * kSecond);
    ASSERT_TRUE(WaitFor([&] {
      return service_.RequestsTo("POST", "/api/claims").size() == static_cast<std::size_t>(refusal) + 1;
    }));
    // The retry repeats the click: no "auto".
    EXPECT_FALSE(Bodies("/api/claims").back().contains("auto"));
  }
  ASSERT_TRUE(WaitForLog("claim verdict 403 -> intent dropped after 5 tries: EDDF/25C (bar)"));
  Tick();
  EXPECT_EQ(Chat().back(), notice + " Stopped retrying - tick again to retry.");
  EXPECT_EQ(ChatCount(notice), 4u);
  EXPECT_EQ(FlagsOf(host_.chat.back()), (Flags5{true, true, false, true, false}));
  EXPECT_FALSE(HasIntent("25C"));
  EXPECT_FALSE(HasRetry("25C"));
  EXPECT_FALSE(HasPin("25C"));

  // Nothing claims it again until the controller clicks.
  AdvanceClockForTest(30 * kSecond);
  RunReclaimCheck();
  WaitForPasses(1);
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims").size(), 5u);
}

TEST_F(ClaimVerdictsEndToEnd, ARefusalOvertakenByANewerClickChangesNothing) {
  StartAccepted();
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"callsign", "EDDF_N_TWR"}});
  ASSERT_TRUE(WaitFor([] { return Holder(k25C) == "EDDF_N_TWR"; }));
  // Two clicks reach the same pass: the first one's refusal is stale when it
  // comes back.
  Locked([] {
    QueueMenuClick("25C", true);
    QueueMenuClick("25C", true);
    return 0;
  });
  ASSERT_TRUE(WaitForLog("claim verdict 409 -> retry 1/5 in 30s: EDDF/25C (bar)"));
  EXPECT_EQ(LogLines("claim verdict"),
            (std::vector<std::string>{"claim verdict 409 ignored (superseded by a newer click): EDDF/25C",
                                      "claim verdict 409 -> retry 1/5 in 30s: EDDF/25C (bar)"}));
  EXPECT_EQ(Locked([] { return autoReclaimKeys.at(MakeCompositeKey(k25C, "bar")).tries; }), 1);
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"claim 25C @ EDDF: 25C is held by EDDF_N_TWR"}));
}

TEST_F(ClaimVerdictsEndToEnd, AClaimWithoutAnAnswerIsOnlyTold) {
  StartAccepted();
  // Dropped twice: the client's one repeat after a transport failure too.
  service_.addFault({{"method", "POST"}, {"path", "/api/claims"}, {"count", 2}, {"drop", true}});
  ClaimFromMenu("25C");
  ASSERT_TRUE(WaitForLog("claim 25C @ EDDF -> err 0 ()"));
  ASSERT_TRUE(WaitFor([] { return Locked([] { return !generalNotice.text.empty(); }); }));
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"claim 25C @ EDDF: failed (check your token / connection)"}));
  EXPECT_TRUE(LogLines("claim verdict").empty());
  EXPECT_FALSE(HasRetry("25C"));
  EXPECT_TRUE(HasIntent("25C"));
}

TEST_F(ClaimVerdictsEndToEnd, ARefusalsTextReachesChatAndLogWithoutControlBytes) {
  StartAccepted();
  // A reply that would forge a log line of its own, and runs on and on.
  const std::string hostile =
      std::string("held\r\n2026-01-01 00:00:00 UTC  token accepted\x07 ") + std::string(400, 'x');
  service_.addFault({{"method", "POST"}, {"path", "/api/claims"}, {"count", 1}, {"status", 409},
                     {"body", json{{"error", hostile}}.dump()}});
  ClaimFromMenu("25C");
  ASSERT_TRUE(WaitForLog("claim verdict 409 -> retry 1/5 in 30s: EDDF/25C (bar)"));
  Tick();
  const std::string said = Chat().back();
  EXPECT_EQ(said.find_first_of("\r\n\x07"), std::string::npos) << said;
  EXPECT_EQ(said.rfind("claim 25C @ EDDF: held2026-01-01 00:00:00 UTC  token accepted", 0), 0u) << said;
  EXPECT_LT(said.size(), 200u);
  EXPECT_TRUE(LogLines("token accepted").empty());
  const std::vector<std::string> logged = LogLines("claim 25C @ EDDF -> err 409 (");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].find_first_of("\r\n\x07"), std::string::npos);
  EXPECT_LT(logged[0].size(), 200u);
}

TEST_F(ClaimVerdictsEndToEnd, TheClaimCarriesTheTrimmedCallsignItsOwnerIsRecordedUnder) {
  Start();
  // The host hands the callsign over with blanks around it.
  host_.controllerCallsign = " EDDF_TWR ";
  Tick();
  WaitTokenAccepted();
  ASSERT_EQ(Locked([] { return controllerCallsign; }), "EDDF_TWR");
  ClaimFromMenu("25C");
  // The click's pin shows the runway as ours before the claim is even sent:
  // wait for the answer to be booked, then for the service's own word on it
  // to replace the pin.
  ASSERT_TRUE(WaitForLog("claim 25C @ EDDF -> ok"));
  ASSERT_TRUE(WaitFor([] { return Locked([] { return airportStates.claimPins.empty(); }); }));
  EXPECT_TRUE(Mine(k25C));
  const std::vector<json> claims = Bodies("/api/claims");
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims.front()["callsign"], "EDDF_TWR");
  EXPECT_EQ(Holder(k25C), "EDDF_TWR");
  EXPECT_EQ(service_.state()["claims"][0]["callsign"], "EDDF_TWR");
}

TEST_F(ClaimVerdictsEndToEnd, ReleaseAllSendsNoClaimTakenBeforeItAndKeepsThePins) {
  StartAccepted();
  // Two clicks reach one pass; the first one's post is held up at the
  // service while the controller releases everything.
  service_.addFault({{"method", "POST"}, {"path", "/api/claims"}, {"count", 1}, {"delayMs", 120000}});
  Locked([] {
    QueueMenuClick("18", true);
    QueueMenuClick("25C", true);
    return 0;
  });
  ASSERT_TRUE(WaitFor([&] { return service_.RequestsTo("POST", "/api/claims").size() == 1; }));
  ASSERT_TRUE(plugin_->OnChatCommand(".vrn releaseall"));
  EXPECT_EQ(Chat().back(), "Releasing all your runway claims.");
  service_.releaseDelays();

  ASSERT_TRUE(WaitForLog("claim 25C @ EDDF not sent: all claims were given up"));
  ASSERT_TRUE(WaitFor([&] {
    const auto releases = service_.RequestsTo("POST", "/api/claims/releaseAll");
    return !releases.empty() && releases.front()["status"] == 200;
  }));
  EXPECT_EQ(service_.RequestsTo("POST", "/api/claims/releaseAll").front()["body"], "{}");
  ASSERT_TRUE(WaitFor([] { return Locked([] { return airportStates.claimIndex.empty(); }); }));
  EXPECT_TRUE(HasPin("25C")) << "the pins stay";
  WaitForPasses(1);
  const std::vector<json> claims = Bodies("/api/claims");
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims.front()["runway"], "18");
  EXPECT_TRUE(service_.state()["claims"].empty());
  EXPECT_TRUE(Locked([] { return claimOutbox.empty(); }));
}

TEST_F(ClaimVerdictsEndToEnd, AnLvpRefusalSaysWhyAndAPassingFailureTriesAgainInThreeSeconds) {
  StartAccepted();
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}, {"callsign", "EDDF_TWR"}});
  ASSERT_TRUE(WaitFor([] { return Mine(k25C); }));

  // 404 says the service is too old, whatever its body says.
  service_.addFault({{"method", "POST"}, {"path", "/api/claims/lvp"}, {"count", 1}, {"status", 404},
                     {"body", R"({"error":"no such path"})"}});
  ToggleLvp("EDDF");
  ASSERT_TRUE(WaitForLog("LVP EDDF declaration refused: HTTP 404 LVP needs a server update"));
  Tick();
  EXPECT_EQ(Chat().back(), "EDDF LVP not changed - LVP needs a server update");
  EXPECT_TRUE(Locked([] { return lvpState.lvpStates.empty(); }));

  // No answer the plug-in can hold on to: sent again 3 s later, silently.
  struct Case {
    const char* name;
    json fault;
  } cases[] = {
      {"server error", {{"status", 503}}},
      {"too many requests", {{"status", 429}}},
      {"accepted but cut short", {{"status", 200}, {"body", R"({"ok":true,"padding":"xxxxxxxxxxxxxxxx"})"}, {"truncate", true}}},
  };
  bool on = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json fault = c.fault;
    fault["method"] = "POST";
    fault["path"] = "/api/claims/lvp";
    fault["count"] = 1;
    service_.addFault(fault);
    Tick();
    host_.chat.clear();
    const std::uint64_t since = service_.lastSeq();
    const std::size_t refusals = LogLines("LVP EDDF declaration refused").size();
    on = !on;
    const std::string declared = std::string("LVP EDDF ") + (on ? "ON" : "OFF") + " declared";
    const std::size_t declarations = LogLines(declared).size();
    const std::int64_t sentAfter = SteadyNanoseconds();
    ToggleLvp("EDDF");
    ASSERT_TRUE(WaitFor([&] { return service_.RequestsTo("POST", "/api/claims/lvp", since).size() == 1; }));
    // Put off by 3 s from its answer.
    std::int64_t nextTry = 0;
    ASSERT_TRUE(WaitFor([&] {
      nextTry = Locked([] { return lvpState.lvpStates.at("EDDF").nextSendAt; });
      return nextTry != 0;
    }));
    EXPECT_GE(nextTry, sentAfter + 3 * kSecond);
    EXPECT_LE(nextTry, SteadyNanoseconds() + 3 * kSecond);
    AdvanceClockForTest(3 * kSecond);
    ASSERT_TRUE(WaitFor([&] { return LogLines(declared).size() == declarations + 1; }));
    EXPECT_EQ(service_.RequestsTo("POST", "/api/claims/lvp", since).size(), 2u);
    EXPECT_EQ(LogLines("LVP EDDF declaration refused").size(), refusals);
    Tick();
    for (const std::string& text : Chat()) EXPECT_EQ(text.find("LVP not changed"), std::string::npos) << text;
  }
}

TEST_F(ClaimVerdictsEndToEnd, AQueuedThlFramesDocumentReachesTheServiceUnchanged) {
  StartAccepted();
  // One red episode as the THL engine writes it.
  const std::string episode =
      R"({"frames":{"ac":[{"cs":"DLH4AB","type":"A320"}],"f":[[0.0,[0,50033312,8570601,250,12,-3.4,120.5,0.0,null,null,2,0.0,1]]],"t0":1767225600},)"
      R"("params":{"align":30.0,"armBack":150.0,"asLead":2.0,"crossNear":60.0,"depClear":400.0,"horizon":8.0,)"
      R"("inPosAhead":60.0,"lowAltAgl":300.0,"minDwell":2.0,"rtoDecel":3.0,"sideExt":20.0,"thlLen":600.0,)"
      R"("thlStart":0.0,"vDep":15.0,"vInPos":2.0,"ver":"1.6.2"},"runway":"25C","spans":[[0.0,4.2]]})";
  const std::string second = R"({"frames":{"ac":[],"f":[],"t0":1767225700},"params":{"ver":"1.6.2"},"runway":"26","spans":[]})";
  const std::string third = R"({"frames":{"ac":[],"f":[],"t0":1767225800},"params":{"ver":"1.6.2"},"runway":"07C","spans":[]})";
  // The second upload fails; the third still goes, and nothing is said.
  service_.addFault({{"method", "POST"}, {"path", "/api/thl/EDDM/frames"}, {"count", 1}, {"status", 500}});
  Locked([&] {
    EXPECT_TRUE(AppendThlFramesDocument("EDDF", episode));
    EXPECT_TRUE(AppendThlFramesDocument("EDDM", second));
    EXPECT_TRUE(AppendThlFramesDocument("EDDF", third));
    return 0;
  });
  // Answered, not only arrived: the service keeps the frames before it answers.
  ASSERT_TRUE(service_.WaitForRequests("/api/thl/EDDF/frames", 2, 0, 200)) << service_.RequestTrail();
  const std::vector<json> eddf = service_.RequestsTo("POST", "/api/thl/EDDF/frames");
  ASSERT_EQ(eddf.size(), 2u);
  const std::vector<json> eddm = service_.RequestsTo("POST", "/api/thl/EDDM/frames");
  ASSERT_EQ(eddm.size(), 1u);
  EXPECT_EQ(eddf[0]["body"], episode);
  EXPECT_EQ(eddm[0]["body"], second);
  EXPECT_EQ(eddf[1]["body"], third);
  EXPECT_LT(eddf[0]["seq"], eddm[0]["seq"]);
  EXPECT_LT(eddm[0]["seq"], eddf[1]["seq"]);
  EXPECT_EQ(eddf[0]["headers"]["authorization"], "Bearer T1");
  EXPECT_EQ(eddf[0]["headers"]["content-type"], "application/json");
  const json kept = service_.state()["thlFrames"];
  EXPECT_EQ(kept["EDDF"], json::array({json::parse(episode), json::parse(third)}));
  EXPECT_FALSE(kept.contains("EDDM"));
  WaitForPasses(2);
  EXPECT_EQ(service_.RequestsTo("POST", "/api/thl/EDDM/frames").size(), 1u) << "a failed upload is not repeated";
  for (const std::string& line : LogLines("")) EXPECT_EQ(line.find("/api/thl/"), std::string::npos) << line;
  Tick();
  EXPECT_TRUE(Chat().empty());
}

TEST_F(ClaimVerdictsEndToEnd, WithoutATokenThlFramesAreDroppedAndAskForNoSignIn) {
  Start({.token = "", .waitForMap = false});
  Locked([] { return AppendThlFramesDocument("EDDF", R"({"runway":"25C"})"), 0; });
  ASSERT_TRUE(WaitFor([] { return Locked([] { return thlFramesOutbox.empty(); }); }));
  // A token set later does not bring them back; by its first airport read
  // the pass that dropped them has ended.
  Locked([] { return SetToken("T1"); });
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("GET", "/api/claims/EDDF").empty(); }));
  WaitForPasses(1);
  EXPECT_TRUE(service_.RequestsTo("POST", "/api/thl/EDDF/frames").empty());
  EXPECT_FALSE(signInPromptDue.load()) << "documents alone never ask for a sign-in";
}

}  // namespace
