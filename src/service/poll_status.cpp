#include "service/poll_status.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "config/settings.h"
#include "platform/sys/clock.h"
#include "service/ftg_state_reader.h"
#include "service/table_operations.h"
#include "state/airport_key_tables.h"
#include "state/airport_store.h"
#include "state/bar_label.h"
#include "state/ftg_state_apply.h"
#include "state/keys.h"
#include "state/light_status.h"
#include "state/shared_state.h"
#include "state/unread_light_status.h"
#include "util/log.h"

std::map<std::string, HeldLaneStatus> laneHeldStatus;

namespace {

// What an applied status leaves beside the records: the airport's INOP names
// and map revision, and its lead-on lines' states. Caller holds stateMutex.
void NoteAppliedStatus(const std::string& airport, const nlohmann::json& status, const ClaimKeySets& result) {
  AirportState& state = GetAirportState(airport);
  state.inopNames = result.inopNames;
  const auto mapRev = status.find("mapRev");
  state.mapRevision = mapRev != status.end() && mapRev->is_string() ? mapRev->get<std::string>() : std::string();
  ReplaceAirportFlags(leadOnServerStates, airport, LeadOnFlags(result.leadStates));
}

}  // namespace

bool ApplyPollStatus(PollLane& lane, double now) {
  const std::string& airport = lane.airport;
  // Copied once, outside the lock: kept for the worker's next map install.
  auto held = std::make_shared<nlohmann::json>();
  if (lane.document.is_object()) {
    const auto it = lane.document.find("status");
    if (it != lane.document.end()) *held = *it;
  }
  const nlohmann::json& status = *held;
  const auto readBegan = static_cast<std::int64_t>(lane.documentReadAt * static_cast<double>(kNanosecondsPerSecond));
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
    // switched elsewhere; the first answer on fresh records, or on records
    // whose states were never read, only fills them.
    const bool logSwitches = logEnabled.load() && stamp != 0 &&
                             static_cast<std::int64_t>(stamp) == lane.appliedMapStamp && !IsLightStatusUnread(airport);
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
    if (status.is_object()) {
      laneHeldStatus[airport] = HeldLaneStatus{held, readBegan};
    } else {
      laneHeldStatus.erase(airport);
    }
    ClaimKeySets result;
    changed = ApplyAirportLightStatus(airport, status, stamp != 0, carried, barTable, relAnchors, lightStatusStamps,
                                      lightStatusCache, now, result, ReconcileNotingLandings(result, readBegan),
                                      ReconcilePendingIhp, PendingBarOffState, PendingIhpState);
    // Without its revision the next poll is answered at once.
    if (result.readAgain) lane.rev = -1;
    if (changed) {
      NoteAppliedStatus(airport, status, result);
      RebuildInopKeys();
      const bool read = NoteLightStatusApplied(airport, lines);
      if (read || shown() != shownBefore || leadOnServerStates != leadBefore ||
          GetAirportState(airport).inopNames != inopBefore) {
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
      for (std::string& line : ReportLateLandings(result.lateLandings, autoMode, autoMode_time)) {
        lines.push_back(std::move(line));
      }
    }
  }
  for (const std::string& line : lines) WriteLogLine(line);
  return changed;
}

void WithdrawHeldStatus(const std::string& airport) { laneHeldStatus.erase(airport); }

bool ApplyHeldLaneStatus(const std::string& airport, std::vector<StopBar>& bars, std::vector<RelAnchor>& anchors,
                         const std::set<std::string>& inopSet, ClaimKeySets& result) {
  const auto held = laneHeldStatus.find(airport);
  if (held == laneHeldStatus.end() || !held->second.status) return false;
  const nlohmann::json& status = *held->second.status;
  if (!ApplyStatusToRecords(airport, status, held->second.readBegan, bars, anchors, inopSet, result)) return false;
  NoteAppliedStatus(airport, status, result);
  return true;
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

namespace {

// The FTG state of the lane's document (its "ftg" member), none when it has
// none that reads as one.
std::optional<FtgServerState> PolledFtgState(const PollLane& lane) {
  if (!lane.document.is_object()) return std::nullopt;
  const auto member = lane.document.find("ftg");
  if (member == lane.document.end() || !member->is_object()) return std::nullopt;
  try {
    return ParseFtgState(*member);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

bool ApplyPolledFtgState(PollLane& lane) {
  std::optional<FtgServerState> state = PolledFtgState(lane);
  if (!state) return false;
  FtgStateApplied applied;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    applied = ApplyFtgState(lane.airport, std::move(*state), lane.documentReadAt);
  }
  // Without its revision the next poll is answered at once.
  if (applied.readAgain) lane.rev = -1;
  for (const std::string& line : applied.logLines) WriteLogLine(line);
  return true;
}

void ShowPolledFtgFlights(const PollLane& lane, const std::vector<std::string>& callsigns) {
  const std::optional<FtgServerState> state = PolledFtgState(lane);
  if (!state) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const std::string& callsign : callsigns) ShowServedFtgFlight(lane.airport, callsign, *state);
}
