// The route builder on a radar screen of a fake host: a plug-in object to ask
// the host through, traffic with flight plans, the shared runway data and
// stop bars, and the screen's copies of the airports' networks and standard
// routes. The host shows 1 m as 1 px around kOrigin, x east and y south.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "config/settings.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/session/upkeep.h"
#include "network_fixture.h"
#include "sample_airport.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "support/fake_host.h"
#include "util/loaded_plugin.h"

namespace ftgtest {

class BuilderHost : public FakeHost {
 public:
  LatLon origin = kOrigin;
  POINT PositionToPixel(const RevaDiridPlugIn::CRadarScreen*, double latitude, double longitude) override {
    const double kx = 111320.0 * std::cos(origin.lat * 3.141592653589793 / 180.0);
    return POINT{static_cast<LONG>(std::lround((longitude - origin.lon) * kx)),
                 static_cast<LONG>(std::lround((origin.lat - latitude) * 111320.0))};
  }
  void PixelToPosition(const RevaDiridPlugIn::CRadarScreen*, POINT pt, double* latitude, double* longitude) override {
    const double kx = 111320.0 * std::cos(origin.lat * 3.141592653589793 / 180.0);
    *latitude = origin.lat - pt.y / 111320.0;
    *longitude = origin.lon + pt.x / kx;
  }
};

class BuilderScreen : public ScopeScreen {
 public:
  BuilderScreen() = default;
};

inline BareHostPlugIn* builderPlugIn = nullptr;

// Puts the route builder's state back to the plug-in's start.
inline void ResetRouteBuilder() {
  ResetRouteBuild();
  ClearJoinCandidates();
  ftgJoinRunwayRevision = 0;
  ftgHandoffListOpen = false;
  ftgPreviewCallsign.clear();
  ftgPreviewIcao.clear();
  ClearPreviewRoute();
  ftgPreviewPubRev.clear();
  ftgPreviewRunwayRevision = 0;
  ftgStepMode = false;
  ftgStepNodes.clear();
  ftgStepRebuild = false;
  ftgEndMarkRestore = false;
  ftgSegmentEdit = FtgSegmentEdit{};
  ftgPreviewShown = false;
  ftgRouteBuildMode = false;
  ftgAircraftMenuOpen = false;
  ftgPanelCallsign.clear();
  ftgPanelIcao.clear();
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgGreensEnd = FtgGreensEnd{};
}

class RouteBuilderTest : public ::testing::Test {
 protected:
  RouteBuilderTest() : scope_(host_) {
    ResetSharedState();
    ResetRouteBuilder();
    plugin_ = std::make_unique<BareHostPlugIn>();
    builderPlugIn = plugin_.get();
    SetLoadedPlugInFinder([]() -> RevaDiridPlugIn::CPlugIn* { return builderPlugIn; });
    ftgSuggestJoin.store(true);
  }
  ~RouteBuilderTest() override {
    ftgSuggestJoin.store(false);
    SetLoadedPlugInFinder(nullptr);
    builderPlugIn = nullptr;
    ResetRouteBuilder();
    ResetSharedState();
  }

  // The airport's data in the shared tables and on the screen, its runway
  // data installed under `revision`.
  void Install(const SampleAirport& airport, std::uint64_t revision = 7) {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (RunwayGeometry runway : airport.runways) {
      runway.icao = airport.icao;
      runwayGeometries.push_back(runway);
    }
    runwayDataRevisions[airport.icao] = revision;
    barTable.insert(barTable.end(), airport.bars.begin(), airport.bars.end());
    ++changeCounter;
    screen_.taxiNetworkCopy[airport.icao] = airport.network;
    screen_.stdRouteSetCopy[airport.icao] = airport.routes;
  }

  void SetRunwayRevision(const std::string& icao, std::uint64_t revision) {
    std::lock_guard<std::mutex> lock(stateMutex);
    runwayDataRevisions[icao] = revision;
  }

  // An aircraft at `at` heading `heading`; departing from `origin` unless
  // that is empty, arriving at `destination`.
  void AddTraffic(const std::string& callsign, const LatLon& at, int heading, const std::string& origin,
                  const std::string& destination, const std::string& departureRunway = "",
                  const std::string& arrivalRunway = "") {
    FakeTarget target;
    target.callsign = callsign;
    target.lat = at.lat;
    target.lon = at.lon;
    target.heading = heading;
    target.groundSpeed = 0;
    target.hasFlightPlan = true;
    target.plan.origin = origin;
    target.plan.destination = destination;
    target.plan.departureRunway = departureRunway;
    target.plan.arrivalRunway = arrivalRunway;
    host_.targets.push_back(target);
  }
  void MoveTraffic(const std::string& callsign, const LatLon& at) {
    for (FakeTarget& target : host_.targets) {
      if (target.callsign == callsign) {
        target.lat = at.lat;
        target.lon = at.lon;
      }
    }
  }

  std::string Note(const std::string& icao, const std::string& callsign) const {
    const auto note = ftgNotes.find(icao + "|" + callsign);
    return note == ftgNotes.end() ? std::string() : note->second.text;
  }
  std::string Notice() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return NewestFtgNotice();
  }
  const TaxiNetwork& NetworkOf(const std::string& icao) const { return screen_.taxiNetworkCopy.at(icao); }

  BuilderHost host_;
  FakeHostScope scope_;
  std::unique_ptr<BareHostPlugIn> plugin_;
  BuilderScreen screen_;
};

}  // namespace ftgtest
