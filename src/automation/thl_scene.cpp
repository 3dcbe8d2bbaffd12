#include "automation/thl_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// Keeps in scene.near[r] the targets that `measure(r, visit)` offers and
// that lie within the direction's reach.
template <typename Offer>
void FillNear(const ThlEngine& params, const ThlRunwaySet& set, ThlScene& scene, Offer offer) {
  scene.near.resize(set.runways.size());
  const double back = -std::max(params.armBack, 300.0);
  const double side = std::max(params.crossNear, 1000.0);
  for (std::size_t r = 0; r < set.runways.size(); ++r) {
    const AutomationRunway& runway = set.runways[r];
    const double ahead = runway.length + 300.0;
    const double strip = runway.halfWidth + params.sideExt;
    std::vector<FramedTarget>& near = scene.near[r];
    near.clear();
    offer(r, [&](std::size_t i) {
      const LatLon& p = scene.targets[i].sample.position;
      const FramePoint f = set.frames[r].Measure(p.lat, p.lon);
      const double across = std::fabs(f.cross);
      if (across <= strip || (across <= side && f.along >= back && f.along <= ahead)) {
        near.push_back({i, f.along, f.cross});
      }
    });
  }
}

}  // namespace

void BuildThlScene(const ThlEngine& params, const ThlRunwaySet& set, std::vector<ThlTarget> targets,
                   ThlScene& scene) {
  scene.targets = std::move(targets);
  scene.traffic = scene.targets.size();
  FillNear(params, set, scene, [&](std::size_t, const auto& visit) {
    for (std::size_t i = 0; i < scene.targets.size(); ++i) visit(i);
  });
}

void BuildThlScene(const ThlEngine& params, const ThlRunwaySet& set, std::vector<ThlTarget> targets,
                   const std::vector<std::vector<std::uint32_t>>& candidates, ThlScene& scene) {
  scene.targets = std::move(targets);
  scene.traffic = scene.targets.size();
  FillNear(params, set, scene, [&](std::size_t r, const auto& visit) {
    if (r >= candidates.size()) return;
    for (const std::uint32_t i : candidates[r])
      if (i < scene.targets.size()) visit(i);
  });
}

// Derived from the scans that read a direction's near list:
// - the armed departure (−armBack .. the row's end, on the runway), the
//   hazards ahead of it (in the strip or approaching within crossNear, up
//   to the runway's end), the recording (1000 m across, 300 m beyond the
//   ends) and THL.log (the same, inStrip or within crossNear) all lie in the
//   scene's own box: −max(armBack, 300) .. length + 300, max(crossNear,
//   1000, halfWidth + sideExt) across;
// - the crossing check reads, on the strip of a direction O that a
//   direction R crosses, targets at any distance from the crossing point
//   sB. It counts one only when tIn ≤ tLeave + windowMargin. No target is
//   timed faster than speedCap, so tIn ≥ (|sB − along| − zoneB) / speedCap;
//   R's departure stands at least armBack before R's threshold, so tLeave
//   is at most the time to cover sA + zoneA + armBack from standstill. A
//   target farther than zoneB + speedCap × (that time + windowMargin) from
//   sB is never a conflict. A crossing beyond R's end is never checked.
std::vector<ReachArea> ThlReachAreas(const ThlEngine& p, const ThlRunwaySet& set) {
  std::vector<ReachArea> areas;
  const double inf = std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < set.runways.size(); ++r) {
    const AutomationRunway& runway = set.runways[r];
    areas.push_back({r, -std::max(p.armBack, 300.0), runway.length + 300.0,
                     std::max({p.crossNear, 1000.0, runway.halfWidth + p.sideExt}), inf});
  }
  for (std::size_t r = 0; r < set.runways.size() && r < set.crossings.size(); ++r) {
    for (const auto& [other, crossing] : set.crossings[r]) {
      if (crossing.sA > set.runways[r].length || other >= set.runways.size()) continue;
      const double leave =
          CappedTravelTime(std::max(crossing.sA + crossing.zoneA + p.armBack, 0.0), 0.0, p.depAccelLow, p.speedCap);
      double reach = crossing.zoneB + p.speedCap * (leave + p.windowMargin);
      // A cap that times nothing, or a time without end: every distance.
      if (!(p.speedCap > 0.0) || !std::isfinite(reach)) reach = inf;
      const AutomationRunway& o = set.runways[other];
      areas.push_back({other, crossing.sB - reach, crossing.sB + reach, o.halfWidth + p.sideExt, inf});
    }
  }
  return areas;
}
