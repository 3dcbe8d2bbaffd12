// The automation's lights at the service are the lights the plug-in decided,
// whatever the service's faults, seen through the simulated host on KROC: a
// take-off hold light whose command fails is sent again until the service
// shows it lit; a REL document the service holds past the client's
// time-out and applies after the engine's newer decision is undone; one
// entrance the service refuses costs only itself; a busy service's long
// Retry-After holds the entrances no more than 10 s. Each ends with the
// service's own light states.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "../automation/automation_fixture.h"
#include "../sim/png_image.h"
#include "../sim/screen_pixel.h"
#include "e2e_bars/kroc.h"
#include "support/temp_dir.h"

namespace light_faults_sim {

using nlohmann::json;

// The entrances of 04/22 that a landing on 22 lights.
const std::vector<std::string> kEntrancesOf22 = {"REL-A-04", "REL-A-22", "REL-A1", "REL-A3",
                                                 "REL-C-22", "REL-E-22", "REL-N"};

json Point(const AutomationRunway& r, double along, double t, double knots, double heightFt) {
  const LatLon p = PlaceOn(r, along, 0);
  return {{"t", t}, {"lat", p.lat}, {"lon", p.lon}, {"alt", kKrocElevationFt + heightFt},
          {"hdg", r.bearing}, {"gs", knots}};
}

json ArrivalPlan() {
  return {{"origin", "KBOS"}, {"destination", "KROC"}, {"type", "A320"}, {"wake", "M"},
          {"arrivalRunway", "22"}, {"groundState", "ARR"}};
}

// A landing on 22 whose position reports stop 25 s out (its last report
// keeps it there): the entrances are lit whenever the plug-in gets there, and
// stay lit.
json LandingHeldOut(const AutomationRunway& r22) {
  const double glide = std::tan(3.0 * kDegToRad) * 3.28084;
  return {{"callsign", "JBU401"},
          {"reportPeriod", 3600},
          {"flightPlan", ArrivalPlan()},
          {"track", {Point(r22, -1800, 0, 140, 2100 * glide), Point(r22, 300, 29.2, 140, 0)}}};
}

// A landing on 22 reporting every second: 20 s out on a 3° final, down the
// runway, slowing to 25 kt and off the picture after 40 s: the entrances
// light, then go dark.
json LandingAndRollout(const AutomationRunway& r22) {
  const double glide = std::tan(3.0 * kDegToRad) * 3.28084;
  return {{"callsign", "JBU401"},
          {"disappearAt", 40},
          {"flightPlan", ArrivalPlan()},
          {"track",
           {Point(r22, -1450, 0, 140, 1450 * glide), Point(r22, 0, 20, 140, 0), Point(r22, 700, 30, 60, 0),
            Point(r22, 1000, 38, 25, 0)}}};
}

json WaitForLine(const std::string& file, const std::string& line, double within) {
  return {{"file", file}, {"line", line}, {"within", within}};
}

// The scenario's last step waits for this file in the plug-in's folder: the
// test writes it once the service shows what the run waits for.
constexpr const char* kSeenFile = "seen-at-the-service.txt";

// Watches the service beside the running sim: once `event` holds, runs
// `then` and writes `file` (kSeenFile) into `pluginFolder` (none when empty),
// which ends the scenario's wait.
class Beside {
 public:
  Beside(std::string pluginFolder, std::function<bool()> event, std::function<void()> then = {},
         std::string file = kSeenFile)
      : folder_(std::move(pluginFolder)),
        file_(std::move(file)),
        event_(std::move(event)),
        then_(std::move(then)),
        thread_([this] { Run(); }) {}
  ~Beside() {
    stop_ = true;
    thread_.join();
  }
  bool seen() const { return seen_; }

 private:
  void Run() {
    while (!stop_) {
      if (event_()) {
        if (then_) then_();
        seen_ = true;
        if (!folder_.empty()) std::ofstream(folder_ + "/" + file_) << "seen\n";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string folder_;
  std::string file_;
  std::function<bool()> event_;
  std::function<void()> then_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> seen_{false};
  std::thread thread_;
};

json Body(const json& request) { return json::parse(request["body"].get<std::string>()); }

std::vector<std::string> ChatMatching(const SimRun& run, const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : run.ChatTexts())
    if (line.find(text) != std::string::npos) lines.push_back(line);
  return lines;
}

// The product log's lines holding `text` ("served ... - sent again" when a
// state shown otherwise went again).
std::vector<std::string> LogLinesContaining(const std::string& log, const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : ProductLogLines(log))
    if (line.find(text) != std::string::npos && line.find(" served ") != std::string::npos) lines.push_back(line);
  return lines;
}

json Lights(const LocalService& service) { return service.state()["airports"]["KROC"]["lights"]; }

void ClaimOn0422(const KrocService& kroc, const char* kind) {
  kroc.service().act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"kind", kind},
                      {"token", kDemoToken}, {"callsign", "KROC_TWR"}});
}

// The departure stands lined up on 22 and a taxiing aircraft closes in on
// the runway ahead of it (its reports stop 30 m from the strip): the THL of
// 22 turns red, anticipated, until the claim goes.
json ThlTraffic() {
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const double strip = r22.halfWidth + 15.0;
  const LatLon dep = PlaceOn(r22, 60, 0);
  const LatLon taxiFrom = PlaceOn(r22, 700, -(strip + 30));
  const LatLon taxiTo = PlaceOn(r22, 700, strip + 20);
  return json::array(
      {{{"callsign", "DAL1"},
        {"flightPlan", {{"origin", "KROC"}, {"destination", "KATL"}, {"type", "A321"}, {"wake", "M"},
                        {"departureRunway", "22"}, {"groundState", "DEPA"}}},
        {"track", {{{"t", 0}, {"lat", dep.lat}, {"lon", dep.lon}, {"alt", 559}, {"hdg", r22.bearing}, {"gs", 0}}}}},
       {{"callsign", "N512RC"},
        {"reportPeriod", 3600},
        {"flightPlan", {{"origin", "KROC"}, {"destination", "KBUF"}, {"type", "C172"}, {"wake", "L"},
                        {"groundState", "TAXI"}}},
        {"track", {{{"t", 0}, {"lat", taxiFrom.lat}, {"lon", taxiFrom.lon}, {"alt", 559}},
                   {{"t", 21}, {"lat", taxiTo.lat}, {"lon", taxiTo.lon}}}}}});
}

std::vector<json> ThlPosts(const LocalService& service) {
  std::vector<json> posts;
  for (const json& post : service.RequestsTo("POST", "/api/status/KROC"))
    if (post["body"].get<std::string>().find("\"THL-22\"") != std::string::npos) posts.push_back(post);
  return posts;
}

// The red fails three times at the service (a server error, a dropped
// connection, busy for a second): it goes again after each back-off until
// the service shows it lit; the controller hears of the streak once, and of
// its end. Its "off" after the claim's release goes out too.
TEST(LightFaultsSimEndToEnd, ATakeOffHoldLightNotTakenGoesAgainUntilTheServiceShowsIt) {
  TempDir dir;
  KrocService kroc;
  ClaimOn0422(kroc, "thl");
  const json thl = {{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1}, {"bodyContains", "\"THL-22\""}};
  json fault = thl;
  fault["status"] = 500;
  kroc.service().addFault(fault);
  fault = thl;
  fault["drop"] = true;
  kroc.service().addFault(fault);
  fault = thl;
  fault["status"] = 429;
  fault["headers"] = {{"Retry-After", "1"}};
  kroc.service().addFault(fault);

  json scenario =
      KrocScenario(3.0, {{"log", true}},
                   {{{"at", 1.0}, {"waitFor", WaitForProductLog("THL KROC/22 -> ON")}},
                    {{"at", 1.1}, {"waitFor", WaitForLine("varnoke.log", "light status KROC: taken again after 3 failure", 60)}},
                    {{"at", 1.2}, {"chat", ".vrn releaseall"}},
                    {{"at", 1.3}, {"waitFor", WaitForProductLog("THL KROC/22 -> OFF")}},
                    {{"at", 1.4}, {"waitFor", WaitForLine(kSeenFile, "seen", 60)}}});
  scenario["name"] = "KROC THL, the red not taken at first";
  scenario["traffic"] = ThlTraffic();
  SimRun run;
  {
    // The "off" taken: the service shows the THL dark.
    const Beside beside(dir.File("run/plugin"), [&] {
      const std::vector<json> posts = ThlPosts(kroc.service());
      return !posts.empty() && Body(posts.back())["on"] == false && posts.back()["status"] == 200;
    });
    run = kroc.Run(scenario, dir.File("run"));
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << kroc.service().RequestTrail();

  const std::vector<json> posts = ThlPosts(kroc.service());
  ASSERT_EQ(posts.size(), 5u) << kroc.service().RequestTrail();
  std::vector<int> statuses;
  for (std::size_t i = 0; i < 4; ++i) {
    statuses.push_back(posts[i]["status"].get<int>());
    EXPECT_EQ(Body(posts[i]), Body(posts[0])) << "the same red each time";
  }
  EXPECT_EQ(statuses, (std::vector<int>{500, 0, 429, 200}));
  EXPECT_EQ(Body(posts[0])["on"], true);
  EXPECT_EQ(Body(posts[0])["armed"], "DAL1");
  EXPECT_EQ(Body(posts[4]), json::parse(R"({"id":"THL-22","on":false})"));
  // Sent again after the back-off of a second, then two, then the service's
  // second.
  const double waits[] = {1.0, 2.0, 1.0};
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_GE(posts[i]["t"].get<double>() - posts[i - 1]["t"].get<double>(), waits[i - 1]) << i;
  EXPECT_EQ(Lights(kroc.service()).value("THL-22", true), false);

  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_EQ(ProductLogLines(log, "light status KROC: 1 state(s) not taken (HTTP 500) - retrying in ").size(), 1u);
  EXPECT_EQ(ProductLogLines(log, "light status KROC: 1 state(s) not taken (no answer) - retrying in ").size(), 1u);
  EXPECT_EQ(ProductLogLines(log, "light status KROC: 1 state(s) not taken (HTTP 429) - retrying in ").size(), 1u);
  EXPECT_TRUE(LogLinesContaining(log, " - sent again").empty()) << "nothing was shown otherwise than decided";
  EXPECT_EQ(ChatMatching(run, "take-off hold lights"),
            (std::vector<std::string>{"take-off hold lights at KROC are not reaching the service (HTTP 500) - retrying",
                                      "take-off hold lights at KROC reach the service again"}))
      << ::testing::PrintToString(run.ChatTexts());
}

// During a landing on 22 every post carrying an entrance's state is
// answered 500, while a departure stands lined up on 22 and traffic closes in
// ahead of it: the THL's red reaches the service all the same, never waiting
// behind the entrances' back-off, and so does its "off" once the claims go;
// the service's THL ends as the plug-in last commanded it. The chat tells of
// the entrances' streak once and of no take-off hold lights failing.
TEST(LightFaultsSimEndToEnd, ATakeOffHoldLightNeverWaitsBehindFailingEntrances) {
  TempDir dir;
  KrocService kroc;
  ClaimOn0422(kroc, "thl");
  ClaimOn0422(kroc, "rel");
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                           {"bodyContains", "\"REL-"}, {"status", 500}});

  constexpr const char* kLit = "thl-lit-at-the-service.txt";
  json scenario = KrocScenario(
      3.0, {{"log", true}},
      {{{"at", 1.0}, {"waitFor", WaitForLine("varnoke.log", "light status KROC: .* not taken \\(HTTP 500\\)", 60)}},
       {{"at", 1.1}, {"waitFor", WaitForProductLog("THL KROC/22 -> ON")}},
       {{"at", 1.2}, {"waitFor", WaitForLine(kLit, "seen", 60)}},
       {{"at", 1.3}, {"chat", ".vrn releaseall"}},
       {{"at", 1.4}, {"waitFor", WaitForProductLog("THL KROC/22 -> OFF")}},
       {{"at", 1.5}, {"waitFor", WaitForLine(kSeenFile, "seen", 60)}}});
  scenario["name"] = "KROC THL while the entrances fail";
  json traffic = ThlTraffic();
  traffic.push_back(LandingHeldOut(KrocDirection("04/22", "22")));
  scenario["traffic"] = traffic;
  const auto taken = [&](bool on) {
    const std::vector<json> posts = ThlPosts(kroc.service());
    return !posts.empty() && Body(posts.back())["on"] == on && posts.back()["status"] == 200 &&
           Lights(kroc.service()).value("THL-22", !on) == on;
  };
  SimRun run;
  {
    const Beside lit(dir.File("run/plugin"), [&] { return taken(true); }, {}, kLit);
    const Beside dark(dir.File("run/plugin"), [&] { return !lit.seen() ? false : taken(false); });
    run = kroc.Run(scenario, dir.File("run"));
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << kroc.service().RequestTrail();

  // Every entrance's post failed; every THL post was taken: the red with its
  // callsigns, then the "off".
  std::size_t entrancePosts = 0;
  for (const json& post : kroc.service().RequestsTo("POST", "/api/status/KROC")) {
    if (post["body"].get<std::string>().find("\"REL-") == std::string::npos) continue;
    ++entrancePosts;
    EXPECT_EQ(post["status"], 500) << post;
  }
  EXPECT_GE(entrancePosts, 1u);
  const std::vector<json> posts = ThlPosts(kroc.service());
  ASSERT_GE(posts.size(), 2u) << kroc.service().RequestTrail();
  EXPECT_EQ(Body(posts.front())["on"], true);
  EXPECT_EQ(Body(posts.front())["armed"], "DAL1");
  EXPECT_EQ(Body(posts.back()), json::parse(R"({"id":"THL-22","on":false})"));
  for (const json& post : posts) EXPECT_EQ(post["status"], 200) << post;
  EXPECT_EQ(Lights(kroc.service()).value("THL-22", true), false);

  EXPECT_EQ(ChatMatching(run, "runway entrance lights at KROC are not reaching the service (HTTP 500) - retrying").size(),
            1u)
      << ::testing::PrintToString(run.ChatTexts());
  EXPECT_TRUE(ChatMatching(run, "take-off hold lights").empty()) << ::testing::PrintToString(run.ChatTexts());
}

// The service refuses the THL's commands on its own (another account holds
// the runway: 403; a light its map no longer has: 404): the controller is
// told once which THL and why, and the screen marks the red as refused, its
// row grey and dashed and its label "THL 22 REFUSED", where a served red
// burns in the THL colour.
TEST(LightFaultsSimEndToEnd, ATakeOffHoldLightTheServiceRefusesIsToldOnceAndDrawnRefused) {
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const COLORREF thlRed = RGB(255, 40, 40);
  const COLORREF refusedGrey = RGB(170, 170, 170);
  const COLORREF labelFrame = RGB(255, 80, 80);
  struct Case {
    const char* name;
    int status;  // 0: served
    json body;
    std::string told;
  } cases[] = {
      {"served", 0, nullptr, ""},
      {"another account's claim", 403, {{"error", "runway 04/22 is claimed by KROC_GND"}},
       "take-off hold lights at KROC: THL-22 refused by the service (HTTP 403: runway 04/22 is claimed by KROC_GND)"},
      {"a light the map no longer has", 404, nullptr,
       "take-off hold lights at KROC: THL-22 refused by the service (HTTP 404)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    KrocService kroc;
    ClaimOn0422(kroc, "thl");
    json script = json::array({{{"at", 1.0}, {"waitFor", WaitForProductLog("THL KROC/22 -> ON")}}});
    if (c.status != 0) {
      json fault = {{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                    {"bodyContains", "\"THL-22\""}, {"status", c.status}};
      if (!c.body.is_null()) fault["body"] = c.body;
      kroc.service().addFault(fault);
      script.push_back({{"at", 1.1}, {"waitFor", WaitForProductLog("light status KROC: THL-22 refused")}});
    } else {
      script.push_back({{"at", 1.1}, {"waitFor", WaitForLine(kSeenFile, "seen", 60)}});
    }
    // The next refresh draws what the light lane left; then the "off" of the
    // claims' release meets the same answer.
    script.push_back({{"at", 2.3}, {"snapshot", "marks"}});
    script.push_back({{"at", 2.4}, {"chat", ".vrn releaseall"}});
    script.push_back({{"at", 2.5}, {"waitFor", WaitForProductLog("THL KROC/22 -> OFF")}});
    if (c.status != 0) {
      script.push_back({{"at", 2.6}, {"waitFor", {{"file", "varnoke.log"}, {"line", "light status KROC: THL-22 refused"},
                                                  {"count", 2}, {"within", 60}}}});
    }
    json screen = KrocScreen();
    const LatLon centre = PlaceOn(r22, 350, 0);
    screen["centre"] = {centre.lat, centre.lon};
    screen["metresPerPixel"] = 1.5;
    json scenario = KrocScenario(3.0, {{"log", true}}, script);
    scenario["name"] = std::string("KROC THL ") + c.name;
    scenario["screens"] = json::array({screen});
    scenario["traffic"] = ThlTraffic();
    SimRun run;
    {
      const Beside lit(dir.File("run/plugin"), [&] {
        return c.status == 0 && Lights(kroc.service()).value("THL-22", false);
      });
      run = kroc.Run(scenario, dir.File("run"));
    }
    ASSERT_EQ(run.exitCode, 0) << run.Describe() << kroc.service().RequestTrail();

    const std::vector<std::string> told = ChatMatching(run, "refused");
    if (c.status == 0) {
      EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
    } else {
      EXPECT_EQ(told, std::vector<std::string>{c.told}) << "once, for the red and its \"off\"";
      EXPECT_FALSE(Lights(kroc.service()).value("THL-22", false));
    }
    const PngImage marks = ReadPng(dir.File("run/screens/main-marks.png"));
    ASSERT_TRUE(marks.ok());
    const auto pixel = [&](double along) { return ScreenPixel(screen, PlaceOn(r22, along, 0)); };
    std::size_t grey = 0;
    for (double along : {150.0, 300.0, 500.0}) {
      EXPECT_EQ(ColourNear(marks, pixel(along), 1, thlRed), c.status == 0) << along;
      for (double step = 0; step < 30; step += 3) grey += ColourNear(marks, pixel(along + step), 2, refusedGrey);
    }
    EXPECT_EQ(grey > 0, c.status != 0) << "the refused row";
    // The label's frame left of the departure, above it (its tag is on its
    // right, its row below it): red when served, grey when refused.
    const POINT departure = ScreenPixel(screen, PlaceOn(r22, 60, 0));
    const POINT frame{departure.x - 9, departure.y - 12};
    EXPECT_EQ(ColourNear(marks, frame, 1, labelFrame), c.status == 0);
    EXPECT_EQ(ColourNear(marks, frame, 1, refusedGrey), c.status != 0);
  }
}

// The service refuses the THL's red as out of service (409) while the
// airport's light status shows the THL in service, and its status changes
// again and again meanwhile (a bar switched elsewhere, each change a poll
// answer, with timer calls between): the THL stays red on the screen and
// marked refused, never put out and lit again at each answer; the RED line
// is said once, and the red goes once. The label "THL 22 REFUSED" reads whole on the demo's main
// screen, clear of the departure's tag. The claims' release puts it out,
// which goes in a post of its own.
TEST(LightFaultsSimEndToEnd, ATakeOffHoldLightRefusedOutOfServiceWhileShownInServiceStaysRedAndMarked) {
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const COLORREF refusedGrey = RGB(170, 170, 170);
  TempDir dir;
  KrocService kroc;
  ClaimOn0422(kroc, "thl");
  // The lighting panel switches the lead-off rows: no status changes here
  // but the test's own.
  kroc.service().act({{"action", "config"}, {"rev", "2"}, {"config", {{"leadOffAuthority", "panel"}}}});
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                           {"bodyContains", "\"THL-22\""}, {"status", 409},
                           {"body", {{"error", "out of service (INOP)"}}}});

  constexpr int kAnswers = 4;  // status changes after the refusal
  const std::string refusedLine = "light status KROC: THL-22 refused \\(HTTP 409: out of service \\(INOP\\)\\)";
  json scenario = KrocScenario(
      4.0, {{"log", true}},
      {{{"at", 1.0}, {"waitFor", WaitForProductLog("es poll: lane owns KROC")}},
       {{"at", 1.1}, {"waitFor", WaitForProductLog("THL KROC/22 -> ON")}},
       {{"at", 1.2}, {"waitFor", WaitForLine("varnoke.log", refusedLine, 60)}},
       {{"at", 1.3}, {"waitFor", WaitForLine(kSeenFile, "seen", 120)}},
       // A timer call and a refresh after the last answer.
       {{"at", 2.5}, {"snapshot", "refused"}},
       {{"at", 2.6}, {"chat", ".vrn releaseall"}},
       {{"at", 2.7}, {"waitFor", WaitForProductLog("THL KROC/22 -> OFF")}},
       {{"at", 2.8}, {"waitFor", {{"file", "varnoke.log"}, {"line", refusedLine}, {"count", 2}, {"within", 60}}}},
       {{"at", 2.9}, {"end", true}}});
  scenario["name"] = "KROC THL refused out of service, shown in service";
  scenario["traffic"] = ThlTraffic();
  const std::string log = dir.File("run/plugin/varnoke.log");
  std::atomic<bool> runEnded{false};
  // Waits for `count` lines of the product log holding `text`; false once
  // the run ended without them.
  const auto logged = [&](const std::string& text, std::size_t count) {
    while (!runEnded) {
      std::size_t lines = 0;
      for (const std::string& line : ProductLogLines(log)) lines += line.find(text) != std::string::npos;
      if (lines >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  // Waits for two more timer calls of the host: a whole one after this
  // call; false once the run ended first.
  const auto ticked = [&] {
    const auto calls = [&] {
      const std::string events = ReadFileOrEmpty(dir.File("run/host.jsonl"));
      std::size_t count = 0;
      for (std::size_t at = events.find("\"OnHostTimer\""); at != std::string::npos;
           at = events.find("\"OnHostTimer\"", at + 1))
        ++count;
      return count;
    };
    const std::size_t before = calls();
    while (!runEnded) {
      if (calls() >= before + 2) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  std::thread elsewhere([&] {
    if (!logged("light status KROC: THL-22 refused", 1) || !ticked()) return;
    for (int i = 0; i < kAnswers; ++i) {
      const bool on = i % 2 == 1;
      kroc.service().act({{"action", "light"}, {"icao", "KROC"}, {"id", "B"}, {"on", on}});
      const std::string answered = std::string("bar(elsewhere) KROC/B -> ") + (on ? "ON" : "OFF");
      if (!logged(answered, static_cast<std::size_t>(i / 2 + 1)) || !ticked()) return;
    }
    std::ofstream(dir.File("run/plugin") + "/" + kSeenFile) << "seen\n";
  });
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  runEnded = true;
  elsewhere.join();
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << kroc.service().RequestTrail();

  // The red, never put out before the release (on a slow machine offered
  // again a minute after its refusal), then the "off" of the release; all
  // refused.
  const std::vector<json> posts = ThlPosts(kroc.service());
  ASSERT_GE(posts.size(), 2u) << kroc.service().RequestTrail();
  EXPECT_EQ(Body(posts[0])["on"], true);
  EXPECT_EQ(Body(posts[0])["armed"], "DAL1");
  for (std::size_t i = 1; i + 1 < posts.size(); ++i) {
    EXPECT_EQ(Body(posts[i])["on"], true) << kroc.service().RequestTrail();
    EXPECT_GE(posts[i]["t"].get<double>() - posts[i - 1]["t"].get<double>(), 59.0) << "a minute on";
  }
  EXPECT_EQ(Body(posts.back()), json::parse(R"({"id":"THL-22","on":false})"));
  for (const json& post : posts) EXPECT_EQ(post["status"], 409) << post;
  EXPECT_EQ(ProductLogLines(log, "THL KROC/22 -> ").size(), 2u)
      << ::testing::PrintToString(ProductLogLines(log, "THL"));
  EXPECT_EQ(ChatMatching(run, "THL 22 RED"), (std::vector<std::string>{"THL 22 RED  DAL1 <- N512RC  (anticipated)"}))
      << ::testing::PrintToString(run.ChatTexts());
  EXPECT_EQ(ChatMatching(run, "refused"),
            (std::vector<std::string>{
                "take-off hold lights at KROC: THL-22 refused by the service (HTTP 409: out of service (INOP))"}));

  // After the answers, the red is drawn refused: its row grey, its label
  // left of the departure and above it, its frame unbroken and its words
  // across its whole width: nothing covers it.
  const json screen = KrocScreen();
  const PngImage picture = ReadPng(dir.File("run/screens/main-refused.png"));
  ASSERT_TRUE(picture.ok());
  std::size_t grey = 0;
  for (double along = 120; along < 560; along += 6) {
    grey += ColourNear(picture, ScreenPixel(screen, PlaceOn(r22, along, 0)), 1, refusedGrey);
  }
  EXPECT_GT(grey, 10u) << "the refused row";
  const POINT departure = ScreenPixel(screen, PlaceOn(r22, 60, 0));
  const int right = departure.x - 9;  // the frame's right column
  const int bottom = departure.y - 7;  // its bottom row
  ASSERT_EQ(picture.At(right, bottom), refusedGrey) << ColourText(picture.At(right, bottom));
  int left = right;
  while (picture.At(left - 1, bottom) == refusedGrey) --left;
  EXPECT_GE(right - left, 90) << "the whole frame of \"THL 22 REFUSED\"";
  int top = bottom;
  while (picture.At(right, top - 1) == refusedGrey) --top;
  EXPECT_GE(bottom - top, 12);
  for (int third = 0; third < 3; ++third) {
    std::size_t text = 0;
    for (int x = left + 2 + third * (right - left - 4) / 3; x < left + 2 + (third + 1) * (right - left - 4) / 3; ++x)
      for (int y = top + 2; y < bottom - 1; ++y) text += picture.At(x, y) == refusedGrey;
    EXPECT_GT(text, 10u) << "the words, third " << third;
  }
}

// The landing's first REL document (its entrances on) is held at the
// service past the client's time-out; the plug-in sends it again, the
// service takes it, the landing goes by and the engine's "off" is taken.
// Only then does the service apply the held document: the entrances come on
// again there, and the plug-in, reading them lit, sends its "off" again.
TEST(LightFaultsSimEndToEnd, AStateTheServiceAppliesLateIsUndoneAndTheServiceEndsAsTheEngineDecided) {
  TempDir dir;
  KrocService kroc;
  ClaimOn0422(kroc, "rel");
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1},
                           {"bodyContains", "\"REL-"}, {"delayMs", 120000}});

  json scenario = KrocScenario(
      3.0, {{"log", true}},
      {{{"at", 1.0}, {"waitFor", WaitForLine("varnoke.log", "REL KROC -> OFF", 90)}},
       {{"at", 1.1}, {"waitFor", WaitForLine("varnoke.log", "REL-E-22 served ON, decided OFF - sent again", 60)}},
       {{"at", 1.2}, {"waitFor", WaitForLine(kSeenFile, "seen", 60)}}});
  scenario["name"] = "KROC REL, the first document applied late";
  scenario["traffic"] = json::array({LandingAndRollout(KrocDirection("04/22", "22"))});
  const auto allDark = [&] {
    const json lights = Lights(kroc.service());
    for (const std::string& name : kEntrancesOf22)
      if (lights.value(name, true)) return false;
    return true;
  };
  SimRun run;
  {
    std::atomic<bool> released{false};
    // The engine's "off" taken: the held document lands.
    const Beside release(
        "",
        [&] {
          for (const json& post : kroc.service().RequestsTo("POST", "/api/status/KROC")) {
            const json body = Body(post);
            if (post["status"] == 200 && body.contains("REL-E-22") && body["REL-E-22"] == false) return true;
          }
          return false;
        },
        [&] {
          kroc.service().releaseDelays();
          released = true;
        });
    // Then the service is dark again.
    const Beside settled(dir.File("run/plugin"), [&] {
      return released && kroc.service().RequestsTo("POST", "/api/status/KROC").front()["status"] != 0 && allDark();
    });
    run = kroc.Run(scenario, dir.File("run"));
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << kroc.service().RequestTrail();

  const std::vector<json> posts = kroc.service().RequestsTo("POST", "/api/status/KROC");
  ASSERT_GE(posts.size(), 4u) << kroc.service().RequestTrail();
  // The held one: the entrances on, applied once released.
  json lit = json::object();
  for (const std::string& name : kEntrancesOf22) lit[name] = true;
  EXPECT_EQ(Body(posts[0]), lit);
  EXPECT_EQ(posts[0]["status"], 200);
  EXPECT_TRUE(allDark()) << Lights(kroc.service());

  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_EQ(ProductLogLines(log, "light status KROC: 7 state(s) not taken (no answer) - retrying in ").size(), 1u);
  // E-22's "off" was taken before the held document landed (the release
  // waited for it); an entrance the rollout still held lit was decided dark
  // only later, as usual.
  for (const std::string& name : kEntrancesOf22) {
    const std::size_t sent = ProductLogLines(log, "light status KROC: " + name + " served ON, decided OFF - sent again").size();
    if (name == "REL-E-22") {
      EXPECT_EQ(sent, 1u);
    } else {
      EXPECT_LE(sent, 1u) << name;
    }
  }
  EXPECT_TRUE(ProductLogLines(log, "light status KROC: REL-E-22 served OFF").empty());
}

// The service refuses one entrance of the landing's document (out of
// service): the document goes again light by light, the other entrances
// light, and only the refused one is dropped, the controller told why.
TEST(LightFaultsSimEndToEnd, OneEntranceTheServiceRefusesCostsOnlyItself) {
  TempDir dir;
  KrocService kroc;
  ClaimOn0422(kroc, "rel");
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 2},
                           {"bodyContains", "\"REL-N\""}, {"status", 409},
                           {"body", {{"error", "out of service (INOP)"}}}});

  json scenario = KrocScenario(
      2.0, {{"log", true}},
      {{{"at", 1.0},
        {"waitFor", WaitForLine("varnoke.log",
                                "light status KROC: REL-N refused \\(HTTP 409: out of service \\(INOP\\)\\)"
                                " - left out for 60 s",
                                60)}}});
  scenario["name"] = "KROC REL, one entrance refused";
  scenario["traffic"] = json::array({LandingHeldOut(KrocDirection("04/22", "22"))});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << kroc.service().RequestTrail();

  const std::vector<json> posts = kroc.service().RequestsTo("POST", "/api/status/KROC");
  ASSERT_GE(posts.size(), 8u) << kroc.service().RequestTrail();
  json lit = json::object();
  for (const std::string& name : kEntrancesOf22) lit[name] = true;
  EXPECT_EQ(Body(posts[0]), lit);
  EXPECT_EQ(posts[0]["status"], 409);
  for (std::size_t i = 1; i < 8; ++i) {
    const std::string& name = kEntrancesOf22[i - 1];
    EXPECT_EQ(Body(posts[i]), json({{name, true}})) << i;
    EXPECT_EQ(posts[i]["status"], name == "REL-N" ? 409 : 200) << name;
  }
  const json lights = Lights(kroc.service());
  for (const std::string& name : kEntrancesOf22) EXPECT_EQ(lights.value(name, false), name != "REL-N") << name;

  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_TRUE(LogLinesContaining(log, " - sent again").empty()) << "nothing was shown otherwise than decided";
  EXPECT_EQ(ProductLogLines(log, "light status KROC: 7 state(s) refused (HTTP 409: out of service (INOP)) - sent again one by one")
                .size(),
            1u);
  EXPECT_EQ(ChatMatching(run, "at KROC"),
            (std::vector<std::string>{
                "runway entrance lights at KROC: REL-N refused by the service (HTTP 409: out of service (INOP))"}))
      << ::testing::PrintToString(run.ChatTexts());
}

// The landing's first document is answered busy with an hour's
// Retry-After: the entrances go again within 10 s (sooner once the
// airport's status answers), not after five minutes.
TEST(LightFaultsSimEndToEnd, ABusyServicesLongRetryAfterHoldsTheEntrancesTenSecondsAtMost) {
  TempDir dir;
  KrocService kroc;
  ClaimOn0422(kroc, "rel");
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1},
                           {"bodyContains", "\"REL-"}, {"status", 503}, {"headers", {{"Retry-After", "3600"}}}});

  json scenario = KrocScenario(
      2.0, {{"log", true}},
      {{{"at", 1.0}, {"waitFor", WaitForLine("varnoke.log", "light status KROC: taken again after 1 failure", 60)}}});
  scenario["name"] = "KROC REL, the service busy for an hour";
  scenario["traffic"] = json::array({LandingHeldOut(KrocDirection("04/22", "22"))});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << kroc.service().RequestTrail();

  const std::vector<json> posts = kroc.service().RequestsTo("POST", "/api/status/KROC");
  ASSERT_GE(posts.size(), 2u) << kroc.service().RequestTrail();
  EXPECT_EQ(posts[0]["status"], 503);
  EXPECT_EQ(posts[1]["status"], 200);
  EXPECT_EQ(Body(posts[1]), Body(posts[0]));
  const double wait = posts[1]["t"].get<double>() - posts[0]["t"].get<double>();
  EXPECT_LE(wait, 11.0);
  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_EQ(ProductLogLines(log, "light status KROC: 7 state(s) not taken (HTTP 503) - retrying in 10.0 s").size(), 1u);
  EXPECT_TRUE(LogLinesContaining(log, " - sent again").empty()) << "nothing was shown otherwise than decided";
  // Sooner than 10 s only because the airport's status answered meanwhile.
  if (wait < 9.5) {
    EXPECT_EQ(ProductLogLines(log, "light status KROC: the service answers again - its wait is over").size(), 1u);
  }
  const json lights = Lights(kroc.service());
  for (const std::string& name : kEntrancesOf22) EXPECT_EQ(lights.value(name, false), true) << name;
}

}  // namespace light_faults_sim
