// What a KROC tower controller sees of follow-the-greens in the simulated
// host against the local service's FTG model: a shown route with its lit
// greens along the network and the part a red stop bar holds dimmed; the
// FTG list panel with a row per flight, "Mine only", and its STOP, GO and
// EMER STOP posting what the service is told; the aircraft menu opened from
// its tag function and from a traffic dot, drawn and registered, with its
// standard-route list scrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../ftg/network_fixture.h"
#include "../sim/png_image.h"
#include "../sim/screen_pixel.h"
#include "e2e_bars/kroc.h"
#include "ftg/network/route_geometry.h"
#include "ftg/views/route_overlay.h"
#include "state/geometry.h"
#include "support/file_follower.h"
#include "support/temp_dir.h"

namespace ftg_views_e2e {

using nlohmann::json;

// ASA123's route from its gate to the hold of runway 22: 481 m, the CAT
// II/III bar of A-22 across it at 338 m.
const std::vector<std::int32_t> kGateTo22{139, 119, 116, 39};
const LatLon kGate{43.1258202, -77.6660393};
constexpr COLORREF kLitMine = RGB(85, 174, 112);

json Step(double at, const char* key, const json& value) { return {{"at", at}, {key, value}}; }

json Click(const std::string& id, int type = 7003) {
  return {{"screen", "main"}, {"type", type}, {"id", id}, {"button", "left"}, {"within", 20}};
}

// The point `along` metres down ASA123's route.
LatLon AlongRoute(double along) {
  static const std::vector<LatLon> route = ChainRouteEdges(ftgtest::SampleNetwork("KROC"), kGateTo22);
  LatLon point;
  PointAlongPath(route, along, point);
  return point;
}

// The objects of the last full refresh of `screen` before `t`.
std::vector<json> ObjectsBefore(const SimRun& run, double t) {
  std::vector<json> objects;
  for (const json& event : run.Events("screenObjects")) {
    if (event["t"].get<double>() > t) break;
    objects = event["objects"].get<std::vector<json>>();
  }
  return objects;
}

std::vector<std::string> IdsOf(const std::vector<json>& objects, int type) {
  std::vector<std::string> ids;
  for (const json& object : objects)
    if (object["type"] == type) ids.push_back(object["id"]);
  return ids;
}

bool Has(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// When the script's step `index` ran.
double StepTime(const SimRun& run, int index) {
  const std::string name = "script[" + std::to_string(index) + "]";
  for (const json& event : run.Events("step"))
    if (event["step"] == name) return event["t"];
  return 1e9;
}

// KROC's FTG state as the service holds it at the start: ASA123 under this
// controller, with its route lit as far as its first window reaches unless
// `routeless`; DAL2 under the ground controller.
void StartFtgState(const LocalService& service, bool routeless = false) {
  json routes = {{"ASA123", kGateTo22}, {"DAL2", {99, 101}}};
  json greens = {{"139", true}, {"119", true}, {"116", true}, {"99", true}, {"101", true}};
  if (routeless) {
    routes.erase("ASA123");
    greens = {{"99", true}, {"101", true}};
  }
  service.act({{"action", "pilots"}, {"callsigns", {"ASA123", "DAL2"}}, {"ftgCapable", {"ASA123", "DAL2"}}});
  service.act({{"action", "ftg"},
               {"icao", "KROC"},
               {"rev", "p-d4d4d756634e"},
               {"esGeom", "g-d4d4d756634e"},
               {"active", {"ASA123", "DAL2"}},
               {"atcs", {"KROC_TWR", "KROC_GND"}},
               {"sessions", {{"ASA123", {{"by", "KROC_TWR"}}}, {"DAL2", {{"by", "KROC_GND"}}}}},
               {"routes", routes},
               {"greens", greens}});
}

json Aircraft(const std::string& callsign, const LatLon& at) {
  return {{"callsign", callsign},
          {"flightPlan", {{"origin", "KROC"}, {"destination", "KBOS"}, {"type", "B738"}, {"wake", "M"},
                          {"departureRunway", "22"}}},
          {"track", {{{"t", 0}, {"lat", at.lat}, {"lon", at.lon}, {"alt", 559}, {"gs", 0}}}}};
}

json RouteScreen() {
  json screen = KrocScreen();
  screen["width"] = 900;
  screen["height"] = 600;
  screen["centre"] = {43.1245, -77.6700};
  screen["metresPerPixel"] = 1.2;
  return screen;
}

TEST(FtgViewsSimEndToEnd, AShownRouteIsLitAndHeldAndTheListPanelStopsAndResumesIt) {
  TempDir dir;
  KrocService kroc;
  StartFtgState(kroc.service());
  const json screen = RouteScreen();
  json scenario = KrocScenario(
      4.0, {{"log", true}},
      {Step(0.5, "click", Click("vrn", 7002)), Step(0.6, "click", Click("ftgpanel")),
       Step(0.7, "click", Click("fpshow\x1F" "ASA123")),
       // The picture needs the red bar across the route known, not just the route.
       Step(0.8, "waitFor", WaitForProductLog("ftg draw ASA123 @ KROC: edges=4/4 len=481m .* barS=338/A-22-CAT23")),
       Step(1.4, "snapshot", "route"),
       Step(1.5, "click", Click("fpmine")),
       Step(1.7, "click", Click("fpstop\x1F" "KROC\x1F" "ASA123")),
       Step(1.8, "waitFor", WaitForProductLog("ftg route ASA123 @ KROC -> ok")),
       Step(1.9, "click", Click("fpgo\x1F" "KROC\x1F" "ASA123")),
       {{"at", 2.0}, {"waitFor", {{"file", "varnoke.log"}, {"line", "ftg route ASA123 @ KROC -> ok"}, {"count", 2}, {"within", 60}}}},
       Step(2.1, "click", Click("fpemer")),
       {{"at", 2.2}, {"waitFor", {{"file", "varnoke.log"}, {"line", "ftg route ASA123 @ KROC -> ok"}, {"count", 3}, {"within", 60}}}}});
  scenario["name"] = "KROC FTG views";
  scenario["screens"] = json::array({screen});
  scenario["traffic"] = json::array({Aircraft("ASA123", kGate), Aircraft("DAL2", {43.1215, -77.6620})});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // The route along the network: lit greens in the route colour this
  // controller's session shows; beyond the red bar the part it holds, dimmed.
  const PngImage png = ReadPng(dir.File("run/screens/main-route.png"));
  ASSERT_TRUE(png.ok());
  for (double along : {40.0, 120.0, 200.0})
    EXPECT_TRUE(ColourNear(png, ScreenPixel(screen, AlongRoute(along)), 1, kLitMine)) << along << " m";
  for (double along : {380.0, 440.0})
    EXPECT_TRUE(ColourNear(png, ScreenPixel(screen, AlongRoute(along)), 1, HeldColour(RGB(96, 140, 110))))
        << along << " m: held behind A-22-CAT23, not lit";
  EXPECT_FALSE(ColourNear(png, ScreenPixel(screen, AlongRoute(440.0)), 2, kLitMine));

  // The panel listed both flights; "Mine only" left ASA123's row alone.
  const std::vector<std::string> before = IdsOf(ObjectsBefore(run, StepTime(run, 5)), 7003);
  EXPECT_TRUE(Has(before, "fpcs\x1F" "KROC\x1F" "ASA123"));
  EXPECT_TRUE(Has(before, "fpcs\x1F" "KROC\x1F" "DAL2"));
  EXPECT_TRUE(Has(before, "fpstop\x1F" "KROC\x1F" "ASA123"));
  EXPECT_FALSE(Has(before, "fpstop\x1F" "KROC\x1F" "DAL2")) << "another controller's flight has no STOP";
  const std::vector<std::string> mine = IdsOf(ObjectsBefore(run, StepTime(run, 6)), 7003);
  EXPECT_TRUE(Has(mine, "fpcs\x1F" "KROC\x1F" "ASA123"));
  EXPECT_FALSE(Has(mine, "fpcs\x1F" "KROC\x1F" "DAL2"));

  // STOP, GO and EMER STOP as the service was told them; the emergency stop
  // stops every route at the airport whose runway this controller holds.
  std::vector<json> asa;
  std::vector<json> dal;
  for (const json& post : kroc.service().RequestsTo("POST", "/api/ftg/KROC/route")) {
    const json body = json::parse(post["body"].get<std::string>());
    (body["callsign"] == "ASA123" ? asa : dal).push_back(body);
  }
  ASSERT_EQ(asa.size(), 3u) << kroc.service().RequestTrail();
  EXPECT_EQ(asa[0]["stop"], "stop");
  EXPECT_TRUE(asa[0]["edges"].empty());
  EXPECT_EQ(asa[1]["edges"], json(kGateTo22));
  EXPECT_EQ(asa[1]["rev"], "p-d4d4d756634e");
  EXPECT_FALSE(asa[1].contains("stop"));
  EXPECT_EQ(asa[2]["stop"], "stop");
  ASSERT_EQ(dal.size(), 1u);
  EXPECT_EQ(dal[0]["stop"], "stop");
  const json sessions = kroc.service().state()["airports"]["KROC"]["ftg"]["sessions"];
  EXPECT_EQ(sessions["ASA123"]["stop"], "stop");
}


// KROC's airport data with each standard route twice (the copies numbered
// from 101), so the menu's list has more routes than it shows at once.
std::string AirportsWithTwiceTheStandardRoutes(const TempDir& dir) {
  namespace fs = std::filesystem;
  const std::string airports = dir.File("airports");
  fs::create_directories(airports);
  fs::copy(SampleAirports() + "/KROC", airports + "/KROC", fs::copy_options::recursive);
  json routes = ReadJsonFile(airports + "/KROC/stdroutes.json");
  json copies = json::array();
  for (json route : routes["routes"]) {
    route["id"] = route["id"].get<int>() + 100;
    route["name"] = route["name"].get<std::string>() + " ALT";
    copies.push_back(route);
  }
  for (const json& route : copies) routes["routes"].push_back(route);
  std::ofstream(airports + "/KROC/stdroutes.json") << routes.dump();
  return airports;
}

json ObjectWithId(const std::vector<json>& objects, int type, const std::string& id) {
  for (const json& object : objects)
    if (object["type"] == type && object["id"] == id) return object;
  return nullptr;
}

TEST(FtgViewsSimEndToEnd, TheAircraftMenuOpensFromItsTagFunctionAndFromATrafficDotAndItsRouteListScrolls) {
  TempDir dir;
  KrocService kroc(AirportsWithTwiceTheStandardRoutes(dir));
  StartFtgState(kroc.service(), true);
  const json screen = RouteScreen();
  const std::string fam = "fam\x1F";
  json scenario = KrocScenario(
      4.0, {{"log", true}},
      {Step(0.5, "waitFor", WaitForProductLog("ftg std KROC: 20 usable")),
       Step(0.6, "tagFunction", {{"callsign", "ASA123"}, {"function", 7121}, {"item", ""}}),
       Step(0.7, "click", Click(fam + "std")),
       Step(0.8, "snapshot", "menu"),
       Step(0.9, "click", Click(fam + "stddn")),
       Step(1.0, "click", Click("DAL2", 7006)),
       Step(1.1, "click", Click(fam + "close"))});
  scenario["name"] = "KROC FTG aircraft menu";
  scenario["screens"] = json::array({screen});
  // DAL2 stands 150 m off the route, inside the screen, under the ground
  // controller's session.
  scenario["traffic"] = json::array({Aircraft("ASA123", kGate), Aircraft("DAL2", {43.1235, -77.6680})});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  ASSERT_TRUE(ReadPng(dir.File("run/screens/main-menu.png")).ok());

  // Opened from the tag function for a flight without a route, and its
  // standard routes beside it: the menu's title bar and its buttons registered, the routes for runway 22
  // first, twelve rows at a time with the arrows to scroll.
  const std::vector<json> listOpen = ObjectsBefore(run, StepTime(run, 3));
  EXPECT_FALSE(ObjectWithId(listOpen, 7008, "amdrag").is_null()) << run.Describe();
  const std::vector<std::string> commands = IdsOf(listOpen, 7003);
  EXPECT_TRUE(Has(commands, fam + "close"));
  EXPECT_TRUE(Has(commands, fam + "std"));
  EXPECT_TRUE(Has(commands, fam + "stdto:1"));
  EXPECT_TRUE(Has(commands, fam + "stddn"));
  const auto routeRows = [&](const std::vector<std::string>& ids) {
    return std::count_if(ids.begin(), ids.end(), [&](const std::string& id) { return id.rfind(fam + "stdto:", 0) == 0; });
  };
  EXPECT_LE(routeRows(commands), 12);
  EXPECT_FALSE(Has(commands, fam + "stdto:110")) << "the last route is below the list's end";

  // Scrolled down: the first routes left the list, the last came into it.
  const std::vector<std::string> scrolled = IdsOf(ObjectsBefore(run, StepTime(run, 5)), 7003);
  EXPECT_FALSE(Has(scrolled, fam + "stdto:1"));
  EXPECT_TRUE(Has(scrolled, fam + "stdup"));
  EXPECT_LE(routeRows(scrolled), 12);

  // The traffic dots of both FTG flights are registered; a click on DAL2's
  // moves the menu below that dot.
  const std::vector<json> beforeDot = ObjectsBefore(run, StepTime(run, 5));
  const json dot = ObjectWithId(beforeDot, 7006, "DAL2");
  ASSERT_FALSE(dot.is_null());
  EXPECT_FALSE(ObjectWithId(beforeDot, 7006, "ASA123").is_null());
  const json moved = ObjectWithId(ObjectsBefore(run, StepTime(run, 6)), 7008, "amdrag");
  ASSERT_FALSE(moved.is_null());
  EXPECT_EQ(moved["area"][0], dot["area"][0]);
  EXPECT_EQ(moved["area"][1], dot["area"][3].get<int>() + 2);

  // Closed, nothing of it is left to click.
  const std::vector<json> closed = run.Events("screenObjects").back()["objects"].get<std::vector<json>>();
  EXPECT_TRUE(ObjectWithId(closed, 7008, "amdrag").is_null());
}

// Waits, without a bound of its own (the run has one), until the product
// log has a line starting with `prefix`; false when the run ended first.
bool LogLineCame(ProductLogFollower& log, const std::string& prefix, const std::atomic<bool>& runEnded) {
  while (!runEnded.load()) {
    if (log.Has(prefix)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits, as LogLineCame, until the run has written the picture `file`.
bool PictureCame(const std::string& file, const std::atomic<bool>& runEnded) {
  while (!runEnded.load()) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// KROC's network with every edge numbered anew, far apart.
json RenumberedNetwork() {
  json network = ReadJsonFile(SampleAirports() + "/KROC/taxinet.json");
  for (json& edge : network["edges"]) edge["id"] = edge["id"].get<int>() * 1000 + 500000;
  network["pubRev"] = "p-renumbered";
  return network;
}

// KROC's network with one more edge, numbered 5,000,000.
json NetworkPlusOne() {
  json network = ReadJsonFile(SampleAirports() + "/KROC/taxinet.json");
  json edge = network["edges"][0];
  edge["id"] = 5000000;
  network["edges"].push_back(edge);
  network["pubRev"] = "p-plus-one";
  return network;
}

// A shown route whose edge ids the network lacks, however the network came
// to lack them, draws what it can and never indexes past the network: the
// service republishes KROC with its edges numbered anew while ASA123's
// session keeps the old ids; then KROC plus one edge numbered 5,000,000
// under a route naming an id nobody has; then a network the reader refuses;
// then one the service says is unavailable.
TEST(FtgViewsSimEndToEnd, AShownRouteOnANetworkThatLacksItsEdgesIsDrawnAsFarAsItCanAndNothingCrashes) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  StartFtgState(service);
  const json screen = RouteScreen();
  const auto drawn = [](const std::string& edges) {
    return WaitForProductLog("ftg draw ASA123 @ KROC: edges=" + edges + " ");
  };
  json scenario = KrocScenario(
      8.0, {{"log", true}},
      {Step(0.5, "click", Click("vrn", 7002)), Step(0.6, "click", Click("ftgpanel")),
       Step(0.7, "click", Click("fpshow\x1F" "ASA123")),
       Step(0.8, "waitFor", drawn("4/4 len=481m")),
       Step(0.9, "waitFor", WaitForProductLog("ftg net KROC: 141 edges, rev p-renumbered")),
       Step(1.0, "waitFor", drawn("0/4 len=0m")),
       Step(1.1, "waitFor", drawn("4/5 len=481m")),
       Step(1.2, "snapshot", "plus-one"),
       Step(1.3, "waitFor", WaitForProductLog("ftg net KROC: bad payload")),
       Step(1.4, "waitFor", drawn("0/5 len=0m")),
       // The refused network is kept as an unavailable one, read again only
       // after a minute: the clock moves once the next one is published.
       Step(1.5, "waitFor", {{"file", "test-phase.txt"}, {"line", "withdrawn"}, {"within", 60}}),
       Step(1.6, "advanceClock", 61),
       Step(1.7, "waitFor", WaitForProductLog("ftg net KROC: UNAVAILABLE")),
       Step(1.8, "waitFor", drawn("0/1 len=0m")),
       Step(1.9, "end", true)});
  scenario["name"] = "KROC FTG republished";
  scenario["screens"] = json::array({screen});
  scenario["traffic"] = json::array({Aircraft("ASA123", kGate)});

  const std::string log = dir.File("run/plugin/varnoke.log");
  const auto setRoute = [&](const std::string& rev, const json& route) {
    service.act({{"action", "ftg"},
                 {"icao", "KROC"},
                 {"rev", rev},
                 {"active", {"ASA123"}},
                 {"sessions", {{"ASA123", {{"by", "KROC_TWR"}}}}},
                 {"routes", {{"ASA123", route}}}});
  };
  SimRun run;
  {
    std::atomic<bool> runEnded{false};
    std::thread publisher([&] {
      ProductLogFollower productLog(log);
      const auto after = [&](const std::string& prefix) { return LogLineCame(productLog, prefix, runEnded); };
      if (!after("ftg draw ASA123 @ KROC: edges=4/4 ")) return;
      service.act({{"action", "ftgNetwork"}, {"icao", "KROC"}, {"network", RenumberedNetwork()}});
      if (!after("ftg draw ASA123 @ KROC: edges=0/4 ")) return;
      service.act({{"action", "ftgNetwork"}, {"icao", "KROC"}, {"network", NetworkPlusOne()}});
      setRoute("p-plus-one", {139, 119, 116, 39, 4999999});
      if (!after("ftg draw ASA123 @ KROC: edges=4/5 ")) return;
      // The picture of KROC plus one is taken before the next network comes.
      if (!PictureCame(dir.File("run/screens/main-plus-one.png"), runEnded)) return;
      json refused = NetworkPlusOne();
      refused["pubRev"] = "p-refused";
      refused["edges"][0]["a"] = 5;  // a node id that is no text: the reader refuses the whole network
      service.act({{"action", "ftgNetwork"}, {"icao", "KROC"}, {"network", refused}});
      if (!after("ftg draw ASA123 @ KROC: edges=0/5 ")) return;
      service.act(
          {{"action", "ftgNetwork"}, {"icao", "KROC"}, {"network", {{"available", false}, {"pubRev", "p-withdrawn"}}}});
      std::ofstream(dir.File("run/plugin/test-phase.txt")) << "withdrawn\n";
      if (!after("ftg net KROC: UNAVAILABLE")) return;
      setRoute("p-withdrawn", {139});
    });
    run = kroc.Run(scenario, dir.File("run"));
    runEnded = true;
    publisher.join();
  }
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << service.RequestTrail();

  // On KROC plus one, the route's four known edges are drawn as this
  // controller's route; the unknown id is left out.
  const PngImage png = ReadPng(dir.File("run/screens/main-plus-one.png"));
  ASSERT_TRUE(png.ok());
  for (double along : {40.0, 200.0, 440.0}) {
    const POINT at = ScreenPixel(screen, AlongRoute(along));
    EXPECT_TRUE(ColourNear(png, at, 1, kLitMine) || ColourNear(png, at, 1, RGB(96, 140, 110)) ||
                ColourNear(png, at, 1, HeldColour(RGB(96, 140, 110))))
        << along << " m";
  }
}

}  // namespace ftg_views_e2e
