// What a KROC tower controller does with follow-the-greens from the aircraft
// tags and the aircraft menu, in the simulated host against the local
// service's FTG model: request FTG, choose a standard route and confirm it
// (parked as a draft while the pilot has not accepted, sent once he has);
// the refusals of a flight that is not this controller's; clear, stop and
// go; handoff, acceptance and adoption; the click-again of a risky button;
// the ahead distance typed into its edit box.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../ftg/network_fixture.h"
#include "e2e_bars/kroc.h"
#include "state/geometry.h"
#include "support/temp_dir.h"

namespace ftg_actions_e2e {

using nlohmann::json;

const std::string kFam = "fam\x1F";
const std::string kPubRev = "p-d4d4d756634e";
// ASA123's stand and its route from there to the hold of runway 22.
const LatLon kGate{43.1258202, -77.6660393};
const std::vector<std::int32_t> kGateTo22{139, 119, 116, 39};

json Step(double at, const char* key, const json& value) { return {{"at", at}, {key, value}}; }
json WaitLog(double at, const std::string& line) {
  return {{"at", at}, {"waitFor", {{"file", "varnoke.log"}, {"line", line}, {"within", 60}}}};
}
json TagFn(double at, const std::string& callsign, int function) {
  return Step(at, "tagFunction", {{"callsign", callsign}, {"function", function}, {"item", ""}});
}
json Click(double at, const std::string& id) {
  return Step(at, "click", {{"screen", "main"}, {"type", 7003}, {"id", id}, {"button", "left"}, {"within", 20}});
}

json ClickNode(double at, const std::string& node) {
  json step = Click(at, "KROC\x1F" + node);
  step["click"]["type"] = 7005;
  return step;
}
json WaitLogCount(double at, const std::string& line, int count) {
  json step = WaitLog(at, line);
  step["waitFor"]["count"] = count;
  return step;
}

json Aircraft(const std::string& callsign, const LatLon& at, int heading = -1) {
  json aircraft = {{"callsign", callsign},
                   {"flightPlan", {{"origin", "KROC"}, {"destination", "KBOS"}, {"type", "B738"}, {"wake", "M"},
                                   {"departureRunway", "22"}}},
                   {"track", {{{"t", 0}, {"lat", at.lat}, {"lon", at.lon}, {"alt", 559}, {"gs", 0}}}}};
  if (heading >= 0) aircraft["track"][0]["hdg"] = heading;
  return aircraft;
}

json Scenario(const std::string& name, double duration, json script, json traffic, json settings = {{"log", true}}) {
  json scenario = KrocScenario(duration, settings, std::move(script));
  scenario["name"] = name;
  scenario["active"] = {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}};
  json screen = KrocScreen();
  screen["centre"] = {43.1245, -77.6700};
  screen["metresPerPixel"] = 1.2;
  scenario["screens"] = json::array({screen});
  scenario["traffic"] = std::move(traffic);
  return scenario;
}

// The bodies the service received for `path`, for one callsign ("" all).
std::vector<json> Bodies(const LocalService& service, const std::string& path, const std::string& callsign = "") {
  std::vector<json> bodies;
  for (const json& request : service.RequestsTo("POST", path)) {
    json body = json::parse(request["body"].get<std::string>());
    if (callsign.empty() || body.value("callsign", "") == callsign) bodies.push_back(std::move(body));
  }
  return bodies;
}

std::vector<std::string> ChatLinesStarting(const SimRun& run, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& text : run.ChatTexts())
    if (text.rfind(prefix, 0) == 0) lines.push_back(text);
  return lines;
}

// Waits up to two minutes for `done`, looking every 20 ms; false at once
// when `runEnded` is set first (the run failed before it came: the test
// then reports the run instead of waiting out its time).
bool WaitFor(const std::function<bool()>& done, const std::atomic<bool>& runEnded) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (runEnded.load() || std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool LogHasPrefix(const std::string& logFile, const std::string& prefix) {
  for (const std::string& line : ProductLogLines(logFile))
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

// The plug-in's follow-the-greens log lines, for a failure's message.
std::string FtgLog(const TempDir& dir) {
  std::string text;
  for (const std::string& line : ProductLogLines(dir.File("run/plugin/varnoke.log")))
    if (line.rfind("ftg", 0) == 0) text += line + "\n";
  return text;
}

// True when the host has drawn the callsign's tag with the FTG status
// `status` and a route; read from the run's event file as it grows.
bool TagDrawn(const std::string& hostLog, const std::string& callsign, const std::string& status) {
  std::istringstream lines(ReadFileOrEmpty(hostLog));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("\"tags\"") == std::string::npos) continue;
    const json event = json::parse(line, nullptr, false);
    if (event.is_discarded() || event.value("event", "") != "tags") continue;
    for (const json& tag : event["tags"]) {
      if (tag["callsign"] != callsign) continue;
      std::string shown;
      std::string route;
      for (const json& item : tag["items"]) {
        if (item["code"] == 2) shown = item["text"];
        if (item["code"] == 3) route = item["text"];
      }
      if (shown == status && !route.empty()) return true;
    }
  }
  return false;
}

// The nodes the route passes, in order, when its edges chain one into the
// next on the network; empty when they do not.
std::vector<std::string> WalkChain(const TaxiNetwork& network, const std::vector<std::int32_t>& edges) {
  std::vector<const TaxiEdge*> chain;
  for (const std::int32_t id : edges) {
    const auto edge = std::find_if(network.edges.begin(), network.edges.end(),
                                   [id](const TaxiEdge& e) { return e.id == id; });
    if (edge == network.edges.end()) return {};
    chain.push_back(&*edge);
  }
  if (chain.empty()) return {};
  std::vector<std::string> nodes;
  // The first edge runs away from the end it does not share with the second.
  if (chain.size() == 1) return {chain[0]->a, chain[0]->b};
  const bool reversed = chain[0]->a == chain[1]->a || chain[0]->a == chain[1]->b;
  nodes.push_back(reversed ? chain[0]->b : chain[0]->a);
  nodes.push_back(reversed ? chain[0]->a : chain[0]->b);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    if (chain[i]->a == nodes.back()) nodes.push_back(chain[i]->b);
    else if (chain[i]->b == nodes.back()) nodes.push_back(chain[i]->a);
    else return {};
  }
  return nodes;
}

LatLon BarMiddle(const std::string& id) {
  for (const KrocBar& bar : KrocBars()) {
    if (bar.id != id) continue;
    LatLon sum{0.0, 0.0};
    for (const LatLon& p : bar.points) sum = LatLon{sum.lat + p.lat, sum.lon + p.lon};
    return LatLon{sum.lat / bar.points.size(), sum.lon / bar.points.size()};
  }
  return LatLon{0.0, 0.0};
}

TEST(FtgActionsSimEndToEnd, AStandardRouteConfirmedBeforeThePilotAcceptsIsParkedAndGoesOutOnceHeHas) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  service.act({{"action", "pilots"}, {"callsigns", {"ASA123"}}, {"ftgCapable", {"ASA123"}}});
  service.act({{"action", "ftgRequests"}, {"icao", "KROC"}, {"mode", "wait"}});
  const json script = {
      WaitLog(0.5, "ftg std KROC: 10 usable"),
      TagFn(0.6, "ASA123", 7124),  // request
      WaitLog(0.7, "ftg request ASA123 @ KROC -> ok"),
      TagFn(0.8, "ASA123", 7125),  // the standard routes
      Click(0.9, kFam + "stdto:1"),
      TagFn(1.0, "ASA123", 7129),  // confirm: parked, the pilot has not accepted
      WaitLog(1.1, "ftg draft ASA123 @ KROC: the pilot accepted - confirm sends it"),
      TagFn(1.2, "ASA123", 7129),  // confirm the draft
      WaitLog(1.3, "ftg route ASA123 @ KROC -> ok"),
  };
  const std::string log = dir.File("run/plugin/varnoke.log");
  std::size_t routesWhileParked = 99;
  bool taggedAsDraft = false;
  SimRun run;
  {
    std::atomic<bool> runEnded{false};
    std::thread pilot([&] {
      // The pilot accepts once the draft is parked and its tag says so.
      if (!WaitFor([&] { return LogHasPrefix(log, "ftg draft parked ASA123 @ KROC: "); }, runEnded)) return;
      taggedAsDraft = WaitFor([&] { return TagDrawn(dir.File("run/host.jsonl"), "ASA123", "REQ"); }, runEnded);
      routesWhileParked = service.RequestsTo("POST", "/api/ftg/KROC/route").size();
      service.act({{"action", "ftgAccept"}, {"icao", "KROC"}, {"callsign", "ASA123"}});
    });
    run = kroc.Run(Scenario("KROC FTG standard route", 3.0, script, json::array({Aircraft("ASA123", kGate)})),
                   dir.File("run"));
    runEnded = true;
    pilot.join();
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  const std::vector<json> requests = Bodies(service, "/api/ftg/KROC/request");
  ASSERT_EQ(requests.size(), 1u) << service.RequestTrail();
  EXPECT_EQ(requests[0]["atc"], "KROC_TWR");
  EXPECT_FALSE(requests[0].contains("cancel"));

  // Parked: nothing went out, and the tag showed the request with the
  // draft's route.
  EXPECT_EQ(routesWhileParked, 0u);
  EXPECT_TRUE(taggedAsDraft) << "the tag shows the request with the draft's taxiways";

  // Sent once: one chain on the network from the aircraft's stand to the
  // hold of runway 22 at bar A-22, on the network it was drawn on.
  const std::vector<json> routes = Bodies(service, "/api/ftg/KROC/route");
  ASSERT_EQ(routes.size(), 1u) << service.RequestTrail();
  EXPECT_EQ(routes[0]["callsign"], "ASA123");
  EXPECT_EQ(routes[0]["rev"], kPubRev);
  EXPECT_FALSE(routes[0].contains("stop"));
  const std::vector<std::int32_t> edges = routes[0]["edges"].get<std::vector<std::int32_t>>();
  const TaxiNetwork network = ftgtest::SampleNetwork("KROC");
  const std::vector<std::string> nodes = WalkChain(network, edges);
  ASSERT_FALSE(nodes.empty()) << routes[0].dump();
  EXPECT_LT(DistanceMetres(network.nodes.at(nodes.front()), kGate), 60.0) << nodes.front();
  EXPECT_LT(DistanceMetres(network.nodes.at(nodes.back()), BarMiddle("A-22")), 60.0) << nodes.back();
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["routes"]["ASA123"], json(edges));
}

// KROC's FTG state for the refusals and the session actions: ASA123 with its
// route under this controller, DAL2 under the ground controller, REQ4 asked
// for by the ground controller, OWN5 asked for by this one, HND6 offered to
// this controller, ORP7 left without a controller.
void StartSessions(const LocalService& service) {
  service.act({{"action", "pilots"},
               {"callsigns", {"ASA123", "DAL2", "REQ4", "OWN5", "HND6", "ORP7"}},
               {"ftgCapable", {"ASA123", "DAL2", "REQ4", "OWN5", "HND6", "ORP7"}}});
  service.act({{"action", "ftg"},
               {"icao", "KROC"},
               {"rev", kPubRev},
               {"esGeom", "g-d4d4d756634e"},
               {"active", {"ASA123", "DAL2", "HND6", "ORP7"}},
               {"requests", {"REQ4", "OWN5"}},
               {"reqBy", {{"REQ4", "KROC_GND"}, {"OWN5", "KROC_TWR"}}},
               {"atcs", {"KROC_TWR", "KROC_GND"}},
               {"sessions",
                {{"ASA123", {{"by", "KROC_TWR"}}},
                 {"DAL2", {{"by", "KROC_GND"}}},
                 {"HND6", {{"by", "KROC_GND"}, {"ho", "KROC_TWR"}}},
                 {"ORP7", {{"by", "KROC_APRON"}, {"orphan", true}}}}},
               {"routes", {{"ASA123", kGateTo22}, {"DAL2", {99, 101}}}}});
}

json SessionTraffic() {
  return json::array({Aircraft("ASA123", kGate), Aircraft("DAL2", {43.1235, -77.6680}),
                      Aircraft("REQ4", {43.1240, -77.6690}), Aircraft("OWN5", {43.1245, -77.6700}),
                      Aircraft("HND6", {43.1250, -77.6710}), Aircraft("ORP7", {43.1230, -77.6670})});
}

TEST(FtgActionsSimEndToEnd, AnotherControllersFlightIsRefusedWithItsReasonAndOnlyOwnActionsReachTheService) {
  TempDir dir;
  KrocService kroc;
  StartSessions(kroc.service());
  struct Refusal {
    const char* callsign;
    int function;
    const char* chat;
  };
  const Refusal refusals[] = {
      {"REQ4", 7124, "FTG: REQ4 - requested by KROC_GND"},
      {"DAL2", 7134, "FTG: DAL2 - controlled by KROC_GND"},
      {"DAL2", 7132, "FTG: DAL2 - controlled by KROC_GND"},
      {"DAL2", 7135, "FTG: DAL2 - controlled by KROC_GND - only its controller can END it"},
      {"DAL2", 7126, "FTG: DAL2 - a route is already sent - edit or clear it"},
      {"REQ4", 7122, "FTG: REQ4 - no FTG session to hand off"},
      {"ASA123", 7137, "FTG: ASA123 - no handoff offered to you"},
      {"ASA123", 7136, "FTG: ASA123 - nothing to adopt"},
      {"ASA123", 7133, "FTG: ASA123 - not stopped"},
      {"OWN5", 7130, "FTG: OWN5 - nothing to discard"},
  };
  json script = json::array({WaitLog(0.5, "ftg window ASA123 @ KROC: ")});
  double at = 0.6;
  for (const Refusal& r : refusals) {
    script.push_back(TagFn(at, r.callsign, r.function));
    at += 0.05;
  }
  // This controller's own request is withdrawn: a risky button, pressed twice.
  script.push_back(TagFn(at, "OWN5", 7124));
  script.push_back(TagFn(at, "OWN5", 7124));
  script.push_back(WaitLog(at + 0.05, "ftg cancel OWN5 @ KROC -> ok"));
  const SimRun run =
      kroc.Run(Scenario("KROC FTG refusals", 2.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  std::vector<std::string> expected;
  for (const Refusal& r : refusals) expected.push_back(r.chat);
  EXPECT_EQ(ChatLinesStarting(run, "FTG: "), expected);
  // Nothing but the withdrawal was posted.
  const std::vector<json> requests = Bodies(kroc.service(), "/api/ftg/KROC/request");
  ASSERT_EQ(requests.size(), 1u) << kroc.service().RequestTrail();
  EXPECT_EQ(requests[0]["callsign"], "OWN5");
  EXPECT_EQ(requests[0]["cancel"], true);
  for (const char* path : {"/api/ftg/KROC/route", "/api/ftg/KROC/handoff", "/api/ftg/KROC/handoff/respond",
                           "/api/ftg/KROC/adopt"})
    EXPECT_TRUE(Bodies(kroc.service(), path).empty()) << path;
  EXPECT_EQ(kroc.service().state()["airports"]["KROC"]["ftg"]["requests"], json::array({"REQ4"}));
}

TEST(FtgActionsSimEndToEnd, StopGoClearHandoffAcceptanceAndAdoptionGoThroughTheService) {
  TempDir dir;
  KrocService kroc;
  StartSessions(kroc.service());
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),  // stop
      WaitLog(0.7, "ftg route ASA123 @ KROC -> ok"),
      TagFn(0.8, "ASA123", 7133),  // go
      WaitLogCount(0.9, "ftg route ASA123 @ KROC -> ok", 2),
      TagFn(1.0, "ASA123", 7134),  // clear: armed
      TagFn(1.0, "ASA123", 7134),  // clear: done
      WaitLogCount(1.1, "ftg route ASA123 @ KROC -> ok", 3),
      TagFn(1.2, "ASA123", 7122),  // the handoff list
      Click(1.3, kFam + "hoto:KROC_GND"),
      WaitLog(1.4, "ftg handoff ASA123 @ KROC -> ok"),
      TagFn(1.5, "HND6", 7137),  // accept the handoff offered
      WaitLog(1.6, "ftg horesp HND6 @ KROC -> ok"),
      TagFn(1.7, "ORP7", 7136),  // adopt
      WaitLog(1.8, "ftg adopt ORP7 @ KROC -> ok"),
      TagFn(1.9, "OWN5", 7135),  // end a request: asked in a popup
      Step(1.95, "popupSelect", "Withdraw request"),
      WaitLog(2.0, "ftg cancel OWN5 @ KROC -> ok"),
  };
  const SimRun run = kroc.Run(Scenario("KROC FTG session actions", 3.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();
  const LocalService& service = kroc.service();

  // Stop sends the route stopped, go the saved route again, clear an empty
  // route on the network's publication.
  const std::vector<json> routes = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 3u) << service.RequestTrail();
  EXPECT_EQ(routes[0]["stop"], "stop");
  EXPECT_EQ(routes[1]["edges"], json(kGateTo22));
  EXPECT_FALSE(routes[1].contains("stop"));
  EXPECT_TRUE(routes[2]["edges"].empty());
  EXPECT_EQ(routes[2]["rev"], kPubRev);
  EXPECT_FALSE(routes[2].contains("stop"));

  const std::vector<json> handoffs = Bodies(service, "/api/ftg/KROC/handoff");
  ASSERT_EQ(handoffs.size(), 1u);
  EXPECT_EQ(handoffs[0], json({{"callsign", "ASA123"}, {"atc", "KROC_TWR"}, {"to", "KROC_GND"}, {"v", handoffs[0]["v"]}}));
  const std::vector<json> answers = Bodies(service, "/api/ftg/KROC/handoff/respond");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["callsign"], "HND6");
  EXPECT_EQ(answers[0]["accept"], true);
  const std::vector<json> adoptions = Bodies(service, "/api/ftg/KROC/adopt");
  ASSERT_EQ(adoptions.size(), 1u);
  EXPECT_EQ(adoptions[0]["callsign"], "ORP7");

  // The End popup offered the withdrawal, with Keep preselected, and its
  // answer withdrew the request at once.
  std::vector<std::pair<std::string, bool>> items;
  for (const json& item : run.Events("popupItem")) items.emplace_back(item["text1"], item["selected"]);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Withdraw request", false}, {"Keep", true}}));
  const std::vector<json> withdrawals = Bodies(service, "/api/ftg/KROC/request", "OWN5");
  ASSERT_EQ(withdrawals.size(), 1u);
  EXPECT_EQ(withdrawals[0]["cancel"], true);

  const json ftg = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_FALSE(ftg["routes"].contains("ASA123"));
  EXPECT_EQ(ftg["sessions"]["ASA123"]["ho"], "KROC_GND");
  EXPECT_EQ(ftg["sessions"]["HND6"]["by"], "KROC_TWR");
  EXPECT_EQ(ftg["sessions"]["HND6"]["ho"], "");
  EXPECT_EQ(ftg["sessions"]["ORP7"]["by"], "KROC_TWR");
  EXPECT_EQ(ftg["sessions"]["ORP7"]["orphan"], false);
}

TEST(FtgActionsSimEndToEnd, ARiskyButtonActsOnTheSecondClickWithinThreeSecondsOnly) {
  TempDir dir;
  KrocService kroc;
  StartSessions(kroc.service());
  // Each press follows the one before at once, but for the clock moved
  // between them.
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7134),  // armed
      Step(0.6, "advanceClock", 3.1),
      TagFn(0.6, "ASA123", 7134),  // too late: armed anew
      Step(0.6, "advanceClock", 3.1),
      TagFn(0.6, "ASA123", 7134),  // too late again: armed anew
      Step(0.6, "advanceClock", 2.5),
      TagFn(0.6, "ASA123", 7134),  // within 3 s: cleared
      WaitLog(0.7, "ftg route ASA123 @ KROC -> ok"),
  };
  const SimRun run = kroc.Run(Scenario("KROC FTG click again", 2.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();
  const std::vector<json> routes = Bodies(kroc.service(), "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 1u) << kroc.service().RequestTrail();
  EXPECT_TRUE(routes[0]["edges"].empty());
  EXPECT_EQ(ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg menu: clear for ASA123 @ KROC armed").size(), 3u);
}

// The typed ahead distance is clamped and saved, unless the region pins it.
// Each case is a run of its own, so each has the whole time a test may take.
struct AheadCase {
  const char* name;
  bool pinned;
  const char* typed;
  int saved;  // ftgAhead in settings.json
};

void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.name; }

class FtgAheadDistanceSim : public ::testing::TestWithParam<AheadCase> {};

TEST_P(FtgAheadDistanceSim, TheAheadDistanceIsClampedAndSavedAndAPinnedOneIsLeftAlone) {
  const AheadCase& c = GetParam();
  TempDir dir;
  KrocService kroc;
  json script = json::array({WaitLog(0.5, "ftg std KROC: 10 usable")});
  if (c.pinned) {
    kroc.service().act({{"action", "vacc"},
                        {"rev", "v1"},
                        {"forced", {{"ftgAhead", {{"value", 120}}}}},
                        {"policies", {{{"name", "KROC region"}}}}});
    script.push_back(WaitLog(0.55, "vACC settings: rev v1"));
  }
  script.push_back(Click(0.6, "vrn"));
  script.back()["click"]["type"] = 7002;
  script.push_back(Click(0.7, "ftgpanel"));
  script.push_back(Click(0.8, "fpahead"));
  if (!c.pinned) script.push_back(Step(0.9, "popupEdit", c.typed));
  StartSessions(kroc.service());
  const SimRun run = kroc.Run(Scenario("KROC FTG ahead distance", 1.5, script, SessionTraffic(),
                                       {{"log", true}, {"ftgAhead", 250}}),
                              dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();
  const json saved = json::parse(ReadFileOrEmpty(dir.File("run/plugin/settings.json")));
  EXPECT_EQ(saved.value("ftgAhead", -1), c.saved);
  EXPECT_EQ(run.Events("popupEdit").size(), c.pinned ? 0u : 1u) << "a pinned row opens no edit box";
}

INSTANTIATE_TEST_SUITE_P(FtgActionsSimEndToEnd, FtgAheadDistanceSim,
                         ::testing::Values(AheadCase{"TooFar", false, "1000", 600}, AheadCase{"TooNear", false, "5", 30},
                                           AheadCase{"NoNumber", false, "abc", 250},
                                           AheadCase{"Pinned", true, "400", 250}),
                         [](const ::testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

// ASA123 in an FTG session under this controller, no route drawn yet.
// The plug-in learns of the session from the FTG state of the poll lane's
// first answer, applied before the lane is said to own the airport; a route
// sent before that is parked as a draft for a pilot who has not accepted.
const char* const kSessionKnown = "es poll: lane owns KROC";
void StartSessionWithoutRoute(const LocalService& service) {
  service.act({{"action", "pilots"}, {"callsigns", {"ASA123"}}, {"ftgCapable", {"ASA123"}}});
  service.act({{"action", "ftg"},
               {"icao", "KROC"},
               {"rev", kPubRev},
               {"esGeom", "g-d4d4d756634e"},
               {"active", {"ASA123"}},
               {"atcs", {"KROC_TWR"}},
               {"sessions", {{"ASA123", {{"by", "KROC_TWR"}}}}}});
}

// ASA123 on taxiway B, rolling west towards B2.
const LatLon kOnB{43.1241822, -77.6662672};

// The route with a way in drawn by hand through node 1586 (B at B2) goes
// out; EDIT reopens it with that way in and its hold, and sending it again
// sends the same route.
TEST(FtgActionsSimEndToEnd, AStandardRouteWithAWayInDrawnByHandIsReopenedForEditingAsItWasSent) {
  TempDir dir;
  KrocService kroc;
  StartSessionWithoutRoute(kroc.service());
  const json script = {
      WaitLog(0.5, "ftg std KROC: 10 usable"),
      WaitLog(0.55, kSessionKnown),
      TagFn(0.6, "ASA123", 7125),  // the standard routes
      Click(0.7, kFam + "stdto:1"),
      Click(0.8, kFam + "stdhand"),
      WaitLog(0.85, "ftg std: drawing the join by hand for ASA123"),
      ClickNode(0.9, "1586"),
      TagFn(1.0, "ASA123", 7129),  // send
      WaitLog(1.1, "ftg route ASA123 @ KROC -> ok"),
      Click(1.2, kFam + "stdedit"),
      WaitLog(1.3, "ftg std edit ASA123: reopened "),
      TagFn(1.4, "ASA123", 7129),  // send again
      WaitLogCount(1.5, "ftg route ASA123 @ KROC -> ok", 2),
      Step(1.6, "end", true),
  };
  const SimRun run =
      kroc.Run(Scenario("KROC FTG edit a standard route", 30.0, script, json::array({Aircraft("ASA123", kOnB, 268)}),
                        {{"log", true}, {"ftgSuggestJoin", true}}),
               dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  const std::vector<json> routes = Bodies(kroc.service(), "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 2u) << kroc.service().RequestTrail();
  const std::vector<std::int32_t> sent = routes[0]["edges"].get<std::vector<std::int32_t>>();
  const TaxiNetwork network = ftgtest::SampleNetwork("KROC");
  const std::vector<std::string> nodes = WalkChain(network, sent);
  ASSERT_FALSE(nodes.empty()) << routes[0].dump();
  EXPECT_NE(std::find(nodes.begin(), nodes.end(), "1586"), nodes.end()) << "through the node drawn";
  EXPECT_LT(DistanceMetres(network.nodes.at(nodes.back()), BarMiddle("A-22")), 60.0) << nodes.back();
  EXPECT_EQ(routes[1]["edges"], routes[0]["edges"]) << "reopened and sent again unchanged";

  const std::vector<std::string> reopened =
      ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg std edit ASA123: reopened ");
  ASSERT_EQ(reopened.size(), 1u);
  EXPECT_EQ(reopened[0], "ftg std edit ASA123: reopened DEP 22 A-22 (join manual, end A-22)");
}

// A way in drawn by hand out to 1655, at the end of a dead-end spur off the
// route's node 1590, must come back along the spur: what goes to the
// service is one chain that leaves the spur out, not one with a gap where
// the returning edge was dropped.
TEST(FtgActionsSimEndToEnd, AWayInDrawnOutToASpurAndBackIsSentAsOneChainWithoutTheSpur) {
  TempDir dir;
  KrocService kroc;
  StartSessionWithoutRoute(kroc.service());
  const json script = {
      WaitLog(0.5, "ftg std KROC: 10 usable"),
      WaitLog(0.55, kSessionKnown),
      TagFn(0.6, "ASA123", 7125),  // the standard routes
      Click(0.7, kFam + "stdto:1"),
      Click(0.8, kFam + "stdhand"),
      WaitLog(0.85, "ftg std: drawing the join by hand for ASA123"),
      ClickNode(0.9, "1655"),
      WaitLog(0.95, "ftg std DEP 22 A-22 for ASA123 @ KROC: join 1590 .*\\[Via 1 turns the way in back"),
      TagFn(1.0, "ASA123", 7129),  // send
      WaitLog(1.1, "ftg route ASA123 @ KROC -> ok"),
      Step(1.2, "end", true),
  };
  const SimRun run =
      kroc.Run(Scenario("KROC FTG a way in out to a spur", 30.0, script, json::array({Aircraft("ASA123", kOnB, 268)}),
                        {{"log", true}, {"ftgSuggestJoin", true}}),
               dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  const std::vector<json> routes = Bodies(kroc.service(), "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 1u) << kroc.service().RequestTrail();
  const std::vector<std::int32_t> sent = routes[0]["edges"].get<std::vector<std::int32_t>>();
  const TaxiNetwork network = ftgtest::SampleNetwork("KROC");
  const std::vector<std::string> nodes = WalkChain(network, sent);
  ASSERT_FALSE(nodes.empty()) << "not one chain: " << routes[0].dump();
  EXPECT_EQ(std::find(nodes.begin(), nodes.end(), "1655"), nodes.end()) << "the spur is left out";
  EXPECT_LT(DistanceMetres(network.nodes.at(nodes.back()), BarMiddle("A-22")), 60.0) << nodes.back();
}

// A route sent from here that the service now holds with an edge the
// network does not have cannot be rebuilt node by node: "Modify route"
// opens it as it stands, and sending sends it so.
TEST(FtgActionsSimEndToEnd, ModifyingASentRouteThatNoLongerLiesOnTheNetworkOpensItAsItStands) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessionWithoutRoute(service);
  const json script = {
      WaitLog(0.5, "ftg std KROC: 10 usable"),
      WaitLog(0.55, kSessionKnown),
      TagFn(0.6, "ASA123", 7126),  // route to...
      ClickNode(0.7, "1325"),      // ... the hold of runway 22
      TagFn(0.8, "ASA123", 7129),  // send
      WaitLog(0.9, "ftg route ASA123 @ KROC -> ok"),
      WaitLog(1.0, "ftg window ASA123 @ KROC: route edges 999999 not in taxi network"),
      TagFn(1.1, "ASA123", 7128),  // modify
      WaitLog(1.2, "FTG modify: via rebuild fell back to segment view for ASA123 \\(net/rev drift\\)"),
      TagFn(1.3, "ASA123", 7129),  // send as it stands
      WaitLogCount(1.4, "ftg route ASA123 @ KROC -> ", 2),
      Step(1.5, "end", true),
  };
  const std::string log = dir.File("run/plugin/varnoke.log");
  json drifted;
  SimRun run;
  {
    std::atomic<bool> runEnded{false};
    std::thread drift([&] {
      // The service's copy of the route gains an edge of another publication.
      if (!WaitFor([&] { return LogHasPrefix(log, "ftg route ASA123 @ KROC -> ok"); }, runEnded)) return;
      json ftg = service.state()["airports"]["KROC"]["ftg"];
      ftg["routes"]["ASA123"].push_back(999999);
      drifted = ftg["routes"]["ASA123"];
      service.act({{"action", "ftg"}, {"icao", "KROC"}, {"state", ftg}});
    });
    run = kroc.Run(Scenario("KROC FTG modify a drifted route", 30.0, script, json::array({Aircraft("ASA123", kGate)})),
                   dir.File("run"));
    runEnded = true;
    drift.join();
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  const std::vector<json> routes = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 2u) << service.RequestTrail();
  EXPECT_FALSE(WalkChain(ftgtest::SampleNetwork("KROC"), routes[0]["edges"].get<std::vector<std::int32_t>>()).empty());
  EXPECT_EQ(routes[1]["edges"], drifted);
  EXPECT_EQ(routes[1]["rev"], kPubRev);
}

// A standard-routes answer with one entry that cannot be read keeps the
// others: the log names what was left out, and the menu offers the rest.
TEST(FtgActionsSimEndToEnd, AMalformedStandardRouteCostsItselfAndTheMenuKeepsTheOthers) {
  TempDir dir;
  KrocService kroc;
  json routes = ReadJsonFile(SampleAirports() + "/KROC/stdroutes.json");
  routes["routes"].insert(routes["routes"].begin() + 1, json::parse(R"({"id":"x","name":null,"nodes":"abc"})"));
  kroc.service().addFault({{"method", "GET"}, {"path", "/api/ftg/KROC/std"}, {"count", 1000}, {"status", 200},
                           {"body", routes.dump()}});
  StartSessionWithoutRoute(kroc.service());
  const json script = {
      WaitLog(0.5, "ftg std KROC: 10 usable of 11 \\(1 dropped\\)"),
      WaitLog(0.5, "ftg std KROC: left out 1 malformed route\\(s\\), the first entry 2: "),
      WaitLog(0.55, kSessionKnown),
      TagFn(0.6, "ASA123", 7125),  // the standard routes
      Click(0.7, kFam + "stdto:1"),
      Step(0.8, "end", true),
  };
  const SimRun run = kroc.Run(
      Scenario("KROC FTG malformed standard route", 30.0, script, json::array({Aircraft("ASA123", kOnB, 268)})),
      dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();
}

// The End popup: "Keep" leaves the session alone, "End FTG" ends it. With
// no radar screen left a tag function only says so.
TEST(FtgActionsSimEndToEnd, TheEndPopupKeepsOrEndsTheSessionAndWithoutAScreenNothingIsDone) {
  TempDir dir;
  KrocService kroc;
  StartSessions(kroc.service());
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7135),
      Step(0.65, "popupSelect", "Keep"),
      TagFn(0.7, "ASA123", 7135),
      Step(0.75, "popupSelect", "End FTG"),
      WaitLog(0.8, "ftg cancel ASA123 @ KROC -> ok"),
      Step(0.9, "closeScreen", "main"),
      TagFn(1.0, "OWN5", 7124),
      // Said during the tag function itself; the window only bounds the wait
      // on a machine so busy that the step runs late.
      {{"at", 1.0}, {"expect", {{"chat", "^FTG: no radar screen to act on$"}, {"within", 60}}}},
      Step(1.1, "end", true),
  };
  const SimRun run = kroc.Run(Scenario("KROC FTG end popup", 30.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  std::vector<std::pair<std::string, bool>> items;
  for (const json& item : run.Events("popupItem")) items.emplace_back(item["text1"], item["selected"]);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{
                       {"End FTG", false}, {"Keep", true}, {"End FTG", false}, {"Keep", true}}));
  const std::vector<json> requests = Bodies(kroc.service(), "/api/ftg/KROC/request");
  ASSERT_EQ(requests.size(), 1u) << kroc.service().RequestTrail();
  EXPECT_EQ(requests[0]["callsign"], "ASA123");
  EXPECT_EQ(requests[0]["cancel"], true);
  const json ftg = kroc.service().state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(std::count(ftg["active"].begin(), ftg["active"].end(), "ASA123"), 0);
  EXPECT_EQ(ChatLinesStarting(run, "FTG: "), std::vector<std::string>{"FTG: no radar screen to act on"});
}

// The token's edit box shows the token; what is typed replaces it, is
// written to the token file and goes with the next request.
TEST(FtgActionsSimEndToEnd, ATokenTypedIntoItsEditBoxIsSavedAndSentWithTheNextRequest) {
  TempDir dir;
  KrocService kroc;
  kroc.service().act({{"action", "pilots"}, {"callsigns", {"ASA123"}}, {"ftgCapable", {"ASA123"}}});
  kroc.service().act({{"action", "ftgRequests"}, {"icao", "KROC"}, {"mode", "wait"}});
  const json script = {
      WaitLog(0.5, "ftg std KROC: 10 usable"),
      TagFn(0.6, "ASA123", 7103),
      Step(0.7, "popupEdit", "T9-TYPED"),
      TagFn(0.8, "ASA123", 7124),  // request FTG
      WaitLog(0.9, "ftg request ASA123 @ KROC -> "),
      Step(1.0, "end", true),
  };
  const SimRun run = kroc.Run(Scenario("KROC token popup", 30.0, script, json::array({Aircraft("ASA123", kGate)})),
                              dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  const std::vector<json> boxes = run.Events("popupEdit");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["functionId"], 7101);
  EXPECT_EQ(boxes[0]["initial"], kDemoToken);
  EXPECT_EQ(ReadFileOrEmpty(dir.File("run/plugin/varnoke-token.txt")), "T9-TYPED\r\n");
  const std::vector<json> requests = kroc.service().RequestsTo("POST", "/api/ftg/KROC/request");
  ASSERT_EQ(requests.size(), 1u) << kroc.service().RequestTrail();
  EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer T9-TYPED");
}

}  // namespace ftg_actions_e2e
