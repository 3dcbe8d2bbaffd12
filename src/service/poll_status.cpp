#include "service/poll_status.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "service/ftg_state_reader.h"
#include "service/table_operations.h"
#include "state/airport_key_tables.h"
#include "state/airport_store.h"
#include "state/bar_label.h"
#include "state/ftg_state_apply.h"
#include "state/keys.h"
#include "state/light_status.h"
#include "state/shared_state.h"
#include "util/log.h"

bool ApplyPollStatus(PollLane& lane, double now) {
  const std::string& airport = lane.airport;
  nlohmann::json status;
  if (lane.document.is_object()) {
    const auto it = lane.document.find("status");
    if (it != lane.document.end()) status = *it;
  }
  std::vector<std::string> lines;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::set<std::string> carried;
    std::uint64_t stamp = 0;
    if (const AirportState* state = FindAirportState(airport)) {
      carried = state->knownInopNames;
      stamp = state->mapFingerprint;
    }
    // Only a bar this lane already showed from the same map can have been
    // switched elsewhere; the first answer on fresh records only fills them.
    const bool logSwitches =
        logEnabled.load() && stamp != 0 && static_cast<std::int64_t>(stamp) == lane.appliedMapStamp;
    lane.appliedMapStamp = static_cast<std::int64_t>(stamp);
    std::unordered_map<std::string, bool> before;
    if (logSwitches) {
      for (const StopBar& bar : barTable) {
        if (bar.airport == airport) before[bar.id] = bar.on;
      }
    }
    // What the screens draw of this airport, to tell a real change from an
    // answer that only says the same again (a held poll's time-out).
    const auto shown = [&airport] {
      std::pair<std::vector<StopBar>, std::vector<RelAnchor>> tables;
      for (const StopBar& bar : barTable) {
        if (bar.airport == airport) tables.first.push_back(bar);
      }
      for (const RelAnchor& anchor : relAnchors) {
        if (anchor.airport == airport) tables.second.push_back(anchor);
      }
      return tables;
    };
    const auto shownBefore = shown();
    const std::unordered_map<std::string, bool> leadBefore = leadOnServerStates;
    const AirportState* known = FindAirportState(airport);
    const std::set<std::string> inopBefore = known ? known->inopNames : std::set<std::string>();
    ClaimKeySets result;
    const BarReconcile reconcile = [&result](const std::string& key, bool serverOn, bool& on) {
      return ReconcilePendingBarNoting(key, serverOn, on, result.lateLandings);
    };
    changed = ApplyAirportLightStatus(airport, status, stamp != 0, carried, barTable, relAnchors, lightStatusStamps,
                                      lightStatusCache, now, result, reconcile, ReconcilePendingIhp,
                                      PendingBarOffState, PendingIhpState);
    if (changed) {
      AirportState& state = GetAirportState(airport);
      state.inopNames = result.inopNames;
      const auto mapRev = status.find("mapRev");
      state.mapRevision = mapRev != status.end() && mapRev->is_string() ? mapRev->get<std::string>() : std::string();
      ReplaceAirportFlags(leadOnServerStates, airport, LeadOnFlags(result.leadStates));
      RebuildInopKeys();
      if (shown() != shownBefore || leadOnServerStates != leadBefore || state.inopNames != inopBefore) {
        ++changeCounter;
      }
      if (logSwitches) {
        for (const StopBar& bar : barTable) {
          if (bar.airport != airport) continue;
          const auto it = before.find(bar.id);
          if (it == before.end() || it->second == bar.on) continue;
          // A command of this scope that landed late has its own line.
          if (result.lateLandings.count(MakeCompositeKey(airport, bar.id))) continue;
          lines.push_back("bar(elsewhere) " + airport + "/" + FormatBarLabel(bar) + " -> " + (bar.on ? "ON" : "OFF"));
        }
      }
    }
  }
  for (const std::string& line : lines) WriteLogLine(line);
  return changed;
}

bool HasTypedLightMembers(const PollLane& lane) {
  if (!lane.document.is_object()) return true;
  const auto status = lane.document.find("status");
  if (status == lane.document.end() || !status->is_object()) return true;
  const auto typed = [&](const std::string& name) {
    const auto member = status->find(name);
    return member == status->end() || member->is_boolean();
  };
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const StopBar& bar : barTable) {
    if (bar.airport != lane.airport) continue;
    if (!typed(bar.id) || !typed("IHP-" + bar.id)) return false;
  }
  for (const RelAnchor& anchor : relAnchors) {
    if (anchor.airport == lane.airport && !typed("REL-" + anchor.id)) return false;
  }
  return true;
}

bool ApplyPolledFtgState(const PollLane& lane) {
  if (!lane.document.is_object()) return false;
  const auto member = lane.document.find("ftg");
  if (member == lane.document.end() || !member->is_object()) return false;
  FtgServerState state;
  try {
    state = ParseFtgState(*member);
  } catch (...) {
    return false;
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  ApplyFtgState(lane.airport, std::move(state));
  return true;
}
