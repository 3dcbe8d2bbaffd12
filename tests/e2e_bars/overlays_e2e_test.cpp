// What stands around the bars at KROC, end to end: the lead-on lines of a
// bar whose lead-on choice is asked, by level in their colours; the REL rows
// the service has lit, and no others; and the glow of the hungarian style,
// which follows settings.json at the next refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sim/png_image.h"
#include "kroc.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// 800 x 600 px at 1 m per pixel around the bars N and A3.
json CloseScreen() {
  return {{"name", "main"},        {"width", 800},  {"height", 600},     {"offset", {0, 40}},
          {"centre", {43.1172, -77.6782}}, {"metresPerPixel", 1.0}, {"rotation", 0}};
}

const json& Holds() {
  static const json holds = ReadJsonFile(SampleAirports() + "/KROC/holds.json");
  return holds;
}

std::vector<LatLon> PointsOf(const json& points) {
  std::vector<LatLon> out;
  for (const json& p : points) out.push_back({p[0], p[1]});
  return out;
}

// The lights of a lead-on line as the plug-in draws them (its aligned
// lights when the map has them).
std::vector<LatLon> LeadOnLights(const std::string& id) {
  if (Holds()["esView"]["lead"].contains(id)) {
    const json& aligned = Holds()["esView"]["lead"][id];  // the points, or an object holding them
    return PointsOf(aligned.is_object() ? aligned["pts"] : aligned);
  }
  for (const json& line : Holds()["leadOn"])
    if (line["id"] == id) return PointsOf(line["lights"]);
  return {};
}

// A REL row moved by its bar's alignment.
std::vector<LatLon> RelRow(const std::string& id) {
  LatLon shift;
  for (const json& bar : Holds()["holds"]) {
    if (bar["id"] != id || !Holds()["esView"]["ids"].contains(id)) continue;
    const std::vector<LatLon> nodes = PointsOf(bar["nodes"]);
    const std::vector<LatLon> aligned = PointsOf(Holds()["esView"]["ids"][id]);
    for (const LatLon& p : aligned) shift = {shift.lat + p.lat / aligned.size(), shift.lon + p.lon / aligned.size()};
    for (const LatLon& p : nodes) shift = {shift.lat - p.lat / nodes.size(), shift.lon - p.lon / nodes.size()};
  }
  for (const json& anchor : Holds()["relAnchors"]) {
    if (anchor["id"] != id) continue;
    std::vector<LatLon> row = PointsOf(anchor["pts"]);
    for (LatLon& p : row) p = {p.lat + shift.lat, p.lon + shift.lon};
    return row;
  }
  return {};
}

// The pixel halfway between points i and i + 1.
POINT Halfway(const Projection& projection, const std::vector<LatLon>& points, std::size_t i) {
  return PositionToPixel(projection, (points[i].lat + points[i + 1].lat) / 2, (points[i].lon + points[i + 1].lon) / 2);
}

// Whether the colour shows within one pixel of `at` (a thin line passes its
// pixels by its own rule).
bool ShowsNear(const PngImage& image, POINT at, COLORREF colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (image.At(at.x + dx, at.y + dy) == colour) return true;
  return false;
}

COLORREF Dim(COLORREF c, int percent) {
  return RGB(GetRValue(c) * percent / 100, GetGValue(c) * percent / 100, GetBValue(c) * percent / 100);
}

TEST(KrocOverlaysEndToEnd, AnAskedBarShowsItsLeadOnLevelsAndOnlyLitRelRowsAreDrawn) {
  TempDir dir;
  KrocService kroc;
  kroc.service().act({{"action", "light"}, {"icao", "KROC"}, {"id", "REL-A3"}, {"on", true}});
  // A plain click on the lit N, whose lead-on lines are not chosen by
  // themselves, asks for the line and opens its mini window.
  json scenario = KrocScenario(4.0, {{"log", true}, {"barStyle", 0}, {"leadAuto", false}},
                               {{{"at", 1.0}, {"click", BarClick("main", "N")}}, {{"at", 1.2}, {"snapshot", "asked"}}});
  scenario["screens"] = json::array({CloseScreen()});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  ASSERT_FALSE(ProductLogLines(dir.File("run/plugin/varnoke.log"), "lead-on KROC").empty())
      << ReadFileOrEmpty(dir.File("run/plugin/varnoke.log"));

  const PngImage asked = ReadPng(dir.File("run/screens/main-asked.png"));
  ASSERT_TRUE(asked.ok());
  const Projection projection = ProjectionOf(CloseScreen());
  // Both lines dark: 1 px at 55 % of the colours of levels 1 and 2.
  const std::vector<LatLon> first = LeadOnLights("N-04");
  const std::vector<LatLon> second = LeadOnLights("N-22");
  ASSERT_GE(first.size(), 3u);
  ASSERT_GE(second.size(), 3u);
  const POINT firstEnd = Halfway(projection, first, first.size() - 2);
  const POINT secondEnd = Halfway(projection, second, second.size() - 2);
  EXPECT_TRUE(ShowsNear(asked, firstEnd, Dim(RGB(64, 200, 224), 55))) << ColourText(asked.At(firstEnd.x, firstEnd.y));
  EXPECT_TRUE(ShowsNear(asked, secondEnd, Dim(RGB(236, 166, 60), 55)))
      << ColourText(asked.At(secondEnd.x, secondEnd.y));
  // A3's lines end where N's do, but its window is not open: nothing of
  // them along their middle.
  const std::vector<LatLon> a3 = LeadOnLights("A3-04");
  const POINT a3Middle = Halfway(projection, a3, a3.size() / 2);
  EXPECT_FALSE(ShowsNear(asked, a3Middle, Dim(RGB(64, 200, 224), 55)));

  // The lit REL row of A3 in the REL colour; the dark one of N not at all.
  const COLORREF rel = RGB(232, 60, 60);
  const std::vector<LatLon> litRow = RelRow("A3");
  const std::vector<LatLon> darkRow = RelRow("N");
  ASSERT_GE(litRow.size(), 5u);
  EXPECT_TRUE(ShowsNear(asked, Halfway(projection, litRow, 3), rel));
  EXPECT_FALSE(ShowsNear(asked, Halfway(projection, darkRow, 3), rel));
}

TEST(KrocOverlaysEndToEnd, TheGlowFollowsSettingsJsonAtTheNextRefresh) {
  TempDir dir;
  KrocService kroc;
  auto settings = [](int strength) {
    return json{{"log", true},
                {"barStyle", 4},
                {"barColors", {{"hungarian", {{"glow", {{"strength", strength}, {"size", 200}}}}}}}};
  };
  // The shift-click on A-04 waits for the bars; the snapshots follow it.
  json scenario = KrocScenario(5.0, settings(100),
                               {{{"at", 1.0}, {"click", BarClick("main", "A-04", true)}},
                                {{"at", 1.1}, {"snapshot", "glow"}},
                                {{"at", 1.2}, {"pluginFiles", {{"settings.json", settings(0)}}}},
                                {{"at", 1.2}, {"chat", ".vrn reload"}},
                                {{"at", 1.8}, {"snapshot", "plain"}}});
  scenario["screens"] = json::array({CloseScreen()});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const PngImage glow = ReadPng(dir.File("run/screens/main-glow.png"));
  const PngImage plain = ReadPng(dir.File("run/screens/main-plain.png"));
  ASSERT_TRUE(glow.ok() && plain.ok());
  // Around the middle of the lit N, 4 to 6 px away (inside the glow on
  // either side, clear of the 3 px line): the glow made the pixels redder
  // than the host's picture under them, and it is gone after the change.
  std::vector<LatLon> n;
  for (const json& bar : Holds()["holds"])
    if (bar["id"] == "N") n = PointsOf(Holds()["esView"]["ids"].value("N", bar["nodes"]));
  const Projection projection = ProjectionOf(CloseScreen());
  const POINT middle = PositionToPixel(projection, n[1].lat, n[1].lon);
  int ring = 0;
  int redder = 0;
  for (int dy = -6; dy <= 6; ++dy) {
    for (int dx = -6; dx <= 6; ++dx) {
      if (dx * dx + dy * dy < 16 || dx * dx + dy * dy > 36) continue;
      const COLORREF before = glow.At(middle.x + dx, middle.y + dy);
      const COLORREF after = plain.At(middle.x + dx, middle.y + dy);
      if (after == RGB(255, 70, 56)) continue;  // the line itself, along the bar
      ++ring;
      if (GetRValue(before) > GetRValue(after) + 20) ++redder;
    }
  }
  EXPECT_GT(ring, 20);
  EXPECT_GT(redder, ring * 4 / 5) << redder << " of " << ring;
  EXPECT_EQ(plain.At(middle.x, middle.y), RGB(255, 70, 56)) << "the lit line stays";
}

}  // namespace
