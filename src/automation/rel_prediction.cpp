#include "automation/rel_prediction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "automation/kinematics.h"
#include "config/settings.h"

namespace {

// The times of an arrival (in the air or on short final): before the
// threshold it is "not yet" until within arrLimit; then the entrance is hot
// until the aircraft passes the window's end within the margin.
bool JudgeArrival(const RelEngine& p, const char* kind, const RelMotion& m, const RelWindow& w, std::string* trace,
                  bool* cleared) {
  const double margin = p.marginB + p.marginA + p.relCantic;
  const double arrLimit = p.marginB + p.marginA + p.relArrWin;
  const double tThr = -m.along / m.vA;
  if (tThr > arrLimit) {
    if (trace) *trace = FormatRelCompare(kind, "tThr", tThr, arrLimit) + " not yet";
    return false;
  }
  const double tPass = (w.end - m.along) / m.vA;
  if (trace) *trace = FormatRelCompare(kind, "tPass", tPass, margin);
  if (tPass <= margin && cleared) *cleared = true;
  return tPass > margin;
}

template <typename... Args>
std::string Printed(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Rolling along the strip, aligned with the direction.
bool JudgeRoll(const RelScene& scene, const RelMotion& m, const RelWindow& w, const RelTarget& target,
               std::string* trace, bool* cleared) {
  const RelEngine& p = scene.params;
  const bool departing = target.sample.departing && (p.relDepSpd <= 0.0 || m.v > p.relDepSpd);
  if (!(m.v > p.fastSpeed || (m.aA > 1.0 && m.v > p.V_DEPROLL) || departing)) return false;
  const double exit = w.end + p.runwayEndMargin;
  if (m.along >= exit) {
    if (cleared) *cleared = true;
    return false;
  }
  const double margin = p.marginB + p.marginA + p.relCantic;
  const double tExit = TimeToCover(exit - m.along, std::max(0.0, m.vA), m.aA);
  if (tExit >= kNoneAbove) {
    if (departing && m.v <= p.V_DEPROLL) {
      if (trace) *trace = Printed("[roll declared-holding gs=%.1f <= V_DEPROLL %.1f]", m.v, p.V_DEPROLL);
      return true;
    }
    const bool latched = target.fast;
    if (trace) {
      *trace = Printed("[roll stops-short gs=%.1f %s V_ROLLOUT %.1f%s]", m.v, m.v <= p.V_ROLLOUT ? "<=" : ">",
                       p.V_ROLLOUT, latched && m.v <= p.V_ROLLOUT ? " latched" : "");
    }
    if (!latched && cleared) *cleared = true;
    return latched;
  }
  if (trace) {
    *trace = Printed("[roll tExit=%.2f %s %.2f | ac t=%.0f -> entrance %.0f..%.0f (%+.0fm to clear) vA=%.1f aA=%.2f]",
                     tExit, tExit <= margin ? "<=" : ">", margin, m.along, w.start, w.end, exit - m.along, m.vA, m.aA);
  }
  if (tExit <= margin && cleared) *cleared = true;
  return tExit > margin;
}

// On the strip across the direction: vacating it or crossing it.
bool JudgeAcross(const RelEngine& p, const RelMotion& m, const RelWindow& w, double stripHalf, std::string* trace,
                 bool* cleared) {
  if (m.height > p.lowHeight || m.v <= p.fastSpeed) return false;
  if (m.cross * m.vCross > 0.0) {
    const double margin = p.marginB + p.marginA + p.relCantic;
    const double tOut = (stripHalf - std::fabs(m.cross)) / std::max(std::fabs(m.vCross), 0.5);
    if (trace) *trace = FormatRelCompare("vacating", "tOut", tOut, margin);
    if (tOut <= margin && cleared) *cleared = true;
    return tOut > margin;
  }
  const double reach = std::max(0.0, m.vA) * p.lookAheadSec + p.runwayEndMargin;
  const double last = w.end + p.runwayEndMargin;
  const bool hot = w.start - reach <= m.along && m.along <= last;
  if (trace) {
    *trace = Printed("[crossing t=%.0f in [%.0f,%.0f] reach=%.0f] %s", m.along, w.start - reach, last, reach,
                     hot ? "hot" : "clear");
  }
  return hot;
}

// Off the strip, moving towards its centre line fast and low enough to be
// in it within lookAheadSec, beside the window.
bool JudgeEntering(const RelEngine& p, const RelMotion& m, const RelWindow& w, double stripHalf, std::string* trace) {
  if (m.v <= p.fastSpeed || m.height > p.lowHeight || m.cross * m.vCross >= 0.0) return false;
  const double tIn = (std::fabs(m.cross) - stripHalf) / std::max(std::fabs(m.vCross), 0.5);
  if (tIn > p.lookAheadSec) return false;
  const double reach = std::max(0.0, m.vA) * p.lookAheadSec + p.runwayEndMargin;
  if (m.along < w.start - reach || m.along > w.end + p.runwayEndMargin) return false;
  if (trace) *trace = FormatRelCompare("entering", "tIn", tIn, p.lookAheadSec);
  return true;
}

// What dead reckoning can change of a target, whatever its heading: the
// displacement along and across, and its speed afterwards.
struct Reckoning {
  double alongShift = 0.0;
  double crossShift = 0.0;
  double speed = 0.0;
};

Reckoning ReckoningBounds(const RelEngine& p, const RelTarget& t) {
  const double fixAge = std::clamp(t.sample.receivedTime, 0.0, p.maxFixAge);
  const double v = t.sample.groundSpeedKt * kMetresPerSecondPerKnot;
  if (!(fixAge > 0.05)) return {0.0, 0.0, v};
  return {v * fixAge + 0.5 * p.accelLimit * fixAge * fixAge, v * fixAge, std::max(0.0, v + t.acceleration * fixAge)};
}

// The directions serving the entrance, with its window in each.
RelServedEntrance Serve(const RelScene& scene, const RelEntrance& entrance) {
  RelServedEntrance served;
  served.holdKey = entrance.airport + "|" + entrance.id;
  for (std::size_t r = 0; r < scene.runways.size(); ++r) {
    if (!EntranceServesDirection(entrance, scene.runways[r])) continue;
    const double te = scene.frames[r].Measure(entrance.centre.lat, entrance.centre.lon).along;
    served.directions.push_back({r, {te - scene.params.entranceHalfSpan, te + scene.params.entranceHalfSpan}});
  }
  return served;
}

// The aircraft is in the tick's snapshot. Asked only for REL.log's text of a
// held verdict.
bool InFeed(const RelScene& scene, const std::string& callsign) {
  if (scene.feed) {
    return std::any_of(scene.feed->begin(), scene.feed->end(),
                       [&](const TrafficTarget& t) { return t.callsign == callsign; });
  }
  return std::any_of(scene.targets.begin(), scene.targets.end(),
                     [&](const RelTarget& t) { return t.callsign == callsign; });
}

// ClassifyRelEntrance over the directions serving the entrance.
RelHazardEntry ClassifyServed(const RelScene& scene, const RelEntrance& entrance, const RelServedEntrance& served,
                              bool log, const std::string& heldCallsign, bool& cleared) {
  RelHazardEntry verdict;
  if (!scene.elevations.count(entrance.airport)) return verdict;
  std::string trace;
  for (const auto& [r, window] : served.directions) {
    for (const RelMotion& motion : scene.near[r]) {
      const RelTarget& target = scene.targets[motion.target];
      const std::string& callsign = target.callsign;
      const bool held = !heldCallsign.empty() && callsign == heldCallsign;
      bool targetCleared = false;
      trace.clear();
      const bool hot = JudgeRelMotion(scene, r, target, motion, window, log ? &trace : nullptr,
                                      held ? &targetCleared : nullptr);
      if (hot) return {true, callsign, std::move(trace)};
      if (targetCleared) cleared = true;
      if (log && !trace.empty()) {
        verdict.callsign = callsign;
        verdict.trace = trace;
      }
    }
  }
  return verdict;
}

// EvaluateRelEntrance over the directions serving the entrance.
RelHazardEntry EvaluateServed(const RelScene& scene, const RelEntrance& entrance, const RelServedEntrance& served,
                              double now, bool log, std::map<std::string, RelHold>& holds) {
  RelHold& hold = holds[served.holdKey];
  bool cleared = false;
  RelHazardEntry raw = ClassifyServed(scene, entrance, served, log, hold.callsign, cleared);
  if (raw.hazard) {
    hold = {now, true, raw.callsign, raw.trace};
    return raw;
  }
  // Judged clear, the held aircraft is in the feed.
  if (cleared) return raw;
  if (now - hold.since < scene.params.MIN_DWELL) {
    RelHazardEntry held{true, hold.callsign, hold.trace};
    if (log) {
      const bool inFeed = !hold.callsign.empty() && InFeed(scene, hold.callsign);
      held.trace += " [held: hazard " + hold.callsign + (inFeed ? " unclassified this tick" : " off-feed") +
                    ", MIN_DWELL " + Printed("%f", scene.params.MIN_DWELL) + "s]";
    }
    return held;
  }
  return raw;
}

}  // namespace

bool MatchNameAlternatives(const AutomationRunway& runway, const std::string& text) {
  if (runway.designator == text) return true;
  const std::size_t slash = runway.designator.find('/');
  if (slash == std::string::npos) return false;
  return runway.designator.compare(0, slash, text) == 0 || runway.designator.compare(slash + 1, std::string::npos, text) == 0;
}

bool EntranceServesDirection(const RelEntrance& entrance, const AutomationRunway& runway) {
  if (entrance.airport != runway.airport) return false;
  for (const std::string& name : entrance.runways) {
    if (name == runway.designator) return true;
    const std::size_t slash = name.find('/');
    if (slash != std::string::npos &&
        (name.compare(0, slash, runway.designator) == 0 ||
         name.compare(slash + 1, std::string::npos, runway.designator) == 0)) {
      return true;
    }
  }
  return false;
}

std::string FormatRelCompare(const char* kind, const char* name, double value, double limit) {
  char text[128];
  std::snprintf(text, sizeof text, "[%s %s=%.2f %s %.2f]", kind, name, value, value > limit ? ">" : "<=", limit);
  return text;
}

bool MeasureRelMotion(const RelEngine& p, const AutomationRunway& runway, const RunwayFrame& frame,
                      const RelTarget& target, double elevationFt, RelMotion& m) {
  const TrafficTarget& s = target.sample;
  const FramePoint f = frame.Measure(s.position.lat, s.position.lon);
  m.along = f.along;
  m.cross = f.cross;
  m.hrel = WrapDegrees(s.headingDeg - runway.bearing);
  m.aligned = std::fabs(m.hrel) <= p.alignTolerance;
  if (std::fabs(m.hrel) >= 180.0 - p.alignTolerance) return false;

  const double fixAge = std::clamp(s.receivedTime, 0.0, p.maxFixAge);
  m.height = target.altitudeRate * fixAge + s.altitudeFt - elevationFt;
  const double c = std::cos(m.hrel * kDegToRad);
  const double sn = std::sin(m.hrel * kDegToRad);
  const double a = target.acceleration;
  m.aA = std::clamp(a * c, -p.accelLimit, p.accelLimit);
  m.v = s.groundSpeedKt * kMetresPerSecondPerKnot;
  if (fixAge > 0.05) {
    m.along += m.v * c * fixAge + 0.5 * m.aA * fixAge * fixAge;
    m.cross += -m.v * sn * fixAge;
    m.v = std::max(0.0, m.v + a * fixAge);
  }
  m.vA = m.v * c;
  m.vCross = -m.v * sn;
  return true;
}

bool JudgeRelMotion(const RelScene& scene, std::size_t direction, const RelTarget& target, const RelMotion& m,
                    const RelWindow& w, std::string* trace, bool* cleared) {
  const RelEngine& p = scene.params;
  const AutomationRunway& r = scene.runways[direction];

  if (m.height > p.relAirborne) {
    if (!(m.aligned && std::fabs(m.cross) <= p.approachHalfWidth && m.along < 0.0 && m.v > p.fastSpeed &&
          m.vA > 0.5 && IsArrivalForRunway(scene, direction, target))) {
      return false;
    }
    return JudgeArrival(p, "arr", m, w, trace, cleared);
  }

  const double stripHalf = r.halfWidth + p.stripMargin;
  const bool onStrip = std::fabs(m.cross) <= stripHalf && -p.runwayEndMargin <= m.along &&
                       m.along <= r.length + p.runwayEndMargin;
  if (onStrip) {
    if (m.aligned) return JudgeRoll(scene, m, w, target, trace, cleared);
    return JudgeAcross(p, m, w, stripHalf, trace, cleared);
  }

  if (m.aligned && m.along < 0.0) {
    if (m.v <= p.fastSpeed) return false;
    if (m.vA > 0.5 && std::fabs(m.cross) <= p.approachHalfWidth) {
      if (!IsArrivalForRunway(scene, direction, target)) {
        if (trace) *trace = "[final not-owner]";
        return false;
      }
      return JudgeArrival(p, "final", m, w, trace, cleared);
    }
  }
  return JudgeEntering(p, m, w, stripHalf, trace);
}

bool PredictRelEntrance(const RelScene& scene, std::size_t direction, const RelTarget& target, double elevationFt,
                        const RelWindow& window, std::string* trace, bool* cleared) {
  RelMotion motion;
  if (!MeasureRelMotion(scene.params, scene.runways[direction], scene.frames[direction], target, elevationFt,
                        motion)) {
    return false;
  }
  return JudgeRelMotion(scene, direction, target, motion, window, trace, cleared);
}

bool IsArrivalForRunway(const RelScene& scene, std::size_t direction, const RelTarget& target) {
  const AutomationRunway& r = scene.runways[direction];
  if (!target.sample.arrivalRunway.empty()) return MatchNameAlternatives(r, target.sample.arrivalRunway);
  if (scene.runways.empty()) return true;
  const LatLon& at = target.sample.position;
  const double d0 = std::fabs(scene.frames[direction].Measure(at.lat, at.lon).cross) - 1.0;
  for (std::size_t q = 0; q < scene.runways.size(); ++q) {
    if (scene.runways[q].airport != r.airport) continue;
    if (std::fabs(scene.frames[q].Measure(at.lat, at.lon).cross) < d0) return false;
  }
  return true;
}

void SetRelSceneRunways(RelScene& scene, const std::vector<AutomationRunway>& runways) {
  if (scene.runways == runways && scene.frames.size() == runways.size()) return;
  scene.entrancesReady = false;
  scene.runways = runways;
  scene.frames.clear();
  scene.frames.reserve(runways.size());
  for (const AutomationRunway& r : runways) scene.frames.emplace_back(r);
}

std::vector<RelWindowExtent> RelWindowExtents(const RelScene& scene, const std::vector<RelEntrance>& entrances) {
  const RelEngine& p = scene.params;
  std::vector<RelWindowExtent> extents(scene.runways.size());
  for (const RelEntrance& entrance : entrances) {
    for (std::size_t r = 0; r < scene.runways.size(); ++r) {
      if (!EntranceServesDirection(entrance, scene.runways[r])) continue;
      const double te = scene.frames[r].Measure(entrance.centre.lat, entrance.centre.lon).along;
      RelWindowExtent& e = extents[r];
      const double start = te - p.entranceHalfSpan;
      const double end = te + p.entranceHalfSpan;
      e.start = e.used ? std::min(e.start, start) : start;
      e.end = e.used ? std::max(e.end, end) : end;
      e.used = true;
    }
  }
  return extents;
}

void PrepareRelEntrances(RelScene& scene, const std::vector<RelEntrance>& entrances) {
  if (scene.entrancesReady && scene.entrancesParams == scene.params && scene.entrances == entrances) return;
  scene.entrances = entrances;
  scene.entrancesParams = scene.params;
  scene.served.clear();
  for (const RelEntrance& entrance : entrances) scene.served.push_back(Serve(scene, entrance));
  scene.extents = RelWindowExtents(scene, entrances);
  scene.entrancesReady = true;
  ++scene.entranceEdition;
}

void PrepareRelScene(RelScene& scene, const std::vector<RelEntrance>& entrances, bool prune,
                     const std::vector<std::vector<std::uint32_t>>* candidates) {
  const RelEngine& p = scene.params;
  PrepareRelEntrances(scene, entrances);
  const std::vector<RelWindowExtent>& extents = scene.extents;

  std::vector<Reckoning> reckonings;
  reckonings.reserve(scene.targets.size());
  for (const RelTarget& t : scene.targets) reckonings.push_back(ReckoningBounds(p, t));

  scene.near.resize(scene.runways.size());
  for (std::size_t r = 0; r < scene.runways.size(); ++r) {
    std::vector<RelMotion>& near = scene.near[r];
    near.clear();
    const AutomationRunway& runway = scene.runways[r];
    const auto elevation = scene.elevations.find(runway.airport);
    if (!extents[r].used || elevation == scene.elevations.end()) continue;
    const double stripHalf = runway.halfWidth + p.stripMargin;
    const double lastAlong = std::max(runway.length, extents[r].end) + p.runwayEndMargin;
    const auto consider = [&](std::size_t i) {
      const RelTarget& t = scene.targets[i];
      if (prune) {
        // Where a target can matter at all, from every branch of the
        // judgement: never farther across than an approach or a strip
        // entry within lookAheadSec, never beyond the last window's end;
        // short of the first window's reach only when lined up before the
        // threshold as an arrival.
        const Reckoning& k = reckonings[i];
        const FramePoint f = scene.frames[r].Measure(t.sample.position.lat, t.sample.position.lon);
        const double across = std::fabs(f.cross);
        const double widest = std::max(p.approachHalfWidth, stripHalf + p.lookAheadSec * std::max(k.speed, 0.5));
        if (across > widest + k.crossShift || f.along > lastAlong + k.alongShift) return;
        const double firstAlong =
            std::min(-p.runwayEndMargin, extents[r].start - k.speed * p.lookAheadSec - p.runwayEndMargin);
        const bool approaching = f.along < k.alongShift && across <= p.approachHalfWidth + k.crossShift;
        if (f.along < firstAlong - k.alongShift && !approaching) return;
      }
      RelMotion motion;
      motion.target = i;
      if (MeasureRelMotion(p, runway, scene.frames[r], t, elevation->second, motion)) near.push_back(motion);
    };
    if (candidates) {
      if (r < candidates->size())
        for (const std::uint32_t i : (*candidates)[r])
          if (i < scene.targets.size()) consider(i);
    } else {
      for (std::size_t i = 0; i < scene.targets.size(); ++i) consider(i);
    }
  }
}

// Derived from the judgement (JudgeRelMotion) of a target dead-reckoned by
// at most fixAge ≤ maxFixAge seconds, with v its reported speed and v' its
// speed after the reckoning: every branch that can light an entrance, or
// clear the aircraft it holds, needs the target
// - on the strip or beside it, within max(approachHalfWidth, stripHalf +
//   lookAheadSec × max(v', 0.5)) across;
// - no farther along than the last window's end (or the runway's end) plus
//   runwayEndMargin;
// - no earlier along than the first window's start less its crossing reach
//   (v' × lookAheadSec + runwayEndMargin), unless it arrives: an arrival
//   counts only within arrLimit seconds of the threshold, −along ≤ v' ×
//   arrLimit, and within approachHalfWidth of the centre line.
// The reckoning moves a target by at most v × fixAge across and v × fixAge
// + accelLimit × fixAge² / 2 along. So an area at rest, grown on every side
// by max(lookAheadSec, arrLimit) × v' and that shift, holds every target
// that can matter. (Beyond it a far arrival is only "not yet", which REL.log
// tells: the log's tick judges every target.)
std::vector<ReachArea> RelJudgingAreas(const RelEngine& p, const std::vector<AutomationRunway>& runways,
                                       const std::vector<RelWindowExtent>& extents) {
  std::vector<ReachArea> areas;
  for (std::size_t r = 0; r < runways.size() && r < extents.size(); ++r) {
    if (!extents[r].used) continue;
    const AutomationRunway& runway = runways[r];
    const double stripHalf = runway.halfWidth + p.stripMargin;
    areas.push_back({r, std::min(-p.runwayEndMargin, extents[r].start - p.runwayEndMargin),
                     std::max(runway.length, extents[r].end) + p.runwayEndMargin,
                     std::max(p.approachHalfWidth, stripHalf + p.lookAheadSec * 0.5),
                     std::numeric_limits<double>::infinity()});
  }
  return areas;
}

double RelJudgingGrowth(const RelEngine& p, const TrafficTarget& s, double acceleration) {
  const double fixAge = std::clamp(s.receivedTime, 0.0, p.maxFixAge);
  const double v = s.groundSpeedKt * kMetresPerSecondPerKnot;
  // v' is v itself when the position is fresh, else max(0, v + a × fixAge).
  const double reckoned = std::max({0.0, v, v + acceleration * fixAge});
  const double shift = std::fabs(v) * fixAge + 0.5 * std::fabs(p.accelLimit) * fixAge * fixAge;
  const double arrLimit = p.marginB + p.marginA + p.relArrWin;
  return std::max({p.lookAheadSec, arrLimit, 0.0}) * reckoned + shift;
}

RelHazardEntry ClassifyRelEntrance(const RelScene& scene, const RelEntrance& entrance, bool log,
                                   const std::string& heldCallsign, bool& cleared) {
  return ClassifyServed(scene, entrance, Serve(scene, entrance), log, heldCallsign, cleared);
}

RelHazardEntry EvaluateRelEntrance(const RelScene& scene, const RelEntrance& entrance, double now, bool log,
                                   std::map<std::string, RelHold>& holds) {
  return EvaluateServed(scene, entrance, Serve(scene, entrance), now, log, holds);
}

RelHazardEntry EvaluateRelEntrance(const RelScene& scene, std::size_t index, double now, bool log,
                                   std::map<std::string, RelHold>& holds) {
  return EvaluateServed(scene, scene.entrances[index], scene.served[index], now, log, holds);
}
