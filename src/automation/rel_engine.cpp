/*
 * Runs one tick of the entrance lights, from traffic samples to changed light states, with helpers
 * that resend, switch off and report those states. StepRelEngine updates the tracks, prepares the
 * entrances, picks the targets, settles the field elevations, and only then prepares the scene and
 * judges. The order matters, as later stages read what earlier ones left in RelTables and its
 * RelScene. `relLit` links the ticks by keeping the state each entrance was last given, while
 * `seen`, filled by the step, tells the resend and switch-off functions which entrances were
 * judged.
 */
#include "automation/rel_engine.h"

#include "automation/rel_field_elevation.h"
#include "automation/rel_log.h"
#include "config/settings.h"
#include "state/keys.h"

namespace {

// Every aircraft's REL track and fast flag take its sample (where it was
// does not decide whether it is tracked: its history and its flag are the
// same wherever it flies); tables.tracked gets, per snapshot target, what
// its track knows after the update.
void UpdateRelTracks(const RelEngine& p, RelTables& tables, TrackTable& tracks, const TrafficSnapshot& traffic) {
  // `slots[i]` belongs to `targets[i]`, and `tracked` keeps the same index, so later lookups can
  // move between them.
  const std::vector<std::uint32_t>& slots = tracks.Assign(traffic);
  std::vector<RelTarget>& tracked = tables.tracked;
  tracked.resize(traffic.targets.size());
  for (std::size_t i = 0; i < traffic.targets.size(); ++i) {
    const TrafficTarget& sample = traffic.targets[i];
    TrackSlot& slot = tracks.Slot(slots[i]);
    slot.relLive = true;
    UpdateTrackHistory(slot.rel, sample, p.historySec);
    slot.fast = NextFastFlag(p, slot.fast, sample.groundSpeedKt);
    RelTarget& t = tracked[i];
    t.acceleration = slot.rel.acceleration;
    t.altitudeRate = slot.rel.altitudeRate;
    t.fast = slot.fast;
  }
}

// Entries of `tracked` have no callsign or sample filled in, so both are joined here; the two
// arguments must come from the same index.
RelTarget Judged(const RelTarget& track, const TrafficTarget& sample) {
  return {sample.callsign, sample, track.acceleration, track.altitudeRate, track.fast};
}

// The scene's targets: with `log` every aircraft, else only those a
// direction serving an entrance may concern (RelJudgingAreas), each listed
// in `candidates` under those directions.
void ChooseRelTargets(const RelEngine& p, RelTables& tables, const TrafficSnapshot& traffic, bool log,
                      std::vector<std::vector<std::uint32_t>>& candidates) {
  RelScene& scene = tables.scene;
  scene.targets.clear();
  candidates.clear();
  if (log) {
    scene.feed = nullptr;
    for (std::size_t i = 0; i < traffic.targets.size(); ++i)
      scene.targets.push_back(Judged(tables.tracked[i], traffic.targets[i]));
    return;
  }
  // Borrowed from the caller's snapshot, so it must not outlive the tick; StepRelEngine resets it
  // at its end.
  scene.feed = &traffic.targets;
  tables.growth.resize(traffic.targets.size());
  for (std::size_t i = 0; i < traffic.targets.size(); ++i)
    tables.growth[i] = RelJudgingGrowth(p, traffic.targets[i], tables.tracked[i].acceleration);
  tables.judging.Gather(traffic.targets, &tables.growth, tables.near);
  std::vector<std::uint32_t> kept;
  // `kept` holds snapshot indexes, while `candidates` holds positions in `scene.targets`, so the
  // loop below must add the targets in the order of `kept`.
  SplitReachPairs(tables.near, scene.runways.size(), kept, candidates);
  for (const std::uint32_t index : kept) scene.targets.push_back(Judged(tables.tracked[index], traffic.targets[index]));
}

}  // namespace

bool NextFastFlag(const RelEngine& p, bool fast, double knots) {
  const double v = knots * kMetresPerSecondPerKnot;
  // Both tests are strict, so a speed exactly on a limit keeps the flag. With limits of, say, 20
  // and 18 m/s, an aircraft at 19 m/s stays fast when slowing down and stays not fast when
  // speeding up.
  if (v > p.V_ROLLOUT) return true;
  if (v < p.V_ROLLOUT - p.rolloutHysteresis) return false;
  return fast;
}

void ForgetExpiredRelTracks(const RelEngine& p, TrackTable& tracks, double now) {
  tracks.ForgetRel(now, p.trackExpirySec);
}

void StepRelEngine(const RelEngine& p, RelTables& tables, TrackTable& tracks, const TrafficSnapshot& traffic,
                   double now, bool log, LightStateDocuments& documents, std::set<std::string>& seen,
                   std::string& logText) {
  RelScene& scene = tables.scene;
  scene.params = p;
  SetRelSceneRunways(scene, tables.relRunways);
  UpdateRelTracks(p, tables, tracks, traffic);
  ForgetExpiredRelTracks(p, tracks, now);
  const std::vector<RelEntrance>& entrances = tables.entrances.list;
  PrepareRelEntrances(scene, entrances);
  // The edition moves when entrances, parameters or runways change, which is when the areas and
  // the keys, matched to the entrances by index, go out of date.
  if (tables.reachEdition != scene.entranceEdition) {
    tables.reachEdition = scene.entranceEdition;
    tables.judging = RunwayReach(scene.runways, RelJudgingAreas(p, scene.runways, scene.extents));
    tables.elevation = RunwayReach(scene.runways, RelElevationAreas(scene.runways));
    tables.entranceKeys.clear();
    for (const RelEntrance& entrance : entrances)
      tables.entranceKeys.push_back(MakeCompositeKey(entrance.airport, entrance.id));
  }
  std::vector<std::vector<std::uint32_t>> candidates;
  ChooseRelTargets(p, tables, traffic, log, candidates);

  // With the log, `scene.targets` holds every aircraft. Otherwise it holds only the candidates for
  // judging, so the estimate reads the whole snapshot through areas of its own.
  if (log) {
    EstimateFieldElevation(p, scene.runways, scene.frames, scene.targets, tables.publishedElevations,
                           tables.elevationEstimates);
  } else {
    tables.elevation.Gather(traffic.targets, nullptr, tables.slow);
    EstimateFieldElevation(p, scene.runways, scene.frames, traffic.targets, tables.slow, tables.publishedElevations,
                           tables.elevationEstimates);
  }
  // An estimate takes precedence over the published value. An airport with neither has its runways
  // skipped by PrepareRelScene.
  scene.elevations = tables.publishedElevations;
  for (const auto& [icao, feet] : tables.elevationEstimates) scene.elevations[icao] = feet;

  PrepareRelScene(scene, entrances, true, log ? nullptr : &candidates);
  if (log) logText += FormatRelTargetLines(scene);

  for (std::size_t e = 0; e < entrances.size(); ++e) {
    const RelEntrance& entrance = entrances[e];
    const RelHazardEntry verdict = EvaluateRelEntrance(scene, e, now, log, tables.relHolds);
    const std::string& key = tables.entranceKeys[e];
    seen.insert(key);
    // A new key starts as false, so an entrance first judged dark sends nothing and one first
    // judged hot counts as a change.
    bool& lit = tables.relLit[key];
    const bool changed = lit != verdict.hazard;
    if (changed) {
      documents[entrance.airport]["REL-" + entrance.id] = verdict.hazard;
      lit = verdict.hazard;
    }
    if (log) logText += FormatRelEntranceLine(entrance, verdict, changed);
  }
  scene.feed = nullptr;
}

void ResendRedecidedEntrances(const std::map<std::string, bool>& relLit, const std::set<std::string>& seen,
                              const std::set<std::string>& redecide, LightStateDocuments& documents) {
  for (const std::string& key : redecide) {
    const KeyParts parts = SplitItemKey(key);
    const auto lit = relLit.find(key);
    // `relLit` may still hold a state from an earlier tick for an entrance not judged now; asking
    // for `seen` as well makes that one dark.
    documents[parts.airport]["REL-" + parts.item] = seen.count(key) && lit != relLit.end() && lit->second;
  }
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
    // Erased whether lit or not, so an entrance that returns starts from dark again.
    it = relLit.erase(it);
  }
}

std::vector<std::string> RelSwitchLogLines(const LightStateDocuments& documents) {
  std::vector<std::string> lines;
  for (const auto& [icao, document] : documents) {
    std::string on, off;
    for (const auto& [name, value] : document.items()) {
      if (name.rfind("REL-", 0) != 0 || !value.is_boolean()) continue;
      std::string& list = value.get<bool>() ? on : off;
      list += ' ';
      // Copies from index 4 on, past the prefix: "REL-A1" adds "A1".
      list.append(name, 4);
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
