// The state push end to end: what this scope tells the service and when, the
// lighting panel's choice to hide this controller's stop bars, and the
// settings the controller's region pins, applied over the controller's own
// and lifted again.
#include "service_steps_fixture.h"

#include "config/pinned_settings.h"
#include "config/menu_setting_keys.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "scope/menu_rows.h"
#include "state/vacc_cache.h"

namespace {

using nlohmann::json;

class StatePushEndToEnd : public ServiceStepsEndToEnd {
 protected:
  ~StatePushEndToEnd() override {
    StopPlugin();
    vaccInForce = false;
    pinnedForcedSettings = json::object();
    pinnedUserValues = json::object();
    pinnedRevision.clear();
    RestoreDefaultSettingsForTest();
  }

  // EDDF departing 25C and landing 07C, with one aircraft taxiing out.
  void StartAtEddf() {
    host_.runways = {{"EDDF", {"07C", "25C"}, {false, true}, {true, false}}};
    FakeTarget departure;
    departure.callsign = "DLH4AB";
    departure.lat = 50.0405;
    departure.lon = 8.5832;
    departure.altitude = 364;
    departure.groundSpeed = 12;
    departure.heading = 250;
    departure.hasFlightPlan = true;
    departure.plan = {"EDDF", "KJFK", "A320", "25C", "", "TAXI"};
    host_.targets = {departure};
    StartAndWaitForFirstPass("T1");
  }

  // Moves the clock one push period on and waits for the push and for the
  // rest of its pass; returns the body.
  json NextPush() {
    const std::uint64_t since = service_.lastSeq();
    AdvanceClockForTest(5 * kSecond);
    EXPECT_TRUE(WaitForRequests("POST", "/api/es/state", 1, since)) << "no push after the period";
    WaitForPasses(1);
    const auto pushes = service_.RequestsTo("POST", "/api/es/state", since);
    return pushes.empty() ? json() : json::parse(pushes.back()["body"].get<std::string>());
  }

  json SavedSettings() const { return json::parse(ReadPluginFile("settings.json")); }
};

TEST_F(StatePushEndToEnd, TheScopesStateGoesOutEveryPeriodAndAtOnceWhenTheAirportsChange) {
  StartAtEddf();
  // The first push, due once the airports are read, can leave after the
  // first pass. Its answer is waited for before the clock moves, so it is
  // not the push read below, built before the FTG state was set.
  ASSERT_TRUE(service_.WaitForRequests("/api/es/state", 1, 0, 200)) << "no first push";
  // The traffic document is rebuilt 4 s after the first timer call, which
  // ran before the airports were read; the FTG side publishes its state.
  AdvanceClockForTest(4 * kSecond);
  // Built once the push is due within 1.5 s of the platform's clock, which
  // real time moves too: on a loaded machine the first push may have come
  // late, so the timer calls go on until the document is there.
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return Locked([] { return !trafficJson.empty(); });
  })) << "no traffic document before the push";
  Locked([] { return ftgStateJson = R"({"active":["DLH4AB"],"routes":{}})", 0; });
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(1 * kSecond);
  // Answered, not only arrived: the service keeps the state before it answers.
  // A pass that took its parts before the document was set may push first:
  // the push checked is the first that carries it.
  json push;
  ASSERT_TRUE(WaitFor([&] {
    for (const json& request : service_.RequestsTo("POST", "/api/es/state", since)) {
      const json sent = json::parse(request["body"].get<std::string>(), nullptr, false);
      if (request["status"] == 200 && sent.is_object() && sent.contains("ftg") &&
          sent["ftg"] == json::parse(R"({"active":["DLH4AB"],"routes":{}})")) {
        push = request;
        return true;
      }
    }
    return false;
  }));
  EXPECT_EQ(push["headers"]["authorization"], "Bearer T1");
  const json body = json::parse(push["body"].get<std::string>());
  EXPECT_EQ(body["icaos"], json::array({"EDDF"}));
  EXPECT_EQ(body["primary"], "EDDF");
  EXPECT_EQ(body["runways"], json::parse(R"({"EDDF": {"arr": ["07C"], "dep": ["25C"]}})"));
  EXPECT_EQ(body["v"], "1.6.2");
  EXPECT_EQ(body["leadOffMode"], 0);
  EXPECT_EQ(body["leadAuto"], true);
  EXPECT_EQ(body["controlling"], true);
  EXPECT_EQ(body["cfgRev"], "1");
  EXPECT_EQ(body["ftg"], json::parse(R"({"active":["DLH4AB"],"routes":{}})"));
  ASSERT_EQ(body["traffic"].size(), 1u);
  EXPECT_EQ(body["traffic"][0]["cs"], "DLH4AB");
  EXPECT_EQ(body["traffic"][0]["ap"], "EDDF");
  // Written compact, members in key order.
  EXPECT_EQ(push["body"].get<std::string>(), body.dump());
  EXPECT_EQ(service_.state()["esStates"].begin().value(), body);

  // Not before the period is over (the passes in between take far less
  // than its 5 s), then at once.
  std::uint64_t mark = service_.lastSeq();
  WaitForPasses(1);
  EXPECT_EQ(Count("POST", "/api/es/state", mark), 0u);
  AdvanceClockForTest(5 * kSecond);
  ASSERT_TRUE(WaitForRequests("POST", "/api/es/state", 1, mark));

  // Another airport: at once, without the clock moving.
  WaitForPasses(1);
  mark = service_.lastSeq();
  host_.airports.push_back(FakeAirport{"EDDM", 48.3538, 11.7861, true, true, false});
  plugin_->OnRunwaySetupChanged();
  ASSERT_TRUE(WaitForRequests("POST", "/api/es/state", 1, mark));
  EXPECT_EQ(json::parse(service_.RequestsTo("POST", "/api/es/state", mark).front()["body"].get<std::string>())["icaos"],
            json::array({"EDDF", "EDDM"}));

  // Other runways at the same airports wait for the period.
  WaitForPasses(1);
  mark = service_.lastSeq();
  host_.runways = {{"EDDF", {"07C", "25C"}, {false, true}, {true, true}}};
  plugin_->OnRunwaySetupChanged();
  WaitForPasses(1);
  EXPECT_EQ(Count("POST", "/api/es/state", mark), 0u);
  EXPECT_EQ(NextPush()["runways"]["EDDF"], json::parse(R"({"arr": ["07C", "25C"], "dep": ["25C"]})"));
}

// The push time lives as long as the process: a plug-in unloaded and loaded
// again does not push before the period is over.
TEST_F(StatePushEndToEnd, APlugInLoadedAgainDoesNotPushBeforeThePeriod) {
  StartAtEddf();
  ASSERT_TRUE(WaitForRequests("POST", "/api/es/state", 1, 0)) << "no first push";
  StopPlugin();
  // The token already known when the new worker's first pass comes to its
  // push, as when the host loads the plug-in again; a period no slow machine
  // runs out while the test looks.
  Locked([] {
    esConfig.statePushSec = 120;
    return SetToken("T1");
  });
  const std::uint64_t since = service_.lastSeq();
  // The new worker's first pass has read the map when the start returns: it
  // went through the state push step.
  StartAtEddf();
  WaitForPasses(1);
  EXPECT_EQ(Count("POST", "/api/es/state", since), 0u) << "pushed again before the period";
  AdvanceClockForTest(121 * kSecond);
  EXPECT_TRUE(WaitForRequests("POST", "/api/es/state", 1, since)) << "no push after the period";
}

// A token the first timer call loads is not pushed before that call read the
// airports: no push ever says "no airport" for a controller who has one.
TEST_F(StatePushEndToEnd, NoPushGoesOutBeforeTheAirportsWereRead) {
  WriteFileOrDie(log_.folder().File("settings.json"), "{\"log\": true}\n");
  WriteFileOrDie(log_.folder().File("varnoke-token.txt"), "T1\r\n");
  host_.runways = {{"EDDF", {"07C", "25C"}, {false, true}, {true, false}}};
  host_.airports = {FakeAirport{"EDDF", 50.0333, 8.5706, true, true, false}};
  host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_DIRECT;
  host_.hasController = true;
  host_.controllerCallsign = "EDDF_TWR";
  plugin_ = std::make_unique<CVrnPlugIn>();
  pluginInstance = plugin_.get();
  ASSERT_TRUE(WaitForRequests("GET", "/api/varnoke-active", 1, 0)) << "no first pass";
  // The token as the first timer call loads it, before it reads the airports;
  // then a whole pass with the push due.
  Locked([] { return SetToken("T1"); });
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(16 * kSecond);
  ASSERT_TRUE(WaitForRequests("GET", "/api/varnoke-active", 1, since)) << "no pass with the token";
  EXPECT_EQ(Count("POST", "/api/es/state", since), 0u) << "pushed before the airports were read";
  Tick();
  ASSERT_TRUE(WaitForRequests("POST", "/api/es/state", 1, since)) << "no push once the airports were read";
  for (const json& push : service_.RequestsTo("POST", "/api/es/state", since)) {
    EXPECT_EQ(json::parse(push["body"].get<std::string>())["icaos"], json::array({"EDDF"}));
  }
}

TEST_F(StatePushEndToEnd, ABodyThatIsNotUtf8IsLoggedAndNotSentAndTheNextOneGoes) {
  StartAtEddf();
  host_.runways = {{"EDDF", {"07C", "2\xFF"}, {false, true}, {true, false}}};
  plugin_->OnRunwaySetupChanged();
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(5 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return !LogLines("state push not sent: ").empty(); }));
  WaitForPasses(1);
  EXPECT_EQ(Count("POST", "/api/es/state", since), 0u);

  host_.runways = {{"EDDF", {"07C", "25C"}, {false, true}, {true, false}}};
  plugin_->OnRunwaySetupChanged();
  EXPECT_EQ(NextPush()["runways"]["EDDF"]["dep"], json::array({"25C"}));
  EXPECT_EQ(LogLines("state push not sent: ").size(), 1u);
}

TEST_F(StatePushEndToEnd, TheLightingPanelHidesAndShowsTheStopBars) {
  StartAtEddf();
  service_.act({{"action", "hideBars"}, {"on", true}});
  NextPush();
  ASSERT_TRUE(WaitForLog("LCP: hide stop bars ON - no bar, no clickspot on the scope"));
  EXPECT_TRUE(hideBars.load());
  EXPECT_TRUE(settingsDirty.load());
  Tick();
  EXPECT_EQ(SavedSettings()["hideBars"], true);

  // The same answer again, and answers that do not say it plainly: nothing.
  NextPush();
  struct Case {
    const char* name;
    json fault;
  } cases[] = {
      {"a number", {{"status", 200}, {"body", R"({"hideBars":0})"}}},
      {"a text", {{"status", 200}, {"body", R"({"hideBars":"false"})"}}},
      {"not an object", {{"status", 200}, {"body", R"([false])"}}},
      {"not JSON", {{"status", 200}, {"body", "hideBars=false"}}},
      {"a failed push", {{"status", 500}, {"body", R"({"hideBars":false})"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json fault = c.fault;
    fault["method"] = "POST";
    fault["path"] = "/api/es/state";
    fault["count"] = 1;
    service_.addFault(fault);
    NextPush();
    EXPECT_TRUE(hideBars.load());
  }
  EXPECT_EQ(LogLines("LCP: ").size(), 1u);

  service_.act({{"action", "hideBars"}, {"on", false}});
  NextPush();
  ASSERT_TRUE(WaitForLog("LCP: hide stop bars OFF"));
  EXPECT_FALSE(hideBars.load());
  Tick();
  EXPECT_EQ(SavedSettings()["hideBars"], false);
}

TEST_F(StatePushEndToEnd, PinnedSettingsWinOverTheControllersOwnUntilLifted) {
  StartAtEddf();
  service_.act({{"action", "vacc"},
                {"rev", "v1"},
                {"forced",
                 {{"barStyle", {{"value", 3}}},
                  {"minZoom", {{"value", 10}}},
                  {"token", {{"value", "stolen"}}},
                  {"log", {{"value", false}}}}},
                {"policies", {{{"name", "EDGG"}}}}});
  NextPush();
  ASSERT_TRUE(WaitForLog("vACC settings: GET rev v1 -> 200 (in force, gen 1)"));
  EXPECT_EQ(LogLines("vACC settings: rev v1 names"),
            (std::vector<std::string>{"vACC settings: rev v1 names settings no region may pin, ignored: log token"}));
  const json fetch = service_.RequestsTo("GET", "/api/es/vacc").front();
  EXPECT_EQ(fetch["headers"]["authorization"], "Bearer T1");
  EXPECT_EQ(fetch["headers"].count("if-none-match"), 0u);

  Tick();
  EXPECT_EQ(LogLines("vACC settings: rev v1,"), (std::vector<std::string>{"vACC settings: rev v1, 2 forced by EDGG"}));
  EXPECT_EQ(barStyle.load(), 3);
  EXPECT_EQ(Locked([] { return minZoom; }), 10);
  EXPECT_TRUE(IsSettingPinned(*SettingKeyForMenuId("barvis")));
  std::vector<MenuRow> rows(2);
  rows[0].id = "barvis";
  rows[0].value = BarStyleText(3);
  rows[1].id = "barsize";
  rows[1].value = "1";
  MarkPinnedRows(rows);
  EXPECT_EQ(rows[0].value, std::string(BarStyleText(3)) + " (vACC)");
  EXPECT_TRUE(rows[0].pinned);
  EXPECT_EQ(rows[1].value, "1") << "not pinned";
  EXPECT_TRUE(logEnabled.load()) << "the log switch is the controller's";
  EXPECT_EQ(Locked([] { return authToken; }), "T1");
  // The controller's own values stay in the file; the chat cannot change a
  // pinned setting, and says nothing when it refuses.
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(SavedSettings()["barStyle"], 1);
  EXPECT_EQ(SavedSettings()["minZoom"], 30);
  host_.chat.clear();
  EXPECT_TRUE(plugin_->OnChatCommand(".vrn minzoom 20"));
  EXPECT_TRUE(Chat().empty());
  EXPECT_EQ(Locked([] { return minZoom; }), 10);

  // The next push names the same revision: nothing is fetched.
  NextPush();
  EXPECT_EQ(Count("GET", "/api/es/vacc"), 1u);

  // Lifted: the controller's own values come back.
  service_.act({{"action", "vacc"}, {"rev", nullptr}});
  NextPush();
  ASSERT_TRUE(WaitFor([] { return Locked([] { return !vaccSettings.hasCurrent; }); }));
  Tick();
  EXPECT_EQ(LogLines("vACC settings: lifted").size(), 1u);
  EXPECT_EQ(barStyle.load(), 1);
  EXPECT_EQ(Locked([] { return minZoom; }), 30);
  EXPECT_FALSE(IsSettingPinned("barStyle"));
  rows[0].value = BarStyleText(1);
  MarkPinnedRows(rows);
  EXPECT_EQ(rows[0].value, BarStyleText(1)) << "no longer marked";
  EXPECT_TRUE(plugin_->OnChatCommand(".vrn minzoom 20"));
  EXPECT_EQ(Chat().back(), "Declutter zoom set to 20 NM.");
}

TEST_F(StatePushEndToEnd, AFailedFetchWaitsItsRetryAfterButNoLongerThanFiveMinutes) {
  StartAtEddf();
  service_.addFault({{"method", "GET"}, {"path", "/api/es/vacc"}, {"count", 1}, {"status", 503},
                     {"headers", {{"Retry-After", "86400"}}}});
  service_.act({{"action", "vacc"}, {"rev", "v2"}, {"forced", {{"barSize", {{"value", 5}}}}}});
  NextPush();
  ASSERT_TRUE(WaitForLog("vACC settings: GET rev v2 -> 503 (none, gen 0)"));
  const double wait = Locked([] { return vaccSettings.retryAfterUntil; }) - NowSeconds();
  EXPECT_LE(wait, kVaccMaxWaitSeconds);
  EXPECT_GT(wait, kVaccMaxWaitSeconds - 60);

  // Pushes in between fetch nothing; the first push five minutes on does.
  NextPush();
  EXPECT_EQ(Count("GET", "/api/es/vacc"), 1u);
  AdvanceClockForTest(static_cast<std::int64_t>(kVaccMaxWaitSeconds) * kSecond);
  NextPush();
  ASSERT_TRUE(WaitForLog("vACC settings: GET rev v2 -> 200 (in force, gen 1)"));
  Tick();
  EXPECT_EQ(barSize.load(), 5);
}

}  // namespace
