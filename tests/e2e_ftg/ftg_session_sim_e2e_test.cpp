// A follow-the-greens session as a controller at KROC sees it, through the
// simulated host with the real plug-in file and the local service's FTG
// model: a flight of this controller taxis along its route towards the hold
// short of runway 28 and the greens roll ahead of it until the lit CAT II/III
// bar of F-28 holds them; the tags show each flight's FTG status and route.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../ftg/session_fixture.h"
#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using ftgtest::kRouteToF28;

constexpr double kStartAlong = 380;  // metres down the route at the start
constexpr double kSpeed = 13;        // m/s, about 25 kt along F

json ScriptStep(double at, const char* key, const json& value) { return {{"at", at}, {key, value}}; }

json Parked(const std::string& callsign, const LatLon& at, const std::string& groundState) {
  return {{"callsign", callsign},
          {"flightPlan", {{"origin", "KROC"}, {"destination", "KBOS"}, {"type", "B738"}, {"wake", "M"},
                          {"departureRunway", "28"}, {"groundState", groundState}}},
          {"track", {{{"t", 0}, {"lat", at.lat}, {"lon", at.lon}, {"alt", 559}, {"gs", 0}}}}};
}

// ASA1 taxiing down its route at kSpeed from kStartAlong, a point every 20 m.
json Taxiing(const RouteLine& line) {
  json track = json::array();
  for (double along = kStartAlong; along <= 800; along += 20) {
    const LatLon at = ftgtest::OnRoute(line, along);
    track.push_back({{"t", (along - kStartAlong) / kSpeed}, {"lat", at.lat}, {"lon", at.lon}, {"alt", 559}});
  }
  json flight = Parked("ASA1", {0, 0}, "TAXI");
  flight["track"] = track;
  return flight;
}

// The items of the callsign's tag in the run's last recorded tags, by code.
std::map<int, json> TagItems(const SimRun& run, const std::string& callsign) {
  std::map<int, json> items;
  const std::vector<json> tags = run.Events("tags");
  if (tags.empty()) return items;
  for (const json& tag : tags.back()["tags"]) {
    if (tag["callsign"] != callsign) continue;
    for (const json& item : tag["items"]) items[item["code"].get<int>()] = item;
  }
  return items;
}

TEST(FtgSessionOnTheScope, TheGreensRollAheadOfTheAircraftAndTheTagsShowEachFlightsSession) {
  const RouteLine line = ftgtest::KrocLine(kRouteToF28);
  const RouteLine along = ftgtest::KrocLine(ftgtest::kRouteAlongF);
  TempDir dir;
  LocalService service;
  service.act({{"action", "pilots"},
               {"callsigns", {"ASA1", "PIL2", "PIL3", "REQ4"}},
               {"ftgCapable", {"ASA1", "PIL2", "REQ4"}}});
  service.act({{"action", "ftg"},
               {"icao", "KROC"},
               {"rev", "p-d4d4d756634e"},
               {"esGeom", "g-d4d4d756634e"},
               {"requests", {"REQ4"}},
               {"reqBy", {{"REQ4", "KROC_GND"}}},
               {"declined", {"DEC5"}},
               {"active", {"ASA1", "HND6"}},
               {"sessions", {{"ASA1", {{"by", "KROC_TWR"}}}, {"HND6", {{"by", "KROC_TWR"}, {"ho", "KROC_APRON"}}}}},
               {"routes", {{"ASA1", kRouteToF28}}}});
  const json scenario = {
      {"name", "ftg session at KROC"},
      {"duration", 17},
      {"timerPeriod", 1.0},
      {"controller", {{"callsign", "KROC_TWR"}, {"isController", true}, {"facility", 4}}},
      {"connectionType", 1},
      {"sector", {std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/sector.json"}},
      {"active", {{"KROC", {{"dep", {"28"}}, {"arr", {"28"}}}}}},
      {"pluginFiles", {{"varnoke-token.txt", "T1\r\n"}, {"settings.json", {{"log", true}}}}},
      {"screens",
       {{{"name", "main"}, {"width", 1280}, {"height", 800}, {"centre", {43.1200, -77.6620}}, {"metresPerPixel", 1.6}}}},
      {"traffic",
       {Taxiing(line), Parked("PIL2", ftgtest::OnRoute(along, 100), "TAXI"),
        Parked("PIL3", ftgtest::OnRoute(along, 300), ""), Parked("REQ4", ftgtest::OnRoute(along, 500), "PUSH"),
        Parked("DEC5", ftgtest::OnRoute(along, 700), ""), Parked("HND6", ftgtest::OnRoute(along, 900), "TAXI")}},
      {"script",
       // The aircraft reaches 250 m short of the bar after about 15 s.
       {ScriptStep(16, "waitFor", {{"file", "varnoke.log"}, {"line", "ftg window ASA1 @ KROC: .*redbar@\\d+m/F-28-CAT23"},
                             {"within", 30}})}}};
  SimRunOptions options;
  options.servicePort = service.port();
  options.caFile = service.caFile();
  const SimRun run = RunSim(scenario, dir.File("run"), options);
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // The windows the service took follow the aircraft in steps of 5 m or
  // more, 30 m behind and 250 m ahead of it, until the bar holds them.
  std::vector<json> windows;
  for (const json& request : service.RequestsTo("POST", "/api/ftg/KROC/window")) {
    windows.push_back(json::parse(request["body"].get<std::string>()));
  }
  ASSERT_GE(windows.size(), 3u) << service.RequestTrail();
  int rolling = 0;
  int held = 0;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const double s0 = windows[i]["s0"];
    const double s1 = windows[i]["s1"];
    if (windows[i].contains("holdBar")) {
      EXPECT_EQ(windows[i]["holdBar"], "F-28-CAT23");
      EXPECT_NEAR(s1, 829, 5);
      ++held;
    } else {
      EXPECT_NEAR(s1 - s0, 280, 0.5) << i;
      ++rolling;
    }
    if (i > 0) {
      const double moved = std::max(std::fabs(s0 - windows[i - 1]["s0"].get<double>()),
                                    std::fabs(s1 - windows[i - 1]["s1"].get<double>()));
      EXPECT_TRUE(moved >= 5 || windows[i].contains("holdBar") != windows[i - 1].contains("holdBar")) << i;
      EXPECT_GE(s0, windows[i - 1]["s0"].get<double>()) << i;
    }
  }
  EXPECT_GE(rolling, 1);
  EXPECT_GE(held, 1);
  const std::vector<std::string> lines = ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg window ASA1 @ KROC: S=");
  // One line per window queued; the last may still be queued when the run ends.
  EXPECT_GE(lines.size(), windows.size());
  EXPECT_LE(lines.size(), windows.size() + 1);
  // The run may end with the last window only arrived: the service keeps it before it answers.
  ASSERT_TRUE(service.WaitForRequests("/api/ftg/KROC/window", windows.size(), 0, 200)) << service.RequestTrail();
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftgModel"]["windows"]["ASA1"]["holdBar"], "F-28-CAT23");

  // The tags.
  struct Expected {
    const char* callsign;
    const char* status;
    const char* statusColour;
    const char* route;  // "" none
    const char* routeColour;
  };
  const Expected expected[] = {
      {"ASA1", "SENT", "#3cc85a", "F2 F", "#286e3c"},  // the route the service holds, not shown on the map
      {"PIL2", "[x]", "#78ff96", "", ""},              // FTG-capable, taxiing
      {"PIL3", "[ ]", "#787878", "", ""},              // its client cannot follow greens
      {"REQ4", "REQ@GND", "#e6aa28", "", ""},          // asked for by another controller
      {"DEC5", "REJ", "#e63c3c", "", ""},
      {"HND6", "HO>APRON", "#e6aa28", "", ""},  // handed off to another controller
  };
  for (const Expected& e : expected) {
    const std::map<int, json> items = TagItems(run, e.callsign);
    ASSERT_EQ(items.count(2), 1u) << e.callsign;
    EXPECT_EQ(items.at(2)["text"], e.status) << e.callsign;
    EXPECT_EQ(items.at(2)["ownColour"], true) << e.callsign;
    EXPECT_EQ(items.at(2).value("colour", ""), e.statusColour) << e.callsign;
    ASSERT_EQ(items.count(3), 1u) << e.callsign;
    EXPECT_EQ(items.at(3)["text"], e.route) << e.callsign;
    if (*e.route) {
      EXPECT_EQ(items.at(3).value("colour", ""), e.routeColour) << e.callsign;
    }
  }
}

}  // namespace
