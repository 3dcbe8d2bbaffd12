// What the benchmarks of a loaded plug-in on the fake host share: airports
// and a busy traffic picture around them, a host that finds a radar target
// by callsign through an index (as a host does), the plug-in's workers
// stopped so nothing else contends for stateMutex, and routes walked on a
// taxi network.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/plugin.h"
#include "state/geometry.h"
#include "state/shared_state.h"
#include "state/taxi_network.h"
#include "support/fake_host.h"

namespace benchscene {

struct AirportSite {
  const char* icao;
  double lat;
  double lon;
};

// A radar area of width x height pixels over a flat projection centred on a
// point, at so many metres per pixel.
struct FlatView {
  LatLon centre;
  int width;
  int height;
  double metresPerPixel;

  static constexpr double kMetresPerDegree = 111320.0;
  double MetresPerDegreeEast() const { return kMetresPerDegree * std::cos(centre.lat * M_PI / 180.0); }
  RECT Area() const { return RECT{0, 0, width, height}; }
  POINT ToPixel(double latitude, double longitude) const {
    const double east = (longitude - centre.lon) * MetresPerDegreeEast();
    const double north = (latitude - centre.lat) * kMetresPerDegree;
    return POINT{static_cast<LONG>(std::lround(width / 2.0 + east / metresPerPixel)),
                 static_cast<LONG>(std::lround(height / 2.0 - north / metresPerPixel))};
  }
  void ToPosition(POINT pt, double* latitude, double* longitude) const {
    *latitude = centre.lat + (height / 2.0 - pt.y) * metresPerPixel / kMetresPerDegree;
    *longitude = centre.lon + (pt.x - width / 2.0) * metresPerPixel / MetresPerDegreeEast();
  }
};

// A fake host that finds a radar target by callsign through an index;
// Index() after the targets changed.
class IndexedHost : public FakeHost {
 public:
  void Index() {
    index_.clear();
    for (std::size_t i = 0; i < targets.size(); ++i) index_[targets[i].callsign] = i;
  }
  RevaDiridPlugIn::HostHandle RadarTargetByCallsign(const char* callsign) override {
    const auto found = index_.find(callsign);
    return found == index_.end() ? nullptr : &targets[found->second];
  }

 private:
  std::unordered_map<std::string, std::size_t> index_;
};

// The sites as the host's airports, departures active when `active`.
inline void AddAirports(FakeHost& host, std::span<const AirportSite> sites, bool active) {
  for (const AirportSite& site : sites) {
    FakeAirport airport;
    airport.name = site.icao;
    airport.lat = site.lat;
    airport.lon = site.lon;
    airport.activeDep = active;
    host.airports.push_back(airport);
  }
}

// `count` aircraft "BNC<i>" taxiing slowly on a grid around the sites in
// turn, each with a flight plan out of its site.
inline void AddBusyTraffic(FakeHost& host, std::span<const AirportSite> sites, int count) {
  for (int i = 0; i < count; ++i) {
    const AirportSite& site = sites[static_cast<std::size_t>(i) % sites.size()];
    FakeTarget t;
    t.callsign = "BNC" + std::to_string(i);
    t.lat = site.lat + (i / 5 % 10) * 0.004;
    t.lon = site.lon + (i / 50) * 0.004;
    t.altitude = 350 + i;
    t.groundSpeed = i % 30;
    t.heading = i % 360;
    t.received = i % 4;
    t.hasFlightPlan = true;
    t.plan = {site.icao, "KJFK", "A320", "25C", "", "TAXI", 'M'};
    host.targets.push_back(t);
  }
}

// Stops the loaded plug-in's service worker and poll thread.
inline void StopWorkerThreads() {
  serviceStop.store(true);
  pollStop.store(true);
  WakePollThread();
  WakeServiceWorker();
  if (pollThread.joinable()) pollThread.join();
  if (serviceThread.joinable()) serviceThread.join();
}

// Up to `length` edges joined end to end from the edge at `first`, never
// back over a node already passed.
inline std::vector<std::int32_t> WalkRoute(const TaxiNetwork& network, std::size_t first, std::size_t length) {
  std::unordered_map<std::string, std::vector<std::size_t>> atNode;
  for (std::size_t i = 0; i < network.edges.size(); ++i) {
    atNode[network.edges[i].a].push_back(i);
    atNode[network.edges[i].b].push_back(i);
  }
  std::vector<std::int32_t> route{network.edges[first].id};
  std::unordered_set<std::string> passed{network.edges[first].a, network.edges[first].b};
  std::string node = network.edges[first].b;
  while (route.size() < length) {
    bool stepped = false;
    for (const std::size_t next : atNode[node]) {
      const TaxiEdge& edge = network.edges[next];
      const std::string& far = edge.a == node ? edge.b : edge.a;
      if (passed.count(far)) continue;
      route.push_back(edge.id);
      passed.insert(far);
      node = far;
      stepped = true;
      break;
    }
    if (!stepped) break;
  }
  return route;
}

}  // namespace benchscene
