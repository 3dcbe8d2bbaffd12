#include "automation/thl_scene.h"

#include <algorithm>
#include <cmath>

ThlRunwaySet PrepareThlRunways(const std::vector<AutomationRunway>& runways, double zonePad) {
  ThlRunwaySet set;
  set.runways = runways;
  set.zonePad = zonePad;
  set.crossings.resize(runways.size());
  for (std::size_t r = 0; r < runways.size(); ++r) {
    set.frames.emplace_back(runways[r]);
    for (std::size_t o = 0; o < runways.size(); ++o) {
      RunwayCrossing crossing;
      if (o != r && IntersectTracks(runways[r], runways[o], zonePad, crossing)) {
        set.crossings[r].emplace_back(o, crossing);
      }
    }
  }
  return set;
}

void BuildThlScene(const ThlEngine& params, const ThlRunwaySet& set, std::vector<ThlTarget> targets,
                   ThlScene& scene) {
  scene.targets = std::move(targets);
  scene.near.resize(set.runways.size());
  const double back = -std::max(params.armBack, 300.0);
  const double side = std::max(params.crossNear, 1000.0);
  for (std::size_t r = 0; r < set.runways.size(); ++r) {
    const AutomationRunway& runway = set.runways[r];
    const double ahead = runway.length + 300.0;
    const double strip = runway.halfWidth + params.sideExt;
    std::vector<FramedTarget>& near = scene.near[r];
    near.clear();
    for (std::size_t i = 0; i < scene.targets.size(); ++i) {
      const LatLon& p = scene.targets[i].sample.position;
      const FramePoint f = set.frames[r].Measure(p.lat, p.lon);
      const double across = std::fabs(f.cross);
      if (across <= strip || (across <= side && f.along >= back && f.along <= ahead)) {
        near.push_back({i, f.along, f.cross});
      }
    }
  }
}
