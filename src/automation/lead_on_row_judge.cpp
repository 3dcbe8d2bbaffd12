/*
 * Follows the aircraft on one lead-on line from tick to tick and decides whether the line stays
 * lit once its bar is back. JudgeLeadOnRow drives it: calls with `arm` collect sightings, the
 * first call without it turns them into tracked aircraft, and later calls while `held` update
 * those until a verdict puts the line out. Each stage places aircraft with LocateOnRow, and what
 * must last between ticks sits in the caller's LeadOnRowSets. MeasureLineTraffic reads the tracked
 * positions and pastFirstBlock, so it reflects a tick only after that tick's judgement.
 */
#include "automation/lead_on_row_judge.h"

#include <algorithm>
#include <cmath>

#include "state/geometry.h"

namespace {

// Where one aircraft stands against a row.
struct RowFix {
  bool counts = false;   // slow enough, near enough, heading along
  bool onLine = false;   // counts, and neither past the end nor at its last point
  bool pastEnd = false;  // beyond the last point, within reach of it
  double along = 0.0;
};

RowFix LocateOnRow(const std::vector<LatLon>& polyline, const LeadOnTrafficSample& sample, double capture,
                   const LeadOnResolverParams& params) {
  RowFix fix;
  // The limits here are tested as !(x <= limit), so a NaN speed, distance or heading fails the
  // test and the aircraft is ignored.
  if (!(sample.groundSpeedKt <= params.maxTaxiKt)) return fix;
  const LineProjection p = ProjectOntoLine(polyline, sample.position.lat, sample.position.lon);
  // Past the end the crossM test is waived: with the defaults an aircraft 40 m beyond the last
  // point and 5 m to the side still counts, which lets the judge see it leave.
  const bool pastEnd = p.endLateralM <= capture && p.beyondEndM > 0 && p.beyondEndM <= params.pastEndM;
  if (!(p.crossM <= capture) && !pastEnd) return fix;
  if (!(AngleDifference(sample.headingDeg, p.segmentBearingDeg) <= params.headingTolDeg)) return fix;
  fix.counts = true;
  fix.pastEnd = pastEnd;
  fix.along = p.alongM;
  // The small margin keeps an aircraft whose projection stops at the last point from being taken
  // as still on the line.
  fix.onLine = !pastEnd && p.alongM < p.lengthM - 1e-6;
  return fix;
}

// On a 120 m line an s2M of 80 gives 80, while 150 or a negative value gives 120.
double UsableEnd(double length, const LeadOnResolverParams& params) {
  return params.s2M >= 0 && params.s2M < length ? params.s2M : length;
}

// The end of the first block for a usable end `end`; -1 when there is none.
double MarkFor(double end, double s1M) {
  if (!(end >= 30.0)) return -1.0;
  // Without s1M a 100 m end gives a 50 m block and a 300 m end gives 90; a 50 m end gives 25,
  // which is under the 30 m minimum and so means no block.
  const double mark = s1M >= 0 ? std::min(s1M, 90.0) : std::min(end / 2.0, 90.0);
  return mark < 30.0 ? -1.0 : mark;
}

// std::llround has no defined result for NaN or infinity, so those print as "?".
std::string WholeSeconds(double seconds) {
  return std::isfinite(seconds) ? std::to_string(std::llround(seconds)) : std::string("?");
}

}  // namespace

// With the defaults a corr of 3 is raised to 5, 20 stays 20, and 0 or less gives 15.
double CaptureDistance(double corr, const LeadOnResolverParams& params) {
  return corr > 0 ? std::max(corr, params.minCaptureM) : params.captureM;
}

double ClampLeadOnWindow(double length, const LeadOnResolverParams& params) { return MarkFor(length, params.s1M); }

double MinimumOverEntries(const LeadOnRowSets& sets) {
  double least = -1.0;
  for (const auto& [callsign, aircraft] : sets.tracked)
    if (least < 0 || aircraft.along < least) least = aircraft.along;
  return least;
}

bool FindSlowTrafficOnLine(const std::vector<LatLon>& polyline, const std::vector<LeadOnTrafficSample>& samples,
                           double corr, const LeadOnResolverParams& params) {
  if (polyline.size() < 2) return false;
  const double capture = CaptureDistance(corr, params);
  for (const LeadOnTrafficSample& sample : samples)
    if (LocateOnRow(polyline, sample, capture, params).onLine) return true;
  return false;
}

void ArmLeadOnRow(LeadOnRowSets& sets, const std::vector<LatLon>& polyline,
                  const std::vector<LeadOnTrafficSample>& samples, double corr, double now,
                  const LeadOnResolverParams& params) {
  const double capture = CaptureDistance(corr, params);
  for (const LeadOnTrafficSample& sample : samples) {
    const RowFix fix = LocateOnRow(polyline, sample, capture, params);
    // Each tick overwrites the sighting with the latest position; one no longer refreshed ages out
    // below after sightingKeepSec.
    if (fix.onLine) sets.sightings[sample.callsign] = TrackedAircraft{fix.along, now, fix.along, now, false};
  }
  std::erase_if(sets.sightings,
                [&](const auto& entry) { return now - entry.second.lastSeen > params.sightingKeepSec; });
}

void TrackArmedLeadOnRow(LeadOnRowSets& sets, const std::vector<LatLon>& polyline,
                         const std::vector<LeadOnTrafficSample>& samples, double corr, double now,
                         const LeadOnResolverParams& params) {
  // The sightings are moved out before the reset wipes them. The reset also clears `armed`, which
  // is why this step runs once per clearance.
  std::map<std::string, TrackedAircraft> sightings = std::move(sets.sightings);
  sets = LeadOnRowSets{};
  sets.barBackTime = now;
  sets.lastFixTime = now;
  const double mark = MarkFor(LineLengthMetres(polyline), params.s1M);
  const double capture = CaptureDistance(corr, params);

  std::string leader;
  double leaderAlong = 0.0;
  bool anyOnLine = false;
  for (const LeadOnTrafficSample& sample : samples) {
    const RowFix fix = LocateOnRow(polyline, sample, capture, params);
    if (!fix.onLine) continue;
    anyOnLine = true;
    sets.tracked[sample.callsign] = TrackedAircraft{fix.along, now, fix.along, now, false};
    // The leader is the aircraft with the smallest along, the one nearest the line's start, not
    // the one farthest ahead.
    if (leader.empty() || fix.along < leaderAlong) {
      leader = sample.callsign;
      leaderAlong = fix.along;
    }
  }
  // Still remembered from the clearance: an aircraft the last samples missed.
  for (const auto& [callsign, sighting] : sightings) {
    // A current fix beats a remembered one. An aircraft that has just slipped past the end is not
    // on the line now, but its sighting brings it in here, so the next tick can still see it
    // cross.
    if (sets.tracked.count(callsign) || now - sighting.lastSeen > params.sightingKeepSec) continue;
    TrackedAircraft added = sighting;
    added.fromBar = false;
    sets.tracked[callsign] = added;
    if (leader.empty() || added.along < leaderAlong) {
      leader = callsign;
      leaderAlong = added.along;
    }
  }
  sets.sightingOnly = !anyOnLine && !sets.tracked.empty();
  if (!leader.empty()) {
    sets.tracked[leader].fromBar = true;
    // The leader has the least along, so when it is beyond the mark every tracked aircraft is.
    sets.pastFirstBlock = mark >= 0 && mark <= leaderAlong;
  }
}

RowVerdict JudgeLitLeadOnRow(LeadOnRowSets& sets, const std::vector<LatLon>& polyline,
                             const std::vector<LeadOnTrafficSample>& samples, double corr, double now,
                             const LeadOnResolverParams& params) {
  RowVerdict verdict;
  if (polyline.size() < 2) {
    verdict.out = sets.crossedEnd;
    return verdict;
  }
  const double end = UsableEnd(LineLengthMetres(polyline), params);
  const double mark = MarkFor(end, params.s1M);
  const double endInside = end - 1e-6;
  const double capture = CaptureDistance(corr, params);

  for (const LeadOnTrafficSample& sample : samples) {
    const RowFix fix = LocateOnRow(polyline, sample, capture, params);
    if (!fix.counts) continue;
    sets.lastFixTime = now;
    const auto found = sets.tracked.find(sample.callsign);
    // An entry too old to trust is still in the map here, since the erase comes after the loop; it
    // is treated as a new aircraft, so a long gap cannot count as crossing the mark or the end.
    const bool known = found != sets.tracked.end() && now - found->second.lastSeen <= params.trackKeepSec;
    const bool before = mark >= 0 ? fix.along < mark : fix.along < end / 2.0;
    if (known) {
      const double previous = found->second.along;
      if (mark >= 0 && previous < mark && mark <= fix.along) sets.pastFirstBlock = true;
      // Crossing needs a step from inside the end to it or beyond, by an aircraft with fromBar.
      // One first seen beyond the mark does not put the line out this way unless it is later seen
      // before the mark.
      if (found->second.fromBar && previous < endInside && (fix.along >= endInside || fix.pastEnd)) {
        sets.crossedEnd = true;
      }
    }
    TrackedAircraft& entry = sets.tracked[sample.callsign];
    if (!known) {
      entry.movedAlong = fix.along;
      entry.lastMoved = now;
      entry.fromBar = before;
    } else if (before) {
      entry.fromBar = true;
    }
    entry.lastSeen = now;
    entry.along = fix.along;
    // Progress adds up from the last counted movement: with a 10 m step, readings 4, 8 and 12 m on
    // count as one movement at 12. Jitter and rolling back do not count.
    if (fix.along >= entry.movedAlong + params.moveStepM) {
      entry.movedAlong = fix.along;
      entry.lastMoved = now;
    }
  }
  std::erase_if(sets.tracked, [&](const auto& entry) { return now - entry.second.lastSeen > params.trackKeepSec; });

  // Starting from the bar's return gives a row without tracked aircraft the full idle time too.
  double lastMovement = sets.barBackTime;
  for (const auto& [callsign, aircraft] : sets.tracked) lastMovement = std::max(lastMovement, aircraft.lastMoved);

  // The first matching case supplies the reason. lastFixTime equals barBackTime until a later tick
  // finds an aircraft that counts, so with the defaults a row held on sightings alone goes out
  // once more than 15 s pass without a fix.
  if (sets.crossedEnd) {
    verdict.out = true;
    verdict.reason = "crossed the end";
  } else if (sets.sightingOnly && !(sets.lastFixTime > sets.barBackTime) &&
             now - sets.barBackTime > params.unconfirmedSec) {
    verdict.out = true;
    verdict.reason = "armed on a sighting nobody confirmed (" + WholeSeconds(params.unconfirmedSec) + " s)";
  } else if (now - sets.lastFixTime > params.idleOutSec) {
    verdict.out = true;
    verdict.reason = "nothing on the line for " + WholeSeconds(params.idleOutSec) + " s";
  } else if (now - lastMovement > params.idleOutSec) {
    verdict.out = true;
    verdict.reason = "nothing moving on it for " + WholeSeconds(params.idleOutSec) + " s";
  } else if (!sets.pastFirstBlock && sets.tracked.empty() && now - sets.barBackTime > params.nobodySec) {
    verdict.out = true;
    verdict.reason = "nobody took it (" + WholeSeconds(params.nobodySec) + " s)";
  } else {
    verdict.keep = sets.pastFirstBlock;
    if (verdict.keep) verdict.reason = "past the first block";
  }
  return verdict;
}

void JudgeLeadOnRow(RowVerdict& verdict, LeadOnRowSets& sets, bool& held, const std::vector<LatLon>& polyline,
                    const std::vector<LeadOnTrafficSample>& samples, double corr, double now, bool arm,
                    const LeadOnResolverParams& params) {
  verdict = RowVerdict{};
  if (arm) {
    held = false;
    sets.armed = true;
    ArmLeadOnRow(sets, polyline, samples, corr, now, params);
    return;
  }
  // First tick after the clearance: the line is held only if somebody is tracked, else it goes out
  // at once.
  if (sets.armed) {
    TrackArmedLeadOnRow(sets, polyline, samples, corr, now, params);
    if (!sets.tracked.empty()) {
      held = true;
      verdict.keep = sets.pastFirstBlock;
      verdict.reason = std::string(sets.pastFirstBlock ? "armed past the first block" : "armed") +
                       (sets.sightingOnly ? " (on a sighting from the clearance - no fix on the line yet)" : "");
    } else {
      held = false;
      verdict.out = true;
      verdict.reason = "bar back, nobody on the line";
    }
    return;
  }
  // A line with fewer than two points leaves `held` and the sets as they are and returns an empty
  // verdict.
  if (held && polyline.size() >= 2) {
    verdict = JudgeLitLeadOnRow(sets, polyline, samples, corr, now, params);
    if (verdict.out) held = false;
  }
}

int MeasureLineTraffic(const LeadOnRowSets& sets, const std::vector<LatLon>& polyline,
                       const std::vector<LatLon>& lights, const LeadOnResolverParams& params) {
  const double length = LineLengthMetres(polyline);
  if (!(length > 0) || length < 30.0) return 0;
  double mark = params.s1M >= 0 ? std::min(params.s1M, 90.0) : std::min(length / 2.0, 90.0);
  if (mark < 30.0) return 0;
  if (!sets.pastFirstBlock) mark = -1.0;
  const double rear = MinimumOverEntries(sets);
  // With the mark at 50 and the first block passed, a rearmost aircraft at 120 cuts at 90, at 60
  // it cuts at 50, and at 40 it cuts at 40, so no light ahead of it goes off. With nobody tracked
  // the cut is the mark itself.
  const double cutAt = rear >= 0 ? std::min(rear, std::max(rear - params.keepBehindM, mark)) : mark;
  if (!(cutAt > 0)) return 0;
  int cut = 0;
  for (const LatLon& light : lights) {
    // Counting stops at the first light not behind the cut, so `lights` must be ordered from the
    // line's start.
    if (!(ProjectOntoLine(polyline, light.lat, light.lon).alongM < cutAt)) break;
    ++cut;
  }
  return cut;
}
