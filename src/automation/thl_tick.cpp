// RunThlTick: the THL engine's adapter on the host timer. It collects the
// tick's traffic and updates the tracks, runs the engine over its own tables
// without a lock, tells the controller about new reds, and hands commands,
// frames documents and display records over under stateMutex, once per tick.
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "automation/automation_state.h"
#include "automation/thl_alert_sound.h"
#include "automation/thl_engine.h"
#include "automation/thl_log.h"
#include "automation/thl_recording.h"
#include "automation/ticks.h"
#include "config/settings.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/shared_state.h"
#include "state/thl_display.h"
#include "state/thl_frames.h"
#include "util/log.h"
#include "util/tick_log.h"
#include "util/product.h"

namespace {

using FramesDocuments = std::vector<std::pair<std::string, std::string>>;  // (ICAO, JSON text)

// What the tick hands over. Takes stateMutex once, and only when there is
// something to hand over; wakes the light lane for commands, which sends them
// even while the worker waits on a read.
void HandOver(std::vector<LightCommand>& commands, FramesDocuments& documents, std::vector<ThlRunway>& displays) {
  ThlTables& thl = automationState.thl;
  for (const LightCommand& command : commands) WriteLogLine(ThlCommandLogText(command));
  const bool displaysChange = thl.displayShown || !displays.empty();
  if (commands.empty() && documents.empty() && !displaysChange) return;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (LightCommand& command : commands) lightCommandOutbox.push_back(std::move(command));
    // A full queue loses the newest recording, as it must while the service is away.
    for (auto& [icao, body] : documents) AppendThlFramesDocument(icao, std::move(body));
    if (displaysChange) {
      if (ThlMarksDiffer(thlDisplayRunways, displays)) ++changeCounter;
      thlDisplayRunways = std::move(displays);
      thl.displayShown = !thlDisplayRunways.empty();
    }
  }
  if (!commands.empty()) WakeLightSender();
}

// The THL runways whose command the service never got (TakeThlRedecideKeys)
// and that this tick did not decide again: dark, as the engine has them.
void SwitchOffUndecided(const std::set<std::string>& redecide, std::vector<LightCommand>& commands) {
  for (const std::string& key : redecide) {
    const KeyParts parts = SplitItemKey(key);
    commands.push_back(ThlOffCommand(parts.airport, parts.item));
  }
}

// Without THL runways every lit THL goes out and every episode is sent.
void RunWithoutRunways(std::set<std::string>& redecide) {
  ThlTables& thl = automationState.thl;
  automationState.trafficSnapshot = TrafficSnapshot{};
  std::vector<LightCommand> commands;
  for (auto& [key, lit] : thl.thlLit) {
    if (!lit) continue;
    const KeyParts parts = SplitItemKey(key);
    commands.push_back(ThlOffCommand(parts.airport, parts.item));
    redecide.erase(key);
    lit = false;
  }
  SwitchOffUndecided(redecide, commands);
  FramesDocuments documents;
  for (auto& [key, recording] : thl.thlRecordings) {
    if (recording.state == kThlIdle) continue;
    const KeyParts parts = SplitItemKey(key);
    if (auto document = TakeThlFramesDocument(parts.item, recording, thlEngine)) {
      documents.emplace_back(parts.airport, std::move(*document));
    }
  }
  thl.thlRecordings.clear();
  std::vector<ThlRunway> none;
  HandOver(commands, documents, none);
}

// Every aircraft's THL track takes its sample (where an aircraft was does
// not decide whether it is tracked: its history and the expiry of its track
// are the same wherever it flies); tracks not updated for trackExpirySec
// go. Fills thl.accelerations, per snapshot target.
void UpdateTracks(double now) {
  const TrafficSnapshot& snapshot = automationState.trafficSnapshot;
  TrackTable& tracks = automationState.tracks;
  std::vector<double>& accelerations = automationState.thl.accelerations;
  const std::vector<std::uint32_t>& slots = tracks.Assign(snapshot);
  accelerations.resize(snapshot.targets.size());
  for (std::size_t i = 0; i < snapshot.targets.size(); ++i) {
    TrackSlot& slot = tracks.Slot(slots[i]);
    slot.thlLive = true;
    UpdateTrackHistory(slot.thl, snapshot.targets[i], thlEngine.historySec);
    accelerations[i] = slot.thl.acceleration;
  }
  tracks.ForgetThl(now, thlEngine.trackExpirySec);
}

// The tick's scene: only the aircraft within reach of a THL direction, each
// measured only against the directions it may concern.
void BuildScene(const ThlRunwaySet& set) {
  ThlTables& thl = automationState.thl;
  const TrafficSnapshot& snapshot = automationState.trafficSnapshot;
  thl.reach.Gather(snapshot.targets, nullptr, thl.near);
  std::vector<std::uint32_t> kept;
  std::vector<std::vector<std::uint32_t>> candidates;
  SplitReachPairs(thl.near, set.runways.size(), kept, candidates);
  std::vector<ThlTarget> targets;
  targets.reserve(kept.size());
  for (const std::uint32_t index : kept) {
    const TrafficTarget& sample = snapshot.targets[index];
    targets.push_back({sample.callsign, sample, thl.accelerations[index]});
  }
  BuildThlScene(thlEngine, set, std::move(targets), candidates, thl.scene);
  thl.scene.traffic = snapshot.targets.size();
}

// The callsign's last position when it has a track that was updated.
bool LastPosition(const std::string& callsign, LatLon& position) {
  if (callsign.empty()) return false;
  const TrackSlot* slot = automationState.tracks.Find(callsign);
  if (!slot || !slot->thlLive || !slot->thl.seen) return false;
  position = slot->thl.position;
  return true;
}

}  // namespace

void RunThlTick(RevaDiridPlugIn::CPlugIn& host) {
  ThlTables& thl = automationState.thl;
  const std::int64_t start = SteadyNanoseconds();
  std::set<std::string> redecide = TakeThlRedecideKeys();
  if (thl.thlRunways.empty()) {
    automationState.split.trafficNs = 0;
    RunWithoutRunways(redecide);
    automationState.split.thlNs = SteadyNanoseconds() - start;
    return;
  }

  const double now = NowSeconds();
  CollectAutomationTraffic(host, now);
  const std::int64_t collected = SteadyNanoseconds();
  automationState.split.trafficNs = collected - start;

  if (thl.runwaySet.runways != thl.thlRunways || thl.runwaySet.zonePad != thlEngine.zonePad) {
    thl.runwaySet = PrepareThlRunways(thl.thlRunways, thlEngine.zonePad);
    thl.reachReady = false;
  }
  const ThlRunwaySet& set = thl.runwaySet;
  if (!thl.reachReady || !(thl.reachParams == thlEngine)) {
    thl.reach = RunwayReach(set.runways, ThlReachAreas(thlEngine, set));
    thl.reachParams = thlEngine;
    thl.reachReady = true;
    thl.runwayKeys.clear();
    thl.holdKeys.clear();
    for (const AutomationRunway& runway : set.runways) {
      thl.runwayKeys.push_back(MakeCompositeKey(runway.airport, runway.designator));
      thl.holdKeys.push_back(runway.airport + "|" + runway.designator);
    }
  }
  UpdateTracks(now);
  BuildScene(set);

  const double nowUnix = UnixSecondsNow();
  const bool soundOn = thlSound.load();
  std::vector<LightCommand> commands;
  FramesDocuments documents;
  std::vector<ThlRunway> displays;
  displays.reserve(set.runways.size());
  std::unordered_set<std::string> processed;
  for (std::size_t r = 0; r < set.runways.size(); ++r) {
    const AutomationRunway& runway = set.runways[r];
    ThlHold& hold = thl.thlHolds[thl.holdKeys[r]];
    const ThlStateEntry d = EvaluateThlRunway(PredictThlRunway(thlEngine, set, thl.scene, r), hold, now,
                                              thlEngine.minDwell);

    ThlRunway display{runway, d.red, d.anticipated, d.armed, d.hazard, d.hazardDistance};
    display.armedKnown = LastPosition(d.armed, display.armedPosition);
    display.hazardKnown = LastPosition(d.hazard, display.hazardPosition);

    const std::string& key = thl.runwayKeys[r];
    processed.insert(key);
    bool& lit = thl.thlLit[key];
    std::int32_t& lastFeet = thl.thlLitLength[key];
    ThlRecording& recording = thl.thlRecordings[key];
    ThlRunwayStep step = StepThlRunway(thlEngine, runway, d, lit, lastFeet, recording.state == kThlIdle, soundOn);
    if (!step.command && redecide.count(key)) {
      // The service never got the last command: this tick's decision goes.
      LightCommand command = ThlOffCommand(runway.airport, runway.designator);
      command.on = d.red;
      command.length = d.red ? step.feet : -1;
      step.command = std::move(command);
    }
    redecide.erase(key);
    if (step.command) commands.push_back(std::move(*step.command));
    if (NoteThlAlert(thl.thlTold, key, d, step.rising)) {
      host.DisplayUserMessage(pluginName, "", step.chatText.c_str(), true, true, false, true, false);
      if (step.playSound) PlayThlAlertSound();
    }
    lit = d.red;
    if (d.red) lastFeet = step.feet;
    if (auto document = RecordThlStateChange(recording, thlEngine, set, thl.scene, r, step.rising, step.falling,
                                             d.armed, d.hazard, nowUnix)) {
      documents.emplace_back(runway.airport, std::move(*document));
    }
    displays.push_back(std::move(display));
  }

  // Runways that left the list: a lit THL goes out, an episode is sent.
  for (auto it = thl.thlLit.begin(); it != thl.thlLit.end();) {
    if (processed.count(it->first)) {
      ++it;
      continue;
    }
    if (it->second) {
      const KeyParts parts = SplitItemKey(it->first);
      commands.push_back(ThlOffCommand(parts.airport, parts.item));
      redecide.erase(it->first);
    }
    thl.thlLitLength.erase(it->first);
    it = thl.thlLit.erase(it);
  }
  for (auto it = thl.thlRecordings.begin(); it != thl.thlRecordings.end();) {
    if (processed.count(it->first)) {
      ++it;
      continue;
    }
    if (it->second.state != kThlIdle) {
      const KeyParts parts = SplitItemKey(it->first);
      if (auto document = TakeThlFramesDocument(parts.item, it->second, thlEngine)) {
        documents.emplace_back(parts.airport, std::move(*document));
      }
    }
    it = thl.thlRecordings.erase(it);
  }

  SwitchOffUndecided(redecide, commands);
  if (thlLogEnabled.load()) WriteTickLog(TickLog::kThl, FormatThlTickLog(UtcClockText(), thlEngine, set, thl.scene, displays));
  HandOver(commands, documents, displays);
  automationState.split.thlNs = SteadyNanoseconds() - collected;
}
