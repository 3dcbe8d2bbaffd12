#include "automation/lead_on_pass.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "state/claims.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/map_status.h"

LeadOnOutputs LeadOnPass::Run() {
  for (const std::string& key : in_.resendKeys) memory_.pendingResends.insert(key);
  GroupLines();
  RefreshPositionSamples();
  BuildTargetBases();
  ChooseSubjectOwners();
  BuildSamples();
  for (std::size_t b = 0; b < in_.bars.size(); ++b) {
    const StopBar& bar = in_.bars[b];
    if (bar.noentry || LinesOf(b).empty()) continue;
    EvaluateBar(b);
  }
  ForgetWhatIsGone();
  if (in_.leadLog) out_.leadLog = std::move(tickLog_);
  return std::move(out_);
}

void LeadOnPass::GroupLines() {
  std::unordered_map<std::string, std::vector<int>> linesOfBar;
  lineKeys_.reserve(in_.lines.size());
  for (std::size_t i = 0; i < in_.lines.size(); ++i) {
    linesOfBar[MakeCompositeKey(in_.lines[i].airport, in_.lines[i].bar)].push_back(static_cast<int>(i));
    lineKeys_.push_back(MakeCompositeKey(in_.lines[i].airport, in_.lines[i].id));
  }
  barKeys_.reserve(in_.bars.size());
  barLines_.resize(in_.bars.size());
  for (std::size_t b = 0; b < in_.bars.size(); ++b) {
    barKeys_.push_back(MakeCompositeKey(in_.bars[b].airport, in_.bars[b].id));
    if (const auto it = linesOfBar.find(barKeys_.back()); it != linesOfBar.end()) barLines_[b] = it->second;
  }
  for (std::size_t i = 0; i < traffic_.targets.size(); ++i)
    firstTargetOf_.emplace(traffic_.targets[i].callsign, static_cast<int>(i));
}

void LeadOnPass::RefreshPositionSamples() {
  for (const TrafficTarget& t : traffic_.targets) {
    auto it = memory_.positionSamples.find(t.callsign);
    if (it == memory_.positionSamples.end() || in_.now - it->second.time >= kSampleRefreshSec) {
      memory_.positionSamples[t.callsign] = PositionSample{t.position, in_.now};
    }
  }
  std::erase_if(memory_.positionSamples, [&](const auto& entry) {
    return !firstTargetOf_.count(entry.first) && in_.now - entry.second.time > kSampleForgetSec;
  });
}

void LeadOnPass::BuildTargetBases() {
  bases_.resize(traffic_.targets.size());
  for (std::size_t i = 0; i < traffic_.targets.size(); ++i) {
    const TrafficTarget& t = traffic_.targets[i];
    TargetBase& base = bases_[i];
    base.departureRunway = t.departureRunway;
    base.hasFlightPlan = t.hasPlan;
    if (const auto sample = memory_.positionSamples.find(t.callsign); sample != memory_.positionSamples.end()) {
      const double age = in_.now - sample->second.time;
      if (age >= kOldSampleSec) {
        base.hasOldSample = true;
        base.oldPosition = sample->second.position;
        base.oldSampleAgeSec = age;
      }
    }
  }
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
  const double reach = CaptureDistance(corr, params) + params.pastEndM;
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

const std::set<std::string>& LeadOnPass::DepartureRunways(const std::string& airport) {
  auto it = departureMemo_.find(airport);
  if (it == departureMemo_.end())
    it = departureMemo_.emplace(airport, GetBarMemo(in_.activeDepartureRunways, airport)).first;
  return it->second;
}

bool LeadOnPass::IsLineOutOfService(const LeadOnLine& line) const {
  return line.inop || in_.inopKeys.count(MakeCompositeKey(line.airport, LeadName(line.id))) > 0;
}

BarInfo& LeadOnPass::FetchBarInfoOnce(std::size_t b) {
  BarInfo& info = info_[b];
  if (info.fetched) return info;
  info.fetched = true;
  const StopBar& bar = in_.bars[b];
  info.summary = SummariseBar(bar);
  for (int li : LinesOf(b)) {
    const LeadOnLine& line = in_.lines[li];
    info.choices.push_back(LeadOnChoice{line.id, line.rwy, line.note, line.def, IsLineOutOfService(line)});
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
    const double east = kMetresPerDegree * std::cos(c.lat * kPiP1 / 180.0);
    const double reach = in_.tuning.reachM + 1.0;
    for (int i : index_.Around(c, in_.tuning.reachM, traffic_.targets)) {
      const LatLon& p = traffic_.targets[i].position;
      const double n = (p.lat - c.lat) * kMetresPerDegree;
      const double e = (p.lon - c.lon) * east;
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

void LeadOnPass::ChooseSubjectOwners() {
  std::unordered_map<std::string, std::string> owners;
  std::unordered_map<std::string, double> distances;
  for (std::size_t b = 0; b < in_.bars.size(); ++b) {
    const StopBar& bar = in_.bars[b];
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
    const std::string& key = barKeys_[b];
    if (const auto last = memory_.subjectOwners.find(hit.subject);
        last != memory_.subjectOwners.end() && last->second == key) {
      distance -= kOwnerBonusM;
    }
    if (const auto held = distances.find(hit.subject); held != distances.end() && held->second <= distance) continue;
    owners[hit.subject] = key;
    distances[hit.subject] = distance;
  }
  memory_.subjectOwners = std::move(owners);
}

void LeadOnPass::ForgetWhatIsGone() {
  for (auto it = memory_.lineLitSent.begin(); it != memory_.lineLitSent.end();) {
    if (linesSeen_.count(it->first)) {
      ++it;
      continue;
    }
    const KeyParts parts = SplitItemKey(it->first);
    if (it->second && it->first.find(kKeySeparator) != std::string::npos) {
      out_.stateDocuments[parts.airport][LeadName(parts.item)] = false;
    }
    it = memory_.lineLitSent.erase(it);
  }
  auto unseenLine = [&](const auto& entry) { return !linesSeen_.count(entry.first); };
  std::erase_if(memory_.leadOnRows, unseenLine);
  std::erase_if(memory_.lastCutSent, unseenLine);
  std::erase_if(memory_.cutSentAt, unseenLine);
  std::erase_if(memory_.pendingResends, [&](const std::string& key) { return !linesSeen_.count(key); });
  auto unseenBar = [&](const auto& entry) { return !out_.barsEvaluated.count(entry.first); };
  std::erase_if(memory_.claimChangeCounters, unseenBar);
  std::erase_if(memory_.heldPicks, unseenBar);
  std::erase_if(memory_.lastBarOnState, unseenBar);
  std::erase_if(memory_.statusTexts, unseenBar);
  if (in_.leadLog) {
    std::erase_if(memory_.leadLogSignatures, unseenBar);
    std::erase_if(memory_.leadLogTimes, unseenBar);
  }
}
