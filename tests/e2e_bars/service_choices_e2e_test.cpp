// What the service decides for this controller's screens, through the
// simulated host: the lighting panel hiding every stop bar (and showing them
// again), and the region pinning the bar style over the controller's own,
// which the menu then refuses to change.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../e2e_menu/menu_e2e.h"
#include "../sim/png_image.h"
#include "kroc.h"
#include "support/temp_dir.h"

namespace service_choices_e2e {

using nlohmann::json;

int CountColour(const PngImage& picture, COLORREF colour) {
  int count = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) count += picture.At(x, y) == colour;
  return count;
}

// True once the sim has recorded the script step `step` in `hostLog`.
bool StepPlayed(const std::string& hostLog, int step) {
  return ReadFileOrEmpty(hostLog).find("\"script[" + std::to_string(step) + "]\"") != std::string::npos;
}

// Waits up to a minute for `done`, looking every 20 ms.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool LogHas(const std::string& logFile, const std::string& line) {
  for (const std::string& written : ProductLogLines(logFile))
    if (written == line) return true;
  return false;
}

// The pixels of `bar`'s box, grown by 8 px, as colour texts row by row.
std::vector<std::string> BarPixels(const PngImage& picture, const RECT& box) {
  std::vector<std::string> pixels;
  for (int y = box.top - 8; y <= box.bottom + 8; ++y)
    for (int x = box.left - 8; x <= box.right + 8; ++x) pixels.push_back(ColourText(picture.At(x, y)));
  return pixels;
}

// "t method path status" of every request the service logged, one a line.
std::string RequestList(const LocalService& service) {
  std::string list;
  for (const json& request : service.requests())
    list += std::to_string(request["t"].get<double>()) + " " + request["method"].get<std::string>() + " " +
            request["path"].get<std::string>() + " " + std::to_string(request["status"].get<int>()) + "\n";
  return list;
}

// Runs the scenario on a thread of its own while the test acts on the service.
class BackgroundRun {
 public:
  BackgroundRun(const KrocService& kroc, json scenario, std::string dir)
      : thread_([this, &kroc, scenario = std::move(scenario), dir = std::move(dir)] {
          run_ = kroc.Run(scenario, dir);
        }) {}
  ~BackgroundRun() {
    if (thread_.joinable()) thread_.join();
  }
  const SimRun& Finish() {
    thread_.join();
    return run_;
  }

 private:
  SimRun run_;
  std::thread thread_;
};

TEST(ServiceChoicesEndToEnd, TheLightingPanelHidesEveryStopBarAndShowsThemAgain) {
  TempDir dir;
  KrocService kroc;
  // The file says hidden; the service's first answer shows the bars. Once
  // they are drawn and clickable, A-04 is switched and the picture taken;
  // then the panel hides them again, and the run ends two timer calls after
  // the plug-in took that in.
  const json scenario =
      KrocScenario(60.0, {{"log", true}, {"barStyle", 0}, {"hideBars", true}},
                   {{{"at", 0.5}, {"click", BarClick("main", "A-04", true)}},
                    {{"at", 0.6}, {"snapshot", "shown"}},
                    {{"at", 0.7}, {"waitFor", WaitForProductLog("LCP: hide stop bars ON - no bar")}},
                    {{"at", 2.7}, {"end", true}}});
  kroc.service().act({{"action", "hideBars"}, {"on", false}});
  const std::string log = dir.File("run/plugin/varnoke.log");
  BackgroundRun background(kroc, scenario, dir.File("run"));
  ASSERT_TRUE(WaitFor([&] { return !kroc.service().RequestsTo("POST", "/api/status/KROC").empty(); }));
  kroc.service().act({{"action", "hideBars"}, {"on", true}});
  ASSERT_TRUE(WaitFor([&] { return LogHas(log, "LCP: hide stop bars ON - no bar, no clickspot on the scope"); }));
  const SimRun& run = background.Finish();
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  EXPECT_EQ(ProductLogLines(log, "LCP: "),
            (std::vector<std::string>{"LCP: hide stop bars OFF",
                                      "LCP: hide stop bars ON - no bar, no clickspot on the scope"}));
  const Projection projection = ProjectionOf(KrocScreen());
  const std::vector<KrocBar> bars = KrocBars();
  const PngImage shown = ReadPng(dir.File("run/screens/main-shown.png"));
  const PngImage hidden = ReadPng(dir.File("run/screens/main-final.png"));
  ASSERT_TRUE(shown.ok() && hidden.ok());
  // Every bar, this controller's runway's and the other one's: drawn while
  // shown, and no pixel of a bar's line colours left once hidden.
  int drawn = 0;
  for (const KrocBar& bar : bars) {
    const RECT box = PixelBox(projection, bar);
    drawn += BarPixels(shown, box) != BarPixels(hidden, box);
  }
  EXPECT_GE(drawn, 12) << "the 11 bars of 04/22 and B of 10/28 at least";
  EXPECT_GT(CountColour(shown, kLineOn), 0);
  EXPECT_EQ(CountColour(hidden, kLineOn), 0);
  EXPECT_EQ(CountColour(hidden, kLineOff), 0);
  const POINT b = Centre(PixelBox(projection, FindBar(bars, "B")));
  EXPECT_EQ(ColourText(shown.At(b.x, b.y)), ColourText(kLineOn)) << "the other controller's bar, lit";
  // Nothing is clickable once hidden, and the choice is kept for next time.
  EXPECT_TRUE(LastObjects(run, "main", 7001).empty());
  EXPECT_EQ(json::parse(ReadFileOrEmpty(dir.File("run/plugin/settings.json")))["hideBars"], true);
}

// The KROC tower run for the bar style: the bars once clickable, their
// picture taken 7.5 s later (clickable bars mean a pass with the token ran;
// the state push with it follows within its 5 s period, the pinned settings
// fetch right after it, and the next timer call applies them), then the menu's bar section opened and its style row
// clicked. With `until`, the run goes on until the product log has that
// line and ends two timer calls later.
json StyleScenario(int ownStyle, const std::string& until = "") {
  json script = {{{"at", 0.5}, {"click", BarClick("main", "A-04", true)}},
                 {{"at", 8.0}, {"snapshot", "style"}},
                 {{"at", 8.1}, {"click", ClickOn(7002, "vrn")}},
                 {{"at", 8.2}, {"click", ClickOn(7003, "sect\x1F" "bar")}},
                 {{"at", 8.3}, {"click", ClickOn(7003, "barvis")}},
                 {{"at", 8.4}, {"chat", ".vrn minzoom 25"}}};
  if (!until.empty()) {
    script.push_back({{"at", 8.5}, {"waitFor", WaitForProductLog(until)}});
    script.push_back({{"at", 10.5}, {"end", true}});
  }
  return KrocScenario(until.empty() ? 9.0 : 60.0, {{"log", true}, {"barStyle", ownStyle}, {"minZoom", 30}},
                      std::move(script));
}

TEST(ServiceChoicesEndToEnd, APinnedBarStyleIsDrawnRefusedToTheMenuAndLiftedAgain) {
  TempDir dir;
  // Reference: the controller's own style 3, nothing pinned.
  SimRun reference;
  {
    KrocService kroc;
    reference = kroc.Run(StyleScenario(3), dir.File("own3"));
    ASSERT_EQ(reference.exitCode, 0) << reference.Describe();
  }

  KrocService kroc;
  kroc.service().act({{"action", "vacc"},
                      {"rev", "v1"},
                      {"forced", {{"barStyle", {{"value", 3}}}, {"minZoom", {{"value", 20}}}}},
                      {"policies", {{{"name", "KROC region"}}}}});
  const std::string log = dir.File("run/plugin/varnoke.log");
  BackgroundRun background(kroc, StyleScenario(0, "vACC settings: lifted"), dir.File("run"));
  // Once the menu and the chat were tried, the region lifts its pins; the
  // run ends once the plug-in has taken that in.
  ASSERT_TRUE(WaitFor([&] { return StepPlayed(dir.File("run/host.jsonl"), 5); }));
  EXPECT_TRUE(LogHas(log, "vACC settings: rev v1, 2 forced by KROC region")) << "in force before the picture";
  kroc.service().act({{"action", "vacc"}, {"rev", nullptr}});
  ASSERT_TRUE(WaitFor([&] { return LogHas(log, "vACC settings: lifted"); }))
      << ReadFileOrEmpty(log) << RequestList(kroc.service());
  const SimRun& run = background.Finish();
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  EXPECT_EQ(ProductLogLines(log, "vACC settings: rev"),
            (std::vector<std::string>{"vACC settings: rev v1, 2 forced by KROC region"}));
  // Drawn in the pinned style 3, as the controller's own style 3 is.
  const Projection projection = ProjectionOf(KrocScreen());
  const PngImage pinned = ReadPng(dir.File("run/screens/main-style.png"));
  const PngImage own3 = ReadPng(dir.File("own3/screens/main-style.png"));
  const PngImage lifted = ReadPng(dir.File("run/screens/main-final.png"));
  ASSERT_TRUE(pinned.ok() && own3.ok() && lifted.ok());
  for (const char* id : {"A1", "B"}) {
    const RECT box = PixelBox(projection, FindBar(KrocBars(), id));
    EXPECT_EQ(BarPixels(pinned, box), BarPixels(own3, box)) << id << " in style 3";
    EXPECT_NE(BarPixels(lifted, box), BarPixels(pinned, box)) << id << " back in the own style";
  }
  const POINT b = Centre(PixelBox(projection, FindBar(KrocBars(), "B")));
  EXPECT_EQ(ColourText(lifted.At(b.x, b.y)), ColourText(kLineOn)) << "the own style 0 is a plain line";

  // The menu's style row and the chat changed nothing while pinned: the
  // reference run's click moved its own style on, the pinned one did not.
  const json referenceSettings = json::parse(ReadFileOrEmpty(dir.File("own3/plugin/settings.json")));
  EXPECT_EQ(referenceSettings["barStyle"], 4);
  EXPECT_EQ(referenceSettings["minZoom"], 25);
  const json saved = json::parse(ReadFileOrEmpty(dir.File("run/plugin/settings.json")));
  EXPECT_EQ(saved["barStyle"], 0) << "the controller's own style, never the pinned one";
  EXPECT_EQ(saved["minZoom"], 30);
  EXPECT_EQ(RefreshesOfClick(run, 4), 0) << "a pinned row's click does nothing";
  EXPECT_EQ(ChatLines(reference, "Declutter zoom set to 25 NM."), 1);
  EXPECT_EQ(ChatLines(run, "Declutter zoom set to 25 NM."), 0) << "refused without a word";
}

}  // namespace service_choices_e2e
