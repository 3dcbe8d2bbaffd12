// What a KROC tower controller sees of a THL in the simulated host: the
// claim's runway lists in the product log, the red alert in the chat with
// its sound, the marks on the radar screen while it is red and none once it
// is out, and THL.log. The departure stands lined up on 22; the hazard is a
// taxiing aircraft whose position reports stopped coming 30 m from the strip
// (its last report keeps it closing at 10 kt), so the red is anticipated
// whenever the plug-in gets there, and the claim's release puts it out. The
// same field known under a retired code (its sector file and the service
// both say UTTT, which the plug-in's alias table maps to UZTT) does the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../automation/automation_fixture.h"
#include "../sim/png_image.h"
#include "../sim/screen_pixel.h"
#include "e2e_bars/kroc.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

constexpr COLORREF kThlRed = RGB(255, 40, 40);
constexpr COLORREF kRing = RGB(255, 150, 40);
constexpr COLORREF kLabelFill = RGB(18, 20, 26);

json Point(const LatLon& p, double t, double heading, double knots) {
  return {{"t", t}, {"lat", p.lat}, {"lon", p.lon}, {"alt", 559}, {"hdg", heading}, {"gs", knots}};
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample airport's data under another code, in `airports`/<code>: the
// service's files as they are, the sector file's code changed.
void CopyKrocAs(const std::string& airports, const std::string& code) {
  namespace fs = std::filesystem;
  const std::string folder = airports + "/" + code;
  fs::create_directories(airports);
  fs::copy(SampleAirports() + "/KROC", folder, fs::copy_options::recursive);
  nlohmann::json sector = ReadJsonFile(folder + "/sector.json");
  sector["icao"] = code;
  std::ofstream(folder + "/sector.json") << sector.dump(1);
}

// A tower controller at `code` (KROC's layout) claims THL on 04/22; the
// departure stands lined up on 22 and the hazard closes in. `service`
// serves the airport under that code.
void ExpectAnticipatedRedUntilTheClaimGoes(const LocalService& service, const std::string& code,
                                           const std::string& sectorFile, const TempDir& dir) {
  service.act({{"action", "claim"}, {"icao", code}, {"runway", "04/22"}, {"kind", "thl"}, {"token", kDemoToken},
               {"callsign", "KROC_TWR"}});

  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const double strip = r22.halfWidth + 15.0;
  const LatLon dep = PlaceOn(r22, 60, 0);
  const LatLon taxiFrom = PlaceOn(r22, 700, -(strip + 30));  // right of the runway
  const LatLon taxiTo = PlaceOn(r22, 700, strip + 20);
  json screen = KrocScreen();
  const LatLon centre = PlaceOn(r22, 350, 0);
  screen["centre"] = {centre.lat, centre.lon};
  screen["metresPerPixel"] = 1.5;

  json scenario = KrocScenario(
      2.6, {{"log", true}, {"thlSound", true}},
      {{{"at", 1.0}, {"chat", ".vrn logthl"}},
       {{"at", 1.1}, {"waitFor", WaitForProductLog("THL " + code + "/22 -> ON")}},
       {{"at", 1.7}, {"snapshot", "red"}},
       {{"at", 1.8}, {"chat", ".vrn releaseall"}},
       {{"at", 1.9}, {"waitFor", WaitForProductLog("THL " + code + "/22 -> OFF")}},
       {{"at", 2.5}, {"snapshot", "off"}}});
  scenario["name"] = code + " THL";
  scenario["sector"] = json::array({sectorFile});
  scenario["screens"] = json::array({screen});
  scenario["traffic"] = json::array(
      {{{"callsign", "DAL1"},
        {"flightPlan", {{"origin", code}, {"destination", "KATL"}, {"type", "A321"}, {"wake", "M"},
                        {"departureRunway", "22"}, {"groundState", "DEPA"}}},
        {"track", {Point(dep, 0, r22.bearing, 0)}}},
       {{"callsign", "N512RC"},
        {"reportPeriod", 3600},
        {"flightPlan", {{"origin", code}, {"destination", "KBUF"}, {"type", "C172"}, {"wake", "L"},
                        {"groundState", "TAXI"}}},
        {"track", {{{"t", 0}, {"lat", taxiFrom.lat}, {"lon", taxiFrom.lon}, {"alt", 559}},
                   {{"t", 21}, {"lat", taxiTo.lat}, {"lon", taxiTo.lon}}}}}});
  SimRunOptions options;
  options.servicePort = service.port();
  options.caFile = service.caFile();
  const SimRun run = RunSim(scenario, dir.File("run"), options);
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // The claim chose both directions of 04/22; the release none.
  const std::vector<std::string> selections = ProductLogLines(dir.File("run/plugin/varnoke.log"), "THL runways");
  ASSERT_GE(selections.size(), 2u);
  EXPECT_NE(std::find(selections.begin(), selections.end(), "THL runways: " + code + "/04 " + code + "/22"),
            selections.end());
  EXPECT_EQ(selections.back(), "THL runways: (none enabled)");
  EXPECT_EQ(ProductLogLines(dir.File("run/plugin/varnoke.log"), "REL runways").back(),
            "REL runways: (none enabled)");
  // The runway data was asked for under the code the airport has here, and
  // no airport the controller does not know of is reported missing.
  EXPECT_FALSE(service.RequestsTo("GET", "/api/runways/" + code).empty());
  for (const SimChatLine& line : run.chat)
    EXPECT_EQ(line.text.find("Varnoke database"), std::string::npos) << line.text;

  // One alert, flashing, and one sound: the alert image from memory.
  std::vector<SimChatLine> alerts;
  for (const SimChatLine& line : run.chat)
    if (line.text.starts_with("THL 22 RED")) alerts.push_back(line);
  ASSERT_EQ(alerts.size(), 1u) << run.Describe();
  EXPECT_EQ(alerts[0].text, "THL 22 RED  DAL1 <- N512RC  (anticipated)");
  EXPECT_EQ(alerts[0].handler, "Varnoke");
  EXPECT_EQ(alerts[0].flags, (std::array<bool, 5>{true, true, false, true, false}));
  const std::vector<json> sounds = run.Events("sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]["bytes"], 37088);
  EXPECT_EQ(sounds[0]["flags"], 7);

  // The marks while red: the lit row along 22, the ring around the hazard,
  // the label beside the departure; none once it is out.
  const auto pixel = [&](const LatLon& p) { return ScreenPixel(screen, p); };
  const PngImage red = ReadPng(dir.File("run/screens/main-red.png"));
  const PngImage off = ReadPng(dir.File("run/screens/main-off.png"));
  ASSERT_TRUE(red.ok() && off.ok());
  for (double along : {150.0, 300.0, 500.0}) {
    EXPECT_TRUE(ColourNear(red, pixel(PlaceOn(r22, along, 0)), 1, kThlRed)) << along;
    EXPECT_FALSE(ColourNear(off, pixel(PlaceOn(r22, along, 0)), 1, kThlRed)) << along;
  }
  EXPECT_FALSE(ColourNear(red, pixel(PlaceOn(r22, 640, 0)), 1, kThlRed)) << "beyond the row";
  const POINT hazard = pixel(taxiFrom);
  bool ring = false;
  for (int angle = 0; angle < 360; angle += 15) {
    const POINT at{hazard.x + static_cast<LONG>(std::lround(9.5 * std::cos(angle * kDegToRad))),
                   hazard.y + static_cast<LONG>(std::lround(9.5 * std::sin(angle * kDegToRad)))};
    ring = ring || ColourNear(red, at, 1, kRing);
  }
  EXPECT_TRUE(ring);
  // The label left of the departure and above it, clear of its tag (on its
  // right) and of the row (below it).
  const POINT departure = pixel(dep);
  EXPECT_TRUE(ColourNear(red, {departure.x - 10, departure.y - 12}, 1, kLabelFill));
  EXPECT_FALSE(ColourNear(off, {departure.x - 10, departure.y - 12}, 1, kLabelFill));

  // THL.log while it was switched on: the ticks and the red runway.
  const std::string log = FileText(dir.File("run/plugin/THL.log"));
  EXPECT_NE(log.find("  TICK RevaDirid  rwys=2  traffic=2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("    THL " + code + "/22  ON   armed=DAL1  hazard=N512RC  ANTICIPATED\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("  <HAZARD,anticip>\n"), std::string::npos) << log;
}

TEST(ThlSimEndToEnd, AnAnticipatedRedIsAnnouncedSoundedAndDrawnUntilTheClaimGoes) {
  TempDir dir;
  KrocService kroc;
  ExpectAnticipatedRedUntilTheClaimGoes(kroc.service(), "KROC", SampleAirports() + "/KROC/sector.json", dir);
}

// UTTT is a retired code: the claims, the INOP keys and the runway records
// must all carry it as the sector file has it.
TEST(ThlSimEndToEnd, AnAirportUnderARetiredCodeGetsItsThlToo) {
  TempDir dir;
  CopyKrocAs(dir.File("airports"), "UTTT");
  LocalService::Options options;
  options.dataDir = dir.File("airports");
  const LocalService service(options);
  ExpectAnticipatedRedUntilTheClaimGoes(service, "UTTT", dir.File("airports/UTTT/sector.json"), dir);
}

}  // namespace
