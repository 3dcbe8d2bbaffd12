// Mini windows at KROC: the controller drops A-22 and C-22, and each gets its
// mini window; a numbered button of A-22's lights its line 1, along which
// UAL5 taxis. A window is dragged, one closed by its "X", the other by the
// menu's "Close all mini windows", after which the menu has none to count.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "asks_e2e.h"

namespace {

using nlohmann::json;

constexpr COLORREF kTraffic = RGB(230, 230, 120);
constexpr COLORREF kLitLine = RGB(64, 200, 224);  // line 1's colour

// UAL5 taxiing slowly from A-22 along the lights of its line onto runway
// 22, where it stops: wherever it is when a picture is taken, it is on the
// line.
json TaxiingAlongA22() {
  const std::vector<LatLon> lights = LeadOnLights(kLeadLine);
  json track = json::array();
  double t = 0;
  for (std::size_t i = 0; i < lights.size(); ++i) {
    if (i > 0) {
      const double north = (lights[i].lat - lights[i - 1].lat) * 111320.0;
      const double east = (lights[i].lon - lights[i - 1].lon) * 111320.0 * std::cos(lights[i].lat * 3.141592653589793 / 180);
      t += std::hypot(north, east) / 1.5;  // 1.5 m/s, about 3 kt
    }
    json point = {{"t", t}, {"lat", lights[i].lat}, {"lon", lights[i].lon}};
    if (i == 0) point["alt"] = 559;
    track.push_back(point);
  }
  return {{"callsign", "UAL5"},
          {"flightPlan",
           {{"origin", "KROC"}, {"destination", "KORD"}, {"type", "B738"}, {"wake", "M"}, {"departureRunway", "22"},
            {"groundState", "TAXI"}}},
          {"track", track}};
}

// The mini window's title object of a bar in the last full refresh before `t`.
std::vector<json> TitleOf(const std::vector<json>& events, double t, const std::string& bar) {
  return ObjectsWhere(events, t, [&](const json& object) { return object["id"] == Key({"lmd", "KROC", bar}); });
}

// The whole window from its title object (236 x 190 px).
RECT WindowOf(const json& title) {
  const RECT t = AreaOf(title);
  return RECT{t.left, t.top, t.left + 236, t.top + 190};
}

// UAL5's last reported position up to `before` seconds.
LatLon Ual5At(const std::vector<json>& events, double before) {
  LatLon at{0, 0};
  for (const json& event : events)
    if (event["event"] == "report" && event["callsign"] == "UAL5" && event["t"].get<double>() <= before)
      at = {event["lat"].get<double>(), event["lon"].get<double>()};
  return at;
}

double Metres(LatLon a, LatLon b) {
  return std::hypot((a.lat - b.lat) * 111320.0, (a.lon - b.lon) * 111320.0 * std::cos(a.lat * 3.141592653589793 / 180));
}

// The first refresh after `t` that registered the bar's mini window title.
std::vector<json> FirstTitleAfter(const std::vector<json>& events, double t, const std::string& bar) {
  for (const json& event : events) {
    if (event["event"] != "screenObjects" || event["t"].get<double>() <= t) continue;
    for (const json& object : event["objects"])
      if (object["id"] == Key({"lmd", "KROC", bar})) return {object};
  }
  return {};
}

TEST(KrocMiniWindowEndToEnd, AMiniWindowFollowsTheAircraftAlongItsLitLineAndClosesByHandOrFromTheMenu) {
  TempDir dir;
  KrocService kroc;
  const std::string a22 = Key({"KROC", "A-22"});
  auto command = [](const std::string& id) {
    return json{{"screen", "main"}, {"type", 7003}, {"id", id}, {"within", 10}};
  };
  json scenario = LeadOnScenario(
      {TaxiingAlongA22()},
      {{{"at", 0.05}, {"waitFor", WaitForFile("conductor.txt", "^seen$")}},
       {{"at", 0.10}, {"click", BarClick("main", "A-22")}},
       {{"at", 0.15}, {"click", BarClick("main", "C-22")}},
       {{"at", 0.20}, {"click", command(Key({"lmb", "KROC", "A-22", "0"}))}},
       {{"at", 0.25}, {"waitFor", WaitForFile("conductor.txt", "^open$")}},
       {{"at", 0.30}, {"snapshot", "mini"}},
       {{"at", 0.35}, {"waitFor", WaitForFile("conductor.txt", "^moved$")}},
       {{"at", 0.40}, {"snapshot", "moving"}},
       {{"at", 0.45},
        {"drag", {{"screen", "main"}, {"type", 7010}, {"id", Key({"lmd", "KROC", "A-22"})}, {"to", {150, 120}},
                  {"steps", 3}}}},
       {{"at", 0.50}, {"click", command(Key({"lmc", "KROC", "C-22"}))}},
       {{"at", 0.55}, {"click", {{"screen", "main"}, {"type", 7002}, {"id", "vrn"}, {"within", 10}}}},
       {{"at", 0.60}, {"click", command(Key({"sect", "lead"}))}},
       {{"at", 0.65}, {"click", command("leadclose")}},
       {{"at", 0.70}, {"snapshot", "closed"}}},
      {{"log", true}, {"leadShow", 2}, {"leadMiniSec", 0}});
  // The lead-on scenario's screen over A-22, wide enough for C-22 across the runway.
  scenario["screens"][0]["metresPerPixel"] = 0.8;
  scenario["screens"][0]["centre"] = {43.1246, -77.6725};
  ConductedRun run(kroc, scenario, dir.File("run"));

  ASSERT_TRUE(run.AwaitTimerAfterObject(7001, a22)) << run.Report();
  run.Signal("seen");
  ASSERT_TRUE(run.Await([&] {
    const std::vector<json> events = EventsSoFar(dir.File("run"));
    return HasPost(LeadOnPosts(kroc.service()), LineState(kLeadLine, true)) &&
           !TitleOf(events, 1e9, "A-22").empty() && !TitleOf(events, 1e9, "C-22").empty();
  })) << run.Report();
  run.Signal("open");
  ASSERT_TRUE(run.Await([&] {
    const std::vector<json> events = EventsSoFar(dir.File("run"));
    const double shot = SnapshotTime(events, "mini");
    return shot >= 0 && Metres(Ual5At(events, 1e9), Ual5At(events, shot)) > 15.0;
  })) << run.Report();
  run.Signal("moved");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  // UAL5 in A-22's window, then further along the lit line in a later picture.
  const double miniAt = SnapshotTime(result.events, "mini");
  const std::vector<json> title = TitleOf(result.events, miniAt, "A-22");
  ASSERT_EQ(title.size(), 1u);
  const RECT window = WindowOf(title[0]);
  const RECT map{window.left + 1, window.top + 22, window.left + 209, window.top + 186};
  const PngImage before = ReadPng(dir.File("run/screens/main-mini.png"));
  const PngImage later = ReadPng(dir.File("run/screens/main-moving.png"));
  ASSERT_TRUE(before.ok() && later.ok());
  EXPECT_EQ(before.At(window.left + 205, window.top + 8), RGB(70, 70, 72)) << "title bar";
  EXPECT_GT(CountColour(before, map, kLitLine), 20) << "the lit line";
  const POINT was = CentreOfColour(before, map, kTraffic);
  const POINT now = CentreOfColour(later, map, kTraffic);
  ASSERT_GE(was.x, 0) << "UAL5 shown on its line";
  ASSERT_GE(now.x, 0) << "UAL5 shown later";
  EXPECT_GT(std::hypot(now.x - was.x, now.y - was.y), 3.0) << "it moved in the window";
  for (const POINT at : {was, now}) {
    const RECT around{at.x - 6, at.y - 6, at.x + 7, at.y + 7};
    EXPECT_GT(CountColour(at.x == was.x && at.y == was.y ? before : later, around, kLitLine), 0)
        << "on the lit line at " << at.x << "," << at.y;
  }

  // Dragged by its title: drawn where the title was dropped.
  double dropTime = -1;
  for (const json& step : result.Events("screenInput"))
    if (step["action"] == "drag") dropTime = step["t"];
  ASSERT_GE(dropTime, 0);
  const std::vector<json> afterDrag = FirstTitleAfter(result.events, dropTime, "A-22");
  const std::vector<json> beforeDrag = TitleOf(result.events, dropTime, "A-22");
  ASSERT_EQ(afterDrag.size(), 1u);
  ASSERT_EQ(beforeDrag.size(), 1u);
  const RECT start = AreaOf(beforeDrag[0]);
  const RECT moved = AreaOf(afterDrag[0]);
  EXPECT_EQ(moved.left - start.left, 150 - (start.left + start.right) / 2);
  EXPECT_EQ(moved.top - start.top, 120 - (start.top + start.bottom) / 2);

  // Closed: C-22's by its "X", A-22's from the menu, which then counts none.
  EXPECT_TRUE(TitleOf(result.events, 1e9, "A-22").empty());
  EXPECT_TRUE(TitleOf(result.events, 1e9, "C-22").empty());
  const std::vector<json> menuRows = ObjectsWhere(
      result.events, 1e9, [](const json& object) { return object["id"] == "leadshow" || object["id"] == "leadclose"; });
  // The panels register again above the lists, so a row can come twice.
  std::set<std::string> rows;
  for (const json& object : menuRows) rows.insert(object["id"].get<std::string>());
  EXPECT_EQ(rows, std::set<std::string>{"leadshow"}) << "the LEAD-ON section open, no window to close";
  EXPECT_EQ(run.LogLines("lead-on KROC/A-22 -> "),
            (std::vector<std::string>{"lead-on KROC/A-22 -> line 1 (picked, bar cleared)"}));
  EXPECT_TRUE(run.LogLines("screen command ignored").empty());
}

}  // namespace
