/*
 * Builds the text block that one tick adds to the THL log. FormatThlTickLog walks the scene's
 * targets and looks each one up in every runway's near list. It measures a match with
 * MeasureTargetAgainstEntry, and AircraftLine prints it if it is in the strip or soon will be. The
 * lines for the runways' own state follow. Runways, near lists and displays are paired by
 * position, so all three must share one order.
 */
#include "automation/thl_log.h"

#include <cmath>
#include <cstdio>

#include "automation/thl_recording.h"
#include "util/log.h"

std::string FormatSecondsOrDash(double seconds) {
  if (seconds >= kNoneAbove) return "-";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
  return buffer;
}

namespace {

// The pointer may lead into `text`, so the string must outlive the use of the result.
const char* OrDash(const std::string& text) { return text.empty() ? "-" : text.c_str(); }

std::string AircraftLine(const ThlTarget& t, const ThlRunway& display, const TargetMeasure& m) {
  const TrafficTarget& s = t.sample;
  const char* tag = "";
  // The armed test comes first: a callsign that is both armed and hazard is tagged as armed.
  if (t.callsign == display.armed) {
    tag = "  <ARMED>";
  } else if (t.callsign == display.hazard) {
    tag = display.anticipated ? "  <HAZARD,anticip>" : "  <HAZARD>";
  }
  char buffer[384];
  std::snprintf(buffer, sizeof buffer,
                "    %-8s %10.5f,%10.5f gs=%3.0fkt hdg=%3.0f alt=%5.0f org=%-4s type=%-4s | %-4s %-4s %s s=%5.0f "
                "t=%6.0f rel=%4.0f closure=%5.1f tin=%s clr=%s%s\n",
                t.callsign.c_str(), s.position.lat, s.position.lon, s.groundSpeedKt, s.headingDeg, s.altitudeFt,
                OrDash(s.origin), OrDash(s.aircraftType), display.runway.airport.c_str(),
                display.runway.designator.c_str(), m.inStrip ? "ON " : "app", m.cross, m.along, m.relHeading,
                m.closing, FormatSecondsOrDash(m.timeIn).c_str(), FormatSecondsOrDash(m.timeClear).c_str(), tag);
  // A line cut at the buffer's end still ends the line.
  std::string line(buffer);
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

}  // namespace

std::string FormatThlTickLog(const std::string& clock, const ThlEngine& p, const ThlRunwaySet& set,
                             const ThlScene& scene, const std::vector<ThlRunway>& displays) {
  std::string block = clock + "  TICK RevaDirid  rwys=" + std::to_string(displays.size()) +
                      "  traffic=" + std::to_string(scene.traffic) + "\n";

  // Per aircraft in snapshot order, per runway in list order. The near lists
  // hold every aircraft a line can be about, in snapshot order.
  const std::size_t runways = std::min(displays.size(), scene.near.size());
  // One cursor per runway into its near list, moving only forward as i grows. With near indexes 2
  // and 5 it waits at 2, passes it at i = 3 and then waits at 5. This needs near lists in
  // ascending index order; an entry out of order would be missed.
  std::vector<std::size_t> next(runways, 0);
  for (std::size_t i = 0; i < scene.targets.size(); ++i) {
    for (std::size_t r = 0; r < runways; ++r) {
      const std::vector<FramedTarget>& near = scene.near[r];
      while (next[r] < near.size() && near[next[r]].index < i) ++next[r];
      if (next[r] == near.size() || near[next[r]].index != i) continue;
      const FramedTarget& f = near[next[r]];
      const AutomationRunway& runway = set.runways[r];
      // A near list also holds strip traffic at any distance along the runway; this keeps only
      // what is within 300 m of its ends.
      if (f.along < -300.0 || f.along > runway.length + 300.0) continue;
      const ThlTarget& t = scene.targets[i];
      const TargetMeasure m = MeasureTargetAgainstEntry(p, runway, {f.along, f.cross}, t.sample, t.acceleration);
      // Closing at 0.4 m/s, or 70 s away from the strip, is not approaching. The 60 s are the
      // log's own limit and do not follow p.horizon.
      const bool approaching = std::fabs(m.cross) < p.crossNear && m.closing > 0.5 && m.timeIn < 60.0;
      if (m.inStrip || approaching) block += AircraftLine(t, displays[r], m);
    }
  }

  for (const ThlRunway& d : displays) {
    // A runway that is neither red nor armed gets no line, but still counts in the header's rwys.
    if (!d.red && d.armed.empty()) continue;
    block += "    THL " + d.runway.airport + "/" + d.runway.designator + "  " + (d.red ? "ON " : "off") +
             "  armed=" + OrDash(d.armed) + "  hazard=" + OrDash(d.hazard) +
             (d.red && d.anticipated ? "  ANTICIPATED" : "") + "\n";
  }
  return block;
}
