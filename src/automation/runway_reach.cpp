/*
 * Narrows down which aircraft may concern which runway direction. The constructor turns each area
 * into a latitude and longitude box and merges the boxes per direction and per airport. Gather
 * then tests each target from coarse to fine: airport box, direction box, and last the rectangles
 * in the direction's own frame. SplitReachPairs regroups the resulting pairs by direction and
 * relies on the order Gather gives them.
 */
#include "automation/runway_reach.h"

#include <algorithm>
#include <cmath>

#include "automation/runway_frames.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Added to every growth: the boxes never lose a target to rounding.
constexpr double kSpareMetres = 1.0;

}  // namespace

bool RunwayReach::Box::Holds(const TrafficTarget& t, double growth) const {
  if (t.groundSpeedKt > maxKnots) return false;
  // Must return before the products below: an unbounded box has 0 degrees per metre, and infinity
  // times 0 is NaN, which fails every comparison. The speed limit above still applies.
  if (!std::isfinite(growth)) return true;
  const double dLat = growth * latPerMetre;
  const double dLon = growth * lonPerMetre;
  const LatLon& p = t.position;
  return p.lat >= latMin - dLat && p.lat <= latMax + dLat && p.lon >= lonMin - dLon && p.lon <= lonMax + dLon;
}

void RunwayReach::Box::Take(const Box& other) {
  latMin = std::min(latMin, other.latMin);
  latMax = std::max(latMax, other.latMax);
  lonMin = std::min(lonMin, other.lonMin);
  lonMax = std::max(lonMax, other.lonMax);
  // The larger factor wins, so the merged box grows at least as far as either part would.
  latPerMetre = std::max(latPerMetre, other.latPerMetre);
  lonPerMetre = std::max(lonPerMetre, other.lonPerMetre);
  maxKnots = std::max(maxKnots, other.maxKnots);
}

bool RunwayReach::Direction::Holds(const TrafficTarget& t, double growth) const {
  if (!box.Holds(t, growth)) return false;
  if (!std::isfinite(growth)) return true;
  const FramePoint f = frame.Measure(t.position.lat, t.position.lon);
  const double across = std::fabs(f.cross);
  for (const ReachArea& area : areas) {
    // The box carries the highest limit of its areas, so each area's own limit is tested again
    // here.
    if (t.groundSpeedKt > area.maxKnots) continue;
    if (f.along >= area.alongMin - growth && f.along <= area.alongMax + growth && across <= area.crossMax + growth)
      return true;
  }
  return false;
}

RunwayReach::RunwayReach(const std::vector<AutomationRunway>& runways, const std::vector<ReachArea>& areas) {
  for (const ReachArea& area : areas) {
    // An area that points past the end of the runway list is ignored.
    if (area.direction >= runways.size()) continue;
    const AutomationRunway& r = runways[area.direction];
    // The frame inverted: north = uy·along + ux·cross, east = ux·along − uy·cross.
    const double eastPerDegree = kFrameMetresPerDegree * std::cos(r.thresholdLat * kDegToRad);
    // How far north or east a corner can move when the rectangle grows a metre on each side: 1 for
    // a runway due east, about 1.41 for one at 45°.
    const double slant = std::fabs(r.ux) + std::fabs(r.uy);
    Box box;
    box.maxKnots = area.maxKnots;
    // Infinite sides would give NaN in the corner sums, and a cosine near zero would blow up the
    // longitudes; such an area gets a box without limits.
    const bool bounded = std::isfinite(area.alongMin) && std::isfinite(area.alongMax) &&
                         std::isfinite(area.crossMax) && eastPerDegree > 1e-6;
    if (bounded) {
      // A turned rectangle has its extremes at its corners. For a direction due east with along
      // −100 to 3000 and cross 50, north spans −50 to 50 and east −100 to 3000.
      double nMin = kInfinity, nMax = -kInfinity, eMin = kInfinity, eMax = -kInfinity;
      for (const double along : {area.alongMin, area.alongMax}) {
        for (const double cross : {-area.crossMax, area.crossMax}) {
          const double n = r.uy * along + r.ux * cross;
          const double e = r.ux * along - r.uy * cross;
          nMin = std::min(nMin, n);
          nMax = std::max(nMax, n);
          eMin = std::min(eMin, e);
          eMax = std::max(eMax, e);
        }
      }
      box.latPerMetre = slant / kFrameMetresPerDegree;
      box.lonPerMetre = slant / eastPerDegree;
      box.latMin = r.thresholdLat + (nMin - kSpareMetres * slant) / kFrameMetresPerDegree;
      box.latMax = r.thresholdLat + (nMax + kSpareMetres * slant) / kFrameMetresPerDegree;
      box.lonMin = r.thresholdLon + (eMin - kSpareMetres * slant) / eastPerDegree;
      box.lonMax = r.thresholdLon + (eMax + kSpareMetres * slant) / eastPerDegree;
    } else {
      box.latMin = box.lonMin = -kInfinity;
      box.latMax = box.lonMax = kInfinity;
    }
    auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.airport == r.airport; });
    if (group == groups_.end()) {
      // Starts from the area's own box: a default Box would stretch the group to latitude and
      // longitude 0.
      groups_.push_back(Group{r.airport, box, {}});
      group = groups_.end() - 1;
    }
    group->box.Take(box);
    const auto index = static_cast<std::uint32_t>(area.direction);
    auto direction = std::find_if(group->directions.begin(), group->directions.end(),
                                  [&](const Direction& d) { return d.index == index; });
    if (direction == group->directions.end()) {
      // The frame and the areas are stored by value, so the runway list need not outlive this
      // object; the indices still refer to its order.
      group->directions.push_back(Direction{index, box, RunwayFrame(r), {}});
      direction = group->directions.end() - 1;
    }
    direction->box.Take(box);
    direction->areas.push_back(area);
  }
  // A target's directions come out in list order as they are found.
  for (Group& group : groups_) {
    std::sort(group.directions.begin(), group.directions.end(),
              [](const Direction& a, const Direction& b) { return a.index < b.index; });
  }
}

void RunwayReach::Gather(const std::vector<TrafficTarget>& targets, const std::vector<double>* growth,
                         ReachPairs& pairs) const {
  pairs.clear();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TrafficTarget& t = targets[i];
    // `growth`, when given, needs an entry for each target.
    double g = growth ? (*growth)[i] : 0.0;
    g = std::isfinite(g) && g >= 0.0 ? g + kSpareMetres : kInfinity;
    const std::size_t first = pairs.size();
    int groups = 0;
    for (const Group& group : groups_) {
      if (!group.box.Holds(t, g)) continue;
      ++groups;
      for (const Direction& direction : group.directions)
        if (direction.Holds(t, g)) pairs.emplace_back(static_cast<std::uint32_t>(i), direction.index);
    }
    // One airport's directions are already sorted. With several, only this target's pairs, from
    // `first` on, are sorted again.
    if (groups > 1) {
      // Directions of several airports: in list order.
      std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(first), pairs.end());
    }
  }
}

void SplitReachPairs(const ReachPairs& pairs, std::size_t directions, std::vector<std::uint32_t>& targets,
                     std::vector<std::vector<std::uint32_t>>& places) {
  targets.clear();
  places.resize(directions);
  for (std::vector<std::uint32_t>& list : places) list.clear();
  for (const auto& [target, direction] : pairs) {
    // Comparing with the last entry is enough because a target's pairs are adjacent. Pairs (2,0),
    // (2,1), (5,1) give targets 2, 5 and places {0} and {0, 1}.
    if (targets.empty() || targets.back() != target) targets.push_back(target);
    if (direction < directions) places[direction].push_back(static_cast<std::uint32_t>(targets.size() - 1));
  }
}
