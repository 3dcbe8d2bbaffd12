// Follow-the-greens on a real screen of the fake host: a small airport TEST
// on the equator, 2 m a pixel (x = 200 + east / 2, y = 150 - north / 2), with
// a taxiway A of three 100 m edges from west to east, two side taxiways, a
// stop bar across the last edge of A, and the plug-in object findable so the
// views can ask the host for aircraft.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ftg/actions/ftg_tags.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/session/upkeep.h"
#include "ftg/views/aircraft_menu.h"
#include "ftg/views/ftg_view.h"
#include "menu_fixture.h"
#include "state/ftg_state.h"
#include "state/taxi_network.h"
#include "util/loaded_plugin.h"

namespace ftgviews {

// The position `east` and `north` metres from TEST's reference point.
inline LatLon At(double east, double north) { return {north / 111320.0, east / 111320.0}; }
// Its pixel on the screen.
inline POINT PixelAt(double east, double north) {
  return POINT{static_cast<LONG>(200 + east / 2), static_cast<LONG>(150 - north / 2)};
}

inline TaxiEdge Edge(std::int32_t id, const std::string& a, const std::string& b, const std::string& name,
                     std::vector<LatLon> points) {
  TaxiEdge edge;
  edge.id = id;
  edge.a = a;
  edge.b = b;
  edge.name = name;
  edge.points = std::move(points);
  return edge;
}

// A along the middle row: w (-150) - 1 - x (-50) - 2 - y (50) - 3 - e (150);
// B north-south through x, C up from y.
inline TaxiNetwork TestNetwork() {
  TaxiNetwork network;
  network.pubRev = "p1";
  network.available = true;
  network.nodes = {{"w", At(-150, 0)}, {"x", At(-50, 0)}, {"y", At(50, 0)},
                   {"e", At(150, 0)},  {"s", At(-50, -80)}, {"n", At(50, 80)}};
  network.edges = {Edge(1, "w", "x", "A", {At(-150, 0), At(-50, 0)}),
                   Edge(2, "x", "y", "A", {At(-50, 0), At(0, 0), At(50, 0)}),
                   Edge(3, "y", "e", "A", {At(50, 0), At(150, 0)}),
                   Edge(4, "x", "s", "B", {At(-50, 0), At(-50, -80)}),
                   Edge(5, "y", "n", "C", {At(50, 0), At(50, 80)})};
  return network;
}

// A red stop bar across A at 100 m east, facing either way.
inline StopBar TestBar(bool lit = true) {
  StopBar bar;
  bar.airport = "TEST";
  bar.id = "A-HOLD";
  bar.name = "A-HOLD";
  bar.nodes = {At(100, -12), At(100, 12)};
  bar.runways = {"09/27"};
  bar.bidi = true;
  bar.on = lit;
  return bar;
}

inline BareHostPlugIn* viewsPlugIn = nullptr;

class FtgViewsTest : public MenuTest {
 protected:
  FtgViewsTest() {
    viewsPlugIn = plugIn_.get();
    SetLoadedPlugInFinder([]() -> RevaDiridPlugIn::CPlugIn* { return viewsPlugIn; });
    menuHost_.scale = 111320.0 / 2.0;
    ResetFtgViews();
    std::lock_guard<std::mutex> lock(stateMutex);
    myCallsign = "TEST_TWR";
    activeAirports = {"TEST"};
    airportPositions["TEST"] = At(0, 0);
  }
  ~FtgViewsTest() override {
    ResetFtgViews();
    SetLoadedPlugInFinder(nullptr);
    viewsPlugIn = nullptr;
  }

  static void ResetFtgViews() {
    ftgShownRoutes.clear();
    ftgDrawLinesLogged.clear();
    ftgRememberedRoutes.clear();
    ftgMissingSince.clear();
    ftgAtEndSince.clear();
    ResetRouteBuild();
    ClearJoinCandidates();
    ftgHandoffListOpen = false;
    ftgPreviewCallsign.clear();
    ftgPreviewIcao.clear();
    ClearPreviewRoute();
    ftgPreviewPubRev.clear();
    ftgStepMode = false;
    ftgStepNodes.clear();
    ftgEndMarkRestore = false;
    ftgPreviewShown = ftgRouteBuildMode = false;
    ftgAircraftMenuOpen = false;
    ftgPanelCallsign.clear();
    ftgPanelIcao.clear();
    ftgMenuPos = FtgMenuPos{};
    DisarmClickAgain();
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd = FtgGreensEnd{};
  }

  // The network published and the bar on the map, as the worker leaves them.
  void Publish(const TaxiNetwork& network = TestNetwork(), bool withBar = true) {
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks["TEST"] = network;
    if (withBar) barTable = {TestBar()};
    ++changeCounter;
  }

  // The service's FTG state of TEST.
  template <typename Change>
  void ServiceState(Change change) {
    std::lock_guard<std::mutex> lock(stateMutex);
    change(ftgStateByAirport["TEST"]);
    ++changeCounter;
  }

  // An aircraft at the position, moving at `knots`.
  void Aircraft(const std::string& callsign, const LatLon& at, int knots = 0) {
    FakeTarget target;
    target.callsign = callsign;
    target.lat = at.lat;
    target.lon = at.lon;
    target.groundSpeed = knots;
    target.hasFlightPlan = true;
    target.plan.origin = "TEST";
    menuHost_.targets.push_back(target);
  }

  // One full refresh on a cleared radar window, with only its objects kept.
  void Draw() {
    menuHost_.objects.clear();
    HDC dc = GetDC(radar_);
    const RECT all{0, 0, 400, 300};
    HBRUSH background = CreateSolidBrush(RGB(24, 30, 38));
    FillRect(dc, &all, background);
    DeleteObject(background);
    ReleaseDC(radar_, dc);
    FullRefresh(screen_);
  }

  COLORREF PixelAt(double east, double north) {
    const POINT p = ftgviews::PixelAt(east, north);
    return Picture().Colour(p.x, p.y);
  }

  std::vector<std::string> IdsOf(int type) const {
    std::vector<std::string> ids;
    for (const ScreenFakeHost::Object& object : menuHost_.objects)
      if (object.type == type) ids.push_back(object.id);
    return ids;
  }

  std::string Notice() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return NewestFtgNotice();
  }
};

}  // namespace ftgviews
