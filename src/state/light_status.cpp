// Document application and the pending callbacks. Table installation is in
// light_status_tables.cpp.
#include "state/light_status.h"

#include <mutex>
#include <unordered_set>

#include "platform/sys/clock.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/relight.h"
#include "state/shared_state.h"
#include "state/unanswered_commands.h"
#include "util/log.h"

namespace {

// HasTypedLeadMembers and ApplyLightStatusDocument must share this test: the first checks the type
// of exactly those members that the second reads without checking.
bool IsLeadMember(const std::string& name) { return name.size() > 4 && name.compare(0, 5, "LEAD-") == 0; }

// +1 or -1 for a boolean member of "ihpOverride", else 0.
std::int32_t DocumentIhpState(const nlohmann::json& document, const std::string& id) {
  // On a JSON value that is not an object, find returns end(), so such a document gives 0. The
  // members here are bare ids, whereas the lit flag that ApplyToBar reads is a top-level "IHP-"
  // name.
  auto overrides = document.find("ihpOverride");
  if (overrides == document.end() || !overrides->is_object()) return 0;
  auto member = overrides->find(id);
  if (member == overrides->end() || !member->is_boolean()) return 0;
  return member->get<bool>() ? 1 : -1;
}

void ApplyToBar(const std::string& airport, const nlohmann::json& document, StopBar& bar,
                const std::set<std::string>& inopSet, ClaimKeySets& result, const BarReconcile& barCallback,
                const IhpReconcile& ihpCallback) {
  // Either source is enough. result.inopNames must already hold this document's names, which is
  // why ApplyLightStatusDocument fills it before its loop over the bars.
  bar.inop = inopSet.count(bar.id) || result.inopNames.count(bar.id);
  // A noentry bar counts as on without the document saying so; only inop turns it off.
  bar.serverOn = !bar.inop && (bar.noentry || IsJsonFlagTrue(document, bar.id));
  const std::string key = MakeCompositeKey(airport, bar.id);
  bool pendingOn = false;
  // serverOn keeps the service's view in both branches, so a later revert knows what to go back
  // to. The key goes into overlaidKeys so that CarryOverBarFlags can tell a bar showing a command
  // from one showing the document.
  if (barCallback(key, bar.serverOn, pendingOn)) {
    bar.on = pendingOn;
    result.overlaidKeys.insert(key);
  } else {
    bar.on = bar.serverOn;
  }
  if (!IsSpecialRecord(bar)) {
    bar.ihpLit = false;
    bar.ihpState = 0;
    return;
  }
  const std::int32_t documentState = DocumentIhpState(document, bar.id);
  std::int32_t pendingState = 0;
  const bool pending = ihpCallback(key, documentState, pendingState);
  // Both server fields are written before ShowIhpState runs, so the record already holds the
  // service's new state when the shown one is chosen.
  bar.serverIhpLit = IsJsonFlagTrue(document, "IHP-" + bar.id);
  bar.serverIhpState = documentState;
  ShowIhpState(bar, pending, pendingState);
}

// Whether the document may be applied to the airport's records: the named
// lights must be booleans, and so must every "LEAD-" member. Checking them
// first keeps a mistyped member from stopping the application half way.
bool DocumentFitsRecords(const nlohmann::json& document, const std::string& airport,
                         const std::vector<StopBar>& nameBars, const std::vector<RelAnchor>& nameAnchors,
                         const std::vector<std::string>& extraNames) {
  // Airports are compared in normalized form here, while ApplyLightStatusDocument selects its
  // records by exact string. The check can therefore cover more records than the application
  // touches.
  const std::string code = NormalizeIcao(airport);
  std::unordered_set<std::string> names(extraNames.begin(), extraNames.end());
  for (const StopBar& bar : nameBars) {
    if (NormalizeIcao(bar.airport) == code) names.insert(bar.id);
  }
  for (const RelAnchor& anchor : nameAnchors) {
    if (NormalizeIcao(anchor.airport) == code) names.insert("REL-" + anchor.id);
  }
  if (!ParseMapStatus(document, names) || !HasTypedLeadMembers(document)) {
    WriteLogLine("light status " + airport + ": document rejected (a light's state is not true or false)");
    return false;
  }
  return true;
}

// The airport's cached document when it may be applied, else null (with
// `apply` false the airport is marked waiting).
const nlohmann::json* CheckedCachedDocument(LightKeySets& cache, const std::string& airport, bool apply,
                                            const std::vector<StopBar>& nameBars,
                                            const std::vector<RelAnchor>& nameAnchors,
                                            const std::vector<std::string>& extraNames) {
  if (!apply) {
    // Only this path marks the airport as waiting. A missing or rejected document leaves it in
    // neither waiting nor applied, which UpdateLightStatusNotice reports as unavailable.
    cache.waiting.insert(airport);
    return nullptr;
  }
  auto cached = cache.documents.find(airport);
  if (cached == cache.documents.end()) return nullptr;
  // The pointer leads into cache.documents, so that entry must stay in place until the application
  // is done.
  return DocumentFitsRecords(cached->second, airport, nameBars, nameAnchors, extraNames) ? &cached->second : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- records and helpers

bool IsJsonFlagTrue(const nlohmann::json& document, const std::string& key) {
  if (!document.is_object()) return false;
  auto it = document.find(key);
  // The type test has to come before get<bool>(), which throws on another type. A missing member
  // and one that is not a boolean both count as false.
  return it != document.end() && it->is_boolean() && it->get<bool>();
}

// ---------------------------------------------------------------- document application

void ApplyLightStatusDocument(const std::string& airport, const nlohmann::json& document,
                              std::vector<StopBar>& bars, std::vector<RelAnchor>& anchors,
                              const std::set<std::string>& inopSet, ClaimKeySets& result,
                              const BarReconcile& barCallback, const IhpReconcile& ihpCallback) {
  // Must come first: the bar loop and the anchor loop both look names up in result.inopNames.
  ReadInopNames(document, result.inopNames);
  for (StopBar& bar : bars) {
    if (bar.airport == airport) ApplyToBar(airport, document, bar, inopSet, result, barCallback, ihpCallback);
  }
  if (document.is_object()) {
    for (const auto& [name, value] : document.items()) {
      // get<bool>() throws on a value of another type, and by then the bars above have been
      // changed. The caller must have checked the document, as DocumentFitsRecords does through
      // HasTypedLeadMembers.
      if (IsLeadMember(name)) result.leadStates[MakeCompositeKey(airport, name)] = value.get<bool>();
    }
  }
  for (RelAnchor& anchor : anchors) {
    if (anchor.airport != airport) continue;
    const std::string name = "REL-" + anchor.id;
    // Anchors are looked up in the inop sets with their "REL-" prefix, bars by their bare id.
    anchor.inop = inopSet.count(name) || result.inopNames.count(name);
    anchor.lit = !anchor.inop && IsJsonFlagTrue(document, name);
  }
}

bool HasTypedLeadMembers(const nlohmann::json& document) {
  // A document that is not an object has no members to be mistyped, so it passes here.
  if (!document.is_object()) return true;
  for (const auto& [name, value] : document.items()) {
    if (IsLeadMember(name) && !value.is_boolean()) return false;
  }
  return true;
}

bool ApplyLightStatusToTables(LightKeySets& cache, const std::string& airport, bool apply,
                              const std::vector<StopBar>& nameBars, const std::vector<RelAnchor>& nameAnchors,
                              const std::string& targetAirport, std::vector<StopBar>& bars,
                              std::vector<RelAnchor>& anchors, const std::set<std::string>& inopSet,
                              ClaimKeySets& result, const BarReconcile& barCallback,
                              const IhpReconcile& ihpCallback, const std::vector<std::string>& extraNames) {
  // airport picks the cached document and the records whose names are checked, while targetAirport
  // picks the records that are written. The check finishes before the first write, so nameBars and
  // bars may be the same vector, as they are in ApplyAirportLightStatus.
  const nlohmann::json* document = CheckedCachedDocument(cache, airport, apply, nameBars, nameAnchors, extraNames);
  if (!document) return false;
  ApplyLightStatusDocument(targetAirport, *document, bars, anchors, inopSet, result, barCallback, ihpCallback);
  cache.applied.insert(airport);
  return true;
}

bool ApplyCachedLightStatus(LightKeySets& cache, const std::string& airport, bool apply,
                            const std::vector<StopBar>& nameBars, const std::vector<RelAnchor>& nameAnchors,
                            const std::string& targetAirport, std::vector<StopBar>& bars,
                            std::vector<RelAnchor>& anchors, const std::set<std::string>& inopSet,
                            ClaimKeySets& result, const std::vector<std::string>& extraNames) {
  // The check reads the worker's own copies; only the callbacks touch the
  // shared pending maps, so the lock covers the application alone.
  const nlohmann::json* document = CheckedCachedDocument(cache, airport, apply, nameBars, nameAnchors, extraNames);
  if (!document) return false;
  {
    // std::mutex is not recursive, so the caller must not hold stateMutex here. The callbacks look
    // up and erase entries in the shared pending maps and need it for the whole application.
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto began = cache.readBegan.find(airport);
    ApplyLightStatusDocument(targetAirport, *document, bars, anchors, inopSet, result,
                             ReconcileNotingLandings(result, began != cache.readBegan.end() ? began->second : 0),
                             ReconcilePendingIhp);
  }
  cache.applied.insert(airport);
  return true;
}

std::vector<std::string> IhpMemberNames(const std::vector<StopBar>& bars, const std::string& airport) {
  std::vector<std::string> names;
  for (const StopBar& bar : bars) {
    if (bar.airport == airport && IsSpecialRecord(bar)) names.push_back("IHP-" + bar.id);
  }
  return names;
}

bool ApplyStatusToRecords(const std::string& airport, const nlohmann::json& document, std::int64_t readBegan,
                          std::vector<StopBar>& bars, std::vector<RelAnchor>& anchors,
                          const std::set<std::string>& inopSet, ClaimKeySets& result) {
  // No lock is taken in this function, yet its callbacks use the shared pending maps, so the
  // caller must already hold stateMutex. A rejected document returns false before any record or
  // result is touched.
  if (!DocumentFitsRecords(document, airport, bars, anchors, IhpMemberNames(bars, airport))) return false;
  ApplyLightStatusDocument(airport, document, bars, anchors, inopSet, result,
                           ReconcileNotingLandings(result, readBegan), ReconcilePendingIhp);
  return true;
}

bool ApplyAirportLightStatus(const std::string& airport, const nlohmann::json& document, bool apply,
                             const std::set<std::string>& inopSet, StampedTable<StopBar>& barTable,
                             std::vector<RelAnchor>& relAnchors, std::map<std::string, double>& lightStatusStamps,
                             AvailabilityStore& lightStatusCache, double now, ClaimKeySets& result,
                             const BarReconcile& barReconcile, const IhpReconcile& ihpReconcile,
                             const BarPendingLookup& barLookup, const IhpPendingLookup& ihpLookup) {
  std::vector<StopBar> bars;
  std::vector<RelAnchor> anchors;
  std::vector<std::string> extraNames;
  for (const StopBar& bar : barTable) {
    if (bar.airport != airport) continue;
    // The work is done on copies of this airport's records, so a document that is not applied
    // leaves both tables as they were.
    bars.push_back(bar);
    if (IsSpecialRecord(bar)) extraNames.push_back("IHP-" + bar.id);
  }
  for (const RelAnchor& anchor : relAnchors) {
    if (anchor.airport == airport) anchors.push_back(anchor);
  }
  LightKeySets local;
  // A document that fails this test is not stored. The lookup that follows then finds nothing, and
  // the airport ends up as not applied.
  if (ParseMapStatus(document, {})) local.documents[airport] = document;
  const bool applied = ApplyLightStatusToTables(local, airport, apply, bars, anchors, airport, bars, anchors, inopSet,
                                                result, barReconcile, ihpReconcile, extraNames);
  if (applied) {
    std::unordered_map<std::string, bool> earlierOn;
    earlierOn.reserve(barTable.size());
    // Has to be taken before ReplaceAirportBars below, while the table still holds what each bar
    // showed until now.
    for (const StopBar& bar : barTable) earlierOn[MakeCompositeKey(bar.airport, bar.id)] = bar.on;
    // Pending commands are looked up once more and laid over the copies before these are moved
    // into the tables; after the moves bars and anchors must not be read.
    CarryOverBarFlags(bars, result.overlaidKeys, barLookup, earlierOn);
    OverlayPendingIhpStates(bars, ihpLookup);
    ReplaceAirportBars(barTable, airport, std::move(bars));
    ReplaceAirportRelAnchors(relAnchors, airport, std::move(anchors));
  }
  UpdateLightStatusNotice(local, airport, lightStatusStamps, lightStatusCache, now);
  return applied;
}

void UpdateLightStatusNotice(const LightKeySets& cache, const std::string& airport,
                             std::map<std::string, double>& lightStatusStamps, AvailabilityStore& lightStatusCache,
                             double now) {
  const bool applied = cache.applied.count(airport) > 0;
  if (applied) {
    lightStatusStamps[NormalizeIcao(airport)] = now;
  } else {
    // Erasing the stamp means that an airport has one only while its latest document was applied.
    lightStatusStamps.erase(NormalizeIcao(airport));
  }
  if (cache.waiting.count(airport)) {
    // A waiting airport is dropped from the store and gets no notice, neither the empty text nor
    // the "unavailable" one.
    ForgetAirportInStore(lightStatusCache, airport);
    return;
  }
  PostAirportNotice(lightStatusCache, airport, applied ? "" : "unavailable, new routes and automatic ON paused", false,
                    now, 5.0);
}

// ---------------------------------------------------------------- pending callbacks

BarReconcile ReconcileNotingLandings(ClaimKeySets& result, std::int64_t readBegan) {
  // result is captured by reference, so the callback must not outlive it; readBegan is copied.
  return [&result, readBegan](const std::string& key, bool serverOn, bool& on) {
    return ReconcilePendingBarNoting(key, serverOn, on, result, readBegan);
  };
}

bool ReconcilePendingBarNoting(const std::string& key, bool serverOn, bool& on, ClaimKeySets& result,
                               std::int64_t readBegan) {
  const std::int64_t now = SteadyNanoseconds();
  auto it = pendingBarCommands.find(key);
  if (!unansweredBarCommands.empty()) {
    // An entry counts here only while it is unacknowledged and still inside its time limit. The
    // result tells JudgeShownState whether a newer command is still waiting for its answer.
    const bool newestPending =
        it != pendingBarCommands.end() && !it->second.acknowledged && !IsBarPendingStale(it->second, now);
    const ShownStateVerdict verdict = JudgeShownState(key, serverOn, readBegan, now, newestPending);
    // Only ever raised here, so one bar that needs another read is enough for the whole result.
    if (verdict.readAgain) result.readAgain = true;
    if (verdict.landing) {
      const UnansweredBarCommand& command = *verdict.landing;
      result.lateLandings[key] = LateLanding{serverOn, verdict.own, command.sentAt, command.relight, now};
      // The service's state holds now; the newer command is not sent again.
      if (it != pendingBarCommands.end() && it->second.on != serverOn) {
        pendingBarCommands.erase(it);
        return false;
      }
    }
  }
  if (it == pendingBarCommands.end()) return false;
  if (serverOn == it->second.on) {
    const std::string shown = KeyForDisplay(key);
    if (MayLandLate(key, serverOn, now)) {
      // This status may predate an older command of the other state that is
      // still on its way: the newer one goes out and lands after it.
      WriteLogLine("not settled " + shown + " -> " + (serverOn ? "ON" : "OFF") +
                   ": an earlier " + (serverOn ? "OFF" : "ON") + " is unanswered");
      // The entry stays pending. Returning false changes nothing on screen, because the service's
      // state and the requested one are equal at this point.
      return false;
    }
    // The service's state has caught up with the command: from here on its
    // answers alone decide what the bar shows.
    WriteLogLine("settled " + shown + " -> " + (serverOn ? "ON" : "OFF"));
    // Both notes read the entry, so they have to run before the erase.
    NoteBarStateConfirmed(key, serverOn, it->second.stamp, now);
    NoteRelightTaken(key, it->second);
    pendingBarCommands.erase(it);
    return false;
  }
  // An expired entry no longer hides the service's state but is left in the map, where
  // RevertExpiredBarCommands finds it and reports it. With a pending OFF that is 3 s old and a
  // document saying ON, the bar shows OFF; at 9 s and not in flight it shows ON.
  if (IsBarPendingStale(it->second, now)) return false;
  on = it->second.on;
  return true;
}

bool ReconcilePendingIhp(const std::string& key, std::int32_t serverState, std::int32_t& state) {
  auto it = pendingIhpCommands.find(key);
  if (it == pendingIhpCommands.end()) return false;
  // DocumentIhpState gives 0 when there is no boolean override, so an entry with desiredState 0
  // settles once the member has gone from the document.
  if (serverState == it->second.desiredState) {
    pendingIhpCommands.erase(it);
    return false;
  }
  // As with bars, the expired entry is kept for RevertExpiredIhpCommands to erase.
  if (IsIhpPendingStale(it->second, SteadyNanoseconds())) return false;
  state = it->second.desiredState;
  return true;
}

bool PendingBarOffState(const std::string& key, bool& on, bool& acknowledged) {
  auto it = pendingBarCommands.find(key);
  // This lookup only reads: it settles nothing, and a stale or missing entry leaves both outputs
  // untouched. The requested state is passed on whether it is on or off.
  if (it == pendingBarCommands.end() || IsBarPendingStale(it->second, SteadyNanoseconds())) return false;
  on = it->second.on;
  acknowledged = it->second.acknowledged;
  return true;
}

bool PendingIhpState(StopBar& record, std::int32_t& state) {
  if (!IsSpecialRecord(record)) return false;
  auto it = pendingIhpCommands.find(MakeCompositeKey(record.airport, record.id));
  if (it == pendingIhpCommands.end() || IsIhpPendingStale(it->second, SteadyNanoseconds())) return false;
  state = it->second.desiredState;
  // This lookup also writes to the record. An acknowledged command is newer knowledge than the
  // document may hold, so its answer becomes the service's state, and a later revert to that state
  // keeps the switch.
  if (it->second.acknowledged) {
    record.serverIhpLit = it->second.acknowledgedLit;
    record.serverIhpState = it->second.desiredState;
  }
  return true;
}

void CarryOverBarFlags(std::vector<StopBar>& bars, const std::set<std::string>& overlaidKeys,
                       const BarPendingLookup& barLookup, const std::unordered_map<std::string, bool>& earlierOn) {
  for (StopBar& bar : bars) {
    const std::string key = MakeCompositeKey(bar.airport, bar.id);
    bool on = false;
    bool acknowledged = false;
    if (barLookup(key, on, acknowledged)) {
      bar.on = on;
      // Once acknowledged, the requested state is also taken as the service's, even if the
      // document still shows the old one.
      if (acknowledged) bar.serverOn = on;
    } else if (overlaidKeys.count(key)) {
      // The document pass showed a command here, but the lookup no longer finds it live. The bar
      // then keeps what the table showed before; if it was not in the table, it keeps the value
      // from the pass.
      auto earlier = earlierOn.find(key);
      if (earlier != earlierOn.end()) bar.on = earlier->second;
    }
  }
}

void OverlayPendingIhpStates(std::vector<StopBar>& bars, const IhpPendingLookup& ihpLookup) {
  for (StopBar& bar : bars) {
    std::int32_t state = 0;
    // Runs before ShowIhpState because PendingIhpState may update the record's server fields. A
    // bar without a pending command goes through ShowIhpState as well, with pending false.
    const bool pending = ihpLookup(bar, state);
    ShowIhpState(bar, pending, state);
  }
}
