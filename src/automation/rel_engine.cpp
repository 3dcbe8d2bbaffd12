#include "automation/rel_engine.h"

#include "automation/rel_field_elevation.h"
#include "automation/rel_log.h"
#include "config/settings.h"
#include "state/keys.h"

namespace {

// The tracks and fast flags take the tick's samples; the scene's targets
// follow the snapshot's order.
void UpdateRelTargets(const RelEngine& p, RelTables& tables, const TrafficSnapshot& traffic) {
  std::vector<RelTarget>& targets = tables.scene.targets;
  targets.clear();
  targets.reserve(traffic.targets.size());
  for (const TrafficTarget& sample : traffic.targets) {
    TrafficTrack& track = tables.relTracks[sample.callsign];
    UpdateTrackHistory(track, sample, p.historySec);
    bool& fast = tables.fastFlags[sample.callsign];
    fast = NextFastFlag(p, fast, sample.groundSpeedKt);
    targets.push_back({sample.callsign, sample, track.acceleration, track.altitudeRate, fast});
  }
}

}  // namespace

bool NextFastFlag(const RelEngine& p, bool fast, double knots) {
  const double v = knots * kMetresPerSecondPerKnot;
  if (v > p.V_ROLLOUT) return true;
  if (v < p.V_ROLLOUT - p.rolloutHysteresis) return false;
  return fast;
}

void ForgetExpiredRelTracks(const RelEngine& p, RelTables& tables, double now) {
  for (auto it = tables.relTracks.begin(); it != tables.relTracks.end();) {
    if (now - it->second.sample.sampledAt > p.trackExpirySec) {
      tables.fastFlags.erase(it->first);
      it = tables.relTracks.erase(it);
    } else {
      ++it;
    }
  }
}

void StepRelEngine(const RelEngine& p, RelTables& tables, const TrafficSnapshot& traffic, double now, bool log,
                   LightStateDocuments& documents, std::set<std::string>& seen, std::string& logText) {
  RelScene& scene = tables.scene;
  scene.params = p;
  SetRelSceneRunways(scene, tables.relRunways);
  scene.departing = &traffic.departingCallsigns;
  scene.arrivalRunways = &traffic.arrivalRunwayByCallsign;
  UpdateRelTargets(p, tables, traffic);
  ForgetExpiredRelTracks(p, tables, now);

  EstimateFieldElevation(p, scene.runways, scene.frames, scene.targets, tables.publishedElevations,
                         tables.elevationEstimates);
  scene.elevations = tables.publishedElevations;
  for (const auto& [icao, feet] : tables.elevationEstimates) scene.elevations[icao] = feet;

  const std::vector<RelEntrance>& entrances = tables.entrances.list;
  PrepareRelScene(scene, entrances);
  if (log) logText += FormatRelTargetLines(scene);

  for (const RelEntrance& entrance : entrances) {
    const RelHazardEntry verdict = EvaluateRelEntrance(scene, entrance, now, log, tables.relHolds);
    const std::string key = MakeCompositeKey(entrance.airport, entrance.id);
    seen.insert(key);
    bool& lit = tables.relLit[key];
    const bool changed = lit != verdict.hazard;
    if (changed) {
      documents[entrance.airport]["REL-" + entrance.id] = verdict.hazard;
      lit = verdict.hazard;
    }
    if (log) logText += FormatRelEntranceLine(entrance, verdict, changed);
  }
  scene.departing = nullptr;
  scene.arrivalRunways = nullptr;
}

void SwitchOffUnseenEntrances(std::map<std::string, bool>& relLit, const std::set<std::string>& seen,
                              LightStateDocuments& documents) {
  for (auto it = relLit.begin(); it != relLit.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    if (it->second) {
      const KeyParts parts = SplitItemKey(it->first);
      documents[parts.airport]["REL-" + parts.item] = false;
    }
    it = relLit.erase(it);
  }
}

std::vector<std::string> RelSwitchLogLines(const LightStateDocuments& documents) {
  std::vector<std::string> lines;
  for (const auto& [icao, document] : documents) {
    std::string on, off;
    for (const auto& [name, value] : document.items()) {
      if (name.rfind("REL-", 0) != 0 || !value.is_boolean()) continue;
      (value.get<bool>() ? on : off) += " " + name.substr(4);
    }
    if (!on.empty()) lines.push_back("REL " + icao + " -> ON:" + on);
    if (!off.empty()) lines.push_back("REL " + icao + " -> OFF:" + off);
  }
  return lines;
}

std::vector<std::string> RelServedLogLines(const std::set<std::string>& before, const std::set<std::string>& now) {
  std::vector<std::string> lines;
  const auto line = [&](const std::string& key, const char* state) {
    const KeyParts parts = SplitItemKey(key);
    lines.push_back("REL " + parts.airport + "/" + parts.item + " -> " + state + " (served)");
  };
  for (const std::string& key : now)
    if (!before.count(key)) line(key, "ON");
  for (const std::string& key : before)
    if (!now.count(key)) line(key, "OFF");
  return lines;
}
