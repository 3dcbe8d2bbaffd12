// What a KROC tower controller sees of the runway entrance lights in the
// simulated host: with the REL of 04/22 claimed, a landing on 22 lights the
// entrances of 04/22, and once the service shows them lit the radar screen
// draws their rows; the entrances of the unclaimed 10/28 stay dark. The
// landing's position reports stop coming on short final (its last report
// keeps it 17 s out), so the entrances are lit whenever the plug-in gets
// there. When the service does not take the first document of the landing,
// the entrances light all the same, and the chat says so; a lead-off
// endpoint that fails is asked less and less often, as the service wants.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "../automation/automation_fixture.h"
#include "../sim/png_image.h"
#include "../sim/screen_pixel.h"
#include "e2e_bars/kroc.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

constexpr COLORREF kRelRow = RGB(232, 60, 60);

// The light row of a KROC REL anchor as the screen draws it: moved with the
// bar of the same id when that bar is aligned.
std::vector<LatLon> DrawnRow(const std::string& id) {
  std::vector<LatLon> row;
  LatLon offset;
  for (const KrocBar& bar : KrocBars()) {
    if (bar.id != id) continue;
    const json holds = ReadJsonFile(SampleAirports() + "/KROC/holds.json");
    for (const json& item : holds["holds"]) {
      if (item["id"] != id || !holds["esView"]["ids"].contains(id)) continue;
      LatLon authored, aligned;
      for (const json& p : item["nodes"]) authored = {authored.lat + p[0].get<double>(), authored.lon + p[1].get<double>()};
      for (const LatLon& p : bar.points) aligned = {aligned.lat + p.lat, aligned.lon + p.lon};
      const double n = static_cast<double>(bar.points.size());
      const double m = static_cast<double>(item["nodes"].size());
      offset = {aligned.lat / n - authored.lat / m, aligned.lon / n - authored.lon / m};
    }
  }
  for (const RelAnchor& anchor : KrocRelAnchors()) {
    if (anchor.id != id) continue;
    for (const LatLon& p : anchor.pts) row.push_back({p.lat + offset.lat, p.lon + offset.lon});
  }
  return row;
}

// The middle of each drawn segment of the row shows the colour.
bool RowDrawn(const PngImage& png, const json& screen, const std::vector<LatLon>& row) {
  for (std::size_t i = 1; i < row.size(); ++i) {
    const LatLon mid{(row[i - 1].lat + row[i].lat) / 2, (row[i - 1].lon + row[i].lon) / 2};
    if (!ColourNear(png, ScreenPixel(screen, mid), 1, kRelRow)) return false;
  }
  return true;
}

json Point(const AutomationRunway& r, double along, double t, double knots, double heightFt) {
  const LatLon p = PlaceOn(r, along, 0);
  return {{"t", t}, {"lat", p.lat}, {"lon", p.lon}, {"alt", kKrocElevationFt + heightFt},
          {"hdg", r.bearing}, {"gs", knots}};
}

// A landing on 22 with the REL of 04/22 claimed, 25 s out at its one report.
json LandingOn22(const AutomationRunway& r22) {
  const double glide = std::tan(3.0 * kDegToRad) * 3.28084;
  return {{"callsign", "JBU401"},
          {"reportPeriod", 3600},
          {"flightPlan", {{"origin", "KBOS"}, {"destination", "KROC"}, {"type", "A320"}, {"wake", "M"},
                          {"arrivalRunway", "22"}, {"groundState", "ARR"}}},
          {"track", {Point(r22, -1800, 0, 140, 2100 * glide), Point(r22, 300, 29.2, 140, 0)}}};
}

// A script that waits, from 1 s on, up to `within` seconds for a product-log
// line matching `line`.
json WaitingForLog(const std::string& line, double within) {
  return {{{"at", 1.0}, {"waitFor", {{"file", "varnoke.log"}, {"line", line}, {"within", within}}}}};
}

std::vector<std::string> ChatMatching(const SimRun& run, const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : run.ChatTexts())
    if (line.find(text) != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(RelSimEndToEnd, EntrancesTheServiceDidNotTakeStillLightAndTheControllerIsTold) {
  TempDir dir;
  KrocService kroc;
  kroc.service().act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"kind", "rel"},
                      {"token", kDemoToken}, {"callsign", "KROC_TWR"}});
  // The landing's first document meets a server error, the next a page that
  // is not the service's answer.
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1}, {"status", 500}});
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1}, {"status", 200},
                           {"body", "<html>ok</html>"}});

  json scenario = KrocScenario(4.0, {{"log", true}}, WaitingForLog("REL KROC/E-22 -> ON \\(served\\)", 30));
  scenario["name"] = "KROC REL, first documents not taken";
  scenario["traffic"] = json::array({LandingOn22(KrocDirection("04/22", "22"))});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  ASSERT_TRUE(run.Events("waitFor")[0]["ok"].get<bool>()) << run.Describe() << kroc.service().RequestTrail();

  const json lit = {{"REL-A-04", true}, {"REL-A-22", true}, {"REL-A1", true}, {"REL-A3", true},
                    {"REL-C-22", true}, {"REL-E-22", true}, {"REL-N", true}};
  const std::vector<json> posts = kroc.service().RequestsTo("POST", "/api/status/KROC");
  ASSERT_GE(posts.size(), 3u) << kroc.service().RequestTrail();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(json::parse(posts[i]["body"].get<std::string>()), lit) << i;
  EXPECT_EQ(posts[0]["status"], 500);
  EXPECT_EQ(posts[1]["status"], 200);
  EXPECT_EQ(posts[2]["status"], 200);
  // Sent again after a back-off of a second, then two.
  EXPECT_GE(posts[1]["t"].get<double>() - posts[0]["t"].get<double>(), 1.0);
  EXPECT_GE(posts[2]["t"].get<double>() - posts[1]["t"].get<double>(), 2.0);
  // Taken once: not lit again.
  for (std::size_t i = 3; i < posts.size(); ++i)
    EXPECT_NE(json::parse(posts[i]["body"].get<std::string>()).value("REL-E-22", false), true) << posts[i];

  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_EQ(ProductLogLines(log, "light status KROC: 7 state(s) not taken (HTTP 500) - retrying in ").size(), 1u);
  EXPECT_EQ(ProductLogLines(log, "light status KROC: 7 state(s) not taken (HTTP 200, not the service's answer)").size(),
            1u);
  EXPECT_EQ(ProductLogLines(log, "light status KROC: taken again after 2 failure(s)").size(), 1u);
  EXPECT_EQ(ChatMatching(run, "at KROC"),
            (std::vector<std::string>{
                "runway entrance lights at KROC are not reaching the service (HTTP 500) - retrying",
                "runway entrance lights at KROC reach the service again"}))
      << ::testing::PrintToString(run.ChatTexts());
}

const char* const kLeadOffRowsOf22 = R"({"ids":["LO-A-04-22","LO-A1-22","LO-A2-22","LO-A3-22","LO-E-22-22"],"on":false})";

TEST(RelSimEndToEnd, AFailingLeadOffEndpointIsAskedLessAndLessOftenAndTheControllerIsToldOnce) {
  TempDir dir;
  KrocService kroc;
  // Busy for 3 s, then two server errors.
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/lead/KROC/inhibit"}, {"count", 1}, {"status", 503},
                           {"headers", {{"Retry-After", "3"}}}});
  kroc.service().addFault({{"method", "POST"}, {"path", "/api/lead/KROC/inhibit"}, {"count", 2}, {"status", 500}});

  json scenario =
      KrocScenario(3.0, {{"log", true}}, WaitingForLog("lead-off KROC: switched again after 3 failure\\(s\\)", 60));
  scenario["name"] = "KROC lead-off endpoint failing";
  scenario["active"] = {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}};
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  ASSERT_TRUE(run.Events("waitFor")[0]["ok"].get<bool>()) << run.Describe() << kroc.service().RequestTrail();

  const std::vector<json> posts = kroc.service().RequestsTo("POST", "/api/lead/KROC/inhibit");
  ASSERT_EQ(posts.size(), 4u) << kroc.service().RequestTrail();
  std::vector<int> statuses;
  for (const json& post : posts) {
    statuses.push_back(post["status"].get<int>());
    EXPECT_EQ(post["body"], kLeadOffRowsOf22);
  }
  EXPECT_EQ(statuses, (std::vector<int>{503, 500, 500, 200}));
  // The service's three seconds, then the back-off's two and four.
  const double waits[] = {3.0, 2.0, 4.0};
  for (std::size_t i = 1; i < posts.size(); ++i)
    EXPECT_GE(posts[i]["t"].get<double>() - posts[i - 1]["t"].get<double>(), waits[i - 1]) << i;

  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_EQ(ProductLogLines(log, "lead-off KROC: 5 row(s) NOT switched").size(), 3u);
  EXPECT_EQ(ProductLogLines(log, "lead-off KROC: 5 row(s) ON (runway active for arrival)").size(), 4u);
  EXPECT_EQ(ChatMatching(run, "lead-off rows"),
            (std::vector<std::string>{"lead-off rows at KROC cannot be switched (HTTP 503) - retrying",
                                      "lead-off rows at KROC are switched again"}))
      << ::testing::PrintToString(run.ChatTexts());
}

TEST(RelSimEndToEnd, ALandingLightsTheEntrancesAndTheScreenDrawsTheirRows) {
  TempDir dir;
  KrocService kroc;
  kroc.service().act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"kind", "rel"},
                      {"token", kDemoToken}, {"callsign", "KROC_TWR"}});

  // On a 3° final at 140 kt, 25 s from the threshold at its one report.
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const double glide = std::tan(3.0 * kDegToRad) * 3.28084;
  json screen = KrocScreen();
  const LatLon centre = PlaceOn(r22, 700, 0);
  screen["centre"] = {centre.lat, centre.lon};
  screen["metresPerPixel"] = 1.5;

  json scenario = KrocScenario(2.0, {{"log", true}},
                               {{{"at", 1.0}, {"waitFor", WaitForProductLog("REL KROC/E-22 -> ON \\(served\\)")}},
                                {{"at", 1.6}, {"snapshot", "rel"}}});
  scenario["name"] = "KROC REL";
  scenario["screens"] = json::array({screen});
  scenario["traffic"] = json::array(
      {{{"callsign", "JBU401"},
        {"reportPeriod", 3600},
        {"flightPlan", {{"origin", "KBOS"}, {"destination", "KROC"}, {"type", "A320"}, {"wake", "M"},
                        {"arrivalRunway", "22"}, {"groundState", "ARR"}}},
        {"track", {Point(r22, -1800, 0, 140, 2100 * glide), Point(r22, 300, 29.2, 140, 0)}}}});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  ASSERT_EQ(run.Events("waitFor").size(), 1u);
  ASSERT_TRUE(run.Events("waitFor")[0]["ok"].get<bool>()) << run.Describe();

  const std::vector<std::string> switches = ProductLogLines(dir.File("run/plugin/varnoke.log"), "REL KROC -> ON");
  ASSERT_FALSE(switches.empty());
  EXPECT_EQ(switches[0], "REL KROC -> ON: A-04 A-22 A1 A3 C-22 E-22 N");

  const PngImage png = ReadPng(dir.File("run/screens/main-rel.png"));
  ASSERT_TRUE(png.ok());
  for (const char* lit : {"E-22", "N"}) EXPECT_TRUE(RowDrawn(png, screen, DrawnRow(lit))) << lit;
  // 10/28 is not claimed: its entrances stay dark.
  for (const RelAnchor& anchor : KrocRelAnchors()) {
    if (anchor.runways != std::vector<std::string>{"10/28"}) continue;
    const std::vector<LatLon> row = DrawnRow(anchor.id);
    for (std::size_t i = 1; i < row.size(); ++i) {
      const LatLon mid{(row[i - 1].lat + row[i].lat) / 2, (row[i - 1].lon + row[i].lon) / 2};
      const POINT at = ScreenPixel(screen, mid);
      if (at.x < 2 || at.y < 2 || at.x >= 1278 || at.y >= 798) continue;
      EXPECT_FALSE(ColourNear(png, at, 1, kRelRow)) << anchor.id;
    }
  }
}

// A callsign made of control bytes and line breaks reaches REL.log and
// THL.log inside its own line: no byte of it moves the cursor or starts a
// line that looks like a tick's time line.
TEST(RelSimEndToEnd, ACallsignCannotForgeLinesInTheTickLogs) {
  TempDir dir;
  KrocService kroc;
  for (const char* kind : {"rel", "thl"}) {
    kroc.service().act({{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"kind", kind},
                        {"token", kDemoToken}, {"callsign", "KROC_TWR"}});
  }
  // Rolling slowly down 22: near its entrances and in its strip.
  const std::string callsign =
      "DAL7\x1b[2K\r\n[00:00:00] REL tick (0 tgt)\n00:00:00  TICK RevaDirid  rwys=0  traffic=0\r";
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  json scenario = KrocScenario(3.0, {{"log", true}},
                               {{{"at", 0.1}, {"chat", ".vrn logrel"}},
                                {{"at", 0.1}, {"chat", ".vrn logthl"}},
                                {{"at", 1.0}, {"waitFor", {{"file", "REL.log"}, {"line", "DAL7"}, {"within", 60}}}},
                                {{"at", 1.0}, {"waitFor", {{"file", "THL.log"}, {"line", "DAL7"}, {"within", 60}}}},
                                {{"at", 1.1}, {"end", true}}});
  scenario["name"] = "KROC tick logs";
  scenario["traffic"] = json::array(
      {{{"callsign", callsign},
        {"flightPlan", {{"origin", "KROC"}, {"destination", "KBOS"}, {"type", "A320"}, {"wake", "M"},
                        {"departureRunway", "22"}, {"groundState", "DEPA"}}},
        {"track", {Point(r22, 500, 0, 10, 0), Point(r22, 800, 60, 10, 0)}}}});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  struct Log {
    const char* file;
    std::regex timeLine;
  } logs[] = {
      {"REL.log", std::regex(R"(\[\d\d:\d\d:\d\d\] REL tick \(\d+ tgt\))")},
      {"THL.log", std::regex(R"(\d\d:\d\d:\d\d  TICK RevaDirid  rwys=\d+  traffic=\d+)")},
  };
  for (const Log& log : logs) {
    SCOPED_TRACE(log.file);
    const std::string text = ReadFileOrEmpty(dir.File(std::string("run/plugin/") + log.file));
    ASSERT_FALSE(text.empty());
    bool callsignSeen = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      for (const char c : line) ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << line;
      // A line is a tick's time line, or begins with a blank.
      EXPECT_TRUE(std::regex_match(line, log.timeLine) || line.empty() || line.front() == ' ') << line;
      if (line.find("DAL7[2K[00:00:00] REL tick (0 tgt)00:00:00  TICK RevaDirid  rwys=0  traffic=0") !=
          std::string::npos) {
        callsignSeen = true;
      }
    }
    EXPECT_TRUE(callsignSeen) << text.substr(0, 2000);
  }
}

}  // namespace
