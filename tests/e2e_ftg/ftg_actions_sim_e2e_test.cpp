// What a KROC tower controller does with follow-the-greens from the aircraft
// tags and the aircraft menu, in the simulated host against the local
// service's FTG model: request FTG, choose a standard route and confirm it
// (parked as a draft while the pilot has not accepted, sent once he has);
// the refusals of a flight that is not this controller's and of an airport
// without a network; clear, stop and go, also after the pilot was off the
// radar; handoff, acceptance, rejection, withdrawal and adoption; the
// click-again of a risky button, from the menu and from the tags; routes
// drawn to a node and node by node, and discarded; show and hide; the list
// panel's switches; the ahead distance typed into its edit box.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../ftg/network_fixture.h"
#include "../sim/png_image.h"
#include "e2e_bars/kroc.h"
#include "state/geometry.h"
#include "support/file_follower.h"
#include "support/temp_dir.h"
#include "ftg_sim_e2e.h"

namespace ftg_actions_e2e {

using nlohmann::json;
using namespace ftg_sim_e2e;

// The first event `name` the run recorded after script step `index`.
json EventAfterStep(const SimRun& run, int index, const std::string& name) {
  const std::string where = "script[" + std::to_string(index) + "]";
  bool after = false;
  for (const json& event : run.events) {
    if (event.value("event", "") == "step" && event.value("step", "") == where) after = true;
    else if (after && event.value("event", "") == name) return event;
  }
  return nullptr;
}

// The ids of the objects of `type` a screen registered in the first full
// refresh after script step `index`.
std::vector<std::string> IdsAfterStep(const SimRun& run, int index, int type) {
  std::vector<std::string> ids;
  const json event = EventAfterStep(run, index, "screenObjects");
  if (event.is_null()) return ids;
  for (const json& object : event["objects"])
    if (object["type"] == type) ids.push_back(object["id"]);
  return ids;
}

bool Has(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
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
      ProductLogFollower productLog(log);
      if (!WaitFor([&] { return productLog.Has("ftg draft parked ASA123 @ KROC: "); }, runEnded)) return;
      TagWatch tags(dir.File("run/host.jsonl"), "ASA123");
      taggedAsDraft = WaitFor([&] { return tags.Drawn("REQ"); }, runEnded);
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
// A route is drawn only once the airport's runway data came; it is read in
// the pass after the airport's state, which may follow the FTG reads.
const char* const kRunwayDataIn = "runway data: KROC ";
// `rev`: the pubRev of the airport's network, "p-" and its geometry's hash.
void StartSessionWithoutRoute(const LocalService& service, const std::string& icao = "KROC",
                              const std::string& callsign = "ASA123", const std::string& rev = kPubRev) {
  service.act({{"action", "pilots"}, {"callsigns", {callsign}}, {"ftgCapable", {callsign}}});
  service.act({{"action", "ftg"},
               {"icao", icao},
               {"rev", rev},
               {"esGeom", "g-" + rev.substr(2)},
               {"active", {callsign}},
               {"atcs", {"KROC_TWR"}},
               {"sessions", {{callsign, {{"by", "KROC_TWR"}}}}}});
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
      WaitLog(0.55, kRunwayDataIn),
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

// ASA123 at `at`, heading `heading`, takes DEP 22 A-22 with join
// suggestions on; the controller's `choices` (script steps from 0.8 s to
// 1 s) shape its way in, and once the composition's log line matches
// `composed` the route is sent. `nodes` gets the nodes the one route sent
// passes, in order; a failed run, send or chain fails the test.
void SendStdRouteShaped(const std::string& name, const LatLon& at, int heading, const json& choices,
                        const std::string& composed, std::vector<std::string>& nodes) {
  TempDir dir;
  KrocService kroc;
  StartSessionWithoutRoute(kroc.service());
  json script = {
      WaitLog(0.5, "ftg std KROC: 10 usable"),
      WaitLog(0.55, kSessionKnown),
      WaitLog(0.55, kRunwayDataIn),
      TagFn(0.6, "ASA123", 7125),  // the standard routes
      Click(0.7, kFam + "stdto:1"),
  };
  script.insert(script.end(), choices.begin(), choices.end());
  for (const json& step : {WaitLog(1.05, "ftg std DEP 22 A-22 for ASA123 @ KROC: " + composed),
                           TagFn(1.1, "ASA123", 7129),  // send
                           WaitLog(1.2, "ftg route ASA123 @ KROC -> ok"), Step(1.3, "end", true)})
    script.push_back(step);
  const SimRun run = kroc.Run(Scenario("KROC FTG " + name, 30.0, script, json::array({Aircraft("ASA123", at, heading)}),
                                       {{"log", true}, {"ftgSuggestJoin", true}}),
                              dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  const std::vector<json> routes = Bodies(kroc.service(), "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 1u) << kroc.service().RequestTrail();
  nodes = WalkChain(ftgtest::SampleNetwork("KROC"), routes[0]["edges"].get<std::vector<std::int32_t>>());
  ASSERT_FALSE(nodes.empty()) << "not one chain: " << routes[0].dump();
}

bool Passes(const std::vector<std::string>& nodes, const std::string& node) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// The controller draws the way in by hand through `vias`.
json DrawWayIn(const std::vector<std::string>& vias) {
  json steps = {Click(0.8, kFam + "stdhand"), WaitLog(0.85, "ftg std: drawing the join by hand for ASA123")};
  for (std::size_t i = 0; i < vias.size(); ++i)
    steps.push_back(ClickNode(0.9 + 0.02 * static_cast<double>(i), vias[i]));
  return steps;
}

// A way in drawn by hand out to 1655, at the end of a dead-end spur off the
// route's node 1590, must come back along the spur: what goes to the
// service is one chain that leaves the spur out, not one with a gap where
// the returning edge was dropped.
TEST(FtgActionsSimEndToEnd, AWayInDrawnOutToASpurAndBackIsSentAsOneChainWithoutTheSpur) {
  std::vector<std::string> nodes;
  ASSERT_NO_FATAL_FAILURE(SendStdRouteShaped("a way in out to a spur", kOnB, 268, DrawWayIn({"1655"}),
                                             "join 1590 .*\\[Via 1 is left out of the route\\]$", nodes));
  EXPECT_FALSE(Passes(nodes, "1655")) << "the spur is left out";
  EXPECT_LT(DistanceMetres(ftgtest::SampleNetwork("KROC").nodes.at(nodes.back()), BarMiddle("A-22")), 60.0)
      << nodes.back();
}

// A way in drawn by hand from the stand out to 1586 (B2), round by D and A
// to 1321 and on to 1655, at the end of the dead-end spur off 1590: the way
// round is a loop back to 1590 that takes no edge twice, and only the spur
// out to 1655 and back is cut. What goes to the service still passes the
// first two vias, and the note names the third.
TEST(FtgActionsSimEndToEnd, AWayInRoundALoopAndOutToASpurLosesOnlyTheSpur) {
  std::vector<std::string> nodes;
  ASSERT_NO_FATAL_FAILURE(SendStdRouteShaped("a way in round a loop and out to a spur", kGate, 268,
                                             DrawWayIn({"1586", "1321", "1655"}),
                                             "join 1590 .*\\[Via 3 is left out of the route\\]$", nodes));
  EXPECT_TRUE(Passes(nodes, "1586") && Passes(nodes, "1321")) << "through the first two vias";
  EXPECT_FALSE(Passes(nodes, "1655")) << "the spur is left out";
  EXPECT_LT(DistanceMetres(ftgtest::SampleNetwork("KROC").nodes.at(nodes.back()), BarMiddle("A-22")), 60.0)
      << nodes.back();
}

// ASA123 on taxiway B heading for B2 (1586), its way in drawn by hand
// through 1586, and the join then pinned on 1661, behind it on the route:
// the way in reaches 1661 from 1590 and the route goes straight back to
// 1590, so that stretch is cut and the route no longer passes the pinned
// join. The note says so.
TEST(FtgActionsSimEndToEnd, APinnedJoinTheRouteNoLongerPassesIsNamed) {
  std::vector<std::string> nodes;
  ASSERT_NO_FATAL_FAILURE(SendStdRouteShaped("a pinned join cut out", kOnB, 268, DrawWayIn({"1586", "1661"}),
                                             "join 1661 .*\\[Join node 1661 is left out of the route\\]$", nodes));
  EXPECT_TRUE(Passes(nodes, "1586")) << "through the via";
  EXPECT_FALSE(Passes(nodes, "1661"));
}

// ASA123 on C 10 m past the route's node 1661, heading along it: 1661 is
// its join node and the way in suggested first is edge 119 under it, the
// edge the route leaves 1661 by. The route that goes out starts at 1661
// with that edge, so the greens are lit under the aircraft too, and no
// point is told as left out.
TEST(FtgActionsSimEndToEnd, AnAircraftJustPastItsJoinKeepsTheEdgeUnderItInTheRoute) {
  std::vector<std::string> nodes;
  ASSERT_NO_FATAL_FAILURE(SendStdRouteShaped("just past the join", LatLon{43.1251795, -77.6665014}, 269,
                                             json::array({Click(0.8, kFam + "stdjoin:0")}),
                                             "join 1661 \\(1\\), C, end HOLD A-22, 3 edges$", nodes));
  EXPECT_EQ(nodes, (std::vector<std::string>{"1661", "1590", "1571", "1325"}));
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
      WaitLog(0.55, kRunwayDataIn),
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
      ProductLogFollower productLog(log);
      if (!WaitFor([&] { return productLog.Has("ftg route ASA123 @ KROC -> ok"); }, runEnded)) return;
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
      WaitLog(0.55, kRunwayDataIn),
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

// ASA123's pilot client as the service sees it: disconnected or back.
void SetPilotDisconnected(const LocalService& service, bool disconnected) {
  service.act({{"action", "ftgPilot"}, {"icao", "KROC"}, {"callsign", "ASA123"}, {"disc", disconnected}});
}

bool IsAmber(const std::string& colour) { return colour == "#e6aa28" || colour == "#785f23"; }

// ASA123's pilot drops off the radar and its route is stopped; he stays
// away 40 s and comes back, as after a reconnect. The session stayed active
// all along, so the stopped route is still there: the tag shows it in amber
// and GO sends it again.
TEST(FtgActionsSimEndToEnd, AStoppedRouteOutlastsThePilotsAbsenceFromTheRadarAndGoSendsItAgain) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  const std::string log = dir.File("run/plugin/varnoke.log");
  json vrn = Click(0.1, "vrn");
  vrn["click"]["type"] = 7002;
  const json script = {
      vrn,
      Click(0.2, "ftgpanel"),
      WaitLog(0.3, kSessionKnown),
      WaitLog(0.3, kRunwayDataIn),
      WaitLog(0.4, "ftg net KROC: "),
      Step(0.45, "onScope", {{"callsign", "ASA123"}, {"on", false}}),
      Click(0.5, "fpstop\x1F" "KROC\x1F" "ASA123"),  // the list panel's STOP
      WaitLog(0.6, "ftg route ASA123 @ KROC -> ok"),
      WaitLog(0.7, "ftg ASA123 @ KROC: off the radar"),
      // Away 40 s on the plug-in's clock, whatever the real time took.
      Step(0.8, "advanceClock", 40),
      Step(0.85, "onScope", {{"callsign", "ASA123"}, {"on", true}}),
      WaitLog(0.9, "ftg ASA123 @ KROC: back on the radar after "),
      // The pilot's side says when the scope shows him back.
      Step(1.0, "waitFor", {{"file", "pilot.txt"}, {"line", "ASA123 back"}, {"within", 60}}),
      TagFn(1.1, "ASA123", 7133),  // go
      WaitLogCount(1.2, "ftg route ASA123 @ KROC -> ok", 2),
      Step(1.3, "end", true),
  };
  bool stoppedRouteShown = false;
  SimRun run;
  {
    std::atomic<bool> runEnded{false};
    std::thread pilot([&] {
      // The pilot's client drops with him and comes back with him; each
      // change reaches the scope with the airport's next state.
      ProductLogFollower productLog(log);
      if (!WaitFor([&] { return productLog.Has("ftg ASA123 @ KROC: off the radar"); }, runEnded)) return;
      SetPilotDisconnected(service, true);
      TagWatch tags(dir.File("run/host.jsonl"), "ASA123");
      const auto disconnectedShownAt = [&]() -> std::size_t {
        const std::vector<TagSeen>& seen = tags.Seen();
        for (std::size_t i = 0; i < seen.size(); ++i)
          if (seen[i].status == "DISC") return i + 1;
        return 0;
      };
      if (!WaitFor([&] { return disconnectedShownAt() > 0; }, runEnded)) return;
      const std::size_t since = disconnectedShownAt();
      SetPilotDisconnected(service, false);
      stoppedRouteShown = WaitFor(
          [&] {
            const std::vector<TagSeen>& seen = tags.Seen();
            for (std::size_t i = since; i < seen.size(); ++i)
              if (seen[i].status == "STOP" && !seen[i].route.empty() && IsAmber(seen[i].routeColour)) return true;
            return false;
          },
          runEnded);
      if (stoppedRouteShown) std::ofstream(dir.File("run/plugin/pilot.txt")) << "ASA123 back\n";
    });
    run = kroc.Run(Scenario("KROC FTG stopped route after a reconnect", 60.0, script,
                            json::array({Aircraft("ASA123", kGate)})),
                   dir.File("run"));
    runEnded = true;
    pilot.join();
  }
  EXPECT_TRUE(stoppedRouteShown) << "back on the scope, the tag shows the stopped route in amber";
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();

  const std::vector<std::string> returned = ProductLogLines(log, "ftg ASA123 @ KROC: back on the radar after ");
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_GE(std::stoi(returned[0].substr(returned[0].rfind("after ") + 6)), 30) << "gone, not only missing";
  const std::vector<json> routes = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 2u) << service.RequestTrail();
  EXPECT_EQ(routes[0]["stop"], "stop");
  EXPECT_EQ(routes[1]["edges"], json(kGateTo22));
  EXPECT_EQ(routes[1]["rev"], kPubRev);
  EXPECT_FALSE(routes[1].contains("stop"));
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["routes"]["ASA123"], json(kGateTo22));
}

// KROC's airport data without a published taxi network.
std::string AirportsWithoutTaxiNetwork(const TempDir& dir) {
  namespace fs = std::filesystem;
  const std::string airports = dir.File("airports");
  fs::create_directories(airports);
  fs::copy(SampleAirports() + "/KROC", airports + "/KROC", fs::copy_options::recursive);
  fs::remove(airports + "/KROC/taxinet.json");
  return airports;
}

// Where no taxi network is published nothing can be started, and only
// that is refused for it: the aircraft menu opens and says so itself, and
// every other function gives its own reason.
TEST(FtgActionsSimEndToEnd, WithoutAPublishedNetworkTheMenuOpensAndOnlyStartingSomethingIsRefused) {
  TempDir dir;
  KrocService kroc(AirportsWithoutTaxiNetwork(dir));
  kroc.service().act({{"action", "pilots"}, {"callsigns", {"ASA123"}}, {"ftgCapable", {"ASA123"}}});
  const json script = {
      WaitLog(0.4, kSessionKnown),
      TagFn(0.5, "ASA123", 7121),  // the menu; the airport's network is asked for
      WaitLog(0.6, "ftg net KROC: UNAVAILABLE"),
      TagFn(0.7, "ASA123", 7121),  // the menu, which says why nothing can be done
      TagFn(0.8, "ASA123", 7124),
      TagFn(0.9, "ASA123", 7127),
      TagFn(1.0, "ASA123", 7128),
      TagFn(1.1, "ASA123", 7122),
      Step(1.2, "end", true),
  };
  const SimRun run = kroc.Run(Scenario("KROC FTG without a network", 30.0, script, json::array({Aircraft("ASA123", kGate)})),
                              dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  EXPECT_EQ(ChatLinesStarting(run, "FTG: "),
            (std::vector<std::string>{"FTG: ASA123 - FTG is not available here - no published taxi network",
                                      "FTG: ASA123 - FTG is not available here - no published taxi network",
                                      "FTG: ASA123 - nothing to edit - no route and no draft",
                                      "FTG: ASA123 - no FTG session to hand off"}));
  // The menu opened with its blocking line in place of every button.
  const std::vector<std::string> menu = IdsAfterStep(run, 3, 7003);
  EXPECT_TRUE(Has(menu, kFam + "close")) << run.Describe();
  EXPECT_FALSE(Has(menu, kFam + "request"));
  EXPECT_FALSE(Has(menu, kFam + "route"));
  EXPECT_TRUE(Has(IdsAfterStep(run, 7, 7003), kFam + "close")) << "the handoff refusal opens the menu too";
  EXPECT_TRUE(Bodies(kroc.service(), "/api/ftg/KROC/request").empty());
}

// From the tags, as on the host: each press of a tag function is first a
// button press beside the aircraft menu. A risky function acts on its
// second press for the same flight within 3 s; anything between starts it
// over.
TEST(FtgActionsSimEndToEnd, RiskyTagFunctionsActOnTheirSecondPressForTheSameFlight) {
  TempDir dir;
  KrocService kroc;
  StartSessions(kroc.service());
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7134),  // clear: armed
      TagFn(0.6, "HND6", 7138),    // reject another flight's handoff: armed instead
      TagFn(0.6, "ASA123", 7134),  // armed again
      TagFn(0.6, "ASA123", 7134),  // cleared
      TagFn(0.6, "HND6", 7138),    // armed
      TagFn(0.6, "HND6", 7138),    // rejected
      WaitLog(0.7, "ftg route ASA123 @ KROC -> ok"),
      WaitLog(0.8, "ftg horesp HND6 @ KROC -> ok"),
      Step(0.9, "end", true),
  };
  const SimRun run = kroc.Run(Scenario("KROC FTG risky tag functions", 30.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();
  const LocalService& service = kroc.service();

  // Each press went to the radar window at the tag first.
  std::size_t tagPresses = 0;
  for (const json& input : run.Events("screenInput")) tagPresses += input["action"] == "tag";
  EXPECT_EQ(tagPresses, 6u);
  // The first press showed the menu with the armed button and its question.
  EXPECT_TRUE(Has(IdsAfterStep(run, 1, 7003), kFam + "clear"));

  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_EQ(ProductLogLines(log, "ftg menu: clear for ASA123 @ KROC armed").size(), 2u);
  EXPECT_EQ(ProductLogLines(log, "ftg menu: horej for HND6 @ KROC armed").size(), 2u);
  const std::vector<json> routes = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 1u) << service.RequestTrail();
  EXPECT_TRUE(routes[0]["edges"].empty());
  const std::vector<json> answers = Bodies(service, "/api/ftg/KROC/handoff/respond", "HND6");
  ASSERT_EQ(answers.size(), 1u) << service.RequestTrail();
  EXPECT_EQ(answers[0]["accept"], false);
  const json ftg = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_FALSE(ftg["routes"].contains("ASA123"));
  EXPECT_EQ(ftg["sessions"]["HND6"]["by"], "KROC_GND") << "rejected: it stays with its controller";
  EXPECT_EQ(ftg["sessions"]["HND6"]["ho"], "");
}

// What disarms the menu's click-again disarms the tags': its close, and its
// own second click. A tag press after either arms again and does nothing
// more; the press outside the menu that begins every tag press does not
// disarm. OWN5's withdrawal is refused once, so it stays asked for.
TEST(FtgActionsSimEndToEnd, ATagsArmingEndsWithTheMenusCloseAndWithItsOwnSecondClick) {
  TempDir dir;
  KrocService kroc;
  StartSessions(kroc.service());
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/request"}, {"count", 1}, {"status", 409},
                           {"body", R"({"error":"try later"})"}});
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7134),  // clear: armed
      Click(0.65, kFam + "close"),
      TagFn(0.7, "ASA123", 7134),  // armed again, not run
      TagFn(0.75, "OWN5", 7124),   // withdraw the request: armed
      Click(0.8, kFam + "cancel"),  // the menu's second click: withdrawn (refused)
      TagFn(0.85, "OWN5", 7124),   // armed again, not a second withdrawal
      TagFn(0.9, "HND6", 7137),    // accept a handoff: queued behind anything the presses queued
      WaitLog(1.0, "ftg horesp HND6 @ KROC -> ok"),
      Step(1.1, "end", true),
  };
  const SimRun run = kroc.Run(Scenario("KROC FTG tag arming and the menu", 30.0, script, SessionTraffic()),
                              dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_EQ(ProductLogLines(log, "ftg menu: clear for ASA123 @ KROC armed").size(), 2u) << FtgLog(dir);
  EXPECT_EQ(ProductLogLines(log, "ftg menu: cancel for OWN5 @ KROC armed").size(), 2u) << FtgLog(dir);
  EXPECT_TRUE(Bodies(kroc.service(), "/api/ftg/KROC/route").empty()) << kroc.service().RequestTrail();
  const std::vector<json> withdrawals = Bodies(kroc.service(), "/api/ftg/KROC/request", "OWN5");
  ASSERT_EQ(withdrawals.size(), 1u) << kroc.service().RequestTrail();
  EXPECT_EQ(withdrawals[0]["cancel"], true);
}

// A route drawn from the tag functions: "Route to..." discarded sends
// nothing; "Route node by node" goes out through the nodes clicked.
TEST(FtgActionsSimEndToEnd, ADiscardedRouteSendsNothingAndARouteDrawnNodeByNodeGoesThroughItsNodes) {
  TempDir dir;
  KrocService kroc;
  StartSessionWithoutRoute(kroc.service());
  const TaxiNetwork network = ftgtest::SampleNetwork("KROC");
  const std::vector<std::string> gateTo22 = WalkChain(network, kGateTo22);
  ASSERT_GE(gateTo22.size(), 5u);
  const std::string middle = gateTo22[2];
  const std::string hold = gateTo22.back();
  const json script = {
      WaitLog(0.5, "ftg std KROC: 10 usable"),
      WaitLog(0.55, kSessionKnown),
      WaitLog(0.55, kRunwayDataIn),
      TagFn(0.6, "ASA123", 7126),  // route to...
      ClickNode(0.7, hold),
      WaitLog(0.75, "ftg route preview ASA123 @ KROC: "),
      TagFn(0.8, "ASA123", 7130),  // discard
      TagFn(0.85, "ASA123", 7129),  // nothing left to send
      TagFn(0.9, "ASA123", 7127),  // node by node
      ClickNode(1.0, middle),
      ClickNode(1.1, hold),
      WaitLogCount(1.15, "ftg route step ASA123 @ KROC: ", 2),
      TagFn(1.2, "ASA123", 7129),  // send
      WaitLog(1.3, "ftg route ASA123 @ KROC -> ok"),
      Step(1.4, "end", true),
  };
  const SimRun run =
      kroc.Run(Scenario("KROC FTG node by node", 30.0, script, json::array({Aircraft("ASA123", kGate)})), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  EXPECT_EQ(ChatLinesStarting(run, "FTG: "),
            std::vector<std::string>{"FTG: ASA123 - nothing to send - draw a route first"});
  const std::vector<json> routes = Bodies(kroc.service(), "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 1u) << kroc.service().RequestTrail();
  const std::vector<std::string> nodes = WalkChain(network, routes[0]["edges"].get<std::vector<std::int32_t>>());
  ASSERT_FALSE(nodes.empty()) << routes[0].dump();
  const auto at = std::find(nodes.begin(), nodes.end(), middle);
  EXPECT_NE(at, nodes.end()) << "through the first node clicked";
  EXPECT_EQ(nodes.back(), hold) << "to the last";
  EXPECT_LT(DistanceMetres(network.nodes.at(nodes.front()), kGate), 60.0) << nodes.front();
}

// Show and hide, stop and go, and a handoff withdrawn, from the tags.
TEST(FtgActionsSimEndToEnd, ShowHideStopGoAndAWithdrawnHandoffFromTheTags) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  // HOF8: this controller's session, offered to the ground controller.
  json ftg = service.state()["airports"]["KROC"]["ftg"];
  ftg["active"].push_back("HOF8");
  ftg["sessions"]["HOF8"] = {{"by", "KROC_TWR"}, {"ho", "KROC_GND"}};
  service.act({{"action", "ftg"}, {"icao", "KROC"}, {"state", ftg}});
  json traffic = SessionTraffic();
  traffic.push_back(Aircraft("HOF8", {43.1255, -77.6720}));
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7123),  // show
      TagFn(0.7, "ASA123", 7123),  // hide
      TagFn(0.8, "ASA123", 7131),  // stop
      WaitLog(0.9, "ftg route ASA123 @ KROC -> ok"),
      TagFn(1.0, "ASA123", 7131),  // go
      WaitLogCount(1.1, "ftg route ASA123 @ KROC -> ok", 2),
      TagFn(1.2, "HOF8", 7139),  // withdraw the handoff
      WaitLog(1.3, "ftg handoff HOF8 @ KROC -> ok"),
      Step(1.4, "end", true),
  };
  const SimRun run = kroc.Run(Scenario("KROC FTG show, stop, go, handoff back", 30.0, script, traffic), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();

  // The route text of the tag is bright while the route is shown.
  const auto routeColourAfter = [&](int step) {
    const json tags = EventAfterStep(run, step, "tags");
    const std::optional<TagSeen> tag = tags.is_null() ? std::nullopt : TagIn(tags, "ASA123");
    return tag ? tag->routeColour : std::string("(not drawn)");
  };
  EXPECT_EQ(routeColourAfter(1), "#3cc85a") << "shown";
  EXPECT_EQ(routeColourAfter(2), "#286e3c") << "hidden";

  const std::vector<json> routes = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 2u) << service.RequestTrail();
  EXPECT_EQ(routes[0]["stop"], "stop");
  EXPECT_EQ(routes[1]["edges"], json(kGateTo22));
  EXPECT_FALSE(routes[1].contains("stop"));

  const std::vector<json> handoffs = Bodies(service, "/api/ftg/KROC/handoff");
  ASSERT_EQ(handoffs.size(), 1u) << service.RequestTrail();
  EXPECT_EQ(handoffs[0], json({{"callsign", "HOF8"}, {"atc", "KROC_TWR"}, {"cancel", true}, {"v", handoffs[0]["v"]}}));
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["sessions"]["HOF8"]["ho"], "");
}

// The list panel's rolling-window switch lights the whole route at once
// (the window goes out again, to the route's end), and its suggested-join
// switch offers join routes for the standard route being built.
TEST(FtgActionsSimEndToEnd, TheListPanelsSwitchesTakeEffectAtOnce) {
  TempDir dir;
  KrocService kroc;
  StartSessions(kroc.service());
  json vrn = Click(0.55, "vrn");
  vrn["click"]["type"] = 7002;
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      WaitLog(0.52, "ftg std KROC: 10 usable"),
      vrn,
      Click(0.6, "ftgpanel"),
      Click(0.65, "fprollwin"),  // off: the whole route
      WaitLogCount(0.7, "ftg window ASA123 @ KROC: S=", 2),
      TagFn(0.75, "OWN5", 7125),  // the standard routes of a flight asked for
      Click(0.8, kFam + "stdto:1"),
      Click(0.85, "fpsugjoin"),  // on
      TagFn(0.9, "OWN5", 7121),
      Step(1.0, "end", true),
  };
  // OWN5 on taxiway B, away from the standard routes' way out.
  json traffic = SessionTraffic();
  for (json& aircraft : traffic)
    if (aircraft["callsign"] == "OWN5") aircraft = Aircraft("OWN5", kOnB, 268);
  const SimRun run = kroc.Run(Scenario("KROC FTG list panel switches", 30.0, script, traffic), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  const json saved = json::parse(ReadFileOrEmpty(dir.File("run/plugin/settings.json")));
  EXPECT_EQ(saved.value("ftgRollingWindow", true), false);
  EXPECT_EQ(saved.value("ftgSuggestJoin", false), true);

  // The window goes out again at once, lit to the red bar across the route
  // instead of 250 m ahead.
  const std::vector<std::string> lines =
      ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg window ASA123 @ KROC: S=");
  ASSERT_EQ(lines.size(), 2u) << FtgLog(dir);
  EXPECT_NE(lines[0].find("win[0,250]"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("win[0,338]"), std::string::npos) << lines[1];
  const std::vector<json> windows = Bodies(kroc.service(), "/api/ftg/KROC/window", "ASA123");
  ASSERT_EQ(windows.size(), 2u) << kroc.service().RequestTrail();
  EXPECT_NEAR(windows[1]["s1"].get<double>(), 338, 1);

  // Without suggestions the way in is drawn by hand; with them the menu
  // offers the join routes.
  const auto joins = [](const std::vector<std::string>& ids) {
    return std::count_if(ids.begin(), ids.end(),
                         [](const std::string& id) { return id.rfind(kFam + "stdjoin:", 0) == 0; });
  };
  const std::vector<std::string> before = IdsAfterStep(run, 7, 7003);
  EXPECT_TRUE(Has(before, kFam + "stdhand")) << run.Describe();
  EXPECT_EQ(joins(before), 0);
  const std::vector<std::string> after = IdsAfterStep(run, 9, 7003);
  EXPECT_TRUE(Has(after, kFam + "stdhand"));
  EXPECT_GT(joins(after), 0) << FtgLog(dir);
}

// The chat's line for the first operation kept at KROC, named as the chat
// names it ("STOP ASA123"), for `what` happened.
std::string KeptChat(const std::string& named, const std::string& what) {
  return "FTG " + named + " @ KROC: " + what +
         " - stops, clears and ends are kept and tried again every 10 s at most until it takes them";
}
const std::string kKeptChat = KeptChat("STOP ASA123", "the server is busy");
const std::string kStopWentChat = "FTG route @ KROC: ASA123's stop went out";

// The chat's lines of the kept operations' streaks: kept, and went out.
std::vector<std::string> KeptStreakLines(const SimRun& run) {
  std::vector<std::string> lines;
  for (const std::string& text : run.ChatTexts()) {
    if (text.ends_with("until it takes them") || (text.starts_with("FTG ") && text.ends_with(" went out"))) {
      lines.push_back(text);
    }
  }
  return lines;
}

// The callsign's tag showed `status` from the first time it did to the end
// of the run: its route was never lit again while its stop or clear waited.
::testing::AssertionResult ShownFromThePressOn(const SimRun& run, const std::string& callsign,
                                               const std::string& status) {
  const std::vector<std::string> statuses = StatusesOf(run, callsign);
  const auto shown = std::find(statuses.begin(), statuses.end(), status);
  if (shown == statuses.end()) return ::testing::AssertionFailure() << callsign << " never showed " << status;
  const auto other = std::find_if(shown, statuses.end(), [&](const std::string& seen) { return seen != status; });
  if (other != statuses.end()) {
    return ::testing::AssertionFailure() << callsign << " showed \"" << *other << "\" after " << status;
  }
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult StoppedFromThePressOn(const SimRun& run, const std::string& callsign) {
  return ShownFromThePressOn(run, callsign, "STOP");
}

// Expects the chat to say which kept operations went.
// Opened before what sends the kept operations: the chat may tell it before
// the script's next step, on a busy machine.
json KeptWentChat(double at) {
  return {{"at", at}, {"expect", {{"chat", "^FTG [a-z]+ @ KROC: .* went out$"}, {"within", 90}}}};
}

// The chat lines that promise when something goes out.
std::vector<std::string> ChatPromises(const SimRun& run) {
  std::vector<std::string> lines;
  for (const std::string& text : run.ChatTexts())
    if (text.find("go out in") != std::string::npos) lines.push_back(text);
  return lines;
}

// The service answers a STOP once with 429 and Retry-After 300 on the route
// path, and every stop of ASA123 until the test ends the fault: the stop is
// kept, ASA123 stays stopped through a state read meanwhile that still
// lights its route, and the controller hears it once. The emergency stop
// goes at once all the same, and as the service takes it the kept stop is
// tried again; once the fault is over it goes within 10 s.
TEST(FtgActionsSimEndToEnd, StopsGoThroughTheServicesWaitAndOneRefusedWithItGoesWhenTheWaitIsOver) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1000}, {"status", 429},
                    {"bodyContains", "ASA123"}, {"headers", {{"Retry-After", "300"}}}, {"body", "{}"}});
  const json traffic = TrafficWithNew1();
  json vrn = Click(0.55, "vrn");
  vrn["click"]["type"] = 7002;
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      vrn,
      Click(0.6, "ftgpanel"),
      TagFn(0.7, "ASA123", 7132),  // STOP: refused with the wait
      WaitLog(0.8, "ftg route ASA123 @ KROC -> kept: the server is busy"),
      // A state read during the wait: the service still lights ASA123.
      Step(0.9, "waitFor", {{"file", "pilot.txt"}, {"line", "NEW1 shown"}, {"within", 60}}),
      Click(1.0, "fpemer"),
      WaitLog(1.1, "ftg route DAL2 @ KROC -> ok"),
      WaitLog(1.1, "ftg route NEW1 @ KROC -> ok"),
      // Tried again at once, and refused again while the fault lasts.
      WaitLogCount(1.2, "ftg route ASA123 @ KROC -> err", 2),
      Step(1.3, "pluginFiles", {{"fault.txt", "over\n"}}),
      KeptWentChat(1.3),
      Step(1.4, "waitFor", {{"file", "pilot.txt"}, {"line", "fault over"}, {"within", 60}}),
      Step(1.5, "advanceClock", 10),
      WaitLog(1.6, "ftg route ASA123 @ KROC -> ok"),
      Step(1.7, "end", true),
  };
  const std::string log = dir.File("run/plugin/varnoke.log");
  SimRun run;
  {
    std::atomic<bool> runEnded{false};
    std::thread other([&] {
      // Another controller's flight starts at the airport once the stop was refused.
      ProductLogFollower productLog(log);
      if (!WaitFor([&] { return productLog.Has("ftg route ASA123 @ KROC -> err ("); }, runEnded)) return;
      json ftg = service.state()["airports"]["KROC"]["ftg"];
      ftg["active"].push_back("NEW1");
      ftg["sessions"]["NEW1"] = {{"by", "KROC_GND"}};
      ftg["routes"]["NEW1"] = {7};
      service.act({{"action", "ftg"}, {"icao", "KROC"}, {"state", ftg}});
      TagWatch tags(dir.File("run/host.jsonl"), "NEW1");
      const auto shown = [&] {
        const std::vector<TagSeen>& seen = tags.Seen();
        return std::any_of(seen.begin(), seen.end(), [](const TagSeen& tag) { return !tag.route.empty(); });
      };
      if (WaitFor(shown, runEnded)) std::ofstream(dir.File("run/plugin/pilot.txt")) << "NEW1 shown\n";
      // The script says when the fault is to end.
      if (!WaitFor([&] { return std::filesystem::exists(dir.File("run/plugin/fault.txt")); }, runEnded)) return;
      service.clearFaults();
      std::ofstream(dir.File("run/plugin/pilot.txt"), std::ios::app) << "fault over\n";
    });
    run = kroc.Run(Scenario("KROC FTG stops while the service asks to wait", 30.0, script, traffic), dir.File("run"));
    runEnded = true;
    other.join();
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();

  // The kept stop went again after the emergency stop's two, and once more
  // after the fault.
  const std::vector<std::string> callsigns = RouteCallsigns(service);
  ASSERT_GE(callsigns.size(), 5u) << service.RequestTrail();
  EXPECT_EQ(callsigns.front(), "ASA123");
  EXPECT_EQ(callsigns.back(), "ASA123");
  EXPECT_EQ(std::count(callsigns.begin(), callsigns.end(), "DAL2"), 1);
  EXPECT_EQ(std::count(callsigns.begin(), callsigns.end(), "NEW1"), 1);
  for (const json& body : Bodies(service, "/api/ftg/KROC/route")) EXPECT_EQ(body["stop"], "stop") << body.dump();
  const json sessions = service.state()["airports"]["KROC"]["ftg"]["sessions"];
  for (const char* callsign : {"ASA123", "DAL2", "NEW1"}) EXPECT_EQ(sessions[callsign]["stop"], "stop") << callsign;

  EXPECT_EQ(KeptStreakLines(run), (std::vector<std::string>{kKeptChat, kStopWentChat}));
  // Stopped from the press on, through every state read.
  EXPECT_TRUE(StoppedFromThePressOn(run, "ASA123"));
}

// A STOP answered once with 429 and a Retry-After of years: the service has
// it within 10 s, and ASA123 shows STOP all the while.
TEST(FtgActionsSimEndToEnd, AStopRefusedWithAHugeRetryAfterReachesTheServiceWithinTenSeconds) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"status", 429},
                    {"headers", {{"Retry-After", "99999999"}}}, {"body", "{}"}});
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),
      KeptWentChat(0.6),
      WaitLog(0.7, "ftg route ASA123 @ KROC -> kept: the server is busy"),
      Step(0.8, "advanceClock", 10),
      WaitLog(0.9, "ftg route ASA123 @ KROC -> ok"),
      Step(1.0, "end", true),
  };
  const SimRun run =
      kroc.Run(Scenario("KROC FTG a stop asked to wait for years", 30.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  const std::vector<json> stops = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(stops.size(), 2u) << service.RequestTrail();
  EXPECT_EQ(stops[1]["stop"], "stop");
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["sessions"]["ASA123"]["stop"], "stop");
  EXPECT_EQ(KeptStreakLines(run), (std::vector<std::string>{kKeptChat, kStopWentChat}));
  EXPECT_TRUE(StoppedFromThePressOn(run, "ASA123"));
}

// Every route post is answered 429 with Retry-After 15 for a minute of the
// plug-in's clock: the STOP, the clear and the emergency stop are kept and
// tried again, each stays shown as sent, the chat promises no time it then
// misses, and each goes out within 10 s of the fault's end.
TEST(FtgActionsSimEndToEnd, StopsClearsAndAnEmergencyStopOutlastAMinuteOfABusyServiceAndGoWhenItEnds) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  StartNew1(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 100000}, {"status", 429},
                    {"headers", {{"Retry-After", "15"}}}, {"body", "{}"}});
  const json traffic = TrafficWithNew1();
  json vrn = Click(0.55, "vrn");
  vrn["click"]["type"] = 7002;
  json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      vrn,
      Click(0.6, "ftgpanel"),
      TagFn(0.7, "ASA123", 7132),  // STOP
      WaitLog(0.8, "ftg route ASA123 @ KROC -> kept"),
      // Stops DAL2 and NEW1, and ASA123 again: its stop is in doubt while
      // it is kept.
      Click(0.9, "fpemer"),
      WaitLogCount(1.0, "ftg route ASA123 @ KROC -> kept", 2),
      WaitLog(1.0, "ftg route DAL2 @ KROC -> kept"),
      WaitLog(1.0, "ftg route NEW1 @ KROC -> kept"),
      TagFn(1.1, "NEW1", 7134),
      TagFn(1.1, "NEW1", 7134),  // clear, in place of its kept stop
      WaitLogCount(1.15, "ftg route NEW1 @ KROC -> kept", 2),
  };
  // A minute of the plug-in's clock, each step past the longest a kept
  // operation waits: one of them is tried again each time, the others
  // waiting with it. Which one is first depends on when each was kept, and
  // on a loaded machine the real time between the steps retries them too:
  // counted together, from the five refusals above.
  for (int round = 1; round <= 6; ++round) {
    script.push_back(Step(1.2 + round * 0.1, "advanceClock", 11));
    script.push_back(WaitLogCount(1.25 + round * 0.1, "ftg route [A-Z0-9]+ @ KROC -> err", 5 + round));
  }
  script.push_back(Step(2.0, "pluginFiles", {{"fault.txt", "over\n"}}));
  // Watched from the fault's end on: a window the service takes may send the
  // kept operations before the clock moves.
  script.push_back(KeptWentChat(2.0));
  script.push_back(Step(2.1, "waitFor", {{"file", "pilot.txt"}, {"line", "fault over"}, {"within", 60}}));
  script.push_back(Step(2.2, "advanceClock", 10));
  for (const char* callsign : {"ASA123", "NEW1", "DAL2"}) {
    script.push_back(WaitLog(2.3, std::string("ftg route ") + callsign + " @ KROC -> ok"));
  }
  script.push_back(Step(2.4, "end", true));
  SimRun run;
  {
    std::atomic<bool> runEnded{false};
    std::thread ender([&] {
      if (!WaitFor([&] { return std::filesystem::exists(dir.File("run/plugin/fault.txt")); }, runEnded)) return;
      service.clearFaults();
      std::ofstream(dir.File("run/plugin/pilot.txt")) << "fault over\n";
    });
    run = kroc.Run(Scenario("KROC FTG a minute of a busy route path", 60.0, script, traffic), dir.File("run"));
    runEnded = true;
    ender.join();
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();

  const json served = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(served["sessions"]["ASA123"]["stop"], "stop");
  EXPECT_EQ(served["sessions"]["DAL2"]["stop"], "stop");
  EXPECT_FALSE(served["routes"].contains("NEW1")) << served.dump();
  // Told once when kept, and once with what went: NEW1's clear, not the stop
  // it replaced.
  const std::vector<std::string> told = KeptStreakLines(run);
  ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
  EXPECT_EQ(told[0], kKeptChat);
  EXPECT_TRUE(told[1].ends_with(" went out")) << told[1];
  for (const char* went : {"ASA123's stop", "DAL2's stop", "NEW1's clear"}) {
    EXPECT_NE(told[1].find(went), std::string::npos) << told[1];
  }
  EXPECT_EQ(told[1].find("NEW1's stop"), std::string::npos) << told[1];
  EXPECT_TRUE(ChatPromises(run).empty());
  // NEW1 shows its clear while it waits, not the stop it replaced.
  EXPECT_TRUE(ShownFromThePressOn(run, "NEW1", "ACC"));
  // The clear took the place of NEW1's kept stop: one post after the fault.
  const std::vector<json> news = Bodies(service, "/api/ftg/KROC/route", "NEW1");
  ASSERT_FALSE(news.empty());
  EXPECT_TRUE(news.back()["edges"].empty());
  EXPECT_FALSE(news.back().contains("stop"));
  for (const char* callsign : {"ASA123", "DAL2"}) EXPECT_TRUE(StoppedFromThePressOn(run, callsign));
}

// An END refused with a wait is kept like a stop: the service has it within
// 10 s, and the chat says so once and once more when it went.
TEST(FtgActionsSimEndToEnd, AnEndRefusedWithAWaitIsKeptAndGoesWithinTenSeconds) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/request"}, {"count", 1}, {"status", 429},
                    {"headers", {{"Retry-After", "300"}}}, {"body", "{}"}});
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7135),
      Step(0.65, "popupSelect", "End FTG"),
      KeptWentChat(0.65),
      WaitLog(0.7, "ftg cancel ASA123 @ KROC -> kept: the server is busy"),
      Step(0.8, "advanceClock", 10),
      WaitLog(0.9, "ftg cancel ASA123 @ KROC -> ok"),
      Step(1.0, "end", true),
  };
  const SimRun run =
      kroc.Run(Scenario("KROC FTG an end asked to wait", 30.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  const std::vector<json> ends = Bodies(service, "/api/ftg/KROC/request", "ASA123");
  ASSERT_EQ(ends.size(), 2u) << service.RequestTrail();
  EXPECT_EQ(ends[1]["cancel"], true);
  const json ftg = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(std::count(ftg["active"].begin(), ftg["active"].end(), "ASA123"), 0);
  EXPECT_EQ(KeptStreakLines(run), (std::vector<std::string>{KeptChat("END ASA123", "the server is busy"),
                                                            "FTG cancel @ KROC: ASA123's end went out"}));
}

// The controller types another token while a STOP is kept: the stop goes
// with the new token, and ASA123 shows STOP all the while. The service
// refuses the stop with a wait for as long as the old token is in use,
// however long typing it takes on a busy machine.
TEST(FtgActionsSimEndToEnd, AKeptStopGoesWithTheTokenTypedWhileItWaited) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1000}, {"status", 429},
                    {"bodyContains", "ASA123"}, {"headers", {{"Retry-After", "300"}}}, {"body", "{}"}});
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),
      WaitLog(0.7, "ftg route ASA123 @ KROC -> kept: the server is busy"),
      TagFn(0.8, "ASA123", 7103),
      Step(0.85, "popupEdit", "T9-TYPED"),
      Step(0.9, "waitFor", {{"file", "pilot.txt"}, {"line", "new token in use"}, {"within", 60}}),
      Step(1.0, "advanceClock", 10),
      WaitLog(1.1, "ftg route ASA123 @ KROC -> ok"),
      Step(1.2, "end", true),
  };
  SimRun run;
  {
    std::atomic<bool> runEnded{false};
    std::thread watcher([&] {
      const auto newTokenUsed = [&] {
        const json requests = service.requests();
        return std::any_of(requests.begin(), requests.end(), [](const json& request) {
          return request["headers"].value("authorization", "") == "Bearer T9-TYPED";
        });
      };
      if (!WaitFor(newTokenUsed, runEnded)) return;
      service.clearFaults();
      std::ofstream(dir.File("run/plugin/pilot.txt")) << "new token in use\n";
    });
    run = kroc.Run(Scenario("KROC FTG a kept stop and a new token", 30.0, script, SessionTraffic()), dir.File("run"));
    runEnded = true;
    watcher.join();
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  const std::vector<json> stops = service.RequestsTo("POST", "/api/ftg/KROC/route");
  ASSERT_GE(stops.size(), 2u) << service.RequestTrail();
  EXPECT_EQ(stops.front()["headers"]["authorization"], std::string("Bearer ") + kDemoToken);
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) EXPECT_EQ(stops[i]["status"], 429) << i;
  EXPECT_EQ(stops.back()["status"], 200);
  EXPECT_EQ(stops.back()["headers"]["authorization"], "Bearer T9-TYPED");
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["sessions"]["ASA123"]["stop"], "stop");
  // The new token's first state reads, before the stop went again, did not
  // light the route.
  EXPECT_TRUE(StoppedFromThePressOn(run, "ASA123"));
}

// ASA123's GO is answered 429 with a Retry-After of five minutes: the chat
// says it may go again in 10 s, as the light states would, and once the
// service takes a post on the route path again (NEW1's STOP, which goes
// through the wait), the next GO goes at once.
TEST(FtgActionsSimEndToEnd, AGoAnsweredWithALongRetryAfterWaitsOnlyUntilTheServiceTakesARoutePost) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  StartNew1(service);
  // Only the GO carries the route's edges.
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"status", 429},
                    {"bodyContains", "[139,119,116,39]"}, {"headers", {{"Retry-After", "300"}}}, {"body", "{}"}});
  const json traffic = TrafficWithNew1();
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),  // STOP
      WaitLog(0.7, "ftg route ASA123 @ KROC -> ok"),
      TagFn(0.8, "ASA123", 7133),  // GO: asked to wait
      WaitLog(0.9, "ftg route ASA123 @ KROC -> err"),
      TagFn(1.0, "NEW1", 7132),  // through the wait, taken
      WaitLog(1.1, "ftg route NEW1 @ KROC -> ok"),
      TagFn(1.2, "ASA123", 7133),  // GO again, the clock unmoved
      WaitLogCount(1.3, "ftg route ASA123 @ KROC -> ok", 2),
      Step(1.4, "end", true),
  };
  const SimRun run =
      kroc.Run(Scenario("KROC FTG a GO asked to wait five minutes", 30.0, script, traffic), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  // Told the wait as cut to 10 s, for the GO of ASA123. (On a loaded machine
  // NEW1's stop may lose its answer once, and is then kept and told of too.)
  const std::vector<std::string> told = ChatLinesStarting(run, "FTG ");
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), "FTG GO ASA123 @ KROC: the server is busy (HTTP 429) - try again in 10 s");
  const auto busy = [](const std::string& line) { return line.find("try again in") != std::string::npos; };
  EXPECT_EQ(std::count_if(told.begin(), told.end(), busy), 1) << ::testing::PrintToString(told);
  const std::vector<json> posts = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(posts.size(), 3u) << service.RequestTrail();
  EXPECT_EQ(posts[2]["edges"], kGateTo22);
  const json served = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(served["routes"]["ASA123"], kGateTo22);
  EXPECT_EQ(served["sessions"]["ASA123"]["stop"], "");
}

// The chat line of the first operation kept at KROC, for `what` happened.

// The service answers ASA123's STOP twice with 503 and no Retry-After, then
// takes it: the stop is kept and sent again, and reaches the service within
// 20 s of the first refusal on the plug-in's clock. ASA123 shows STOP all the
// while, and the chat names the answer, blaming neither the token nor the
// connection.
TEST(FtgActionsSimEndToEnd, AStopAnswered503WithoutRetryAfterIsKeptUntilTheServiceTakesIt) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 2}, {"status", 503},
                    {"bodyContains", "ASA123"}, {"body", "{}"}});
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),
      KeptWentChat(0.6),
      WaitLogCount(0.7, "ftg route ASA123 @ KROC -> err", 1),
      // Past the first wait (2 s), then past the second (4 s).
      Step(0.8, "advanceClock", 3),
      WaitLogCount(0.9, "ftg route ASA123 @ KROC -> err", 2),
      Step(1.0, "advanceClock", 5),
      WaitLog(1.1, "ftg route ASA123 @ KROC -> ok"),
      Step(1.2, "end", true),
  };
  const SimRun run =
      kroc.Run(Scenario("KROC FTG a stop answered 503 twice", 30.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();

  std::vector<json> stops;
  for (const json& request : service.RequestsTo("POST", "/api/ftg/KROC/route")) {
    if (json::parse(request["body"].get<std::string>()).value("callsign", "") == "ASA123") stops.push_back(request);
  }
  ASSERT_EQ(stops.size(), 3u) << service.RequestTrail();
  EXPECT_EQ(stops[0]["status"], 503);
  EXPECT_EQ(stops[1]["status"], 503);
  EXPECT_EQ(stops[2]["status"], 200);
  // The plug-in's clock ran the real time between the posts and every
  // advance of the script, all of which came after the first refusal.
  double advanced = 0.0;
  for (const json& event : run.Events("clockAdvance")) advanced += event["seconds"].get<double>();
  EXPECT_LE(stops[2]["t"].get<double>() - stops[0]["t"].get<double>() + advanced, 20.0);
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["sessions"]["ASA123"]["stop"], "stop");

  EXPECT_EQ(KeptStreakLines(run),
            (std::vector<std::string>{KeptChat("STOP ASA123", "the server answered 503"), kStopWentChat}));
  for (const std::string& text : ChatLinesStarting(run, "FTG")) {
    EXPECT_EQ(text.find("token"), std::string::npos) << text;
    EXPECT_EQ(text.find("connection"), std::string::npos) << text;
  }
  EXPECT_TRUE(StoppedFromThePressOn(run, "ASA123"));
}

// The service does not answer a clear before the plug-in gives up on it:
// the clear is kept and sent again, the chat says that no answer came and
// then that it went out, and the route is not shown again meanwhile.
TEST(FtgActionsSimEndToEnd, AClearTheServiceDoesNotAnswerIsKeptAndSentAgain) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"delayMs", 120000}});
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7134),
      TagFn(0.6, "ASA123", 7134),  // clear
      KeptWentChat(0.6),
      WaitLog(0.7, "ftg route ASA123 @ KROC -> kept: no answer from the server"),
      Step(0.8, "advanceClock", 3),
      WaitLog(0.9, "ftg route ASA123 @ KROC -> ok"),
      Step(1.0, "end", true),
  };
  const SimRun run =
      kroc.Run(Scenario("KROC FTG a clear not answered", 30.0, script, SessionTraffic()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  EXPECT_EQ(KeptStreakLines(run),
            (std::vector<std::string>{KeptChat("CLEAR ASA123", "no answer from the server"),
                                      "FTG route @ KROC: ASA123's clear went out"}));
  const std::vector<json> clears = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(clears.size(), 2u) << service.RequestTrail();
  for (const json& clear : clears) EXPECT_TRUE(clear["edges"].empty()) << clear.dump();
  EXPECT_FALSE(service.state()["airports"]["KROC"]["ftg"]["routes"].contains("ASA123"));
  EXPECT_TRUE(ShownFromThePressOn(run, "ASA123", "ACC"));
}

// ---------------------------------------------------------------- the controller's newest word

// From the first time the callsign's tag showed `first` to the end of the
// run, it never showed `never`.
::testing::AssertionResult NeverShownAfter(const SimRun& run, const std::string& callsign, const std::string& first,
                                           const std::string& never) {
  const std::vector<std::string> statuses = StatusesOf(run, callsign);
  const auto shown = std::find(statuses.begin(), statuses.end(), first);
  if (shown == statuses.end()) {
    return ::testing::AssertionFailure() << callsign << " never showed " << first << ": "
                                         << ::testing::PrintToString(statuses);
  }
  if (std::find(shown, statuses.end(), never) != statuses.end()) {
    return ::testing::AssertionFailure() << callsign << " showed " << never << " after " << first << ": "
                                         << ::testing::PrintToString(statuses);
  }
  return ::testing::AssertionSuccess();
}

// A helper for RunBeside: tells the script "ASA123 shown as served" once,
// after the product log had a line matching `after` (the answer that ended
// what ASA123 showed stopped), a tag drawn since shows its route running
// (SENT). On a loaded machine no picture may have caught the stop between
// the press and that answer: the tags before the line do not count.
std::function<void(const std::atomic<bool>&)> TellWhenAsaRunsAgain(const TempDir& dir, const std::string& after) {
  return [&dir, after](const std::atomic<bool>& runEnded) {
    const std::regex ended(after);
    const auto logged = [&] {
      const std::vector<std::string> lines = ProductLogLines(dir.File("run/plugin/varnoke.log"));
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& line) { return std::regex_search(line, ended); });
    };
    if (!WaitFor(logged, runEnded)) return;
    TagWatch tags(dir.File("run/host.jsonl"), "ASA123");
    const std::size_t before = tags.Seen().size();
    const auto runsAgain = [&] {
      const std::vector<TagSeen>& seen = tags.Seen();
      return seen.size() > before && seen.back().status == "SENT";
    };
    if (WaitFor(runsAgain, runEnded)) TellScript(dir, "ASA123 shown as served");
  };
}

// What the controller does after ASA123's STOP was answered 500 twice and
// kept, and how the service answers it.
struct NewerWordCase {
  const char* name;
  int function;     // pressed twice for a CLEAR
  json fault;       // on the newer word's post
  const char* told; // in the chat
};

void PrintTo(const NewerWordCase& c, std::ostream* out) { *out << c.name; }

class FtgNewerWordSim : public ::testing::TestWithParam<NewerWordCase> {};

// The kept stop never goes after the controller's newer word on the flight,
// whatever the service answered it, though the service takes ASA123's stops
// again once it answered the newer word: the service ends with the route
// running, the chat says what became of the newer word and for which
// flight, and the tag shows ASA123 as the service has it again (SENT), not
// stopped. After the kept stop's time has long passed, another flight's
// STOP goes; the kept one would have gone before it.
TEST_P(FtgNewerWordSim, AKeptStopNeverGoesAfterTheControllersNewerWord) {
  const NewerWordCase& c = GetParam();
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  StartNew1(service);
  json fault = c.fault;
  fault["method"] = "POST";
  fault["path"] = "/api/ftg/KROC/route";
  service.addFault(fault);
  service.addFault(AsaStopsFail());
  json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      ExpectChatLine(0.6, c.told),
      TagFn(0.6, "ASA123", 7132),
      WaitLog(0.7, "ftg route ASA123 @ KROC -> kept: the server answered 500 \\(db down\\)"),
      Step(0.75, "advanceClock", 3),
      WaitLogCount(0.8, "ftg route ASA123 @ KROC -> err", 2),
      TagFn(0.85, "ASA123", c.function),
  };
  if (c.function == 7134) script.push_back(TagFn(0.85, "ASA123", c.function));
  for (const json& step : {WaitLog(0.9, kAsaOtherFailure), WaitScript(1.0, "ASA123 shown as served"),
                           Step(1.1, "advanceClock", 11), TagFn(1.2, "NEW1", 7132),
                           WaitLog(1.3, "ftg route NEW1 @ KROC -> ok"), Step(1.4, "end", true)}) {
    script.push_back(step);
  }
  const json scenario = Scenario(std::string("KROC FTG a newer word after a kept stop: ") + c.name, 30.0, script,
                                 TrafficWithNew1());
  const SimRun run = RunBeside(kroc, scenario, dir, [&](const std::atomic<bool>& runEnded) {
    const auto newerAnswered = [&] {
      for (const json& request : service.RequestsTo("POST", "/api/ftg/KROC/route")) {
        const std::string body = request["body"];
        if (body.find(R"("ASA123")") != std::string::npos && body.find(kAsaStopBody) == std::string::npos &&
            request["status"].is_number() && request["status"] != 0)
          return true;
      }
      return false;
    };
    if (!WaitFor(newerAnswered, runEnded)) return;
    service.clearFaults();
    TellWhenAsaRunsAgain(dir, kAsaOtherFailure)(runEnded);
  });
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();

  // Nothing of ASA123's went after the newer word.
  const std::vector<json> posts = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_GE(posts.size(), 3u) << service.RequestTrail();
  EXPECT_FALSE(posts.back().contains("stop")) << service.RequestTrail();
  const json served = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(served["routes"]["ASA123"], kGateTo22) << served.dump();
  EXPECT_EQ(served["sessions"]["ASA123"].value("stop", ""), "");
  EXPECT_EQ(served["sessions"]["NEW1"]["stop"], "stop");

  const std::vector<std::string> chat = run.ChatTexts();
  EXPECT_EQ(std::count(chat.begin(), chat.end(), c.told), 1) << ::testing::PrintToString(chat);
  for (const std::string& line : chat) EXPECT_EQ(line.find("ASA123's stop went out"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    FtgActionsSimEndToEnd, FtgNewerWordSim,
    ::testing::Values(
        NewerWordCase{"AGoCutShortAfterTheServiceAppliedIt", 7133,
                      {{"count", 1}, {"truncate", true}, {"bodyContains", kAsaGoBody}},
                      "FTG GO ASA123 @ KROC: the answer was cut short - the service may have applied it"},
        NewerWordCase{"AGoRefusedInWords", 7133,
                      {{"count", 1}, {"status", 500}, {"bodyContains", kAsaGoBody},
                       {"body", {{"error", "route sent to the pilot"}}}},
                      "FTG GO ASA123 @ KROC: refused by the service (HTTP 500: route sent to the pilot)"}),
    [](const ::testing::TestParamInfo<NewerWordCase>& info) { return std::string(info.param.name); });

// A STOP kept on a failing service, then a CLEAR the service refuses for
// good (409): the clear did not happen, so the stop is still wanted: it is
// kept again and sent until the service takes it, the chat says so with
// the refusal, and the service ends with ASA123 stopped, its route dark.
// ASA123 shows STOP again, not its route.
TEST(FtgActionsSimEndToEnd, AClearRefusedForGoodGivesTheKeptStopItReplacedItsPlaceBack) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"status", 409},
                    {"bodyContains", kAsaClearBody}, {"body", {{"error", "no session"}}}});
  service.addFault(AsaStopsFail());
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),
      WaitLog(0.7, "ftg route ASA123 @ KROC -> kept: the server answered 500 \\(db down\\)"),
      TagFn(0.8, "ASA123", 7134),
      TagFn(0.8, "ASA123", 7134),  // clear
      WaitLog(0.9, "ftg route ASA123 @ KROC -> err \\(\\{\"error\":\"no session\"\\}\\)"),
      Step(1.0, "pluginFiles", {{"fault.txt", "over\n"}}),
      WaitScript(1.1, "fault over"),
      Step(1.2, "advanceClock", 11),
      WaitLog(1.3, "ftg route ASA123 @ KROC -> ok"),
      WaitScript(1.4, "ASA123 shown stopped again and told"),
      Step(1.5, "end", true),
  };
  const std::string told =
      "FTG CLEAR ASA123 @ KROC: refused by the service (HTTP 409: no session) - ASA123's stop is kept and sent again "
      "until the service takes it";
  const SimRun run = RunBeside(
      kroc, Scenario("KROC FTG a clear refused for good after a kept stop", 30.0, script, SessionTraffic()), dir,
      [&](const std::atomic<bool>& runEnded) {
        if (!WaitFor([&] { return std::filesystem::exists(dir.File("run/plugin/fault.txt")); }, runEnded)) return;
        service.clearFaults();
        TellScript(dir, "fault over");
        FileFollower chat(dir.File("run/chat.txt"));
        const auto toldKept = [&] {
          for (const std::string& line : chat.NewLines()) {
            if (line.ends_with("\t" + told)) return true;
          }
          return false;
        };
        if (!WaitFor(toldKept, runEnded)) return;
        // Drawn since: stopped again.
        TagWatch tags(dir.File("run/host.jsonl"), "ASA123");
        const std::size_t before = tags.Seen().size();
        const auto stopped = [&] {
          const std::vector<TagSeen>& seen = tags.Seen();
          return seen.size() > before && seen.back().status == "STOP";
        };
        if (WaitFor(stopped, runEnded)) TellScript(dir, "ASA123 shown stopped again and told");
      });
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  const std::vector<json> posts = Bodies(service, "/api/ftg/KROC/route", "ASA123");
  ASSERT_GE(posts.size(), 3u) << service.RequestTrail();
  EXPECT_EQ(posts.back().value("stop", ""), "stop") << "the stop went after the refused clear";
  const json served = service.state()["airports"]["KROC"]["ftg"];
  EXPECT_EQ(served["sessions"]["ASA123"]["stop"], "stop") << served.dump();
  EXPECT_FALSE(served["routes"].contains("ASA123")) << served.dump();
  const std::vector<std::string> chat = run.ChatTexts();
  EXPECT_EQ(std::count(chat.begin(), chat.end(), told), 1) << ::testing::PrintToString(chat);
  // Stopped again, not shown with its route.
  const std::vector<std::string> statuses = StatusesOf(run, "ASA123");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "STOP") << ::testing::PrintToString(statuses);
}

// An emergency stop on a service that answers every route post 500: each of
// the three stops kept goes again on its own after 2 s, none waits behind
// another that failed again before it.
TEST(FtgActionsSimEndToEnd, EveryKeptStopIsTriedAgainOnItsOwnWhenTheServiceAskedNoWait) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  StartNew1(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 100000}, {"status", 500},
                    {"body", {{"error", "db down"}}}});
  json vrn = Click(0.55, "vrn");
  vrn["click"]["type"] = 7002;
  json script = {WaitLog(0.5, "ftg window ASA123 @ KROC: "), vrn, Click(0.6, "ftgpanel"),
                 ExpectChatLine(0.7, KeptChat("STOP ASA123", "the server answered 500 (db down)")),
                 Click(0.7, "fpemer")};
  const std::vector<std::string> stopped = {"ASA123", "DAL2", "NEW1"};
  for (const std::string& callsign : stopped) {
    script.push_back(WaitLog(0.8, "ftg route " + callsign + " @ KROC -> kept"));
  }
  script.push_back(Step(0.9, "advanceClock", 3));
  for (const std::string& callsign : stopped) {
    script.push_back(WaitLogCount(1.0, "ftg route " + callsign + " @ KROC -> err", 2));
  }
  script.push_back(Step(1.1, "end", true));
  const SimRun run =
      kroc.Run(Scenario("KROC FTG kept stops on a failing service", 30.0, script, TrafficWithNew1()), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  for (const std::string& callsign : stopped) {
    const std::vector<json> stops = Bodies(service, "/api/ftg/KROC/route", callsign);
    EXPECT_GE(stops.size(), 2u) << callsign;
    for (const json& stop : stops) EXPECT_EQ(stop["stop"], "stop") << stop.dump();
  }
  EXPECT_EQ(KeptStreakLines(run),
            std::vector<std::string>{KeptChat("STOP ASA123", "the server answered 500 (db down)")});
}

// A kept STOP the service refuses for good at its next try is told with the
// flight and the status, and ASA123 shows its route running again, as the
// service has it.
TEST(FtgActionsSimEndToEnd, AKeptStopRefusedForGoodLaterIsToldWithItsFlightAndTheServicesRouteShowsAgain) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"status", 503},
                    {"bodyContains", kAsaStopBody}, {"body", "{}"}});
  service.addFault({{"method", "POST"}, {"path", "/api/ftg/KROC/route"}, {"count", 1}, {"status", 409},
                    {"bodyContains", kAsaStopBody}, {"body", {{"error", "no session"}}}});
  const json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      ExpectChatLine(0.6, "FTG STOP ASA123 @ KROC: refused by the service (HTTP 409: no session)"),
      TagFn(0.6, "ASA123", 7132),
      WaitLog(0.7, "ftg route ASA123 @ KROC -> kept: the server answered 503"),
      Step(0.8, "advanceClock", 3),
      WaitLog(0.9, "ftg route ASA123 @ KROC -> err \\(\\{\"error\":\"no session\"\\}\\)"),
      WaitScript(1.0, "ASA123 shown as served"),
      Step(1.1, "end", true),
  };
  const SimRun run = RunBeside(kroc, Scenario("KROC FTG a kept stop refused for good", 30.0, script, SessionTraffic()),
                               dir, TellWhenAsaRunsAgain(dir, R"(ftg route ASA123 @ KROC -> err \(\{"error":"no session"\}\))"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  EXPECT_EQ(ChatLinesStarting(run, "FTG "),
            (std::vector<std::string>{KeptChat("STOP ASA123", "the server answered 503"),
                                      "FTG STOP ASA123 @ KROC: refused by the service (HTTP 409: no session)"}));
}

// What the controller presses while ASA123 is stopped, and the post of it
// the service holds until the test lets it go.
struct GreensDownCase {
  const char* name;
  bool stopKept;         // the STOP is answered 500 and kept; else the service takes it
  json press;            // the steps of the press
  json held;             // the fault that holds its post
  const char* landed;    // the product log's line once the service took it
};

void PrintTo(const GreensDownCase& c, std::ostream* out) { *out << c.name; }

class FtgGreensDownSim : public ::testing::TestWithParam<GreensDownCase> {};

// While a CLEAR of a kept stop, or an END of a stopped flight, is on its way,
// a state the service publishes meanwhile (another controller starts NEW1)
// shows ASA123 as the clear or end leaves it (ACC), never STOP again.
TEST_P(FtgGreensDownSim, AClearOrEndOnItsWayIsShownNotTheStopBeforeIt) {
  const GreensDownCase& c = GetParam();
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartSessions(service);
  json held = c.held;
  held["method"] = "POST";
  held["count"] = 1;
  held["delayMs"] = 120000;
  service.addFault(held);
  if (c.stopKept) service.addFault(AsaStopsFail());
  json script = {
      WaitLog(0.5, "ftg window ASA123 @ KROC: "),
      TagFn(0.6, "ASA123", 7132),
      WaitLog(0.7, c.stopKept ? "ftg route ASA123 @ KROC -> kept" : "ftg route ASA123 @ KROC -> ok"),
      WaitScript(0.75, "ASA123 stopped"),
  };
  for (const json& step : c.press) script.push_back(step);
  script.push_back(WaitScript(1.0, "NEW1 shown"));
  script.push_back(WaitLog(1.1, c.landed));
  script.push_back(Step(1.2, "end", true));
  const SimRun run = RunBeside(
      kroc, Scenario(std::string("KROC FTG greens down on their way: ") + c.name, 30.0, script, TrafficWithNew1()), dir,
      [&](const std::atomic<bool>& runEnded) {
        TagWatch asa(dir.File("run/host.jsonl"), "ASA123");
        if (!WaitFor([&] { return asa.Drawn("STOP"); }, runEnded)) return;
        TellScript(dir, "ASA123 stopped");
        // The press's post is held at the service: another controller starts NEW1.
        const std::string path = held["path"];
        if (!WaitFor([&] {
              for (const json& request : service.RequestsTo("POST", path)) {
                if (request["body"].get<std::string>().find(held["bodyContains"].get<std::string>()) !=
                    std::string::npos)
                  return true;
              }
              return false;
            }, runEnded))
          return;
        json ftg = service.state()["airports"]["KROC"]["ftg"];
        ftg["active"].push_back("NEW1");
        ftg["sessions"]["NEW1"] = {{"by", "KROC_GND"}};
        ftg["routes"]["NEW1"] = {7};
        service.act({{"action", "ftg"}, {"icao", "KROC"}, {"state", ftg}});
        TagWatch fresh(dir.File("run/host.jsonl"), "NEW1");
        if (!WaitFor([&] { return fresh.Drawn("@GND"); }, runEnded)) return;
        TellScript(dir, "NEW1 shown");
        service.releaseDelays();
      });
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << service.RequestTrail();
  EXPECT_TRUE(NeverShownAfter(run, "ASA123", "ACC", "STOP"));
}

INSTANTIATE_TEST_SUITE_P(
    FtgActionsSimEndToEnd, FtgGreensDownSim,
    ::testing::Values(
        GreensDownCase{"AClearOfAKeptStop", true,
                       {TagFn(0.8, "ASA123", 7134), TagFn(0.8, "ASA123", 7134)},
                       {{"path", "/api/ftg/KROC/route"}, {"bodyContains", kAsaClearBody}},
                       "ftg route ASA123 @ KROC -> ok"},
        GreensDownCase{"AnEndOfAStoppedFlight", false,
                       {TagFn(0.8, "ASA123", 7135), Step(0.85, "popupSelect", "End FTG")},
                       {{"path", "/api/ftg/KROC/request"}, {"bodyContains", R"("callsign":"ASA123","cancel")"}},
                       "ftg cancel ASA123 @ KROC -> ok"}),
    [](const ::testing::TestParamInfo<GreensDownCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- LZIB: a way in from a stand

const std::string kLzibPubRev = "p-5206f5a25aea";
const std::string kLzibFlight = "LOT4KM";

// LOT4KM, departing LZIB from runway `runway`, at `at` in a session of
// this controller's; the standard routes listed as it is, then `choices`
// and the wait for its route to be sent.
SimRun RunLzibStdRoute(const TempDir& dir, const KrocService& lzib, const LatLon& at, const std::string& runway,
                       int routeId, const json& choices, const json& settings = {{"log", true}}) {
  StartSessionWithoutRoute(lzib.service(), "LZIB", kLzibFlight, kLzibPubRev);
  json script = {
      WaitLog(0.5, "ftg std LZIB: 4 usable"),
      WaitLog(0.55, "es poll: lane owns LZIB"),
      WaitLog(0.55, "runway data: LZIB "),
      TagFn(0.6, kLzibFlight, 7125),  // the standard routes
      Click(0.7, kFam + "stdto:" + std::to_string(routeId)),
  };
  script.insert(script.end(), choices.begin(), choices.end());
  script.push_back(WaitLog(1.2, "ftg route " + kLzibFlight + " @ LZIB -> ok"));
  script.push_back(Step(1.3, "end", true));
  const json aircraft = {
      {"callsign", kLzibFlight},
      {"flightPlan", {{"origin", "LZIB"}, {"destination", "EPWA"}, {"type", "E195"}, {"wake", "M"},
                      {"departureRunway", runway}}},
      {"track", {{{"t", 0}, {"lat", at.lat}, {"lon", at.lon}, {"alt", 436}, {"hdg", 313}, {"gs", 0}}}}};
  json scenario = Scenario("LZIB FTG a way in from a stand", 30.0, script, json::array({aircraft}), settings);
  scenario["sector"] = {SampleAirports() + "/LZIB/sector.json"};
  scenario["active"] = {{"LZIB", {{"dep", {"04", "13"}}, {"arr", {"22"}}}}};
  scenario["screens"][0]["centre"] = {48.1681, 17.2020};
  scenario["screens"][0]["metresPerPixel"] = 1.6;
  return lzib.Run(scenario, dir.File("run"));
}

// The point `metres` from `from` on the bearing `degrees` (flat, metres
// as the route metric counts them).
LatLon Toward(const LatLon& from, double degrees, double metres) {
  const double radians = degrees * 3.14159265358979 / 180.0;
  return {from.lat + metres * std::cos(radians) / 111320.0,
          from.lon + metres * std::sin(radians) / (111320.0 * std::cos(from.lat * 3.14159265358979 / 180.0))};
}

// KROC with one more standard route, listed first: "DEP 22 Z" from node 555,
// 300 m north-north-east of A-22's hold node 1325, to that hold over edge
// 905 alone, which the network stores from 1325 to 555, against the way the
// route runs (converted data with chains of two-edge nodes has such routes).
std::string AirportsWithARouteOfOneEdge(const TempDir& dir) {
  namespace fs = std::filesystem;
  const std::string airports = dir.File("airports");
  fs::create_directories(airports);
  fs::copy(SampleAirports() + "/KROC", airports + "/KROC", fs::copy_options::recursive);
  json network = ReadJsonFile(airports + "/KROC/taxinet.json");
  const LatLon hold{network["nodes"]["1325"][0].get<double>(), network["nodes"]["1325"][1].get<double>()};
  const LatLon start = Toward(hold, 15.0, 300.0);
  network["nodes"]["555"] = {start.lat, start.lon};
  network["edges"].push_back(
      {{"id", 905}, {"a", "1325"}, {"b", "555"}, {"name", "Z"}, {"rwy", false}, {"len", 300.0}, {"cost", 300.0}});
  std::ofstream(airports + "/KROC/taxinet.json") << network.dump();
  json routes = ReadJsonFile(airports + "/KROC/stdroutes.json");
  routes["routes"].insert(routes["routes"].begin(), json{{"id", 20},
                                                         {"name", "DEP 22 Z"},
                                                         {"health", "ok"},
                                                         {"dir", "dep"},
                                                         {"endkind", "bar"},
                                                         {"endbar", "A-22"},
                                                         {"rwys", {"22"}},
                                                         {"nodes", {"555", "1325"}},
                                                         {"exitbars", {"A-22"}}});
  std::ofstream(airports + "/KROC/stdroutes.json") << routes.dump();
  return airports;
}

// DEP 22 Z for ASA123, which taxis towards node 555 and on along the route:
// the preview's greens reach A-22 (no warning, so SEND sends at once), and
// every window posted lies ahead of the aircraft as it moves on: both ends
// only grow.
TEST(FtgActionsSimEndToEnd, ARouteOfOneEdgeStoredAgainstItsDirectionReachesItsHoldAndRollsAhead) {
  TempDir dir;
  KrocService kroc(AirportsWithARouteOfOneEdge(dir));
  StartSessionWithoutRoute(kroc.service());
  const json network = ReadJsonFile(dir.File("airports/KROC/taxinet.json"));
  const LatLon hold{network["nodes"]["1325"][0].get<double>(), network["nodes"]["1325"][1].get<double>()};
  // 40 m short of 555 at 2.5 m/s: it reaches the route after 16 s and is
  // 25 m along it (where it would join further on) after 26 s, time enough
  // on a loaded machine to compose and send the route before.
  const LatLon from = Toward(hold, 15.0, 340.0);
  const LatLon to = Toward(hold, 15.0, 20.0);
  json aircraft = Aircraft("ASA123", from);
  aircraft["track"] = {{{"t", 0}, {"lat", from.lat}, {"lon", from.lon}, {"alt", 559}},
                       {{"t", 128}, {"lat", to.lat}, {"lon", to.lon}}};
  const json script = {
      WaitLog(0.5, "ftg std KROC: 11 usable"),
      WaitLog(0.55, kSessionKnown),
      WaitLog(0.55, kRunwayDataIn),
      TagFn(0.6, "ASA123", 7125),  // the standard routes
      Click(0.7, kFam + "stdto:20"),
      WaitLog(0.75, "ftg std DEP 22 Z for ASA123 @ KROC: join 555 \\(0\\), [^,]+, end HOLD A-22, 1 edges$"),
      TagFn(0.8, "ASA123", 7129),  // send
      WaitLog(0.85, "ftg route ASA123 @ KROC -> ok"),
      WaitLogCount(0.9, "ftg window ASA123 @ KROC: S=", 4),
      Step(1.0, "end", true),
  };
  json scenario = Scenario("KROC FTG a route of one edge", 150.0, script, json::array({aircraft}));
  scenario["screens"][0]["centre"] = {43.1265, -77.6705};
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << kroc.service().RequestTrail();

  EXPECT_TRUE(ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg menu: confirm").empty()) << FtgLog(dir);
  const std::vector<json> routes = Bodies(kroc.service(), "/api/ftg/KROC/route", "ASA123");
  ASSERT_EQ(routes.size(), 1u) << kroc.service().RequestTrail();
  EXPECT_EQ(routes[0]["edges"], json({905}));

  // Each window a little further on than the one before, and the aircraft
  // within it, never beyond its far end.
  const std::vector<json> windows = Bodies(kroc.service(), "/api/ftg/KROC/window", "ASA123");
  ASSERT_GE(windows.size(), 3u) << kroc.service().RequestTrail();
  for (std::size_t i = 1; i < windows.size(); ++i) {
    EXPECT_GT(windows[i]["s1"].get<double>(), windows[i - 1]["s1"].get<double>()) << i << FtgLog(dir);
    EXPECT_GE(windows[i]["s0"].get<double>(), windows[i - 1]["s0"].get<double>()) << i << FtgLog(dir);
  }
  double along = -1.0;
  for (const std::string& line : ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg window ASA123 @ KROC: S=")) {
    // "S=<m>m win[<s0>,<s1>] ahead=..."
    const double s = std::stod(line.substr(line.find("S=") + 2));
    const double s0 = std::stod(line.substr(line.find("win[") + 4));
    const double s1 = std::stod(line.substr(line.find(',', line.find("win[")) + 1));
    EXPECT_GE(s, along) << line;
    EXPECT_LE(s0, s) << line;
    EXPECT_GT(s1, s + 100) << line << ": the greens lie ahead";
    along = s;
  }
}

// LZIB's Stand 4 (node 6467) has a stub of 86 m straight onto 6457, a node
// of DEP 13 F-13 and the route's join node for an aircraft at the stand,
// 89 m from it: without suggestions the way in is drawn by hand. The stub's
// far end is the join node itself; a click on it makes the stub the way in,
// and the route the service gets starts at the stand along the stub. It
// goes at the first SEND: nothing is amiss.
TEST(FtgActionsSimEndToEnd, AClickOnTheJoinNodeAtTheEndOfAStandsStubMakesTheStubTheWayIn) {
  TempDir dir;
  KrocService lzib;
  const json choices = {
      WaitLog(0.75, "ftg std DEP 13 F-13 for LOT4KM @ LZIB: join 6457 \\(9\\), -, "),
      ClickNode(0.8, "6457", "LZIB"),
      WaitLog(0.85, "ftg std DEP 13 F-13 for LOT4KM @ LZIB: join 6457 \\(9\\), by hand: direct, end HOLD F-13, "
                    "[0-9]+ edges$"),
      Click(0.9, kFam + "confirm"),
  };
  const SimRun run = RunLzibStdRoute(dir, lzib, LatLon{48.1705568, 17.2025662}, "13", 2, choices);
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << lzib.service().RequestTrail();

  const std::vector<json> routes = Bodies(lzib.service(), "/api/ftg/LZIB/route", kLzibFlight);
  ASSERT_EQ(routes.size(), 1u) << lzib.service().RequestTrail();
  const TaxiNetwork network = ftgtest::SampleNetwork("LZIB");
  const std::vector<std::string> nodes = WalkChain(network, routes[0]["edges"].get<std::vector<std::int32_t>>());
  ASSERT_GE(nodes.size(), 3u) << routes[0].dump();
  EXPECT_EQ(nodes[0], "6467") << "the greens begin at the stand";
  EXPECT_EQ(nodes[1], "6457") << "along its stub";
  EXPECT_TRUE(network.holdNodes.count(nodes.back())) << nodes.back();
  EXPECT_TRUE(ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg menu: confirm").empty()) << FtgLog(dir);
}

// 99 m north-west of Stand 11's node 6626, where DEP 04 D-04 begins, LOT4KM
// stands off every taxiway, and the nearest node is 6626 itself: nothing
// leads from the aircraft onto the route. Whether the controller settles
// the join with a click on 6626 (drawing the way in by hand, or with
// suggestions on, none found, which the click then draws by hand) and SENDs
// from the menu, or sends from the tag with no way in drawn at all, the
// first press only arms the send and
// says where the greens begin and how far that is from the aircraft; the
// second sends the route from 6626. Each case is a run of its own.
// The lines of the aircraft menu's message the picture shows in amber (a
// warning), the menu's top-left corner at `corner`.
int AmberMenuLines(const PngImage& png, POINT corner) {
  constexpr COLORREF kAmber = RGB(224, 170, 80);
  int lines = 0;
  for (int line = 0; line < 4; ++line) {
    const int top = corner.y + 102 + 14 * line;
    bool amber = false;
    for (int y = top; y < top + 12 && !amber; ++y) {
      for (int x = corner.x + 10; x < corner.x + 232 && !amber; ++x) amber = png.At(x, y) == kAmber;
    }
    if (amber) ++lines;
  }
  return lines;
}

// The top-left corner of the aircraft menu the first full refresh after
// script step `index` drew, from its title bar's object; none when no menu
// was drawn.
std::optional<POINT> MenuCornerAfterStep(const SimRun& run, int index) {
  const json event = EventAfterStep(run, index, "screenObjects");
  if (event.is_null()) return std::nullopt;
  for (const json& object : event["objects"]) {
    if (object["type"] == 7008 && object["id"] == "amdrag") return POINT{object["area"][0], object["area"][1]};
  }
  return std::nullopt;
}

struct NoWayInCase {
  const char* name;
  bool fromTag;
  bool suggest = false;  // "Suggest join" on: none is found, and the click draws it by hand
};

void PrintTo(const NoWayInCase& c, std::ostream* out) { *out << c.name; }

class FtgNoWayInSim : public ::testing::TestWithParam<NoWayInCase> {};

TEST_P(FtgNoWayInSim, ARouteWithoutAWayInFarFromTheAircraftGoesOnlyOnceConfirmed) {
  const NoWayInCase& c = GetParam();
  const LatLon at{48.1689044, 17.1986959};
  const TaxiNetwork network = ftgtest::SampleNetwork("LZIB");
  const std::string note = "No way in: the greens begin at node 6626, " +
                           std::to_string(std::lround(DistanceMetres(at, network.nodes.at("6626")))) + " m from " +
                           kLzibFlight;
  const std::string armed = "ftg menu: confirm for " + kLzibFlight + " @ LZIB armed - click again within 3 s";
  const std::string composed = "ftg std DEP 04 D-04 for " + kLzibFlight + " @ LZIB: join 6626 \\(0\\), ";
  // The second press follows the first at once: the 3 s it has are the
  // plug-in's clock, which a loaded machine may run through between steps.
  // A picture of the menu between the two presses.
  json choices;
  if (c.fromTag) {
    choices = {WaitLog(0.75, composed + "-, "), TagFn(0.8, kLzibFlight, 7129), Step(0.8, "snapshot", "armed"),
               TagFn(0.8, kLzibFlight, 7129)};
  } else {
    choices = {ClickNode(0.75, "6626", "LZIB"),
               WaitLog(0.8, composed + "by hand: no way in, end HOLD D-04, [0-9]+ edges \\[" + note + "\\]$"),
               Click(0.85, kFam + "confirm"), Step(0.85, "snapshot", "armed"), Click(0.85, kFam + "confirm")};
  }
  // The script's steps before the choices (RunLzibStdRoute), and the first
  // press's among them.
  const int firstPress = 5 + static_cast<int>(choices.size()) - 3;
  TempDir dir;
  KrocService lzib;
  const SimRun run =
      RunLzibStdRoute(dir, lzib, at, "04", 1, choices, {{"log", true}, {"ftgSuggestJoin", c.suggest}});
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << FtgLog(dir) << lzib.service().RequestTrail();

  const std::vector<json> routes = Bodies(lzib.service(), "/api/ftg/LZIB/route", kLzibFlight);
  ASSERT_EQ(routes.size(), 1u) << lzib.service().RequestTrail();
  const std::vector<std::string> nodes = WalkChain(network, routes[0]["edges"].get<std::vector<std::int32_t>>());
  ASSERT_FALSE(nodes.empty()) << routes[0].dump();
  EXPECT_EQ(nodes.front(), "6626");

  // Armed once, with the warning told, and sent only then.
  const std::vector<std::string> log = ProductLogLines(dir.File("run/plugin/varnoke.log"));
  const auto armedAt = std::find(log.begin(), log.end(), armed + " [" + note + "]");
  const auto sentAt = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("ftg std confirm " + kLzibFlight + ": ", 0) == 0;
  });
  ASSERT_NE(armedAt, log.end()) << FtgLog(dir);
  EXPECT_LT(armedAt, sentAt) << FtgLog(dir);
  EXPECT_EQ(ProductLogLines(dir.File("run/plugin/varnoke.log"), armed).size(), 1u) << FtgLog(dir);

  // Armed, the menu says both that a second press sends the route and why
  // it asks: "Click again to send it anyway" over the note, in amber.
  const std::optional<POINT> corner = MenuCornerAfterStep(run, firstPress);
  ASSERT_TRUE(corner) << run.Describe();
  const PngImage png = ReadPng(dir.File("run/screens/main-armed.png"));
  ASSERT_TRUE(png.ok());
  EXPECT_GE(AmberMenuLines(png, *corner), 2) << "the note under the armed line";
}

INSTANTIATE_TEST_SUITE_P(FtgActionsSimEndToEnd, FtgNoWayInSim,
                         ::testing::Values(NoWayInCase{"JoinClickedSentFromTheMenu", false},
                                           NoWayInCase{"JoinClickedWithSuggestionsOnSentFromTheMenu", false, true},
                                           NoWayInCase{"NothingDrawnSentFromTheTag", true}),
                         [](const ::testing::TestParamInfo<NoWayInCase>& info) { return std::string(info.param.name); });

}  // namespace ftg_actions_e2e
