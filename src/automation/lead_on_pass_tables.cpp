/*
 * Prepares what the bars share in one tick and clears the memory afterwards. Layout and position
 * samples are renewed first, since the later steps index by slot and by target position in the
 * snapshot. Airport facts, line service states, bar views and resolutions are worked out on first
 * request and then reused, so choosing owners and evaluating a bar see the same answer. At the
 * end, memory of lines and bars that were not evaluated is erased, and lines left lit are posted
 * dark.
 */
#include "automation/lead_on_pass.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "state/claims.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/lvp.h"
#include "state/map_status.h"

void LeadOnPass::InstallLayout() {
  LeadOnMemory& m = memory_;
  if (m.layout.Fits(in_.bars, in_.lines)) return;
  m.layout = MakeLeadOnLayout(in_.bars, in_.lines);
  const auto& bars = m.layout.barKeys;
  const auto& lines = m.layout.lineKeys;
  m.claimChangeCounters.Rekey(bars);
  m.heldPicks.Rekey(bars);
  m.lastBarOnState.Rekey(bars);
  m.statusTexts.Rekey(bars);
  m.leadOnRows.Rekey(lines);
  // Keys of lit lines that have no slot any more are only collected here; ForgetWhatIsGone posts
  // them, as the old slots can no longer name them.
  m.lineLitSent.Rekey(lines, [&](const std::string& key, bool lit) {
    if (lit) departed_.push_back(key);
  });
  m.lastCutSent.Rekey(lines);
  m.cutSentAt.Rekey(lines);
  m.pendingResends.Rekey(lines);
}

void LeadOnPass::RefreshPositionSamples() {
  bases_.resize(traffic_.targets.size());
  for (std::size_t i = 0; i < traffic_.targets.size(); ++i) {
    const TrafficTarget& t = traffic_.targets[i];
    PositionSample& sample = memory_.positionSamples[t.callsign];
    // A sample taken at 100 s gives no closing speed at 102 s (age 2), does so from 103 s, and is
    // replaced at 109 s, when its age falls back to 0.
    if (sample.pass == 0 || in_.now - sample.time >= kSampleRefreshSec) {
      sample.position = t.position;
      sample.time = in_.now;
    }
    // With two targets under one callsign the first one stamps the sample and keeps its index; the
    // second shares the sample but does not replace the index.
    if (sample.pass != memory_.passes) {
      sample.pass = memory_.passes;
      sample.target = static_cast<int>(i);
    }
    TargetBase& base = bases_[i];
    base.departureRunway = t.departureRunway;
    base.hasFlightPlan = t.hasPlan;
    const double age = in_.now - sample.time;
    if (age >= kOldSampleSec) {
      base.hasOldSample = true;
      base.oldPosition = sample.position;
      base.oldSampleAgeSec = age;
    }
  }
  // The 30 s run from when the position was taken, not from when the aircraft was last seen, so a
  // short dropout keeps the sample.
  std::erase_if(memory_.positionSamples, [&](const auto& entry) {
    return entry.second.pass != memory_.passes && in_.now - entry.second.time > kSampleForgetSec;
  });
}

// The pass stamp matters: a sample kept for a gone aircraft still holds an index into an older
// snapshot.
int LeadOnPass::FirstTargetOf(const std::string& callsign) const {
  const auto it = memory_.positionSamples.find(callsign);
  return it != memory_.positionSamples.end() && it->second.pass == memory_.passes ? it->second.target : -1;
}

void LeadOnPass::BuildSamples() {
  samples_.reserve(traffic_.targets.size());
  for (const TrafficTarget& t : traffic_.targets)
    samples_.push_back(LeadOnTrafficSample{t.callsign, t.position, t.headingDeg, t.groundSpeedKt});
}

std::vector<LeadOnTrafficSample> LeadOnPass::SamplesNear(const std::vector<LatLon>& polyline, double corr,
                                                         const LeadOnResolverParams& params) const {
  if (!in_.pruneByDistance) return samples_;
  std::vector<LeadOnTrafficSample> near;
  // Aircraft that have run past the line's end still count for the row, hence pastEndM on top of
  // the capture distance.
  const double reach = CaptureDistance(corr, params) + params.pastEndM;
  // The index answers positions in the snapshot, which also address samples_ because BuildSamples
  // keeps the same order.
  for (int i : index_.AroundLine(polyline, reach, traffic_.targets)) near.push_back(samples_[i]);
  return near;
}

bool LeadOnPass::Fresh(const std::string& airport) {
  const auto it = freshMemo_.find(airport);
  if (it != freshMemo_.end()) return it->second;
  const bool fresh = HasFreshLightStatus(in_.lightStatusStamps, airport, in_.now);
  freshMemo_[airport] = fresh;
  return fresh;
}

bool LeadOnPass::LvpOn(const std::string& airport) {
  const auto it = lvpMemo_.find(airport);
  if (it != lvpMemo_.end()) return it->second;
  const bool on = IsLvpOn(in_.lightState.lvp, airport, in_.lightState.activeAirports, in_.lightState.lvpAirports);
  lvpMemo_[airport] = on;
  return on;
}

// The returned reference stays valid while other airports are added, because unordered_map does
// not move its elements.
const std::set<std::string>& LeadOnPass::DepartureRunways(const std::string& airport) {
  auto it = departureMemo_.find(airport);
  if (it == departureMemo_.end())
    it = departureMemo_.emplace(airport, GetBarMemo(in_.activeDepartureRunways, airport)).first;
  return it->second;
}

bool LeadOnPass::IsLineOutOfService(int li) {
  char& known = lineOut_[li];
  // The conditional takes the whole "or" as its test: either source of the flag gives 2, neither
  // gives 1, and 0 remains for lines not asked about.
  if (known == 0) known = in_.lines[li].inop || in_.inopKeys.count(memory_.layout.inopKeys[li]) > 0 ? 2 : 1;
  return known == 2;
}

BarInfo& LeadOnPass::FetchBarInfoOnce(std::size_t b) {
  BarInfo& info = info_[b];
  if (info.fetched) return info;
  info.fetched = true;
  const StopBar& bar = in_.bars[b];
  info.summary = SummariseBar(bar);
  // Choices are pushed in the order of LinesOf, so a hit's index is a position in the bar's own
  // lines, not in in_.lines.
  for (int li : LinesOf(b)) {
    const LeadOnLine& line = in_.lines[li];
    info.choices.push_back(LeadOnChoice{line.id, line.rwy, line.note, line.def, IsLineOutOfService(li)});
  }
  // Only aircraft within reach can be the subject; LEAD.log shows them all.
  std::vector<int> candidates;
  if (in_.leadLog || !in_.pruneByDistance) {
    candidates.resize(traffic_.targets.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) candidates[i] = static_cast<int>(i);
  } else if (IsFinitePoint(info.summary.centre)) {
    // The box around the bar, cut to the circle of reach (by the metric
    // of the sensor, with a metre to spare).
    const LatLon& c = info.summary.centre;
    // A degree of longitude shrinks with the cosine of the latitude; at 60 degrees it is half as
    // long as one of latitude.
    const double east = kMetresPerDegree * std::cos(c.lat * kPiP1 / 180.0);
    const double reach = in_.tuning.reachM + 1.0;
    for (int i : index_.Around(c, in_.tuning.reachM, traffic_.targets)) {
      const LatLon& p = traffic_.targets[i].position;
      const double n = (p.lat - c.lat) * kMetresPerDegree;
      const double e = (p.lon - c.lon) * east;
      // Cuts the corners of the box: with a reach of 100 m, an aircraft 90 m north and 90 m east
      // is in the box but about 127 m away, and is left out.
      if (n * n + e * e <= reach * reach) candidates.push_back(i);
    }
  }
  info.targets.reserve(candidates.size());
  for (int i : candidates) {
    const TrafficTarget& t = traffic_.targets[i];
    const TargetBase& base = bases_[i];
    BarTarget target;
    target.callsign = t.callsign;
    target.position = t.position;
    target.headingDeg = t.headingDeg;
    target.groundSpeedKt = t.groundSpeedKt;
    target.departureRunway = base.departureRunway;
    // The empty test keeps an aircraft without an origin from matching a bar without an airport.
    target.departingHere = !t.origin.empty() && t.origin == bar.airport;
    target.hasOldSample = base.hasOldSample;
    target.oldPosition = base.oldPosition;
    target.oldSampleAgeSec = base.oldSampleAgeSec;
    target.hasFlightPlan = base.hasFlightPlan;
    info.targets.push_back(std::move(target));
  }
  return info;
}

const LeadOnLineHit& LeadOnPass::Resolve(std::size_t b) {
  BarInfo& info = FetchBarInfoOnce(b);
  if (!info.resolved) {
    info.resolved = true;
    const StopBar& bar = in_.bars[b];
    info.hit = ResolveLeadOnLine(info.summary, info.choices, info.targets, DepartureRunways(bar.airport),
                                 LvpOn(bar.airport), in_.tuning);
  }
  return info.hit;
}

// Reads last tick's owners while filling new maps, and swaps them in at the end, so an aircraft
// resolved by no bar in this tick loses its owner.
void LeadOnPass::ChooseSubjectOwners() {
  std::unordered_map<std::string, std::string> owners;
  std::unordered_map<std::string, double> distances;
  for (std::size_t b = 0; b < in_.bars.size(); ++b) {
    const StopBar& bar = in_.bars[b];
    // A raised bar takes no part, so it cannot keep an aircraft from a dropped one.
    if (bar.on || bar.noentry || EffectiveBarPoints(bar).empty() || LinesOf(b).empty()) continue;
    const LeadOnLineHit& hit = Resolve(b);
    if (hit.index < 0 || hit.subject.empty()) continue;
    const BarInfo& info = info_[b];
    double distance = kNoDistance;
    for (const BarTarget& t : info.targets) {
      if (t.callsign != hit.subject) continue;
      distance = FlatDistanceMetres(info.summary.centre.lat, info.summary.centre.lon, t.position.lat, t.position.lon);
      break;
    }
    const std::string& key = BarKey(b);
    if (const auto last = memory_.subjectOwners.find(hit.subject);
        last != memory_.subjectOwners.end() && last->second == key) {
      // The bonus goes into the stored distance as well: a former owner at 50 m counts as 35, so
      // it beats a bar at 40 m but loses to one at 30 m.
      distance -= kOwnerBonusM;
    }
    // On equal distances the bar earlier in the table keeps the aircraft.
    if (const auto held = distances.find(hit.subject); held != distances.end() && held->second <= distance) continue;
    owners[hit.subject] = key;
    distances[hit.subject] = distance;
  }
  memory_.subjectOwners = std::move(owners);
}

void LeadOnPass::ForgetWhatIsGone() {
  const LeadOnLayout& layout = memory_.layout;
  // Lines posted lit that left the map, or were not evaluated: posted dark once.
  auto postDark = [&](const std::string& key) {
    // A key without the separator cannot be split into airport and line, so there is no document
    // to post to.
    if (key.find(kKeySeparator) == std::string::npos) return;
    const KeyParts parts = SplitItemKey(key);
    out_.stateDocuments[parts.airport][LeadName(parts.item)] = false;
  };
  for (const std::string& key : departed_) postDark(key);
  auto unseenLine = [&](std::uint32_t slot, const auto&) { return !lineSeen_[slot]; };
  // The dark state is posted before the entry is erased; with the entry gone, the next tick has
  // nothing left to post, which makes it happen once.
  memory_.lineLitSent.EraseIf([&](std::uint32_t slot, bool lit) {
    if (lineSeen_[slot]) return false;
    if (lit) postDark(layout.lineKeys->keys[slot]);
    return true;
  });
  memory_.leadOnRows.EraseIf(unseenLine);
  memory_.lastCutSent.EraseIf(unseenLine);
  memory_.cutSentAt.EraseIf(unseenLine);
  memory_.pendingResends.EraseIf(unseenLine);
  auto unseenBar = [&](std::uint32_t slot, const auto&) { return !out_.barsEvaluated.Has(slot); };
  memory_.claimChangeCounters.EraseIf(unseenBar);
  memory_.heldPicks.EraseIf(unseenBar);
  memory_.lastBarOnState.EraseIf(unseenBar);
  memory_.statusTexts.EraseIf(unseenBar);
  // These two maps are keyed by text instead of slot, so they are not covered by the slot clean-up
  // above.
  if (in_.leadLog) {
    auto unseenBarKey = [&](const auto& entry) { return !out_.barsEvaluated.count(entry.first); };
    std::erase_if(memory_.leadLogSignatures, unseenBarKey);
    std::erase_if(memory_.leadLogTimes, unseenBarKey);
  }
}
