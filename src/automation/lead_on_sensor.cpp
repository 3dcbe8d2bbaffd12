/*
 * Picks the one aircraft a stop bar's lead-on lines should serve. ClassifyBarTraffic runs each
 * target through tests in a fixed order, from flight plan, speed and reach to side, nose direction
 * and closing speed, and the first one that settles it gives the label. The nearest target of the
 * two useful labels is remembered along the way, and the optional rows record the values measured
 * before the decision. No state is kept between calls.
 */
#include "automation/lead_on_sensor.h"

#include <cmath>

#include "state/geometry.h"

namespace {

bool IsFiniteTarget(const LatLon& p) { return std::isfinite(p.lat) && std::isfinite(p.lon); }

}  // namespace

double SideAngleDegrees(const LatLon& centre, double face, const LatLon& at) {
  // The bearing between two nearly equal points swings wildly, so an aircraft on the bar gets 0
  // and passes the side test.
  if (FlatDistanceMetres(centre.lat, centre.lon, at.lat, at.lon) < kOnBarM) return 0.0;
  return AngleDifference(BearingDegrees(centre.lat, centre.lon, at.lat, at.lon), face);
}

int ClassifyBarTraffic(const std::vector<BarTarget>& targets, const BarSummary& summary, const LeadOnTuning& tuning,
                       std::vector<SensorRow>* rows) {
  int atBar = -1;
  double atBarDistance = 0.0;
  int coming = -1;
  double comingDistance = 0.0;
  const LatLon& centre = summary.centre;
  // The flat metric around the bar, as FlatDistanceMetres and BearingDegrees
  // take it from the bar's side, with its cosine taken once.
  const double east = kMetresPerDegree * std::cos(centre.lat * kPiP1 / 180.0);
  auto distanceFromBar = [&](const LatLon& p) {
    const double n = (p.lat - centre.lat) * kMetresPerDegree;
    const double e = (p.lon - centre.lon) * east;
    return std::sqrt(n * n + e * e);
  };

  for (std::size_t i = 0; i < targets.size(); ++i) {
    const BarTarget& t = targets[i];
    SensorRow row;
    if (rows) row.callsign = t.callsign;
    const char*& label = row.label;
    if (!t.hasFlightPlan) {
      label = kLabelNoFlightPlan;
    } else if (t.groundSpeedKt > tuning.maxGs) {
      label = kLabelRolling;
    } else {
      const double d = distanceFromBar(t.position);
      row.distanceM = d;
      // The distance test is negated so that a NaN distance also ends as out of reach.
      if (!IsFiniteTarget(t.position) || !(d <= tuning.reachM)) {
        label = kLabelOutOfReach;
      } else {
        row.sideDeg = SideAngleDegrees(centre, summary.face, t.position);
        if (row.sideDeg > tuning.sideDeg) {
          label = kLabelWrongSide;
        } else {
          // `face` points from the bar to the waiting traffic, so traffic facing the bar heads the
          // opposite way: with a face of 90, a heading of 280 is 10 degrees off 270.
          row.noseDeg = AngleDifference(t.headingDeg, summary.face + 180.0);
          if (d <= tuning.atBarM && row.noseDeg <= tuning.coneDeg) {
            label = kLabelAtBar;
          } else if (t.groundSpeedKt >= tuning.moveGs) {
            if (t.hasOldSample && t.oldSampleAgeSec > 0) {
              // From 120 m to 100 m in 4 s is 5 m/s; moving away is negative. With an old sample
              // this alone decides, and the heading is tried only without one.
              row.closingMs = (distanceFromBar(t.oldPosition) - d) / t.oldSampleAgeSec;
              if (row.closingMs >= tuning.closeMs) label = kLabelComing;
            } else if (d > tuning.aheadMinM) {
              const double toBar = BearingDegrees(t.position.lat, t.position.lon, centre.lat, centre.lon);
              if (AngleDifference(t.headingDeg, toBar) <= tuning.aheadDeg) label = kLabelComing;
            }
          }
          // An empty label means no test above has decided yet.
          if (*label == '\0') label = t.groundSpeedKt < tuning.moveGs ? kLabelNotMoving : kLabelNotClosing;
        }
      }
      // Labels are compared as pointers, which works because `label` is assigned from these same
      // constants.
      if (label == kLabelAtBar) {
        // The strict comparison leaves a tie with the earlier target.
        if (atBar < 0 || d < atBarDistance) {
          atBar = static_cast<int>(i);
          atBarDistance = d;
        }
      } else if (label == kLabelComing && atBar < 0) {
        if (coming < 0 || d < comingDistance) {
          coming = static_cast<int>(i);
          comingDistance = d;
        }
      }
    }
    if (rows) rows->push_back(std::move(row));
  }
  return atBar >= 0 ? atBar : coming;
}
