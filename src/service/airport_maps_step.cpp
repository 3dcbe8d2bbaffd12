// An airport's map ("/api/holds/<ICAO>") and what the pass installs from the
// airport loop: every airport's records, light states and map state change in
// one hold of stateMutex, so drawing and automation never see a half-loaded
// airport.
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/settings.h"
#include "service/poll_status.h"
#include "service/poll_thread.h"
#include "service/table_operations.h"
#include "service/worker_steps.h"
#include "state/availability.h"
#include "state/bar_label.h"
#include "state/keys.h"
#include "state/lead_off_switches.h"
#include "state/lvp.h"
#include "state/map_records.h"
#include "state/shared_state.h"
#include "state/unread_light_status.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

constexpr double kMapRefreshSeconds = 60.0;

// key(ICAO, bar id) -> on of every bar of `bars`.
std::unordered_map<std::string, bool> BarFlags(const std::vector<StopBar>& bars) {
  std::unordered_map<std::string, bool> flags;
  flags.reserve(bars.size());
  for (const StopBar& bar : bars) flags[MakeCompositeKey(bar.airport, bar.id)] = bar.on;
  return flags;
}

// Logs the bars whose light another party switched since the last commit;
// a command of this scope that landed late (`lateLandings`) has its own line,
// and the first status of an airport whose states were not known yet
// (`unreadBefore`) only fills them. Caller holds stateMutex.
void LogBarsSwitchedElsewhere(const std::unordered_map<std::string, bool>& before, const LateLandings& lateLandings,
                              const std::set<std::string>& unreadBefore) {
  for (const StopBar& bar : barTable) {
    const std::string key = MakeCompositeKey(bar.airport, bar.id);
    const auto it = before.find(key);
    if (it == before.end() || it->second == bar.on || lateLandings.count(key) || unreadBefore.count(bar.airport)) {
      continue;
    }
    WriteLogLine("bar(elsewhere) " + bar.airport + "/" + FormatBarLabel(bar) + " -> " + (bar.on ? "ON" : "OFF"));
  }
}

// The field LVP the airport maps declare: a change at an airport seen before
// that this scope did not ask for is told once, quietly. Caller holds
// stateMutex.
void CommitFieldLvp(const PassSnapshot& pass, const AirportMapPass& maps, std::set<std::string>& seen) {
  // An airport that comes back is silent in its first pass again.
  std::erase_if(seen, [&](const std::string& airport) {
    return std::find(pass.airports.begin(), pass.airports.end(), airport) == pass.airports.end();
  });
  for (const std::string& airport : pass.airports) {
    const bool was = lvpAirports.count(airport) > 0;
    const bool now = maps.lvpFieldAirports.count(airport) > 0;
    if (seen.count(airport) && was != now && !lvpState.lvpStates.count(airport)) {
      generalNotice = PendingNotice{airport + (now ? " LVP ON" : " LVP OFF"), true};
      WriteLogLine("LVP " + airport + (now ? " ON" : " OFF") + " served (field)");
    }
    seen.insert(airport);
  }
  lvpAirports = std::unordered_set<std::string>(maps.lvpFieldAirports.begin(), maps.lvpFieldAirports.end());
}

// The panel-driven lead-off rows of every airport whose map says so.
// Caller holds stateMutex.
void CommitPanelLeadOffRows(const AirportMapPass& maps) {
  for (const auto& [airport, rows] : maps.panelLeadOffRows) {
    PurgeAirportKeys(panelLeadOffRows, airport);
    panelLeadOffRows.insert(rows.begin(), rows.end());
  }
}

// Each airport's map state: the installed map's fingerprint and INOP names.
// True when a map changed at an airport a poll lane serves. Caller holds
// stateMutex.
bool CommitAirportMapStates(const PassSnapshot& pass, const AirportReads& reads, const AirportMapPass& maps) {
  bool laneMapChanged = false;
  for (const std::string& airport : pass.airports) {
    AirportState& state = airportStates.airports[airport];
    const auto entry = reads.holdsCache.find(airport);
    const std::uint64_t stamp =
        entry != reads.holdsCache.end() && entry->second.hasDocument ? entry->second.fingerprint : 0;
    if (state.mapFingerprint != stamp && pollLaneAirports.count(airport)) laneMapChanged = true;
    state.mapFingerprint = stamp;
    state.knownInopNames = AirportInopNames(maps, airport);
  }
  return laneMapChanged;
}

// Logs the points an airport's map (read this pass) lost to the caps once,
// not at every read of the same map. Caller holds stateMutex (the log may be written under it).
void ReportMapPointCuts(const std::set<std::string>& airports, const AirportMapPass& maps,
                        std::map<std::string, MapPointCuts>& reported) {
  for (const std::string& airport : airports) {
    const auto cuts = maps.pointCuts.find(airport);
    const MapPointCuts now = cuts == maps.pointCuts.end() ? MapPointCuts{} : cuts->second;
    const auto before = reported.find(airport);
    if (before != reported.end() && before->second == now) continue;
    if (now == MapPointCuts{}) {
      reported.erase(airport);
      continue;
    }
    reported[airport] = now;
    WriteLogLine(DescribeMapPointCuts(airport, now));
  }
}

// Logs each airport whose service view newly says the alignment is stale.
// Caller holds stateMutex.
void ReportStaleAlignments(const AirportMapPass& maps, std::unordered_set<std::string>& reported) {
  const std::unordered_set<std::string>& stale = maps.alignments.staleAirports;
  if (stale == reported) return;
  for (const std::string& airport : stale) {
    if (reported.count(airport)) continue;
    WriteLogLine("RevaDirid map " + airport +
                 ": a stop bar or lead-on line has MOVED since this alignment was saved - what you aligned may "
                 "need another look");
  }
  reported = stale;
}

// Names once, in the product log, each REL anchor a map leaves out for having
// fewer than two points. Caller holds stateMutex.
void ReportShortRelAnchors(const AirportMapPass& maps, std::set<std::string>& reported) {
  for (const std::string& key : maps.shortRelAnchors) {
    if (reported.count(key)) continue;
    const KeyParts parts = SplitItemKey(key);
    WriteLogLine("airport map " + parts.airport + ": REL anchor " + parts.item +
                 " has fewer than two points - skipped");
  }
  reported = maps.shortRelAnchors;
}

// The tables beside the records that the screens and the automation read
// from the commit.
struct ShownTables {
  std::unordered_set<std::string> lvpAirports;
  std::unordered_map<std::string, bool> leadOnServerStates;
  std::set<std::string> panelLeadOffRows;
  std::unordered_set<std::string> inopKeys;
  friend bool operator==(const ShownTables&, const ShownTables&) = default;
};

// Caller holds stateMutex.
ShownTables CopyShownTables() { return {lvpAirports, leadOnServerStates, panelLeadOffRows, inopKeys}; }

// What the install of this pass was read from, for the next pass to compare
// with. `commitList`: the airports without a lane whose status it installed.
// Caller holds stateMutex (changeCounter is taken as the install leaves it).
void NoteInstalledReads(const PassSnapshot& pass, const AirportPass& airportPass,
                        const std::vector<std::string>& commitList, InstalledReads& installed) {
  installed.valid = commitList == pass.legacyAirports;
  installed.tokenGeneration = pass.tokenGeneration;
  installed.airports = pass.airports;
  installed.legacyAirports = pass.legacyAirports;
  installed.changeCounter = changeCounter;
  installed.mapStamps = airportPass.mapStamps;
  installed.statusStamps = airportPass.statusStamps;
  installed.statusApplied = airportPass.status.applied;
  installed.statusWaiting = airportPass.status.waiting;
  installed.leadOffListed = airportPass.maps.leadOffListed;
}

// Airport -> when the read of its held map began, for the lead-off rows'
// served states.
std::map<std::string, std::int64_t> MapReadTimes(const PassSnapshot& pass, const AirportReads& reads) {
  std::map<std::string, std::int64_t> times;
  for (const std::string& airport : pass.airports) {
    const auto entry = reads.holdsCache.find(airport);
    if (entry != reads.holdsCache.end() && entry->second.hasDocument) times[airport] = entry->second.readBeganNs;
  }
  return times;
}

// A pass that read what the last install was read from: the records stay as
// they are; what runs on time (the light-status stamps and notices, LVP
// requests left unanswered, the lead-off memory, the claims, the automatic
// re-claim) runs as after any install. Takes stateMutex; the caller must not
// hold it.
void CommitUnchangedPass(const PassSnapshot& pass, const AirportReads& reads, std::int64_t& reclaimAt) {
  const InstalledReads& installed = reads.installed;
  std::lock_guard<std::mutex> lock(stateMutex);
  const double now = NowSeconds();
  const std::vector<std::string> active = activeAirports;
  LightKeySets outcome;
  outcome.applied = installed.statusApplied;
  outcome.waiting = installed.statusWaiting;
  for (const std::string& airport : pass.legacyAirports) {
    // An airport a lane took over meanwhile: its lane keeps its stamp now.
    if (pollLaneAirports.count(airport)) continue;
    UpdateLightStatusNotice(outcome, airport, lightStatusStamps, lightStatusCache, now);
  }
  RetainListedKeysInStore(lightStatusCache, active);
  RetainListedKeysInStore(airportMapCache, active);
  ReportUnansweredLvp();
  NoteServedLeadOffRows(leadOffRows, installed.leadOffListed, MapReadTimes(pass, reads));
  CommitAirportClaims(pass, now);
  RebuildInopKeys();
  RunAutoReclaimCheck(pass, reclaimAt);
}

// Lane-served airports whose bars would come in without a known state (none
// installed before, or none read since they were) get the status their lane
// holds now, in the same install: the lane's own apply may come much later
// on a loaded machine. Caller holds stateMutex.
void InstallHeldLaneStatus(const PassSnapshot& pass, const std::set<std::string>& hadRecords,
                           AirportPass& airportPass) {
  AirportMapPass& maps = airportPass.maps;
  for (const std::string& airport : pass.airports) {
    if (!pollLaneAirports.count(airport) || !airportPass.mapAvailable.count(airport)) continue;
    if (hadRecords.count(airport) && !IsLightStatusUnread(airport)) continue;
    ClaimKeySets result;
    if (!ApplyHeldLaneStatus(airport, maps.bars, maps.relAnchors, AirportInopNames(maps, airport), result)) continue;
    airportPass.status.applied.insert(airport);
    airportPass.appliedKeys.insert(result.overlaidKeys.begin(), result.overlaidKeys.end());
    for (auto& [key, landing] : result.lateLandings) airportPass.lateLandings[key] = landing;
  }
}

// The airport's map as the cache holds it (null: none), kept in the pass.
void KeepHeldMap(const std::string& airport, const CachedDocument* entry, AirportPass& airportPass) {
  const bool available = entry && entry->hasDocument;
  airportPass.mapStamps[airport] = available ? entry->fingerprint : 0;
  if (available) airportPass.mapAvailable.insert(airport);
}

}  // namespace

bool FetchAirportMap(const PassSnapshot& pass, const std::string& airport, const std::string& mapRevision,
                     bool mayAsk, AirportReads& reads, AirportPass& airportPass) {
  const auto held = reads.holdsCache.find(airport);
  if (!mayAsk) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ForgetAirportInStore(airportMapCache, airport);
    }
    KeepHeldMap(airport, held != reads.holdsCache.end() ? &held->second : nullptr, airportPass);
    return false;
  }
  const int failuresBefore = held != reads.holdsCache.end() ? held->second.failures : 0;
  const bool chasing = held != reads.holdsCache.end() && held->second.hasDocument && held->second.failures == 0 &&
                       MapRefetchNeeded(reads.holdsCache, airport, mapRevision);
  const double now = NowSeconds();
  bool force = MapRefetchNeeded(reads.holdsCache, airport, mapRevision);
  MapRevisionChase& chase = reads.revisionChases[airport];
  if (!chasing || chase.announced != mapRevision) chase = MapRevisionChase{mapRevision};
  // A revision the service's map never reaches is not asked for every pass.
  if (chasing && now < chase.nextForceAt) force = false;
  // A lead-off switch the service took after the held map was read: its
  // word on the rows is read again now, not at the next refresh.
  if (held != reads.holdsCache.end() && held->second.hasDocument) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (LatestLeadOffSwitchTaken(airport) > held->second.readBeganNs) force = true;
  }
  bool answered = false;
  const bool available = FetchHoldsMap(reads.holdsCache, airport, now, kMapRefreshSeconds, force, pass.token, &answered);
  const CachedDocument& entry = reads.holdsCache[airport];
  if (chasing && force && answered && entry.mapRevision != mapRevision) {
    ++chase.misses;
    const double wait = std::min(kMapRefreshSeconds, 2.0 * std::pow(2.0, std::min(chase.misses - 1, 5)));
    chase.nextForceAt = NowSeconds() + wait;
    if (chase.misses == 1) {
      WriteLogLine("holds " + airport + ": the map's revision \"" + CleanServiceText(entry.mapRevision) +
                   "\" is not the \"" + CleanServiceText(mapRevision) +
                   "\" the light status names - asked again after 2, 4 .. 60 s");
    }
  }
  if (failuresBefore == 0 && entry.failures > 0) {
    WriteLogLine("holds " + airport + ": refresh failed; " +
                 (entry.hasDocument ? "using last good map" : "no map available") + ", retry scheduled");
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    NoteFetchAvailability(airportMapCache, airport, &entry, NowSeconds());
  }
  KeepHeldMap(airport, available ? &entry : nullptr, airportPass);
  return answered;
}

void ReadFetchedAirportMap(const std::string& airport, const AirportReads& reads, AirportPass& airportPass) {
  if (!airportPass.mapAvailable.count(airport)) return;
  const auto entry = reads.holdsCache.find(airport);
  if (entry == reads.holdsCache.end()) return;
  try {
    ReadAirportMapDocument(airportPass.maps, entry->second.document, airport);
  } catch (const std::exception& e) {
    // What was read before the fault stays; the rest of this map is skipped.
    WriteLogLine("airport map " + airport + ": " + e.what() + " - the rest of the map is not read");
  }
}

void CommitAirportLoop(const PassSnapshot& pass, AirportReads& reads, AirportPass& airportPass,
                       std::int64_t& reclaimAt) {
  if (airportPass.unchanged) {
    CommitUnchangedPass(pass, reads, reclaimAt);
    return;
  }
  // Valid again only once this install is complete.
  reads.installed.valid = false;
  AirportMapPass& maps = airportPass.maps;
  bool wakePoll = false;
  std::vector<std::string> lines;  // written once the lock is free
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const double now = NowSeconds();
    const std::vector<std::string> active = activeAirports;

    // Airports a poll lane took over during the pass get the records their
    // map gave, without this pass's status: the lane applies its own.
    std::vector<std::string> commitList;
    for (const std::string& airport : pass.legacyAirports) {
      if (!pollLaneAirports.count(airport)) {
        commitList.push_back(airport);
      } else {
        CommitCachedAirportMap(airportPass.heldAirportMaps, airport, airportPass.status, maps.bars, maps.relAnchors,
                               airportPass.appliedKeys);
      }
    }

    const std::set<std::string> hadRecords = AirportsWithBars(barTable.Read());
    InstallHeldLaneStatus(pass, hadRecords, airportPass);

    // The bars as shown before the commit, taken once for the carry-over and
    // the log.
    const bool logSwitches = logEnabled.load();
    const bool carryOver = !airportPass.appliedKeys.empty() || !pendingBarCommands.empty();
    std::unordered_map<std::string, bool> before;
    if (logSwitches || carryOver) before = BarFlags(barTable);
    if (carryOver) CarryOverBarFlags(maps.bars, airportPass.appliedKeys, PendingBarOffState, before);
    OverlayPendingIhpStates(maps.bars, PendingIhpState);
    // The screens are asked to redraw only when what they show changed.
    const ShownTables shownBefore = CopyShownTables();
    bool shownChanged = CommitMapData(airportPass.status, maps.bars, maps.relAnchors, barTable.Edit(), relAnchors,
                                      lightStatusStamps, lightStatusCache, commitList, active, now);
    const std::set<std::string> unreadBefore = lightStatusUnread;
    if (NoteInstalledLightStatus(barTable.Read(), hadRecords, airportPass.status.applied, lines)) {
      shownChanged = true;
    }
    RetainListedKeysInStore(airportMapCache, active);
    if (logSwitches && !before.empty()) LogBarsSwitchedElsewhere(before, airportPass.lateLandings, unreadBefore);
    // Told, and a clear's re-light armed, against the records as installed.
    for (std::string& line : ReportLateLandings(airportPass.lateLandings, autoMode, autoMode_time)) {
      lines.push_back(std::move(line));
    }

    CarryOverLeadOnEvaluation(maps.leadOns, leadOnLines);
    if (maps.leadOns != leadOnLines || maps.leadOffRows != leadOffRows) shownChanged = true;
    leadOnLines = std::move(maps.leadOns);
    leadOffRows = std::move(maps.leadOffRows);
    const std::unordered_map<std::string, bool> leadOnFlags = LeadOnFlags(airportPass.leadStates);
    for (const std::string& airport : commitList) ReplaceAirportFlags(leadOnServerStates, airport, leadOnFlags);
    RetainAirportFlags(leadOnServerStates, active);
    CommitPanelLeadOffRows(maps);

    CommitFieldLvp(pass, maps, reads.lvpSeenAirports);
    ReportUnansweredLvp();
    NoteServedLeadOffRows(leadOffRows, maps.leadOffListed, MapReadTimes(pass, reads));
    CommitAirportClaims(pass, now);
    wakePoll = CommitAirportMapStates(pass, reads, maps);
    RebuildInopKeys();
    ReportStaleAlignments(maps, reads.reportedStaleAlignments);
    ReportShortRelAnchors(maps, reads.reportedShortRelAnchors);
    ReportMapPointCuts(airportPass.mapAvailable, maps, reads.reportedPointCuts);
    RunAutoReclaimCheck(pass, reclaimAt);
    if (shownChanged || CopyShownTables() != shownBefore) ++changeCounter;
    NoteInstalledReads(pass, airportPass, commitList, reads.installed);
  }
  for (const std::string& line : lines) WriteLogLine(line);
  // The lanes apply their status to the new records at once.
  if (wakePoll) WakePollThread();
}

void ClearAirportMaps(const PassSnapshot& pass) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const std::vector<std::string> listed = pass.token.empty() ? std::vector<std::string>{} : activeAirports;
  RetainListedKeysInStore(airportMapCache, listed);
  RetainListedKeysInStore(lightStatusCache, listed);
  lightStatusStamps.clear();
  lightStatusUnread.clear();
  // Nothing to redraw when nothing was shown.
  if (!barTable.empty() || !relAnchors.empty()) {
    barTable.clear();
    relAnchors.clear();
    ++changeCounter;
  }
}
