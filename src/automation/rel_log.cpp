/*
 * Formats the text of the REL log and writes nothing itself. The target lines work out the dead
 * reckoning again from the raw sample, by the formulas of MeasureRelMotion, so a change there has
 * to be followed here for the log to show what the prediction used.
 */
#include "automation/rel_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/settings.h"
#include "util/log.h"

namespace {

std::string TargetLine(const RelEngine& p, const AutomationRunway& r, const FramePoint& f, const RelTarget& t) {
  const TrafficTarget& s = t.sample;
  const double age = s.receivedTime;
  // The line prints the unclamped age, but the reckoning uses this one, so the shift stops growing
  // at maxFixAge.
  const double fixAge = std::clamp(age, 0.0, p.maxFixAge);
  const double hrel = WrapDegrees(s.headingDeg - r.bearing);
  const double c = std::cos(hrel * kDegToRad);
  const double a = t.acceleration;
  const double aA = std::clamp(c * a, -p.accelLimit, p.accelLimit);
  const double speedNow = s.groundSpeedKt * kMetresPerSecondPerKnot;
  // Floored at zero, so strong braking over an old fix cannot give a negative speed.
  const double speedFix = std::max(0.0, speedNow + a * fixAge);
  // At 50 m/s straight along the runway, with 1 m/s² and a fix 2 s old: 100 + 2 = 102 m.
  const double dr = speedNow * c * fixAge + 0.5 * aA * fixAge * fixAge;
  const double climb = t.altitudeRate;
  char line[240];
  // snprintf returns the length it wanted, so 240 or more means the text was cut; the newline then
  // goes to index 238, before the terminator.
  const int written = std::snprintf(
      line, sizeof line,
      "  TGT %-8s %-9s s=%+7.1f t=%+8.1f (fix %.0fs dr%+.0fm)  gs=%5.1f->%5.1fkt vA=%+6.1f aA=%+5.2f  hrel=%+6.1f "
      "alt=%.0f->%.0f vs=%+.0ffpm%s\n",
      t.callsign.c_str(), r.designator.c_str(), f.cross, f.along + dr, age, dr, s.groundSpeedKt,
      speedFix / kMetresPerSecondPerKnot, speedFix * c, aA, hrel, s.altitudeFt, s.altitudeFt + climb * fixAge,
      climb * 60.0, std::fabs(hrel) <= p.alignTolerance ? "  ALIGNED" : "");
  // A long callsign cuts the line, never the next one.
  if (written >= static_cast<int>(sizeof line)) line[sizeof line - 2] = '\n';
  return line;
}

}  // namespace

std::string FormatRelTargetLines(const RelScene& scene) {
  std::string text;
  for (const RelTarget& t : scene.targets) {
    for (std::size_t r = 0; r < scene.runways.size(); ++r) {
      const AutomationRunway& runway = scene.runways[r];
      const FramePoint f = scene.frames[r].Measure(t.sample.position.lat, t.sample.position.lon);
      // A target can pass for several directions, such as both ends of one runway, and gets a line
      // for each.
      if (std::fabs(f.cross) > 400.0 || f.along < -600.0 || f.along > runway.length + 600.0) continue;
      text += TargetLine(scene.params, runway, f, t);
    }
  }
  return text;
}

std::string FormatRelEntranceLine(const RelEntrance& entrance, const RelHazardEntry& verdict, bool changed) {
  std::string line = "  " + entrance.airport + " " + entrance.id + " " + (verdict.hazard ? "ON " : "off") +
                     (changed ? " *" : "  ");
  // A dark entrance can name an aircraft too: the last one judged that left a trace.
  if (!verdict.callsign.empty()) line += " <- " + verdict.callsign;
  if (!verdict.trace.empty()) line += "  " + verdict.trace;
  return line + "\n";
}

std::string FormatRelTickHeader(const std::string& clock, std::size_t targets) {
  return "[" + clock + "] REL tick (" + std::to_string(targets) + " tgt)\n";
}
