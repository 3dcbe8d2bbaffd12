/*
 * Decides from one tick's scene whether a runway direction's THL should be red. PredictThlRunway
 * first picks the armed departure, then the nearest hazard on or entering the strip ahead of it,
 * and last asks PredictPathTiming about traffic on crossing runways. Whichever of the two lies
 * nearer along the runway is reported. Nothing is kept between calls, so holding a red over time
 * is left to the caller.
 */
#include "automation/thl_prediction.h"

#include <algorithm>
#include <cmath>

namespace {

// The aircraft stands lined up on another THL direction that crosses this
// one: that runway's crossing check, not this one's strip, judges it.
bool IsLinedUpOnCrossingRunway(const ThlEngine& p, const ThlRunwaySet& set, std::size_t runway,
                               const ThlTarget& target) {
  // Only the direction's own heading counts, within otherRwyHdgTol, and speed plays no part: an
  // aircraft rolling on the crossing runway is left out of this strip just like one standing
  // there.
  for (const auto& [other, crossing] : set.crossings[runway]) {
    const AutomationRunway& o = set.runways[other];
    const FramePoint f = set.frames[other].Measure(target.sample.position.lat, target.sample.position.lon);
    if (std::fabs(f.cross) <= o.halfWidth + p.sideExt && f.along >= -p.armBack && f.along <= o.length &&
        std::fabs(WrapDegrees(target.sample.headingDeg - o.bearing)) <= p.otherRwyHdgTol) {
      return true;
    }
  }
  return false;
}

}  // namespace

ThlStateEntry PredictThlRunway(const ThlEngine& p, const ThlRunwaySet& set, const ThlScene& scene,
                               std::size_t runway) {
  ThlStateEntry result;
  const AutomationRunway& r = set.runways[runway];
  const std::vector<FramedTarget>& near = scene.near[runway];

  // The armed departure: lined up, slow, nearest the threshold.
  const double alongMax = std::min(r.length - p.inPosAhead, p.thlStart + p.thlLen);
  const FramedTarget* armed = nullptr;
  for (const FramedTarget& f : near) {
    // With thlStart 150 and thlLen 450 on a long runway, a departure qualifies from armBack before
    // the threshold up to 600 m along; on a short one, length - inPosAhead ends the range earlier.
    if (f.along < -p.armBack || f.along > alongMax || std::fabs(f.cross) > r.halfWidth) continue;
    const TrafficTarget& s = scene.targets[f.index].sample;
    if (std::fabs(WrapDegrees(s.headingDeg - r.bearing)) > p.align || GroundSpeedMs(s) > p.vInPos) continue;
    if (!armed || f.along < armed->along) armed = &f;
  }
  // Without a departure to protect there is no red, whatever the traffic ahead.
  if (!armed) return result;
  const ThlTarget& departure = scene.targets[armed->index];
  result.armed = departure.callsign;
  // The departure stands on the ground, so its altitude serves as ground level for the lowAltAgl
  // tests here and in PredictPathTiming.
  const double armedAlt = departure.sample.altitudeFt;
  const double armedAlong = armed->along;

  // Hazards on or near the strip ahead; the nearest to the departure wins.
  const double windowHalf = r.halfWidth + p.sideExt;
  double best = kNever;
  const ThlTarget* hazard = nullptr;
  bool hazardAnticipated = false;
  bool inPosition = false;
  for (const FramedTarget& f : near) {
    if (f.index == armed->index) continue;
    const ThlTarget& t = scene.targets[f.index];
    const TrafficTarget& s = t.sample;
    if (std::fabs(s.altitudeFt - armedAlt) > p.lowAltAgl) continue;
    // The 30 m margin keeps traffic beside or just behind the departure from counting as ahead of
    // it.
    if (f.along <= armedAlong + 30.0 || f.along > r.length) continue;
    const double across = std::fabs(f.cross);
    const double gs = GroundSpeedMs(s);
    const double rel = WrapDegrees(s.headingDeg - r.bearing);
    bool anticipated = false;
    if (across <= windowHalf) {
      const double vA = std::cos(rel * kDegToRad) * gs;
      const double vX = std::sin(rel * kDegToRad) * gs;
      // A take-off roll goes mainly along the runway in its direction, faster than vDep and
      // without braking harder than rtoDecel. Opposite traffic has a negative vA and stays a
      // hazard.
      const bool rolling = std::fabs(vA) >= std::fabs(vX) && vA > p.vDep && t.acceleration > -p.rtoDecel;
      const double tClear = f.along >= p.depClear ? 0.0 : (p.depClear - f.along) / std::max(vA, 0.3);
      // Traffic rolling away does not block if it reaches depClear within asLead: at 1500 m along
      // with depClear 1800 and vA 50, tClear is 6 s, so an asLead of 6 or more lets it go.
      if (rolling && tClear <= p.asLead) continue;
    } else {
      if (across >= p.crossNear) continue;
      const double heading = s.headingDeg * kDegToRad;
      const double sign = f.cross < 0.0 ? -1.0 : 1.0;
      const double vE = gs * std::sin(heading);
      const double vN = gs * std::cos(heading);
      // The rate at which |cross| shrinks. On a runway heading north (ux 0, uy 1), an aircraft on
      // the left (cross positive) moving east at 10 m/s gives -1 * (0 - 10) = 10.
      const double closing = -sign * (r.ux * vN - r.uy * vE);
      // Traffic that runs parallel, moves away or barely creeps closer is not about to enter.
      if (closing <= 0.5) continue;
      const double a = t.acceleration;
      const double closingAccel = -sign * (r.ux * a * std::cos(heading) - r.uy * a * std::sin(heading));
      if (TimeToCover(across - windowHalf, closing, closingAccel) >= p.horizon) continue;
      anticipated = true;
    }
    if (IsLinedUpOnCrossingRunway(p, set, runway, t)) continue;
    if (f.along < best) {
      best = f.along;
      hazard = &t;
      hazardAnticipated = anticipated;
      // Only a hazard that is itself lined up and slow on the runway passes on its distance; for
      // the rest hazardDistance stays 0.
      inPosition = across <= r.halfWidth && std::fabs(rel) <= p.align && gs <= p.vInPos;
    }
  }

  // Traffic on a crossing THL runway that meets the departure at the crossing.
  const PathConflict conflict = PredictPathTiming(p, set, scene, runway, armedAlong, armedAlt);
  // The callsign must be tested too, since "no conflict" comes with along 0, which would beat any
  // hazard. A conflict at 900 m wins over a strip hazard at 1200 m; on a tie the strip hazard
  // stays.
  if (!conflict.callsign.empty() && conflict.along < best) {
    result.red = true;
    result.hazard = conflict.callsign;
    result.anticipated = true;
    result.hazardDistance = 0.0;
    return result;
  }
  if (hazard) {
    result.red = true;
    result.hazard = hazard->callsign;
    result.anticipated = hazardAnticipated;
    result.hazardDistance = inPosition ? best : 0.0;
  }
  return result;
}

// Compares two time windows at each crossing ahead: the departure's, as if it started to roll now,
// and that of each aircraft on the other runway. The first overlap found is returned, in the order
// of the crossings, which need not be the nearest one.
PathConflict PredictPathTiming(const ThlEngine& p, const ThlRunwaySet& set, const ThlScene& scene,
                               std::size_t runway, double armedAlong, double armedAltitude) {
  const AutomationRunway& r = set.runways[runway];
  for (const auto& [other, crossing] : set.crossings[runway]) {
    if (crossing.sA <= armedAlong || crossing.sA > r.length) continue;
    const AutomationRunway& o = set.runways[other];
    // The departure's window at the zone, from standstill: earliest arrival,
    // latest clearing.
    const double tEnter =
        CappedTravelTime(std::max(crossing.sA - crossing.zoneA - armedAlong, 0.0), 0.0, p.depAccelHigh, p.speedCap);
    const double tLeave =
        CappedTravelTime(std::max(crossing.sA + crossing.zoneA - armedAlong, 0.0), 0.0, p.depAccelLow, p.speedCap);
    // The other runway's near list is used because it holds the traffic on that strip at any
    // distance from the crossing.
    for (const FramedTarget& f : scene.near[other]) {
      const ThlTarget& t = scene.targets[f.index];
      const TrafficTarget& s = t.sample;
      if (std::fabs(s.altitudeFt - armedAltitude) > p.lowAltAgl) continue;
      if (std::fabs(f.cross) > o.halfWidth + p.sideExt) continue;
      const double relO = WrapDegrees(s.headingDeg - o.bearing);
      if (std::fabs(relO) > p.otherRwyHdgTol) continue;
      const double vB = std::cos(relO * kDegToRad) * GroundSpeedMs(s);
      const double dist = crossing.sB - f.along;
      // Outside the zone, only traffic moving towards the crossing counts: dist 400 with vB 60
      // stays, dist -400 with vB 60 has passed and is dropped, and so is a standing one. Inside
      // the zone even a standing aircraft stays.
      if (std::fabs(dist) > crossing.zoneB && dist * vB <= 0.5) continue;
      const double tIn = CappedTravelTime(std::max(std::fabs(dist) - crossing.zoneB, 0.0), std::fabs(vB),
                                          p.crossAccelMax, p.speedCap);
      // The way in assumes full acceleration, for the earliest arrival; the way out uses the
      // measured one, clamped to plausible limits. At dist 400 and zoneB 60 that is 340 m in and
      // 460 m out.
      const double a = std::clamp(t.acceleration, -p.crossDecelMax, p.crossAccelMax);
      const double tOut = TimeToCover(std::fabs(dist) + crossing.zoneB, std::fabs(vB), a);
      // With tEnter 15, tLeave 25, tIn 28, tOut 40 and a margin of 5, both tests hold (28 <= 30,
      // 15 <= 45); a tIn of 31 would be no conflict.
      if (tIn <= tLeave + p.windowMargin && tEnter <= tOut + p.windowMargin) return {t.callsign, crossing.sA};
    }
  }
  return {};
}
