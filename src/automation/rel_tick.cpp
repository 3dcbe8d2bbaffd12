// RunRelTick: the REL engine's adapter on the host timer. It refreshes the
// entrances when the maps moved, tells the controller about a claimed REL
// runway no entrance serves, runs the engine over the tick's traffic without
// a lock, ends with the lead-on evaluation and hands the changed light
// states (REL and lead-on in one document per airport) to the service
// worker under stateMutex, once per tick.
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "automation/alignment_offsets.h"
#include "automation/automation_state.h"
#include "automation/lead_on_tick.h"
#include "automation/rel_coverage.h"
#include "automation/rel_engine.h"
#include "automation/rel_log.h"
#include "automation/runway_frames.h"
#include "automation/ticks.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/tick_log.h"
#include "util/product.h"

namespace {

// Rebuilds the entrances when the maps moved (changeCounter) or the runway
// data changed; an entrance serving no runway of its airport's data is left
// out, told once in the product log. The anchors the service shows lit are
// logged as they change. Takes stateMutex; the caller must not hold it.
void RefreshEntrancesWhenMoved(RelTables& rel) {
  std::uint64_t counter = 0;
  std::set<std::string> served;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    counter = changeCounter;
    if (counter != rel.entrances.builtFrom) {
      for (const RelAnchor& anchor : relAnchors)
        if (anchor.lit) served.insert(MakeCompositeKey(anchor.airport, anchor.id));
    }
  }
  if (counter == rel.entrances.builtFrom && !rel.entrancesStale) return;
  if (counter != rel.entrances.builtFrom) {
    for (const std::string& line : RelServedLogLines(rel.servedLit, served)) WriteLogLine(line);
    rel.servedLit = std::move(served);
  }
  rel.entrancesStale = false;
  RefreshRelEntrances(rel.entrances);
  for (const std::string& line : DropEntrancesWithoutRunway(rel.entrances.list, rel.runwayNames, rel.droppedEntrances))
    WriteLogLine(line);
}

// Tells the controller, once per claim, about a claimed REL runway without an
// entrance. The same claims, anchor count and entrances as last time tell
// nothing new, so they are not looked at again. Takes stateMutex; the caller
// must not hold it.
void WarnMissingRelGeometry(RevaDiridPlugIn::CPlugIn& host, RelTables& rel) {
  RelCoverageInputs& last = rel.coverageChecked;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (last.checked && last.claims == relClaims && last.anchors == relAnchors.size() &&
        last.entrances == rel.entrances.list) {
      return;
    }
    last.claims = relClaims;
    last.anchors = relAnchors.size();
  }
  last.entrances = rel.entrances.list;
  last.checked = true;
  for (const std::string& text :
       FindUncoveredRelClaims(last.claims, last.anchors, rel.entrances.list, rel.relGeometryWarned))
    host.DisplayUserMessage(pluginName, "", text.c_str(), true, true, false, true, false);
}

}  // namespace

void RunRelTick(RevaDiridPlugIn::CPlugIn& host) {
  const std::int64_t start = SteadyNanoseconds();
  std::int64_t collecting = 0;
  const auto collect = [&](double now) {
    const std::int64_t before = SteadyNanoseconds();
    CollectAutomationTraffic(host, now);
    collecting += SteadyNanoseconds() - before;
  };
  RelTables& rel = automationState.rel;
  RefreshEntrancesWhenMoved(rel);
  WarnMissingRelGeometry(host, rel);

  LightStateDocuments documents;
  std::set<std::string> seen;
  const double now = NowSeconds();
  // Without THL runways the THL tick collected nothing this tick.
  bool haveTraffic = !automationState.thl.thlRunways.empty();
  if (rel.relRunways.size() != rel.relRunwayCount) rel.relRunwayCount = AddReverseRunwayDirections(rel.relRunways);
  if (!rel.relRunways.empty() && !rel.entrances.list.empty()) {
    if (!haveTraffic) collect(now);
    haveTraffic = true;
    const bool log = relLogEnabled.load();
    std::string text;
    StepRelEngine(relEngine, rel, automationState.tracks, automationState.trafficSnapshot, now, log, documents, seen,
                  text);
    if (log && !text.empty())
      WriteTickLog(TickLog::kRel, FormatRelTickHeader(UtcClockText(), automationState.trafficSnapshot.targets.size()) + text);
  } else {
    // Idle, the engine still forgets the aircraft that left.
    ForgetExpiredRelTracks(relEngine, automationState.tracks, now);
  }
  const std::int64_t relDone = SteadyNanoseconds();
  const std::int64_t relCollecting = collecting;

  // The lead-on evaluation adds its lines' states to the same documents.
  std::vector<std::pair<std::string, std::string>> litLineCommands;
  automationState.split.leadOnNs = 0;
  if (HasLeadOnWork()) {
    if (!haveTraffic) collect(NowSeconds());
    const std::int64_t leadOnStart = SteadyNanoseconds();
    EvaluateLeadOns(automationState.trafficSnapshot, documents, litLineCommands);
    automationState.split.leadOnNs = SteadyNanoseconds() - leadOnStart;
  }
  const std::int64_t leadOnDone = SteadyNanoseconds();

  ResendRedecidedEntrances(rel.relLit, seen, TakeRelRedecideKeys(), documents);
  SwitchOffUnseenEntrances(rel.relLit, seen, documents);
  for (const std::string& line : RelSwitchLogLines(documents)) WriteLogLine(line);
  QueueLightStatePosts(documents, litLineCommands);
  automationState.split.trafficNs += collecting;
  // The REL share: the engine and the hand-over, without the collection.
  automationState.split.relNs = (relDone - start - relCollecting) + (SteadyNanoseconds() - leadOnDone);
}
