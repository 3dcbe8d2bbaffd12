#include "automation/lead_on_evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "automation/alignment_offsets.h"
#include "state/claims.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/map_status.h"

namespace {
constexpr double kSampleRefreshSec = 9.0;   // a position sample is renewed this old
constexpr double kSampleForgetSec = 30.0;   // kept this long once its aircraft is gone
constexpr double kOldSampleSec = 3.0;       // a sample this old gives a closing speed
constexpr double kOwnerBonusM = 15.0;       // the bar that held an aircraft keeps it on near ties
constexpr double kNoDistance = 1e18;
constexpr int kClaimUpdatesToLetGo = 4;
constexpr double kClaimUpdatesSpanSec = 10.0;
constexpr double kPickConfirmSec = 5.0;
constexpr double kPickReleaseSec = 10.0;
constexpr int kAskWindowLeastSec = 15;
constexpr double kCutResendSec = 30.0;
constexpr double kBusyLogQuietSec = 10.0;
constexpr double kIdleLogQuietSec = 120.0;
constexpr int kMaskBits = 32;

std::string LeadName(const std::string& id) { return "LEAD-" + id; }

bool IsFinitePoint(const LatLon& p) { return std::isfinite(p.lat) && std::isfinite(p.lon); }

std::string BarName(const StopBar& bar) { return bar.name.empty() ? bar.id : bar.name; }

std::int64_t MiniWindowExpiry(std::int64_t nowNs, int seconds) {
  if (seconds < 1) return std::numeric_limits<std::int64_t>::max();
  return nowNs + static_cast<std::int64_t>(seconds) * 1'000'000'000;
}

// "line 1 - picked by X", "lines 1, 3 - picked by X".
std::string PickedReason(std::uint32_t mask, const std::string& callsign) {
  std::string list;
  for (int i = 0; i < kMaskBits; ++i) {
    if (!((mask >> i) & 1u)) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(i + 1);
  }
  return std::string("line") + (list.find(',') != std::string::npos ? "s " : " ") + list + " - picked by " + callsign;
}

// The aircraft of the tick sorted by latitude, so a bar or a line meets only
// the aircraft around it instead of every aircraft in the snapshot.
class TrafficIndex {
 public:
  explicit TrafficIndex(const std::vector<TrafficTarget>& targets) {
    byLatitude_.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (IsFinitePoint(targets[i].position)) byLatitude_.emplace_back(targets[i].position.lat, static_cast<int>(i));
    std::sort(byLatitude_.begin(), byLatitude_.end());
  }

  // The targets in the box, in snapshot order.
  std::vector<int> InBox(double latMin, double latMax, double lonMin, double lonMax,
                         const std::vector<TrafficTarget>& targets) const {
    std::vector<int> found;
    auto it = std::lower_bound(byLatitude_.begin(), byLatitude_.end(), std::make_pair(latMin, -1));
    for (; it != byLatitude_.end() && it->first <= latMax; ++it) {
      const double lon = targets[it->second].position.lon;
      if (lon >= lonMin && lon <= lonMax) found.push_back(it->second);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Every target within `radiusM` of `centre` by the flat metric with the
  // centre's cosine (and perhaps a few more), in snapshot order.
  std::vector<int> Around(const LatLon& centre, double radiusM, const std::vector<TrafficTarget>& targets) const {
    const double margin = radiusM + 1.0;
    const double dLat = margin / kMetresPerDegree;
    const double scale = kMetresPerDegree * std::cos(centre.lat * kPiP1 / 180.0);
    const double dLon = scale > 1e-6 ? margin / scale : 360.0;
    return InBox(centre.lat - dLat, centre.lat + dLat, centre.lon - dLon, centre.lon + dLon, targets);
  }

  // Every target within `marginM` of the polyline's bounding box.
  std::vector<int> AroundLine(const std::vector<LatLon>& polyline, double marginM,
                              const std::vector<TrafficTarget>& targets) const {
    double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
    for (const LatLon& p : polyline) {
      if (!IsFinitePoint(p)) return {};
      latMin = std::min(latMin, p.lat);
      latMax = std::max(latMax, p.lat);
      lonMin = std::min(lonMin, p.lon);
      lonMax = std::max(lonMax, p.lon);
    }
    const double dLat = (marginM + 1.0) / kMetresPerDegree;
    const double poleward = std::min(90.0, std::max(std::fabs(latMin - dLat), std::fabs(latMax + dLat)));
    const double scale = kMetresPerDegree * std::cos(poleward * kPiP1 / 180.0);
    const double dLon = scale > 1e-6 ? (marginM + 1.0) / scale : 360.0;
    return InBox(latMin - dLat, latMax + dLat, lonMin - dLon, lonMax + dLon, targets);
  }

 private:
  std::vector<std::pair<double, int>> byLatitude_;
};

// One bar's diagnostic text and the signature that throttles it.
struct BarLog {
  std::string text;
  std::string signature;
  bool busy = false;
  bool headed = false;
};

// What a bar's evaluation needs of the tick, computed on first use.
struct BarInfo {
  bool fetched = false;
  BarSummary summary;
  std::vector<BarTarget> targets;
  std::vector<LeadOnChoice> choices;
  bool resolved = false;
  LeadOnLineHit hit;
};

// One evaluation of every bar.
class LeadOnTick {
 public:
  LeadOnTick(const LeadOnInputs& in, const TrafficSnapshot& traffic, LeadOnMemory& memory)
      : in_(in), traffic_(traffic), memory_(memory), index_(traffic.targets), info_(in.bars.size()) {}

  LeadOnOutputs Run() {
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

 private:
  // ------------------------------------------------------------ the tick's tables

  // The keys of the tick, made once: they are looked up in every table.
  void GroupLines() {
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

  // The bar's lines: indices into in_.lines, in map order.
  const std::vector<int>& LinesOf(std::size_t b) const { return barLines_[b]; }

  void RefreshPositionSamples() {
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

  // What every bar's view of an aircraft shares.
  struct TargetBase {
    std::string departureRunway;
    bool hasFlightPlan = false;
    bool hasOldSample = false;
    LatLon oldPosition;
    double oldSampleAgeSec = 0.0;
  };

  void BuildTargetBases() {
    bases_.resize(traffic_.targets.size());
    for (std::size_t i = 0; i < traffic_.targets.size(); ++i) {
      const TrafficTarget& t = traffic_.targets[i];
      TargetBase& base = bases_[i];
      if (const auto rwy = traffic_.departureRunwayByCallsign.find(t.callsign);
          rwy != traffic_.departureRunwayByCallsign.end()) {
        base.departureRunway = rwy->second;
      }
      base.hasFlightPlan = traffic_.callsignsWithPlan.count(t.callsign) > 0;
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

  void BuildSamples() {
    samples_.reserve(traffic_.targets.size());
    for (const TrafficTarget& t : traffic_.targets)
      samples_.push_back(LeadOnTrafficSample{t.callsign, t.position, t.headingDeg, t.groundSpeedKt});
  }

  // The samples that can count for a row judged on `polyline`.
  std::vector<LeadOnTrafficSample> SamplesNear(const std::vector<LatLon>& polyline, double corr,
                                               const LeadOnResolverParams& params) const {
    if (!in_.pruneByDistance) return samples_;
    std::vector<LeadOnTrafficSample> near;
    const double reach = CaptureDistance(corr, params) + params.pastEndM;
    for (int i : index_.AroundLine(polyline, reach, traffic_.targets)) near.push_back(samples_[i]);
    return near;
  }

  bool Fresh(const std::string& airport) {
    const auto it = freshMemo_.find(airport);
    if (it != freshMemo_.end()) return it->second;
    const bool fresh = HasFreshLightStatus(in_.lightStatusStamps, airport, in_.now);
    freshMemo_[airport] = fresh;
    return fresh;
  }

  bool LvpOn(const std::string& airport) {
    const auto it = lvpMemo_.find(airport);
    if (it != lvpMemo_.end()) return it->second;
    const bool on = IsLvpOn(in_.lightState.lvp, airport, in_.lightState.activeAirports, in_.lightState.lvpAirports);
    lvpMemo_[airport] = on;
    return on;
  }

  const std::set<std::string>& DepartureRunways(const std::string& airport) {
    auto it = departureMemo_.find(airport);
    if (it == departureMemo_.end()) it = departureMemo_.emplace(airport, GetBarMemo(in_.activeDepartureRunways, airport)).first;
    return it->second;
  }

  bool IsLineOutOfService(const LeadOnLine& line) const {
    return line.inop || in_.inopKeys.count(MakeCompositeKey(line.airport, LeadName(line.id))) > 0;
  }

  BarInfo& FetchBarInfoOnce(std::size_t b) {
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

  const LeadOnLineHit& Resolve(std::size_t b) {
    BarInfo& info = FetchBarInfoOnce(b);
    if (!info.resolved) {
      info.resolved = true;
      const StopBar& bar = in_.bars[b];
      info.hit = ResolveLeadOnLine(info.summary, info.choices, info.targets, DepartureRunways(bar.airport),
                                   LvpOn(bar.airport), in_.tuning);
    }
    return info.hit;
  }

  // Two dropped bars may resolve a line for the same aircraft: the nearer
  // one keeps it, and the one that held it last tick wins near ties.
  void ChooseSubjectOwners() {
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

  // ------------------------------------------------------------ one bar

  void EvaluateBar(std::size_t b) {
    const StopBar& bar = in_.bars[b];
    const std::string& key = barKeys_[b];
    const std::vector<int>& lines = LinesOf(b);
    out_.barsEvaluated.insert(key);
    for (int li : lines) linesSeen_.insert(lineKeys_[li]);
    const bool fresh = Fresh(bar.airport);
    const bool dropped = !bar.on;
    const bool mine = IsBarRunwayMine(bar, in_.barClaims);

    // The controller's own drop of the bar opens its mini window.
    bool justCleared = false;
    const auto last = memory_.lastBarOnState.find(key);
    const bool wasOn = last != memory_.lastBarOnState.end() && last->second;
    if (wasOn && dropped && mine && in_.recentClears.count(key) && out_.clearsConsumed.insert(key).second) {
      justCleared = true;
      if (in_.settings.leadShow != 0)
        out_.miniWindows.push_back({key, false, MiniWindowExpiry(in_.nowNs, in_.settings.leadMiniSec), false});
    }
    // What the evaluation opened for a dropped bar closes when it is lit
    // again; nothing of it opens while the bar stays lit, so once is enough.
    if (!dropped && !wasOn) {
      out_.miniWindows.push_back({key, true, 0, false});
      out_.asksToRemove.push_back(key);
      out_.pickWindowsToClose.emplace_back(bar.airport, bar.id);
    }
    if (last == memory_.lastBarOnState.end()) {
      memory_.lastBarOnState.emplace(key, bar.on);
    } else {
      last->second = bar.on;
    }

    const bool lvp = LvpOn(bar.airport);
    const auto sync = in_.claimSyncTimes.find(bar.airport);
    const bool present = sync != in_.claimSyncTimes.end();
    const bool settled = DetectRepeatedChanges(memory_.claimChangeCounters[key], mine, present,
                                               present ? sync->second : -1.0, in_.now, kClaimUpdatesToLetGo,
                                               kClaimUpdatesSpanSec);
    if (!in_.controllerEligible || (!mine && settled)) {
      LeaveBar(bar, key, lines);
      return;
    }

    BarLog log;
    if (in_.leadLog) {
      log.signature = std::string(mine ? "m" : "n") + "-" + (lvp ? "L" : "-") + std::to_string(bar.lvp) + "|";
    }

    // Which lines the clearance lights.
    const bool claimUnconfirmed = !mine;
    std::uint32_t mask = 0;
    std::string subject;
    std::string reason;
    bool needsPick = false;
    bool picked = false;
    bool resolvedLine = false;
    const auto pick = in_.picks.find(key);
    if (claimUnconfirmed) {
      reason = kUnconfirmedText;
    } else if (!dropped) {
      // A pick lasts for one dropping of the bar.
      if (pick != in_.picks.end()) out_.picksToErase.push_back(key);
    } else {
      std::optional<int> pickValue;
      if (pick != in_.picks.end()) pickValue = pick->second != 0 ? kEveryPickedLine : -1;
      const LeadOnStatus status =
          DescribeBarLeadOnStatus(pickValue, static_cast<int>(lines.size()), bar.lvp, lvp);
      if (status.automaticAllowed) {
        if (!in_.settings.leadAuto) {
          reason = "automatic resolution is off - pick a line from the bar menu";
          needsPick = true;
        } else if (!bar.link.empty()) {
          reason = "linked gate - its lines light by hand, pick a line from the bar menu";
          needsPick = true;
        } else {
          LeadOnLineHit hit = Resolve(b);
          if (hit.index >= 0 && !hit.subject.empty()) {
            const auto owner = memory_.subjectOwners.find(hit.subject);
            if (owner != memory_.subjectOwners.end() && owner->second != key) {
              hit = LeadOnLineHit{-1, "", "the aircraft coming this way reaches a nearer bar first", false};
            }
          }
          resolvedLine = hit.index >= 0;
          if (hit.index >= 0 && hit.index < kMaskBits) mask = 1u << hit.index;
          subject = hit.subject;
          reason = hit.reason;
          needsPick = hit.index < 0;
          if (in_.leadLog) LogResolution(log, bar, b, hit, mine, lvp);
        }
      } else {
        picked = true;
        if (status.index == kEveryPickedLine) {
          mask = pick->second;
          reason = PickedReason(mask, in_.connectedCallsign);
          BarInfo& info = FetchBarInfoOnce(b);
          const int chosen = ClassifyBarTraffic(info.targets, info.summary, in_.tuning);
          if (chosen >= 0) subject = info.targets[chosen].callsign;
        } else {
          reason = status.text;
        }
      }
    }

    // The controller's own drop found no line by itself: ask which.
    if (needsPick && justCleared && !picked && mask == 0 && !resolvedLine) {
      const int seconds = in_.settings.leadMiniSec;
      if (in_.settings.leadShow != 0) {
        out_.miniWindows.push_back(
            {key, false, seconds <= 0 ? std::numeric_limits<std::int64_t>::max()
                                      : MiniWindowExpiry(in_.nowNs, std::max(seconds, kAskWindowLeastSec)),
             true});
        if (in_.settings.leadShow == 1) out_.asksToAdd.push_back(bar);
      } else {
        out_.asksToAdd.push_back(bar);
      }
    }

    HoldPick(bar, b, key, lines, dropped, claimUnconfirmed, picked, mask, subject, log);

    // Every line off, by the controller's pick.
    if (pick != in_.picks.end() && pick->second == 0) {
      memory_.heldPicks.erase(key);
      for (int li : lines) {
        const std::string& lineKey = lineKeys_[li];
        const auto row = memory_.leadOnRows.find(lineKey);
        if (row == memory_.leadOnRows.end()) continue;
        if (row->second.held) out_.logLines.push_back("lead-on row KILLED (all off) @ " + KeyForDisplay(lineKey));
        memory_.leadOnRows.erase(row);
      }
    }

    int heldCount = 0;
    if (resolvedLine) log.busy = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EvaluateLine(bar, static_cast<int>(i), in_.lines[lines[i]], lineKeys_[lines[i]], mask, dropped,
                   claimUnconfirmed, mine, fresh, heldCount, log);
    }

    if (!fresh || dropped || heldCount > 0) {
      const std::string text = !fresh  ? std::string(kStaleStatusText)
                               : !dropped ? std::to_string(heldCount) + " line(s) held lit by crossing traffic"
                                          : reason;
      out_.statusTexts[key] = text;
      // The controller's log hears why a bar of theirs lights nothing, once
      // per change.
      std::string& logged = memory_.statusTexts[key];
      if (mine && logged != text) out_.logLines.push_back("lead-on " + bar.airport + "/" + bar.id + ": " + text);
      logged = text;
    }
    out_.subjects[key] = subject.empty() ? std::nullopt : std::optional<std::string>(subject);

    if (in_.leadLog) ThrottleBarLog(key, log);
  }

  // The bar is no longer this controller's (or the controller no longer
  // controls): its lit lines go out and everything of it is forgotten.
  void LeaveBar(const StopBar& bar, const std::string& key, const std::vector<int>& lines) {
    if (bar.on && in_.picks.count(key)) out_.picksToErase.push_back(key);
    out_.asksToRemove.push_back(key);
    memory_.heldPicks.erase(key);
    for (int li : lines) {
      const LeadOnLine& line = in_.lines[li];
      const std::string& lineKey = lineKeys_[li];
      memory_.leadOnRows.erase(lineKey);
      memory_.lastCutSent.erase(lineKey);
      memory_.cutSentAt.erase(lineKey);
      out_.lineStates[lineKey] = LeadOnLineDisplay{};
      const auto sent = memory_.lineLitSent.find(lineKey);
      if (sent != memory_.lineLitSent.end() && sent->second) {
        out_.stateDocuments[line.airport][LeadName(line.id)] = false;
        sent->second = false;
      }
    }
    out_.subjects[key] = std::nullopt;
    if (in_.leadLog) ThrottleBarLog(key, BarLog{});
  }

  // The choice of lines held for the aircraft that took them.
  void HoldPick(const StopBar& bar, std::size_t b, const std::string& key, const std::vector<int>& lines,
                bool dropped, bool claimUnconfirmed, bool picked, std::uint32_t& mask, std::string& subject,
                BarLog& log) {
    if (!dropped || claimUnconfirmed) {
      memory_.heldPicks.erase(key);
      return;
    }
    LeadOnPickEntry& entry = memory_.heldPicks[key];
    const LeadOnResolverParams defaults;
    bool occupied = false;
    for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(kMaskBits); ++i) {
      if (!((entry.lines >> i) & 1u)) continue;
      const LeadOnLine& line = in_.lines[lines[i]];
      std::vector<LatLon> scratch;
      const std::vector<LatLon>& polyline = OffsetPolyline(line, &bar, scratch);
      if (FindSlowTrafficOnLine(polyline, SamplesNear(polyline, line.corr, defaults), line.corr, defaults)) {
        occupied = true;
        break;
      }
    }
    bool subjectPresent = false;
    if (!entry.subject.empty()) {
      if (const auto it = firstTargetOf_.find(entry.subject); it != firstTargetOf_.end()) {
        const LatLon& at = traffic_.targets[it->second].position;
        const LatLon& centre = FetchBarInfoOnce(b).summary.centre;
        subjectPresent = FlatDistanceMetres(centre.lat, centre.lon, at.lat, at.lon) <= in_.tuning.reachM &&
                         SideAngleDegrees(centre, bar.face, at) <= in_.tuning.sideDeg;
      }
    }
    const bool changed = UpdateLeadOnPick(entry, mask, subject, picked, occupied, subjectPresent, in_.now,
                                          kPickConfirmSec, kPickReleaseSec);
    if (changed && entry.held) {
      out_.logLines.push_back("lead-on pick @ " + KeyForDisplay(key) + " -> " +
                              (entry.subject.empty() ? std::string("(picked)") : entry.subject));
    }
    if (entry.held) {
      mask = entry.lines;
      subject = entry.subject;
    }
    if (in_.leadLog && (entry.held || mask != 0)) {
      log.text += "    hold: mask=" + std::to_string(entry.lines) + " cs=" +
                  (entry.subject.empty() ? std::string("-") : entry.subject) + " taken=" + (entry.latched ? "1" : "0");
      if (entry.candidateLines != 0) {
        log.text += "  waiting on mask=" + std::to_string(entry.candidateLines) + " cs=" + entry.candidateSubject +
                    " for " + FormatOneDecimal(in_.now - entry.candidateSince) + "s";
      }
      log.text += std::string("  driving=") + (occupied ? "1" : "0") + " subjNear=" + (subjectPresent ? "1" : "0") +
                  "\n";
      log.signature += std::to_string(entry.lines) + "," + entry.subject + "," + (entry.latched ? "1" : "0") + "," +
                       std::to_string(entry.candidateLines) + "," + entry.candidateSubject + "," +
                       (occupied ? "1" : "0") + (subjectPresent ? "1" : "0") + "|";
    }
  }

  // ------------------------------------------------------------ one line

  void EvaluateLine(const StopBar& bar, int index, const LeadOnLine& line, const std::string& key,
                    std::uint32_t mask, bool dropped, bool claimUnconfirmed, bool mine, bool fresh, int& heldCount,
                    BarLog& log) {
    LeadOnRowMemory& row = memory_.leadOnRows[key];
    std::vector<LatLon> scratch;
    const std::vector<LatLon>& polyline = OffsetPolyline(line, &bar, scratch);
    const std::uint64_t fingerprint = PolylineFingerprint(polyline);
    if (fingerprint != row.fingerprint) {
      if (row.held) {
        out_.logLines.push_back("lead-on row RESET (line re-aligned under it) " + line.airport + "/" + line.id);
      }
      row = LeadOnRowMemory{};
      row.fingerprint = fingerprint;
    }

    const bool litByClearance = !claimUnconfirmed && dropped && !IsLineOutOfService(line) && index < kMaskBits &&
                                ((mask >> index) & 1u) != 0;
    LeadOnResolverParams params;
    params.s1M = line.displayLights.empty() || line.displayS1 < 0 ? line.s1 : line.displayS1;
    params.s2M = line.displayLights.empty() || line.displayS2 < 0 ? line.s2 : line.displayS2;
    int displayedCut = 0;
    int sentCut = 0;
    if (!claimUnconfirmed) {
      if (!litByClearance && dropped && !row.held) {
        // A line that leaves the choice while the bar is down goes dark at once.
        row.sets = LeadOnRowSets{};
        row.held = false;
        row.out = false;
      } else if (polyline.size() >= 2) {
        const bool arm = dropped && litByClearance;
        const bool wasHeld = row.held;
        RowVerdict verdict;
        const std::vector<LeadOnTrafficSample> near =
            arm || row.sets.armed || row.held ? SamplesNear(polyline, line.corr, params)
                                              : std::vector<LeadOnTrafficSample>{};
        JudgeLeadOnRow(verdict, row.sets, row.held, polyline, near, line.corr, in_.now, arm, params);
        if (!wasHeld && row.held) {
          row.out = false;
          out_.logLines.push_back("lead-on row ARMED (bar back) " + line.airport + "/" + line.id);
        }
        if (verdict.out) {
          row.out = true;
          out_.logLines.push_back("lead-on row OUT " + line.airport + "/" + line.id + " - " + verdict.reason);
          // Nobody is followed on a line that went out.
          row.sets = LeadOnRowSets{};
        }
        if (row.held) {
          displayedCut = MeasureLineTraffic(row.sets, polyline, polyline, params);
          sentCut = line.displayLights.empty() ? displayedCut
                                               : MeasureLineTraffic(row.sets, polyline, line.lights, params);
        }
      }
    }
    const bool held = !claimUnconfirmed && row.held;
    if (held) ++heldCount;
    const bool lit = litByClearance || held;
    bool& sent = memory_.lineLitSent[key];
    // A dark line is switched on only while the airport's light status is
    // fresh; a lit one stays lit.
    const bool final = lit && (fresh || sent);
    out_.lineStates[key] = LeadOnLineDisplay{final, displayedCut};
    if (lit) log.busy = true;

    if (claimUnconfirmed) {
      memory_.cutSentAt.erase(key);
    } else {
      const bool resend = !memory_.pendingResends.empty() && memory_.pendingResends.erase(key) > 0;
      const bool newlyLit = final && !sent;
      if (resend || final != sent) {
        sent = final;
        out_.stateDocuments[line.airport][LeadName(line.id)] = final;
        memory_.cutSentAt.erase(key);
      }
      if (final) {
        const int lastCut = memory_.lastCutSent[key];
        const auto at = memory_.cutSentAt.find(key);
        if (newlyLit || sentCut > lastCut || sentCut < lastCut - 1 || at == memory_.cutSentAt.end() ||
            in_.now - at->second > kCutResendSec) {
          const nlohmann::json command = {{"id", LeadName(line.id)}, {"on", true}, {"cut", sentCut}};
          out_.litLineCommands.emplace_back(line.airport, command.dump());
          memory_.lastCutSent[key] = sentCut;
          memory_.cutSentAt[key] = in_.now;
        }
      } else {
        memory_.lastCutSent[key] = 0;
        memory_.cutSentAt.erase(key);
      }
    }

    if (in_.leadLog && (lit || dropped)) LogLine(log, bar, index, line, polyline, params, row, litByClearance, held,
                                                 dropped, mine, claimUnconfirmed, displayedCut, sentCut);
  }

  // ------------------------------------------------------------ LEAD.log

  void LogResolution(BarLog& log, const StopBar& bar, std::size_t b, const LeadOnLineHit& hit, bool mine, bool lvp) {
    log.text += "  bar " + BarName(bar) + "  GREEN" + (mine ? " mine" : " NOT-MINE") + "  lvp=" +
                std::to_string(bar.lvp) + (lvp ? "/LVP" : "/normal") + "\n";
    log.text += "    resolve: " + (hit.subject.empty() ? std::string("(nobody)") : hit.subject) + " -> " +
                (hit.index >= 0 ? "line " + std::to_string(hit.index + 1) : std::string("nothing")) +
                (hit.ambiguous ? " [AMBIGUOUS]" : "") + "  " + hit.reason + "\n";
    log.signature += std::to_string(hit.index) + "," + hit.subject + "," + (hit.ambiguous ? "A" : "-") + "," +
                     hit.reason + "|";
    const BarInfo& info = FetchBarInfoOnce(b);
    std::vector<SensorRow> rows;
    ClassifyBarTraffic(info.targets, info.summary, in_.tuning, &rows);
    int outOfReach = 0;
    for (const SensorRow& row : rows) {
      log.signature += row.callsign + ":" + row.label + ";";
      if (std::strcmp(row.label, kLabelOutOfReach) == 0) {
        ++outOfReach;
        continue;
      }
      log.text += "      " + row.callsign + "  d=" + FormatOneDecimal(row.distanceM) + "m side=" +
                  FormatOneDecimal(row.sideDeg) + " nose=" + FormatOneDecimal(row.noseDeg) +
                  " close=" + FormatOneDecimal(row.closingMs) + "m/s   " + row.label + "\n";
    }
    if (outOfReach > 0) log.text += "      (+" + std::to_string(outOfReach) + " out of reach)\n";
    log.signature += "|";
  }

  void LogLine(BarLog& log, const StopBar& bar, int index, const LeadOnLine& line,
               const std::vector<LatLon>& polyline, const LeadOnResolverParams& params, const LeadOnRowMemory& row,
               bool litByClearance, bool held, bool dropped, bool mine, bool claimUnconfirmed, int displayedCut,
               int sentCut) {
    if (!log.headed) {
      log.headed = true;
      log.text += "  bar " + BarName(bar) + (dropped ? "  GREEN" : "  RED") + (mine ? " mine" : " NOT-MINE") +
                  (claimUnconfirmed ? " MUTED" : "") + "\n";
    }
    const char* state = litByClearance ? "LIT(clearance)" : held ? "LIT(sensors)" : "dark";
    log.text += "    line " + std::to_string(index + 1) + " " + (line.rwy.empty() ? std::string("cross") : line.rwy) +
                "  " + state;
    log.signature += std::to_string(index + 1) + (dropped ? "d" : "o") + line.rwy + "," + state;
    if (held) {
      log.busy = true;
      const double length = LineLengthMetres(polyline);
      const char* aligned = line.displayLights.empty()                              ? ""
                            : line.displayS1 >= 0 || line.displayS2 >= 0 ? " [aligned row, own s1/s2]"
                                                                                    : " [aligned row]";
      log.text += std::string("  armed s1=") + (row.sets.pastFirstBlock ? "1" : "0") +
                  " s2=" + (row.sets.crossedEnd ? "1" : "0") + " mark=" +
                  FormatOneDecimal(ClampLeadOnWindow(length, params)) + "/" + FormatOneDecimal(length) +
                  "m corr=" + FormatOneDecimal(line.corr > 0 ? line.corr : 15.0) +
                  "m cut=" + std::to_string(displayedCut) +
                  (sentCut != displayedCut ? "(wire " + std::to_string(sentCut) + ")" : "") + aligned +
                  " rear=" + FormatOneDecimal(MinimumOverEntries(row.sets)) + "m";
      log.signature += std::string(",") + (row.sets.pastFirstBlock ? "1" : "0") + (row.sets.crossedEnd ? "1" : "0") +
                       "," + std::to_string(displayedCut);
      for (const auto& [callsign, aircraft] : row.sets.tracked) {
        log.text += "\n        track " + callsign + " s=" + FormatOneDecimal(aircraft.along) +
                    " lastSeen=" + FormatOneDecimal(in_.now - aircraft.lastSeen) + "s lastMoved=" +
                    FormatOneDecimal(in_.now - aircraft.lastMoved) + "s fromBar=" + (aircraft.fromBar ? "1" : "0");
        log.signature += std::string(",") + (aircraft.fromBar ? "1" : "0") + callsign;
      }
    }
    log.text += "\n";
    log.signature += "|";
  }

  // A bar whose decision did not change is written again only after a quiet
  // time: 10 s while something of it is lit or resolved, else 120 s.
  void ThrottleBarLog(const std::string& key, const BarLog& log) {
    if (log.text.empty()) {
      memory_.leadLogSignatures.erase(key);
      memory_.leadLogTimes.erase(key);
      return;
    }
    const auto signature = memory_.leadLogSignatures.find(key);
    const auto written = memory_.leadLogTimes.find(key);
    const double quiet = log.busy ? kBusyLogQuietSec : kIdleLogQuietSec;
    if (signature != memory_.leadLogSignatures.end() && signature->second == log.signature &&
        written != memory_.leadLogTimes.end() && in_.now - written->second < quiet) {
      return;
    }
    memory_.leadLogSignatures[key] = log.signature;
    memory_.leadLogTimes[key] = in_.now;
    tickLog_ += log.text;
  }

  // ------------------------------------------------------------ the end of the tick

  void ForgetWhatIsGone() {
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

  const LeadOnInputs& in_;
  const TrafficSnapshot& traffic_;
  LeadOnMemory& memory_;
  TrafficIndex index_;
  std::vector<BarInfo> info_;
  std::vector<TargetBase> bases_;
  std::vector<LeadOnTrafficSample> samples_;
  std::vector<std::string> lineKeys_;           // per line of in_.lines
  std::vector<std::string> barKeys_;            // per bar of in_.bars
  std::vector<std::vector<int>> barLines_;      // per bar: indices into in_.lines
  std::unordered_map<std::string, int> firstTargetOf_;            // callsign -> first snapshot index
  std::unordered_map<std::string, bool> lvpMemo_;
  std::unordered_map<std::string, bool> freshMemo_;
  std::unordered_map<std::string, std::set<std::string>> departureMemo_;
  std::unordered_set<std::string> linesSeen_;
  std::string tickLog_;
  LeadOnOutputs out_;
};

}  // namespace

LeadOnOutputs EvaluateLeadOnTick(const LeadOnInputs& in, const TrafficSnapshot& traffic, LeadOnMemory& memory) {
  return LeadOnTick(in, traffic, memory).Run();
}

BarSummary SummariseBar(const StopBar& bar) {
  BarSummary summary;
  summary.id = bar.id;
  summary.face = bar.face;
  summary.lvp = bar.lvp;
  const std::vector<LatLon>& points = EffectiveBarPoints(bar);
  if (!points.empty()) {
    for (const LatLon& p : points) {
      summary.centre.lat += p.lat;
      summary.centre.lon += p.lon;
    }
    summary.centre.lat /= static_cast<double>(points.size());
    summary.centre.lon /= static_cast<double>(points.size());
  }
  return summary;
}

std::set<std::string> GetBarMemo(const std::set<std::string>& activeDepartureRunways, const std::string& airport) {
  std::set<std::string> runways;
  const std::string prefix = airport + kKeySeparator;
  for (auto it = activeDepartureRunways.lower_bound(prefix);
       it != activeDepartureRunways.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
    runways.insert(it->substr(prefix.size()));
  }
  return runways;
}

bool DetectRepeatedChanges(ClaimChangeCounter& counter, bool mine, bool present, double value, double now, int n,
                           double t) {
  if (mine) {
    counter.lastValue = present ? value : -1.0;
    counter.count = 0;
    counter.firstTime = -1.0;
    return false;
  }
  if (present && value != counter.lastValue) {
    counter.lastValue = value;
    if (counter.count == 0) counter.firstTime = now;
    ++counter.count;
  }
  return counter.count >= n && counter.firstTime >= 0 && now - counter.firstTime >= t;
}

std::uint64_t PolylineFingerprint(const std::vector<LatLon>& polyline) {
  std::uint64_t hash = 0x14650FB0739D0383ull ^ static_cast<std::uint64_t>(polyline.size());
  auto mix = [&](double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    hash ^= bits;
    hash *= 0x100000001B3ull;
  };
  for (const LatLon& p : polyline) {
    mix(p.lat);
    mix(p.lon);
  }
  return hash == 0 ? 1 : hash;
}

std::string FormatOneDecimal(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", x);
  return text;
}
