/*
 * Records the traffic around a runway tick by tick and turns each red episode into one JSON
 * document. RecordThlStateChange must run once per tick: it moves the recording from idle to red
 * to tail, adds a snapshot measured by MeasureTargetAgainstEntry, and while idle keeps just a
 * short lead-in. When the tail runs out it calls TakeThlFramesDocument, which writes the snapshots
 * and spans and resets the recording. All state lives in the ThlRecording passed in, one for each
 * runway.
 */
#include "automation/thl_recording.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/product.h"

namespace {

using ordered_json = nlohmann::ordered_json;

// `scale` is the number of steps per unit: 12.345 at scale 10 becomes 123.45, then 123, then 12.3.
double RoundTo(double value, double scale) { return std::round(value * scale) / scale; }
double Tenths(double value) { return RoundTo(value, 10.0); }

// Halves away from zero; values beyond int32 saturate.
std::int32_t RoundToInt(double value) {
  const double r = std::round(value);
  // Written as a negated comparison so that NaN ends here as well; casting NaN to an integer is
  // undefined.
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(r);
}

ordered_json TenthsOrNull(double seconds) {
  return seconds >= kNoneAbove ? ordered_json(nullptr) : ordered_json(Tenths(seconds));
}

void ResetRecording(ThlRecording& rec) { rec = ThlRecording{}; }

// The document's aircraft list: each callsign once, at most 24.
class AircraftList {
 public:
  // Holds a reference and reads rec.types on each new callsign, so the recording may be reset only
  // after the last Add.
  explicit AircraftList(const ThlRecording& rec) : rec_(rec) {}

  // The callsign's index, added when new; −1 when the list is full.
  int Add(const std::string& callsign) {
    // The lookup comes before the size check, so a listed callsign still gets its index when the
    // list is full.
    if (const auto it = index_.find(callsign); it != index_.end()) return it->second;
    if (list_.size() >= kThlFrameAircraft) return -1;
    ordered_json entry = {{"cs", callsign}};
    if (const auto type = rec_.types.find(callsign); type != rec_.types.end()) entry["type"] = type->second;
    const int index = static_cast<int>(list_.size());
    list_.push_back(std::move(entry));
    index_.emplace(callsign, index);
    return index;
  }

  // Moves the list out, so it is called once, after all rows have been built.
  ordered_json Take() { return std::move(list_); }

 private:
  const ThlRecording& rec_;
  std::unordered_map<std::string, int> index_;
  ordered_json list_ = ordered_json::array();
};

}  // namespace

double UnixSecondsNow() {
  // Counts in steps of 100 ns, hence the division by 1e7.
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
      std::chrono::system_clock::now().time_since_epoch());
  return static_cast<double>(ticks.count()) / 1e7;
}

// `at` must be measured in the frame of `r`. At most one of the two times is filled in: timeClear
// inside the strip, timeIn outside it and closing. The other keeps kNever.
TargetMeasure MeasureTargetAgainstEntry(const ThlEngine& p, const AutomationRunway& r, FramePoint at,
                                        const TrafficTarget& s, double acceleration) {
  TargetMeasure m;
  const double gs = GroundSpeedMs(s);
  const double windowHalf = r.halfWidth + p.sideExt;
  const double heading = s.headingDeg * kDegToRad;
  m.cross = at.cross;
  m.along = at.along;
  m.relHeading = WrapDegrees(s.headingDeg - r.bearing);
  m.acceleration = acceleration;
  const double sign = at.cross < 0.0 ? -1.0 : 1.0;
  // The same sign rule as in PredictThlRunway: positive when |cross| shrinks, on either side of
  // the runway.
  m.closing = -sign * (r.ux * gs * std::cos(heading) - r.uy * gs * std::sin(heading));
  m.inStrip = std::fabs(at.cross) <= windowHalf;
  if (m.inStrip) {
    const double vA = std::cos(m.relHeading * kDegToRad) * gs;
    const double vX = std::sin(m.relHeading * kDegToRad) * gs;
    if (std::fabs(vA) >= std::fabs(vX) && vA > 0.0) {
      // Moving mainly down the runway, the target is clear once it reaches depClear: from 900 m to
      // 1500 m at 20 m/s takes 30 s. The 0.3 floor keeps a near-standstill from dividing by almost
      // zero.
      m.timeClear = at.along >= p.depClear ? 0.0 : (p.depClear - at.along) / std::max(vA, 0.3);
    } else {
      // vX > 0 carries the target to the right, where cross falls towards
      // −windowHalf (cross is positive on the left).
      const double edge = vX >= 0.0 ? windowHalf + at.cross : windowHalf - at.cross;
      // Any other target leaves over the side. With windowHalf 50 and cross 20, moving right at 5
      // m/s, it has 70 m to go and needs 14 s. The floor gives a standing one a long but finite
      // time.
      m.timeClear = std::max(edge, 0.0) / std::max(std::fabs(vX), 0.3);
    }
  } else if (m.closing > 0.0) {
    const double closingAccel =
        -sign * (r.ux * acceleration * std::cos(heading) - r.uy * acceleration * std::sin(heading));
    // Only the distance to the strip's edge counts, not the one to the centre line.
    m.timeIn = TimeToCover(std::fabs(at.cross) - windowHalf, m.closing, closingAccel);
  }
  return m;
}

std::optional<std::string> RecordThlStateChange(ThlRecording& rec, const ThlEngine& p, const ThlRunwaySet& set,
                                                const ThlScene& scene, std::size_t runway, bool rising, bool falling,
                                                const std::string& armed, const std::string& hazard,
                                                double nowUnix) {
  const AutomationRunway& r = set.runways[runway];
  if (rising) {
    // A new red during the tail continues the same episode: it adds a span, and the document waits
    // for the next tail to run out.
    rec.state = kThlRed;
    rec.spans.push_back({nowUnix, 0.0});
    // Later reds of the episode do not replace the callsigns of the first.
    if (rec.armedCallsign.empty()) rec.armedCallsign = armed;
    if (rec.hazardCallsign.empty()) rec.hazardCallsign = hazard;
  } else if (falling && rec.state == kThlRed) {
    rec.state = kThlTail;
    // The falling tick itself already uses one of these: the count drops from 5 to 4 below, and
    // the document comes four ticks later.
    rec.tail = kThlTailTicks;
    if (!rec.spans.empty()) rec.spans.back().stop = nowUnix;
  }

  struct Candidate {
    const FramedTarget* at;
    double key;
  };
  std::vector<Candidate> candidates;
  for (const FramedTarget& f : scene.near[runway]) {
    if (f.along < -300.0 || f.along > r.length + 300.0 || std::fabs(f.cross) > 1000.0) continue;
    const std::string& callsign = scene.targets[f.index].callsign;
    const bool named = callsign == armed || callsign == hazard;
    // No |cross| is negative, so -1 puts the armed and the hazard aircraft ahead of all others in
    // the sort.
    candidates.push_back({&f, named ? -1.0 : std::fabs(f.cross)});
  }
  if (candidates.size() > kThlFrameAircraft) {
    // Sorted only when some must go; otherwise the near list's order stays. Being stable, the sort
    // keeps that order among equal distances.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
    candidates.resize(kThlFrameAircraft);
  }

  ThlSnapshot snapshot;
  // The state was updated above, so on the tick of a rising red nothing is taken from the front
  // and the whole lead-in stays.
  if (rec.state == kThlIdle && rec.snapshots.size() >= kThlLeadInSnapshots) {
    // The oldest lead-in snapshot goes below: it lends its storage.
    snapshot = std::move(rec.snapshots.front());
    rec.snapshots.pop_front();
    // Clearing keeps the vector's capacity, so an idle runway need not allocate a frame list on
    // every tick.
    snapshot.frames.clear();
  }
  snapshot.time = nowUnix;
  snapshot.frames.reserve(candidates.size());
  for (const Candidate& c : candidates) {
    const ThlTarget& t = scene.targets[c.at->index];
    ThlFrame frame;
    frame.callsign = t.callsign;
    frame.latitude = t.sample.position.lat;
    frame.longitude = t.sample.position.lon;
    frame.heading = RoundToInt(t.sample.headingDeg);
    frame.groundSpeed = RoundToInt(t.sample.groundSpeedKt);
    frame.measure = MeasureTargetAgainstEntry(p, r, {c.at->along, c.at->cross}, t.sample, t.acceleration);
    snapshot.frames.push_back(std::move(frame));
    // An idle recording keeps no types: they would go again below.
    if (rec.state != kThlIdle && !t.sample.aircraftType.empty()) rec.types.emplace(t.callsign, t.sample.aircraftType);
  }
  rec.snapshots.push_back(std::move(snapshot));

  // While idle this is a sliding window of the last kThlLeadInSnapshots ticks. An aircraft seen
  // only in the lead-in therefore appears in the document without a type.
  if (rec.state == kThlIdle) {
    while (rec.snapshots.size() > kThlLeadInSnapshots) rec.snapshots.pop_front();
    rec.types.clear();
    return std::nullopt;
  }
  while (rec.snapshots.size() > kThlEpisodeSnapshots) rec.snapshots.pop_front();
  // The tail counts down only in the tail state, because && stops at the first test otherwise.
  if (rec.state == kThlTail && --rec.tail <= 0) return TakeThlFramesDocument(r.designator, rec, p);
  return std::nullopt;
}

// May also be called before the tail has run out; a span still open is then written with stop 0.
std::optional<std::string> TakeThlFramesDocument(const std::string& designator, ThlRecording& rec,
                                                 const ThlEngine& p) {
  if (rec.snapshots.empty()) {
    ResetRecording(rec);
    return std::nullopt;
  }
  // All times in the document count from the oldest snapshot kept. Once a long episode has dropped
  // its first snapshots, a span that started before them gets a negative start.
  const double t0 = rec.snapshots.front().time;
  AircraftList aircraft(rec);
  // Added before any row, the armed and hazard aircraft always find a place in the list and take
  // its first indexes.
  if (!rec.armedCallsign.empty()) aircraft.Add(rec.armedCallsign);
  if (!rec.hazardCallsign.empty()) aircraft.Add(rec.hazardCallsign);

  ordered_json rows = ordered_json::array();
  for (const ThlSnapshot& snapshot : rec.snapshots) {
    ordered_json row = ordered_json::array();
    // Each row starts with its time, followed by one array per aircraft; a tick without traffic
    // still gives a row with just the time.
    row.push_back(Tenths(snapshot.time - t0));
    for (const ThlFrame& frame : snapshot.frames) {
      const int index = aircraft.Add(frame.callsign);
      // An aircraft that found the list full is left out of the rows, as no index could refer to
      // it.
      if (index < 0) continue;
      const TargetMeasure& m = frame.measure;
      // The values have no names, so their order is the format: adding or moving one changes the
      // meaning of those after it. Six decimals of a degree are about 0.1 m of latitude.
      row.push_back(ordered_json::array({index, RoundTo(frame.latitude, 1e6), RoundTo(frame.longitude, 1e6),
                                         frame.heading, frame.groundSpeed, Tenths(m.cross), Tenths(m.along),
                                         Tenths(m.closing), TenthsOrNull(m.timeIn), TenthsOrNull(m.timeClear),
                                         RoundToInt(m.relHeading), RoundTo(m.acceleration, 100.0),
                                         m.inStrip ? 1 : 0}));
    }
    rows.push_back(std::move(row));
  }

  ordered_json spans = ordered_json::array();
  for (const ThlSpan& span : rec.spans) {
    spans.push_back(ordered_json::array({Tenths(span.start - t0), span.stop > 0.0 ? Tenths(span.stop - t0) : 0.0}));
  }

  // The parameters are those in force when the document is written, not those at the start of the
  // red.
  const ordered_json params = {{"thlStart", p.thlStart},   {"thlLen", p.thlLen},       {"sideExt", p.sideExt},
                               {"inPosAhead", p.inPosAhead}, {"armBack", p.armBack},   {"align", p.align},
                               {"vInPos", p.vInPos},       {"depClear", p.depClear},   {"vDep", p.vDep},
                               {"rtoDecel", p.rtoDecel},   {"asLead", p.asLead},       {"horizon", p.horizon},
                               {"minDwell", p.minDwell},   {"crossNear", p.crossNear}, {"lowAltAgl", p.lowAltAgl},
                               {"ver", pluginVersion}};
  ordered_json document = {{"runway", designator},
                           {"params", params},
                           {"spans", std::move(spans)},
                           {"frames",
                            {{"t0", static_cast<std::int64_t>(t0)},
                             {"ac", aircraft.Take()},
                             {"f", std::move(rows)}}}};
  // Only now may the recording be emptied: the rows, spans and aircraft types above were read from
  // it.
  ResetRecording(rec);
  // Host texts that are not UTF-8 are written with replacement characters.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
