// What a controller at KROC sees of the stop bars: every bar of a runway
// claimed for this controller registered for clicks where it is drawn, lit
// bars in the "on" colour of the style, a clicked bar in the "off" colour,
// and nothing while the screen is zoomed out beyond "minZoom".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "../sim/png_image.h"
#include "kroc.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

TEST(KrocBarsEndToEnd, EveryBarOfAClaimedRunwayIsRegisteredAndAClickTurnsItsColourOff) {
  TempDir dir;
  KrocService kroc;
  // The shift-click waits until the map registered the bars; the snapshot
  // after it shows them all lit but that one; then A1 is clicked, and the run
  // ends once the service has answered both switches.
  const json scenario =
      KrocScenario(1.5, {{"log", true}, {"barStyle", 0}},
                   {{{"at", 1.0}, {"click", BarClick("main", "A-04", true)}},
                    {{"at", 1.1}, {"snapshot", "lit"}},
                    {{"at", 1.2}, {"click", BarClick("main", "A1")}},
                    {{"at", 1.3}, {"waitFor", WaitForProductLog("status POST KROC/A-04 -> OFF ok")}},
                    {{"at", 1.3}, {"waitFor", WaitForProductLog("status POST KROC/A1 -> OFF ok")}}});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const Projection projection = ProjectionOf(KrocScreen());
  const std::vector<KrocBar> bars = KrocBars();
  std::set<std::string> expected;
  for (const KrocBar& bar : bars) {
    const bool mine = std::find(bar.runways.begin(), bar.runways.end(), "04/22") != bar.runways.end();
    const bool plainNoEntry = bar.noentry && (bar.type.empty() || bar.type == "bar");
    if (mine && !plainNoEntry) expected.insert(KrocKey(bar.id));
  }
  ASSERT_EQ(expected.size(), 11u);

  std::set<std::string> registered;
  for (const json& object : LastObjects(run, "main", 7001)) {
    const std::string id = object["id"];
    registered.insert(id);
    const RECT box = PixelBox(projection, FindBar(bars, id.substr(5)));
    EXPECT_EQ(object["area"], json::array({box.left - 6, box.top - 6, box.right + 6, box.bottom + 6})) << id;
    EXPECT_EQ(object["movable"], false);
    EXPECT_EQ(object["message"], "");
  }
  EXPECT_EQ(registered, expected);

  const PngImage lit = ReadPng(dir.File("run/screens/main-lit.png"));
  const PngImage final = ReadPng(dir.File("run/screens/main-final.png"));
  ASSERT_TRUE(lit.ok() && final.ok());
  const POINT a1 = Centre(PixelBox(projection, FindBar(bars, "A1")));
  EXPECT_EQ(ColourText(lit.At(a1.x, a1.y)), ColourText(kLineOn)) << "A1 lit before its click";
  EXPECT_EQ(ColourText(final.At(a1.x, a1.y)), ColourText(kLineOff)) << "A1 dark after it";
  // A bar of the other controller's runway stays lit, in the same "on".
  const POINT b = Centre(PixelBox(projection, FindBar(bars, "B")));
  EXPECT_EQ(ColourText(final.At(b.x, b.y)), ColourText(kLineOn));
  const KrocBar& a04 = FindBar(bars, "A-04");
  const POINT a04End = PositionToPixel(projection, a04.points[0].lat, a04.points[0].lon);
  EXPECT_EQ(ColourText(lit.At(a04End.x, a04End.y)), ColourText(kLineOff));

  // Both switches reached the service, which took them.
  std::vector<std::string> bodies;
  for (const json& request : kroc.service().RequestsTo("POST", "/api/status/KROC")) {
    bodies.push_back(request["body"]);
    EXPECT_EQ(request["status"], 200);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"A-04","on":false})", R"({"id":"A1","on":false})"}));
}

// The metres per pixel at which the plug-in measures a `width` px wide
// screen `nm` nautical miles across its middle row, as the host converts.
double MetresPerPixelFor(double nm, int width, int height) {
  json screen = KrocScreen();
  screen["width"] = width;
  screen["height"] = height;
  screen["metresPerPixel"] = 1.0;
  const Projection unit = ProjectionOf(screen);
  RevaDiridPlugIn::CPosition left, right;
  PixelToPosition(unit, POINT{0, height / 2}, &left.m_Latitude, &left.m_Longitude);
  PixelToPosition(unit, POINT{width, height / 2}, &right.m_Latitude, &right.m_Longitude);
  return nm / left.DistanceTo(right);
}

TEST(KrocBarsEndToEnd, NoBarIsDrawnOrRegisteredWhileTheScreenIsWiderThanMinZoom) {
  TempDir dir;
  KrocService kroc;
  // Each screen logs its width at its first refresh (the main screen's, 2.35
  // NM, before the settings were read; held until they switched the log on).
  json wide = KrocScreen("wide");
  wide["width"] = 1000;
  wide["height"] = 600;
  wide["metresPerPixel"] = MetresPerPixelFor(31.0, 1000, 600);
  json narrow = wide;
  narrow["name"] = "narrow";
  narrow["metresPerPixel"] = MetresPerPixelFor(29.999, 1000, 600);
  const json scenario = KrocScenario(4.0, {{"log", true}, {"minZoom", 30}},
                                     {{{"at", 1.2}, {"openScreen", wide}},
                                      {{"at", 1.2}, {"openScreen", narrow}},
                                      {{"at", 1.3}, {"click", BarClick("narrow", "A-04", true)}},
                                      {{"at", 1.4}, {"snapshot", "after"}}});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  EXPECT_GE(LastObjects(run, "narrow", 7001).size(), 11u);
  // Every refresh of the wide screen, also those after the map registered
  // the bars on the narrow one, has none.
  for (const json& event : run.Events("screenObjects")) {
    if (event["screen"] != "wide") continue;
    for (const json& object : event["objects"]) EXPECT_NE(object["type"], 7001) << event.dump();
  }
  std::vector<std::string> widths = ProductLogLines(dir.File("run/plugin/varnoke.log"), "screen width");
  std::erase(widths, "screen width 2.35 NM (minZoom 30)");
  EXPECT_EQ(widths, (std::vector<std::string>{"screen width 31.00 NM (minZoom 30)", "screen width 30.00 NM (minZoom 30)"}));
}

// Another controller switches bar B of runway 10/28 at the service: the
// airport's poll lane, held at the service, brings the change, the log says
// so, and the next picture shows B in the "off" colour. The switch is made
// from the test once the first picture is written, so nothing races it.
TEST(KrocBarsEndToEnd, ABarSwitchedElsewhereShowsInItsNewColourOnTheNextPicture) {
  TempDir dir;
  KrocService kroc;
  // The click waits until the bars are drawn and registered; a picture
  // shows what the last refresh drew, so each snapshot comes a refresh
  // period (0.5 s) after what it must show.
  const json scenario =
      KrocScenario(2.5, {{"log", true}, {"barStyle", 0}},
                   {{{"at", 0.5}, {"click", BarClick("main", "A-04", true)}},
                    {{"at", 0.6}, {"waitFor", WaitForProductLog("es poll: lane owns KROC")}},
                    {{"at", 1.3}, {"snapshot", "before"}},
                    {{"at", 1.4}, {"waitFor", WaitForProductLog("bar\\(elsewhere\\) KROC/B -> OFF")}},
                    {{"at", 2.1}, {"snapshot", "after"}}});
  // A run that ends before its first picture ends the wait too, so the
  // test reports it at once.
  std::atomic<bool> runEnded{false};
  std::thread otherController([&] {
    const std::string before = dir.File("run/screens/main-before.png");
    for (int i = 0; i < 6000 && !runEnded.load() && !std::filesystem::exists(before); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kroc.service().act({{"action", "light"}, {"icao", "KROC"}, {"id", "B"}, {"on", false}});
  });
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  runEnded = true;
  otherController.join();
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << kroc.service().RequestTrail();

  const PngImage before = ReadPng(dir.File("run/screens/main-before.png"));
  const PngImage after = ReadPng(dir.File("run/screens/main-after.png"));
  ASSERT_TRUE(before.ok() && after.ok());
  const POINT b = Centre(PixelBox(ProjectionOf(KrocScreen()), FindBar(KrocBars(), "B")));
  EXPECT_EQ(ColourText(before.At(b.x, b.y)), ColourText(kLineOn));
  EXPECT_EQ(ColourText(after.At(b.x, b.y)), ColourText(kLineOff));
  // The plug-in sent nothing for B: the change came from the service.
  for (const json& request : kroc.service().RequestsTo("POST", "/api/status/KROC")) {
    EXPECT_EQ(request["body"], R"({"id":"A-04","on":false})");
  }
  EXPECT_EQ(ProductLogLines(dir.File("run/plugin/varnoke.log"), "bar(elsewhere)"),
            std::vector<std::string>{"bar(elsewhere) KROC/B -> OFF"});
}

}  // namespace
