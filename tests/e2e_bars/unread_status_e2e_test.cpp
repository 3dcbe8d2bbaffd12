// A stop bar whose light state was never read, through the simulated host
// with the real plug-in against the real local service. The service answers
// every read of KROC's light status with an error (its lane and the plain
// reads) while its map and claims come through: the bars of 04/22 are drawn
// as not known, and a click on A1, lit at the service, switches nothing and
// says why. Once the reads are answered again A1 is drawn lit, and a click
// switches it off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../sim/png_image.h"
#include "kroc.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// The grey of a bar whose light state is not known.
constexpr COLORREF kNotKnownGrey = RGB(176, 176, 184);

// The pixels of `colour` inside `box` (grown by `margin`).
int CountColourIn(const PngImage& picture, RECT box, int margin, COLORREF colour) {
  int count = 0;
  for (int y = box.top - margin; y <= box.bottom + margin; ++y)
    for (int x = box.left - margin; x <= box.right + margin; ++x) count += picture.At(x, y) == colour;
  return count;
}

TEST(UnreadStatusClickEndToEnd, ABarOfAnAirportWhoseStatusWasNeverReadIsDrawnNotKnownAndTakesNoClick) {
  TempDir dir;
  KrocService kroc;
  for (const char* path : {"/api/es/poll/KROC", "/api/status/KROC"}) {
    kroc.service().addFault({{"method", "GET"}, {"path", path}, {"count", 1000000}, {"status", 500}});
  }
  // Each snapshot comes a refresh period (0.5 s) after what it must show.
  const json scenario = KrocScenario(
      3.0, {{"log", true}, {"barStyle", 0}},
      {{{"at", 0.5}, {"click", BarClick("main", "A1")}},
       {{"at", 0.6}, {"waitFor", WaitForProductLog("bar\\(left-click\\) KROC/A1 refused: light status not read yet")}},
       {{"at", 1.2}, {"snapshot", "unread"}},
       // The test answers the reads again once that picture is written.
       {{"at", 1.3}, {"waitFor", WaitForProductLog("light status KROC: read - its bars show the service's state")}},
       {{"at", 1.9}, {"snapshot", "read"}},
       {{"at", 2.0}, {"click", BarClick("main", "A1")}},
       {{"at", 2.1}, {"waitFor", WaitForProductLog("status POST KROC/A1 -> OFF ok")}},
       {{"at", 2.2}, {"end", true}}});
  std::atomic<bool> runEnded{false};
  std::atomic<std::uint64_t> answeredFrom{0};
  std::thread service([&] {
    const std::string unread = dir.File("run/screens/main-unread.png");
    for (int i = 0; i < 12000 && !runEnded.load() && !std::filesystem::exists(unread); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    answeredFrom = kroc.service().lastSeq();
    kroc.service().clearFaults();
  });
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  runEnded = true;
  service.join();
  const std::string log = dir.File("run/plugin/varnoke.log");
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << ReadFileOrEmpty(log);

  // Nothing was sent while A1's state was a guess; the one command is the
  // clear after the read.
  std::vector<std::string> bodies;
  for (const json& request : kroc.service().RequestsTo("POST", "/api/status/KROC")) {
    bodies.push_back(request["body"]);
    EXPECT_GT(request["seq"].get<std::uint64_t>(), answeredFrom.load()) << "sent before the status was read";
  }
  EXPECT_EQ(bodies, std::vector<std::string>{R"({"id":"A1","on":false})"});
  int told = 0;
  for (const SimChatLine& line : run.chat) told += line.text == "light status of KROC not known yet - try again in a moment";
  EXPECT_EQ(told, 1) << ::testing::PrintToString(run.ChatTexts());
  EXPECT_EQ(ProductLogLines(log, "bar("), (std::vector<std::string>{"bar(left-click) KROC/A1 refused: light status not read yet",
                                                                    "bar(left-click) KROC/A1 -> OFF"}));

  const PngImage unreadPicture = ReadPng(dir.File("run/screens/main-unread.png"));
  const PngImage readPicture = ReadPng(dir.File("run/screens/main-read.png"));
  ASSERT_TRUE(unreadPicture.ok() && readPicture.ok());
  const RECT a1 = PixelBox(ProjectionOf(KrocScreen()), FindBar(KrocBars(), "A1"));
  // Not known: grey dashes, neither lit nor dark.
  EXPECT_GT(CountColourIn(unreadPicture, a1, 2, kNotKnownGrey), 0);
  EXPECT_EQ(CountColourIn(unreadPicture, a1, 2, kLineOn), 0);
  EXPECT_EQ(CountColourIn(unreadPicture, a1, 2, kLineOff), 0);
  // Read: lit, as the service has it.
  const POINT centre = Centre(a1);
  EXPECT_EQ(ColourText(readPicture.At(centre.x, centre.y)), ColourText(kLineOn));
  EXPECT_EQ(CountColourIn(readPicture, a1, 2, kNotKnownGrey), 0);
}

}  // namespace
