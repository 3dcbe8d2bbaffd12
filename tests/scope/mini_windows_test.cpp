// The lead-on mini windows: their geometry (turn, projection, placement and
// stacking, hit areas) and the windows as drawn on a screen of the fake
// host: what they show, what they register, when they are not drawn, and
// the sector shapes they read once per airport.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "lead_on_fixture.h"
#include "scope/lead_on_geometry.h"
#include "scope/mini_window_layout.h"
#include "scope/mini_windows.h"
#include "state/geometry.h"

namespace {

using gdirecord::Call;
using gdirecord::Shape;

constexpr double kDegree = 3.141592653589793 / 180.0;

TEST(MiniWindowLayout, TheTurnFollowsNorthOnTheScreen) {
  // The second pixel lies a step north of the first. North straight up means no turn, cos 1 and
  // sin 0; north to the right means a quarter turn clockwise, cos 0 and sin 1.
  const ScreenTurn up = TurnFromNorthStep({100, 100}, {100, 60});
  EXPECT_NEAR(up.cos, 1.0, 1e-12);
  EXPECT_NEAR(up.sin, 0.0, 1e-12);
  const ScreenTurn right = TurnFromNorthStep({100, 100}, {140, 100});
  EXPECT_NEAR(right.cos, 0.0, 1e-12);
  EXPECT_NEAR(right.sin, 1.0, 1e-12);
  // Both points fall on one pixel, so the step has no direction and no length to divide by; the
  // view then stays unturned.
  const ScreenTurn none = TurnFromNorthStep({100, 100}, {100, 100});
  EXPECT_EQ(none.cos, 1.0);

  // North to the right: a point north of the bar is drawn right of its
  // centre, one east of it below.
  const std::vector<LatLon> bar{{50.0, 8.0}, {50.0, 8.0002}};
  const MiniWindowProjection view = ProjectAroundBar(bar, {}, right, POINT{0, 0});
  const POINT north = view.Project({view.centre.lat + 0.0003, view.centre.lon});
  const POINT east = view.Project({view.centre.lat, view.centre.lon + 0.0003});
  EXPECT_GT(north.x, view.origin.x);
  EXPECT_EQ(north.y, view.origin.y);
  EXPECT_EQ(east.x, view.origin.x);
  EXPECT_GT(east.y, view.origin.y);
}

TEST(MiniWindowLayout, TheViewCoversTheBarAndItsNearLinesOnly) {
  // Metres in a degree of longitude at 50 degrees north, about 71,555. The bar below is centred on
  // 8.0, so east(100) lies 100 m from its middle.
  const double metresLon = std::cos(50.0 * kDegree) * 111320.0;
  auto east = [&](double metres) { return LatLon{50.0, 8.0 + metres / metresLon}; };
  const std::vector<LatLon> bar{east(-10), east(10)};
  const struct {
    const char* name;
    std::vector<std::vector<LatLon>> lines;
    // Half the view is the distance to the farthest point within 220 m, at least 60 m, plus 15
    // percent: 100 m gives 115. A point at 300 m is left out, not cut to 220, so the 60 m floor
    // applies again.
    double halfBox;
  } cases[] = {
      {"a short bar alone: 60 m at least", {}, 60 * 1.15},
      {"a line to 100 m", {{east(0), east(100)}}, 100 * 1.15},
      {"a line beyond 220 m does not widen", {{east(0), east(300)}}, 60 * 1.15},
      {"a line to 219 m", {{east(219)}}, 219 * 1.15},
  };
  for (const auto& c : cases) {
    const MiniWindowProjection view = ProjectAroundBar(bar, c.lines, ScreenTurn{}, POINT{10, 20});
    EXPECT_NEAR(view.halfBoxMetres, c.halfBox, 1e-6) << c.name;
    // Half the box fills 74 px, so 69 m gives about 1.07 px per metre. The bar's centre is drawn
    // 105 px right of the window's corner and 104 px below it, here at (115, 124).
    EXPECT_NEAR(view.pixelsPerMetre, 74.0 / c.halfBox, 1e-9) << c.name;
    EXPECT_EQ(view.origin.x, 115);
    EXPECT_EQ(view.origin.y, 124);
  }
}

TEST(MiniWindowLayout, WindowsStackBesideTheirBarsInsideTheRadarArea) {
  const RECT area{0, 0, 800, 600};
  // Each call adds its window to this list and reads it to stack the next one, so the order of the
  // calls decides the places.
  std::vector<RECT> placed;
  // Beside the bar; a second at the same anchor below the first, 8 px apart.
  EXPECT_EQ(PlaceMiniWindow(area, {100, 100}, {0, 0}, placed).y, 116);
  const POINT second = PlaceMiniWindow(area, {100, 100}, {0, 0}, placed);
  EXPECT_EQ(second.x, 116);
  // The first window starts 16 px right of and below the anchor and is 190 px high, so the next
  // free top is 314.
  EXPECT_EQ(second.y, 116 + 190 + 8);
  // One placed by hand stays where it was put, over the others.
  const POINT byHand = PlaceMiniWindow(area, {100, 100}, {0, 10}, placed);
  // An offset other than zero turns stacking off: 100 + 16 + 10 = 126, across the first window.
  // The window still joins the list.
  EXPECT_EQ(byHand.y, 126);
  EXPECT_EQ(placed.size(), 3u);

  std::vector<RECT> none;
  // Starting at 790 + 16 the window would leave the area, so it is pulled back until 2 px remain
  // at the edge; for the height that is 600 - 190 - 2 = 408.
  const POINT nearCorner = PlaceMiniWindow(area, {790, 590}, {0, 0}, none);
  EXPECT_EQ(nearCorner.x, 800 - 238);
  EXPECT_EQ(nearCorner.y, 600 - 192);
  const POINT draggedOut = PlaceMiniWindow(area, {10, 10}, {-500, -500}, none);
  EXPECT_EQ(draggedOut.x, 2);
  EXPECT_EQ(draggedOut.y, 2);
  // The list already holds a window at (2, 2), so stacking asks for 2 + 190 + 8 = 200, while the
  // limits at the right and bottom of a 100 px area are negative. The left and top margins must
  // therefore be applied last.
  const POINT tooSmall = PlaceMiniWindow(RECT{0, 0, 100, 100}, {50, 50}, {0, 0}, none);
  EXPECT_EQ(tooSmall.x, 2) << "the left and top margins win";
  EXPECT_EQ(tooSmall.y, 2) << "also over the windows it would stack below";

  // The line's box grows by 6 px on each side and is then cut to the view: top 144 and right 156
  // remain, while left 84 becomes 101 and bottom 306 becomes 286.
  const RECT hit = MiniLineHitArea({100, 100}, RECT{90, 150, 150, 300});
  EXPECT_EQ(hit.left, 101);
  EXPECT_EQ(hit.top, 144);
  EXPECT_EQ(hit.right, 156);
  EXPECT_EQ(hit.bottom, 286);
  const RECT outside = MiniLineHitArea({100, 100}, RECT{400, 150, 450, 160});
  EXPECT_LE(outside.right, outside.left);
}

// A host whose sector holds GEO lines and REGIONS, counting its reads, with
// a plug-in object for the screens.
class SectorHost : public ScreenFakeHost {
 public:
  // A shape's address serves as its host handle, so these lists must not change while a reader
  // walks them.
  std::deque<std::vector<LatLon>> geo;
  std::deque<std::vector<LatLon>> regions;
  int firstReads = 0;
  BareHostPlugIn* plugIn = nullptr;

  RevaDiridPlugIn::CPlugIn* ScreenPlugIn(const RevaDiridPlugIn::CRadarScreen*) override { return plugIn; }
  RevaDiridPlugIn::HostHandle SectorElementFirst(int type) override {
    // Counted before the type is looked at, so a walk over any kind of sector element shows in the
    // count.
    ++firstReads;
    std::deque<std::vector<LatLon>>* list = ListOf(type);
    if (!list) return FakeHost::SectorElementFirst(type);
    return list->empty() ? nullptr : &list->front();
  }
  RevaDiridPlugIn::HostHandle SectorElementNext(RevaDiridPlugIn::HostHandle previous, int type) override {
    std::deque<std::vector<LatLon>>* list = ListOf(type);
    if (!list) return FakeHost::SectorElementNext(previous, type);
    // The previous shape is found by its address. The last one has no successor and falls through
    // to null, which ends the walk.
    for (std::size_t i = 0; i + 1 < list->size(); ++i)
      if (&(*list)[i] == previous) return &(*list)[i + 1];
    return nullptr;
  }
  bool ElementPosition(RevaDiridPlugIn::HostHandle h, int index, double* lat, double* lon) override {
    // A handle does not tell its type, so both lists are searched; one found in neither goes to
    // the base class.
    for (auto* list : {&geo, &regions})
      for (const std::vector<LatLon>& shape : *list)
        if (&shape == h) {
          // False tells the reader that the shape has no such point; lat and lon stay untouched.
          if (index < 0 || index >= static_cast<int>(shape.size())) return false;
          *lat = shape[index].lat;
          *lon = shape[index].lon;
          return true;
        }
    return FakeHost::ElementPosition(h, index, lat, lon);
  }

 private:
  // Null means that the type is left to the base class.
  std::deque<std::vector<LatLon>>* ListOf(int type) {
    if (type == RevaDiridPlugIn::SECTOR_ELEMENT_GEO) return &geo;
    if (type == RevaDiridPlugIn::SECTOR_ELEMENT_REGIONS) return &regions;
    return nullptr;
  }
};

// Puts a SectorHost in place of the base fixture's host and fills the map with three bars; B1 is
// lit and has two lines, of four and of two lights. A test opens windows with Open, calls Draw,
// then reads what was registered and recorded.
class MiniWindows : public LeadOnWindowTest {
 protected:
  MiniWindows() {
    // Both hosts need the same scale, because the tests take positions from host_.At while the
    // drawing runs on sector_.
    sector_.scale = host_.scale;
    sector_.plugIn = &plugIn_;
    RevaDiridPlugIn::InstallHostServices(&sector_);
    leadShow.store(2);
    StopBar lit = PixelBar("B1", {{100, 60}, {140, 60}});
    lit.on = true;
    SetMap({lit, PixelBar("B2", {{100, 200}, {140, 200}}), PixelBar("B3", {{300, 200}, {340, 200}})},
           {PixelLine("B1", "B1-1", {{110, 60}, {110, 40}, {110, 20}, {110, 0}}),
            PixelLine("B1", "B1-2", {{130, 60}, {150, 40}}, "")});
  }
  // The installed services point at sector_, a member of this class, so host_ must be back in
  // place before sector_ is destroyed.
  ~MiniWindows() override { RevaDiridPlugIn::InstallHostServices(&host_); }

  static void Open(std::initializer_list<const char*> bars) {
    Locked([&] {
      // The largest possible deadline keeps these windows from expiring; a test that wants expiry
      // sets its own.
      for (const char* bar : bars)
        leadOnMiniWindows[Key({"EDDF", bar})] = LeadOnMiniWindow{std::numeric_limits<std::int64_t>::max(), false, false};
      return 0;
    });
  }
  // Empties both registers first, so what a test finds comes from this drawing alone. A pointer
  // from Find does not outlive the next Draw.
  std::vector<Call> Draw() {
    sector_.objects.clear();
    screen_->leadOnPolygons.clear();
    gdirecord::Start(dc_);
    DrawMiniWindows(*screen_, dc_);
    return gdirecord::Stop(dc_);
  }
  std::vector<std::string> Ids(int type) const {
    std::vector<std::string> ids;
    for (const ScreenFakeHost::Object& object : sector_.objects)
      if (object.type == type) ids.push_back(object.id);
    return ids;
  }
  const ScreenFakeHost::Object* Find(const std::string& id) const {
    for (const ScreenFakeHost::Object& object : sector_.objects)
      if (object.id == id) return &object;
    return nullptr;
  }
  // Copies the place out under the lock; at() throws for a window that was never placed.
  static MiniWindowPlace PlaceOf(const char* bar) {
    return Locked([&] { return miniWindowPlaces.at(Key({"EDDF", bar})); });
  }

  BareHostPlugIn plugIn_;
  SectorHost sector_;
};

TEST_F(MiniWindows, AWindowShowsItsBarLinesAndTrafficAndRegistersItsParts) {
  Open({"B1"});
  Locked([] {
    leadOnSubjects[Key({"EDDF", "B1"})] = "DLH4";
    LeadOnLine& first = leadOnLines[0];
    first.evalOn = true;
    first.evalCode = 2;  // two lights passed
    ++changeCounter;
    return 0;
  });
  FakeTarget near;
  near.callsign = "DLH4";
  const LatLon at = host_.At(120, 70);
  near.lat = at.lat;
  near.lon = at.lon;
  // A copy moved by 0.01 degrees of latitude, about 1.1 km, while half a view is at most 220 *
  // 1.15 = 253 m.
  FakeTarget far = near;
  far.callsign = "AFR9";
  far.lat += 0.01;  // a kilometre away
  sector_.targets = {near, far};
  const std::vector<Call> calls = Draw();

  // Beside the bar's first point.
  const MiniWindowPlace place = PlaceOf("B1");
  // B1 starts at (100, 60), and the window 16 px further both ways.
  EXPECT_EQ(place.corner.x, 116);
  EXPECT_EQ(place.corner.y, 76);
  EXPECT_EQ(place.home.x, 116);
  const int left = place.corner.x, top = place.corner.y;
  const std::string key = Key({"EDDF", "B1"});
  EXPECT_EQ(Ids(7010), (std::vector<std::string>{Key({"lmd", "EDDF", "B1"})}));
  EXPECT_TRUE(Find(Key({"lmd", "EDDF", "B1"}))->movable);
  const ScreenFakeHost::Object* close = Find(Key({"lmc", "EDDF", "B1"}));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->area.left, left + 218);
  EXPECT_EQ(close->area.right, left + 235);
  // Ids keeps the order of registration: close box, lines, buttons. The numbers in these ids count
  // from 0, whereas kind in leadOnPolygons counts from 1.
  EXPECT_EQ(Ids(7003), (std::vector<std::string>{Key({"lmc", "EDDF", "B1"}), Key({"lmp", "EDDF", "B1", "0"}),
                                                 Key({"lmp", "EDDF", "B1", "1"}), Key({"lmb", "EDDF", "B1", "0"}),
                                                 Key({"lmb", "EDDF", "B1", "1"})}));
  const ScreenFakeHost::Object* button = Find(Key({"lmb", "EDDF", "B1", "1"}));
  EXPECT_EQ(button->area.left, left + 213);
  EXPECT_EQ(button->area.top, top + 48);
  EXPECT_EQ(button->area.bottom, top + 68);

  const std::vector<Call> texts = CallsOf(calls, Shape::kText);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, "B1 | 25C | DLH4");
  std::vector<std::string> shown;
  for (const Call& text : texts) shown.push_back(text.text);
  // The title is one longer text and cannot satisfy this search for exactly "DLH4", so the match
  // must be a text of its own.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "DLH4"), shown.end()) << "the aircraft by the bar";
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "AFR9"), shown.end()) << "the one a kilometre away";

  // Line 1 lit: thin and dim over the two lights passed, then 4 px bright.
  std::vector<Call> lineSegments;
  for (const Call& call : CallsOf(calls, Shape::kLine))
    if (call.pen.colour == LevelColour(1) || call.pen.colour == DimColour(LevelColour(1), 45))
      lineSegments.push_back(call);
  ASSERT_EQ(lineSegments.size(), 3u);
  EXPECT_EQ(lineSegments[0].pen.width, 1);
  EXPECT_EQ(lineSegments[1].pen.width, 1);
  EXPECT_EQ(lineSegments[2].pen.width, 4);
  EXPECT_EQ(lineSegments[2].pen.colour, LevelColour(1));
  // Line 2 dark: 2 px, dimmed.
  bool darkLine = false;
  for (const Call& call : CallsOf(calls, Shape::kLine))
    darkLine = darkLine || (call.pen.colour == DimColour(LevelColour(2), 60) && call.pen.width == 2);
  EXPECT_TRUE(darkLine);

  // The lines as drawn, for the click that picks the nearest.
  ASSERT_EQ(screen_->leadOnPolygons.size(), 2u);
  EXPECT_EQ(screen_->leadOnPolygons[0].id, key);
  EXPECT_EQ(screen_->leadOnPolygons[1].kind, 2);
  EXPECT_EQ(screen_->leadOnPolygons[0].points.size(), 4u);

  EXPECT_EQ(Pixel(left + 230, top + 180), RGB(22, 26, 34)) << "background below the buttons";
  EXPECT_EQ(Pixel(left, top + 100), RGB(110, 110, 114)) << "border";
  EXPECT_EQ(Pixel(left + 210, top + 170), RGB(60, 66, 76)) << "separator";
}

TEST_F(MiniWindows, AtMostFourAreDrawnAndOnlyWhileShownAsMiniWindows) {
  // Five bars on the same pixels share one anchor, so their windows have to stack.
  SetMap({PixelBar("B1", {{10, 10}, {20, 10}}), PixelBar("B2", {{10, 10}, {20, 10}}),
          PixelBar("B3", {{10, 10}, {20, 10}}), PixelBar("B4", {{10, 10}, {20, 10}}),
          PixelBar("B5", {{10, 10}, {20, 10}}), PixelBar("B6", {{10, 10}})},
         {});
  sector_.radarArea = RECT{0, 0, 800, 600};
  // Opened in reverse, yet drawn from B1 on: the order of the keys, not of opening, decides which
  // four are drawn.
  Open({"B5", "B4", "B3", "B2", "B1"});
  leadShow.store(1);
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(Locked([] { return leadOnMiniWindows.size(); }), 5u) << "kept while not shown";

  leadShow.store(2);
  Draw();
  EXPECT_EQ(Ids(7010), (std::vector<std::string>{Key({"lmd", "EDDF", "B1"}), Key({"lmd", "EDDF", "B2"}),
                                                 Key({"lmd", "EDDF", "B3"}), Key({"lmd", "EDDF", "B4"})}));
  // Stacked down from the same anchor, each 8 px below the one before.
  EXPECT_EQ(PlaceOf("B2").corner.y, PlaceOf("B1").corner.y + 198);

  // A bar of a single point draws no window and takes no place.
  Locked([] { return leadOnMiniWindows.erase(Key({"EDDF", "B1"})); });
  Open({"B6"});
  Draw();
  EXPECT_EQ(Ids(7010).size(), 4u);
  EXPECT_EQ(Ids(7010).front(), Key({"lmd", "EDDF", "B2"}));
  // B2 has moved up to the place B1 left, 10 + 16 = 26, since places are worked out anew at a
  // drawing.
  EXPECT_EQ(PlaceOf("B2").corner.y, 26);

  // The fast repaint draws, registers nothing and keeps no lines.
  screen_->overlayOnly = true;
  EXPECT_FALSE(Draw().empty());
  screen_->overlayOnly = false;
  // Draw emptied both lists beforehand, so finding them empty shows that this pass added nothing.
  EXPECT_TRUE(sector_.objects.empty());
  EXPECT_TRUE(screen_->leadOnPolygons.empty());
}

TEST_F(MiniWindows, SevenLinesKeepTheirNumbersWithSixButtons) {
  std::vector<LeadOnLine> lines;
  for (int i = 0; i < 7; ++i)
    lines.push_back(PixelLine("B1", "L" + std::to_string(i), {{100 + 5 * i, 60}, {100 + 5 * i, 30}}));
  lines[2].lights.resize(1);  // one light: not drawn, yet numbered and buttoned
  SetMap({PixelBar("B1", {{100, 60}, {140, 60}})}, lines);
  Open({"B1"});
  Draw();
  std::vector<int> drawn;
  for (const ScreenPolygon& polygon : screen_->leadOnPolygons) drawn.push_back(polygon.kind);
  // Number 3 is skipped, not passed on to the next line, and the seventh line is drawn although it
  // has no button.
  EXPECT_EQ(drawn, (std::vector<int>{1, 2, 4, 5, 6, 7}));
  std::vector<std::string> buttons;
  // rfind from position 0 matches at the start alone, which picks the button ids; the text after
  // the last separator is the line's index.
  for (const std::string& id : Ids(7003))
    if (id.rfind("lmb", 0) == 0) buttons.push_back(id.substr(id.rfind('\x1F') + 1));
  EXPECT_EQ(buttons, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST_F(MiniWindows, TheSectorShapesAreReadOncePerAirportAndDrawnWhereTheyShow) {
  const LatLon centre = host_.At(120, 60);
  sector_.geo = {{{centre.lat, centre.lon - 0.001}, {centre.lat, centre.lon + 0.001}},  // through the bar
                 {{centre.lat + 1.0, centre.lon}, {centre.lat + 1.0, centre.lon + 0.01}},  // a degree away
                 {{centre.lat, centre.lon}}};                                           // one point
  sector_.regions = {{{centre.lat - 0.0002, centre.lon - 0.0002},
                      {centre.lat - 0.0002, centre.lon + 0.0002},
                      {centre.lat - 0.0004, centre.lon},
                      {0.0, 0.0},
                      {centre.lat + 0.1, centre.lon}}};  // read up to the (0, 0) point
  Open({"B1"});
  const std::vector<Call> calls = Draw();
  EXPECT_EQ(screen_->groundShapes.icao, "EDDF");
  // Of four shapes one line and one region remain: the line a degree away and the one with a
  // single point are not kept.
  ASSERT_EQ(screen_->groundShapes.shapes.size(), 2u);
  EXPECT_FALSE(screen_->groundShapes.shapes[0].filled);
  EXPECT_TRUE(screen_->groundShapes.shapes[1].filled);
  // The (0, 0) point ends the reading, so the point after it is left out too.
  EXPECT_EQ(screen_->groundShapes.shapes[1].points.size(), 3u);
  EXPECT_EQ(log_.Lines("mini window ground"),
            (std::vector<std::string>{"mini window ground: EDDF -> 2 sector shapes"}));
  bool region = false;
  for (const Call& call : CallsOf(calls, Shape::kPolygon))
    region = region || (call.brush.colour == RGB(30, 38, 48) && call.pen.colour == RGB(44, 52, 64));
  EXPECT_TRUE(region);

  // A second window of the same airport, and a second drawing: no new read.
  const int reads = sector_.firstReads;
  Open({"B2"});
  Draw();
  Draw();
  // The count covers walks of every type, so an equal number means that the later drawings began
  // none.
  EXPECT_EQ(sector_.firstReads, reads);
  EXPECT_EQ(log_.Lines("mini window ground").size(), 1u);
}

TEST_F(MiniWindows, ABusySectorIsCutAtItsCapUnannounced) {
  const LatLon centre = host_.At(120, 60);
  // Each shape starts at the middle of the bar, so the cap, not the distance, limits what is kept.
  for (std::size_t i = 0; i < kGroundShapeCap + 10; ++i)
    sector_.geo.push_back({{centre.lat, centre.lon}, {centre.lat + 1e-6 * double(i), centre.lon + 0.0001}});
  Open({"B1"});
  Draw();
  // Reading ends one shape past the cap, and a reading cut this way writes no log line, unlike the
  // complete one above.
  EXPECT_EQ(screen_->groundShapes.shapes.size(), kGroundShapeCap + 1);
  EXPECT_TRUE(log_.Lines("mini window ground").empty());
}

// A window leaves by its deadline alone: while its bar or its lines are off
// the map (or its airport inactive) it is not drawn and keeps its place,
// and it shows again when they are back.
TEST_F(MiniWindows, AWindowLeavesByItsDeadlineOnlyAndShowsAgainWithItsBar) {
  Open({"B1", "B2", "B3"});
  const std::int64_t now = SteadyNanoseconds();
  // The bars are copied out before B1 is erased, so they can be put back later. B3 gets the one
  // deadline this test reaches.
  const std::vector<StopBar> bars = Locked([&] {
    leadOnMiniWindows[Key({"EDDF", "B3"})].expiresAt = now + 10 * kNanosecondsPerSecond;
    miniWindowOffsets[Key({"EDDF", "B1"})] = POINT{4, 4};
    return barTable.Read();
  });
  Locked([] {
    barTable.erase(barTable.begin());  // B1 left the map
    activeAirports.clear();            // and EDDF is no longer active
    ++changeCounter;
    return 0;
  });
  PlacePickWindow("EDDF", "B1", 10, 10, 0);
  // False means that no window was removed: a missing bar closes none, and B1's offset and pick
  // window stay as well.
  EXPECT_FALSE(ExpireLeadOnMiniWindows());
  Locked([] {
    EXPECT_EQ(leadOnMiniWindows.size(), 3u);
    EXPECT_EQ(miniWindowOffsets.count(Key({"EDDF", "B1"})), 1u);
    return 0;
  });
  EXPECT_EQ(pickWindows.size(), 1u);
  Draw();
  EXPECT_EQ(Find(Key({"lmc", "EDDF", "B1"})), nullptr) << "not drawn while its bar is away";

  Locked([&] {
    // Just the bars are restored. activeAirports stays empty, and the window is drawn all the
    // same.
    barTable = bars;
    ++changeCounter;
    return 0;
  });
  Draw();
  EXPECT_NE(Find(Key({"lmc", "EDDF", "B1"})), nullptr) << "back with its bar";

  // Ten seconds bring the clock exactly to B3's deadline, so a window goes as soon as the time
  // equals it. The other two hold the largest deadline and stay.
  Advance(10);
  EXPECT_TRUE(ExpireLeadOnMiniWindows());
  EXPECT_EQ(Locked([] { return leadOnMiniWindows.count(Key({"EDDF", "B3"})); }), 0u);
  EXPECT_EQ(Locked([] { return leadOnMiniWindows.size(); }), 2u);
}

}  // namespace
