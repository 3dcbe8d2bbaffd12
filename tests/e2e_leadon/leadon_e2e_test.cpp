// A controller at KROC drops stop bar A-22 for a departure waiting at it:
// the line onto its runway lights by itself, is held lit while the aircraft
// is on it after the bar came back, goes out once it crossed the line's end,
// waits for fresh light status before it goes on, and explains itself in the
// logs.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../sim/png_image.h"
#include "leadon_e2e.h"

namespace {

using nlohmann::json;

// A click on A-22 as the script step due at `at`.
json ClickA22(double at) { return {{"at", at}, {"click", BarClick("main", "A-22")}}; }

// Where UAL5 waits at A-22 (a node of the taxi network on the bar), for
// runway 22 and held there until it is cleared to line up.
json WaitingDeparture(double lineUpAt) {
  json departure = {{"callsign", "UAL5"},
                    {"flightPlan",
                     {{"origin", "KROC"}, {"destination", "KORD"}, {"type", "B738"}, {"wake", "M"},
                      {"departureRunway", "22"}, {"groundState", "TAXI"}}},
                    {"movement", {{"kind", "depart"}, {"from", "1325"}}}};
  if (lineUpAt > 0) departure["movement"]["clearances"] = {{"lineup", lineUpAt}};
  return departure;
}

// Whether the colour shows within one pixel of `at`.
bool ShowsNear(const PngImage& image, POINT at, COLORREF colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (image.At(at.x + dx, at.y + dy) == colour) return true;
  return false;
}

// The LEAD.log blocks: each from its "HH:MM:SS  lead-on" line to the empty
// line that ends it.
std::vector<std::string> LeadLogBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::istringstream in(text);
  std::string block;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      if (!block.empty()) blocks.push_back(block);
      block.clear();
    } else {
      block += line + "\n";
    }
  }
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

TEST(KrocLeadOnEndToEnd, ADepartureAtTheDroppedBarGetsTheLineOntoItsRunway) {
  TempDir dir;
  KrocService kroc;
  // A tuning with one value out of range: that value stays at its default.
  kroc.service().act({{"action", "leadparams"}, {"rev", "t9"}, {"params", {{"maxGs", 200}, {"reachM", 600}}}});
  const json scenario = LeadOnScenario(
      {WaitingDeparture(0)},
      {{{"at", 0.1}, {"chat", ".vrn loglead"}},
       {{"at", 0.2},
        {"waitFor", WaitForProductLog("lead-on tuning rev t9: reach 600  side 100  cone 80  maxGs 45  atBar 150  "
                                      "close 1.0  move 2  ahead 55/60m")}},
       // Dropped once an evaluation has seen it lit: the drop is this scope's own.
       {{"at", 0.25}, {"waitFor", WaitForFile("conductor.txt", "^seen$")}},
       ClickA22(0.3),
       {{"at", 0.4}, {"waitFor", WaitForFile("conductor.txt", "^lit$")}},
       {{"at", 0.5}, {"snapshot", "lit"}}});
  ConductedRun run(kroc, scenario, dir.File("run"));
  ASSERT_TRUE(run.AwaitTimerAfterObject(7001, KrocKey("A-22"))) << run.Report();
  run.Signal("seen");
  const json state = LineState(kLeadLine, true);
  const json command = {{"id", "LEAD-A-22-22"}, {"on", true}, {"cut", 0}};
  ASSERT_TRUE(run.Await([&] {
    const std::vector<json> posts = LeadOnPosts(kroc.service());
    return HasPost(posts, state) && HasPost(posts, command);
  })) << run.Report();
  run.Signal("lit");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  // The state, then the command that lights it whole; nothing else.
  EXPECT_EQ(LeadOnPosts(kroc.service()), (std::vector<json>{state, command}));

  // LEAD.log explains the evaluation that lit it.
  const std::vector<std::string> blocks = LeadLogBlocks(ReadFileOrEmpty(run.PluginFile("LEAD.log")));
  ASSERT_FALSE(blocks.empty()) << ReadFileOrEmpty(run.PluginFile("LEAD.log"));
  const std::regex expected(
      "\\d\\d:\\d\\d:\\d\\d  lead-on\n"
      "  bar A-22  GREEN mine  lvp=1/normal\n"
      "    resolve: UAL5 -> line 1  22 -> A-22-22\n"
      "      UAL5  d=\\d+\\.\\dm side=\\d+\\.\\d nose=\\d+\\.\\d close=-?\\d+\\.\\dm/s   AT-BAR\n"
      "    hold: mask=1 cs=UAL5 taken=0  driving=0 subjNear=0\n"
      "  bar A-22  GREEN mine\n"
      "    line 1 22  LIT\\(clearance\\)\n"
      "    line 2 cross  dark\n");
  EXPECT_TRUE(std::regex_match(blocks[0], expected)) << blocks[0];

  // The line drawn lit: 3 px in its level's colour along its middle lights.
  const PngImage lit = ReadPng(dir.File("run/screens/main-lit.png"));
  ASSERT_TRUE(lit.ok());
  const Projection projection = ProjectionOf(LeadOnScreen());
  const std::vector<LatLon> lights = LeadOnLights(kLeadLine);
  ASSERT_GE(lights.size(), 8u);
  for (std::size_t i = 2; i + 2 < lights.size(); ++i) {
    const POINT at = PositionToPixel(projection, (lights[i].lat + lights[i + 1].lat) / 2,
                                     (lights[i].lon + lights[i + 1].lon) / 2);
    EXPECT_TRUE(ShowsNear(lit, at, RGB(64, 200, 224))) << "between lights " << i << " and " << i + 1 << ": "
                                                         << ColourText(lit.At(at.x, at.y));
  }
}

TEST(KrocLeadOnEndToEnd, TheLineStaysLitUnderTheAircraftUntilItCrossesTheEnd) {
  TempDir dir;
  KrocService kroc;
  kroc.service().act({{"action", "light"}, {"icao", "KROC"}, {"id", "A-22"}, {"on", false}});
  // UAL5 is cleared to line up at 20 s; the line is lit for it long before
  // (a few seconds after the start on a quiet machine: the clearance is
  // part of the traffic, which no waiting holds, so it leaves room for a
  // slow one). Once it is past the bar the bar comes back on, with UAL5 on
  // the line; about 23 s after its clearance it crosses the line's end. The
  // steps are due when their events are expected, so waiting holds the run
  // only when the machine is slow; the aircraft moves until the run's
  // duration.
  json scenario = LeadOnScenario(
      {WaitingDeparture(20)},
      {{{"at", 0.1}, {"chat", ".vrn loglead"}},
       {{"at", 8.0}, {"waitFor", WaitForFile("LEAD.log", "^    line 1 22  LIT\\(clearance\\)$")}},
       {{"at", 22.0}, {"waitFor", WaitForFile("LEAD.log", "^      UAL5  d=.* wrong side$")}},
       ClickA22(22.1),
       {{"at", 43.5}, {"waitFor", WaitForProductLog("lead-on row OUT KROC/A-22-22 - ")}},
       {{"at", 43.6}, {"waitFor", WaitForFile("conductor.txt", "^off$")}}});
  scenario["duration"] = 46.0;
  ConductedRun run(kroc, scenario, dir.File("run"));
  ASSERT_TRUE(run.Await([&] { return HasPost(LeadOnPosts(kroc.service()), LineState(kLeadLine, false)); }))
      << run.Report();
  run.Signal("off");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  // Lit before the lineup clearance: the first light-up came in time.
  const std::vector<json> posts = LeadOnPosts(kroc.service());
  ASSERT_GE(posts.size(), 3u);
  EXPECT_EQ(posts.front(), LineState(kLeadLine, true));
  EXPECT_EQ(run.LogLines("lead-on row "),
            (std::vector<std::string>{"lead-on row ARMED (bar back) KROC/A-22-22",
                                      "lead-on row OUT KROC/A-22-22 - crossed the end"}));
  // Held lit in between: the cut followed the aircraft, and the only switch
  // off is the last post.
  EXPECT_EQ(posts.back(), LineState(kLeadLine, false));
  for (std::size_t i = 0; i + 1 < posts.size(); ++i) {
    EXPECT_NE(posts[i], LineState(kLeadLine, false)) << i;
  }
  bool cutGrew = false;
  for (const json& post : posts) cutGrew = cutGrew || (post.contains("cut") && post["cut"].get<int>() > 0);
  EXPECT_TRUE(cutGrew) << "the lights behind the aircraft went off";
}

TEST(KrocLeadOnEndToEnd, TheStatusSaysWhyABarLightsNothingOrAnotherRunway) {
  TempDir dir;
  KrocService kroc;
  kroc.service().act({{"action", "light"}, {"icao", "KROC"}, {"id", "A-22"}, {"on", false}});
  kroc.service().act({{"action", "light"}, {"icao", "KROC"}, {"id", "E-22"}, {"on", false}});
  kroc.service().act({{"action", "inop"}, {"icao", "KROC"}, {"id", "LEAD-E-22-22"}, {"on", true}});
  // Assigned 04, which is not active: the bar's line onto the active 22.
  const json scenario = LeadOnScenario(
      {ParkedDeparture("UAL5", BehindA22(40), 292.8, "04")},
      {{{"at", 0.1},
        {"waitFor", WaitForProductLog("lead-on KROC/A-22: UAL5: 04 assigned but not active for departures - "
                                      "resolved to 22 -> A-22-22")}},
       {{"at", 0.2},
        {"waitFor", WaitForProductLog("lead-on KROC/E-22: every lead-on line at this bar is out of service")}}});
  ConductedRun run(kroc, scenario, dir.File("run"));
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();
  for (const json& post : LeadOnPosts(kroc.service())) {
    EXPECT_FALSE(post.contains("LEAD-E-22-22") || post.value("id", "") == "LEAD-E-22-22") << post;
  }
}

TEST(KrocLeadOnEndToEnd, StaleLightStatusSwitchesNoLineOnButLetsOneGoOut) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  // AAL1 waits 80 m short of A-22: at the bar, not on the line.
  const json scenario = LeadOnScenario(
      {ParkedDeparture("AAL1", BehindA22(80), 292.8)},
      {ClickA22(0.1),
       {{"at", 0.2}, {"waitFor", WaitForFile("conductor.txt", "^stale$")}},
       ClickA22(0.3),  // back on: nobody on the line
       {{"at", 0.4}, {"waitFor", WaitForFile("conductor.txt", "^off$")}},
       ClickA22(0.5),  // dropped again while the status is stale
       {{"at", 0.6}, {"waitFor", WaitForFile("conductor.txt", "^relit$")}}});
  ConductedRun run(kroc, scenario, dir.File("run"));
  ASSERT_TRUE(run.Await([&] { return HasPost(LeadOnPosts(service), LineState(kLeadLine, true)); }))
      << run.Report();

  // The light status stops: the event lane and the plain reads fail; the
  // lane's open poll answers the next change and is the last.
  service.addFault({{"method", "GET"}, {"path", "/api/es/poll/KROC"}, {"count", 1000000}, {"status", 503}});
  service.addFault({{"method", "GET"}, {"path", "/api/status/KROC"}, {"count", 1000000}, {"status", 503}});
  service.act({{"action", "light"}, {"icao", "KROC"}, {"id", "REL-A3"}, {"on", true}});
  const std::string stale = "lead-on KROC/A-22: light status unavailable - automatic ON paused; OFF available";
  ASSERT_TRUE(run.Await([&] { return !run.LogLines(stale).empty(); })) << run.Report();
  run.Signal("stale");

  ASSERT_TRUE(run.Await([&] { return HasPost(LeadOnPosts(service), LineState(kLeadLine, false)); }))
      << run.Report();
  EXPECT_EQ(run.LogLines("lead-on row OUT "),
            std::vector<std::string>{"lead-on row OUT KROC/A-22-22 - bar back, nobody on the line"});
  const std::uint64_t off = service.lastSeq();
  run.Signal("off");

  // Dropped again while stale: chosen again for AAL1, but not switched on.
  ASSERT_TRUE(run.Await([&] { return run.LogLines("lead-on pick @ KROC/A-22 -> AAL1").size() == 2; }))
      << run.Report();
  EXPECT_TRUE(LeadOnPosts(service, off).empty());
  const std::uint64_t fresh = service.lastSeq();
  service.clearFaults();
  ASSERT_TRUE(run.Await([&] { return HasPost(LeadOnPosts(service, fresh), LineState(kLeadLine, true)); }))
      << run.Report();
  run.Signal("relit");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();
}

}  // namespace
