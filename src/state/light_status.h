// Turning the service's light-status documents into the light fields of the
// stop bars and REL anchors: the pending commands overlay the service's
// values until the service shows them or they expire; freshly loaded airport
// maps keep the light state of airports without a fresh document; an
// airport's records are always replaced as one block.
//
// Every operation expects the caller to hold stateMutex, except
// ApplyCachedLightStatus (takes it itself) and the pure ones marked "pure".
//
// Index: records and helpers | document application | pending callbacks |
//        table installation
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/availability.h"
#include "state/ihp_state.h"
#include "state/late_landings.h"
#include "state/map_status.h"
#include "state/records.h"
#include "state/stamped_table.h"

// ---------------------------------------------------------------- records and helpers

// What one application leaves for its caller.
struct ClaimKeySets {
  std::set<std::string> overlaidKeys;  // key(ICAO, bar id) whose on came from a pending command
  std::set<std::string> inopNames;     // the document's INOP names
  std::unordered_map<std::string, bool> leadStates;  // key(ICAO, "LEAD-..." member) -> lit
  // Bars whose state a command of this scope may have decided by landing
  // late: told and logged as such once installed (ReportLateLandings), not
  // as a switch made elsewhere.
  LateLandings lateLandings;
  // A bar showed an older command's state in a read begun before its newer
  // switch was confirmed: only a read begun later tells whether it landed.
  bool readAgain = false;
};

// One airport's freshly parsed map, held by the service worker for its pass.
struct AirportMapEntry {
  std::vector<StopBar> bars;
  std::vector<RelAnchor> anchors;
};

// During an application: the document's on value for key(ICAO, bar id); true
// when `on` is to be used instead.
using BarReconcile = std::function<bool(const std::string& key, bool serverOn, bool& on)>;
// The same for an IHP's override state.
using IhpReconcile = std::function<bool(const std::string& key, std::int32_t serverState, std::int32_t& state)>;
// After an application: a live pending bar command's on value and whether the
// service already acknowledged it.
using BarPendingLookup = std::function<bool(const std::string& key, bool& on, bool& acknowledged)>;
// After an application: a live pending IHP command's state (may update the
// record's server fields).
using IhpPendingLookup = std::function<bool(StopBar& record, std::int32_t& state)>;

// True exactly when `document` is an object holding `key` with the boolean
// true. Pure.
bool IsJsonFlagTrue(const nlohmann::json& document, const std::string& key);

// ---------------------------------------------------------------- document application

// Applies `document` to the records of `airport` (exact code) in `bars` and
// `anchors`. `inopSet` holds names known to be out of service (bar ids and
// "REL-" names). A "LEAD-" member that is not boolean throws the JSON type
// error 302 part way (bars done, anchors untouched): callers that must not
// half-apply check with HasTypedLeadMembers first.
void ApplyLightStatusDocument(const std::string& airport, const nlohmann::json& document,
                              std::vector<StopBar>& bars, std::vector<RelAnchor>& anchors,
                              const std::set<std::string>& inopSet, ClaimKeySets& result,
                              const BarReconcile& barCallback, const IhpReconcile& ihpCallback);

// True when every "LEAD-" member of the document is a boolean. Pure.
bool HasTypedLeadMembers(const nlohmann::json& document);

// Applies the cached document of `airport` when `apply` (else marks it
// waiting): the names of the airport's records in `nameBars` and
// `nameAnchors` (alias-normalised match) plus `extraNames` must be booleans,
// and so must every "LEAD-" member; a document that fails is not applied at
// all. The records of `targetAirport` in `bars` and `anchors` are changed.
// Returns whether it applied.
bool ApplyLightStatusToTables(LightKeySets& cache, const std::string& airport, bool apply,
                              const std::vector<StopBar>& nameBars, const std::vector<RelAnchor>& nameAnchors,
                              const std::string& targetAirport, std::vector<StopBar>& bars,
                              std::vector<RelAnchor>& anchors, const std::set<std::string>& inopSet,
                              ClaimKeySets& result, const BarReconcile& barCallback,
                              const IhpReconcile& ihpCallback, const std::vector<std::string>& extraNames);

// ApplyLightStatusToTables with the pending commands reconciled, for the
// service worker's own copies; the read began when `cache` says. Takes
// stateMutex around the application only; the caller must not hold it.
bool ApplyCachedLightStatus(LightKeySets& cache, const std::string& airport, bool apply,
                            const std::vector<StopBar>& nameBars, const std::vector<RelAnchor>& nameAnchors,
                            const std::string& targetAirport, std::vector<StopBar>& bars,
                            std::vector<RelAnchor>& anchors, const std::set<std::string>& inopSet,
                            ClaimKeySets& result, const std::vector<std::string>& extraNames);

// "IHP-" + id of the records of `airport` in `bars` that have IHP lights.
// Pure.
std::vector<std::string> IhpMemberNames(const std::vector<StopBar>& bars, const std::string& airport);

// Applies a poll lane's `document` (its read began at `readBegan`, steady ns)
// to the records of `airport` in `bars` and `anchors` (copies about to be
// installed) with this scope's pending commands reconciled, late landings
// noted in `result`; a document whose lights of these records (or whose
// "LEAD-" members) are not all booleans is not applied at all. Returns
// whether it applied.
bool ApplyStatusToRecords(const std::string& airport, const nlohmann::json& document, std::int64_t readBegan,
                          std::vector<StopBar>& bars, std::vector<RelAnchor>& anchors,
                          const std::set<std::string>& inopSet, ClaimKeySets& result);

// A poll lane's document for one airport, applied to copies of its records
// and installed as one block into `barTable` and `relAnchors`; a document that
// fails its checks leaves them unchanged. Records the status time and the
// airport's availability notice in every case. Returns whether it applied.
bool ApplyAirportLightStatus(const std::string& airport, const nlohmann::json& document, bool apply,
                             const std::set<std::string>& inopSet, StampedTable<StopBar>& barTable,
                             std::vector<RelAnchor>& relAnchors, std::map<std::string, double>& lightStatusStamps,
                             AvailabilityStore& lightStatusCache, double now, ClaimKeySets& result,
                             const BarReconcile& barReconcile, const IhpReconcile& ihpReconcile,
                             const BarPendingLookup& barLookup, const IhpPendingLookup& ihpLookup);

// Ends a pass for an airport: stamps (or forgets) its status time and posts,
// 5 s delayed, its availability notice; a waiting airport is forgotten in the
// store instead.
void UpdateLightStatusNotice(const LightKeySets& cache, const std::string& airport,
                             std::map<std::string, double>& lightStatusStamps, AvailabilityStore& lightStatusCache,
                             double now);

// ---------------------------------------------------------------- pending callbacks (pendingBarCommands, pendingIhpCommands)

// The document shows the pending state: the entry is erased and
// "settled <ICAO>/<bar id> -> ON|OFF" logged (not a "status" line: those
// report sends and reverts), unless an older command of the other state may
// still land (unanswered_commands.h): then it stays, to be sent. A live entry
// that differs wins (`on` = its value, true). An expired one is left for the
// host timer's revert. A state shown that a command of this scope may have
// made by landing (JudgeShownState) goes into `result.lateLandings`, for the
// install to tell, and ends a newer entry of the other state (the service's
// state stands); one that a read begun this early cannot tell sets
// `result.readAgain`. `readBegan` (steady ns): when the read of the document
// began.
bool ReconcilePendingBarNoting(const std::string& key, bool serverOn, bool& on, ClaimKeySets& result,
                               std::int64_t readBegan);
// ReconcilePendingBarNoting into `result`, which must outlive the callback.
BarReconcile ReconcileNotingLandings(ClaimKeySets& result, std::int64_t readBegan);
bool ReconcilePendingIhp(const std::string& key, std::int32_t serverState, std::int32_t& state);

// A live (or in-flight) entry's values; never erases.
bool PendingBarOffState(const std::string& key, bool& on, bool& acknowledged);
// A live IHP entry's desired state for a special record; an acknowledged one
// also puts its served values into the record.
bool PendingIhpState(StopBar& record, std::int32_t& state);

// After an application: a live pending command decides `on` (and, when
// acknowledged, `serverOn`); a bar overlaid by a command that is no longer
// live falls back to `earlierOn`.
void CarryOverBarFlags(std::vector<StopBar>& bars, const std::set<std::string>& overlaidKeys,
                       const BarPendingLookup& barLookup, const std::unordered_map<std::string, bool>& earlierOn);

// After an application: a live pending IHP command decides the IHP state.
void OverlayPendingIhpStates(std::vector<StopBar>& bars, const IhpPendingLookup& ihpLookup);

// ---------------------------------------------------------------- table installation

// Replaces every record of `airport` (exact code) with `newBars`, as one block
// where the first old record stood (at the end when there was none).
void ReplaceAirportBars(std::vector<StopBar>& table, const std::string& airport, std::vector<StopBar> newBars);
// The same on the shared table; a block equal to the one it holds leaves the
// table, and its stamp, alone.
void ReplaceAirportBars(StampedTable<StopBar>& table, const std::string& airport, std::vector<StopBar> newBars);
void ReplaceAirportRelAnchors(std::vector<RelAnchor>& table, const std::string& airport,
                              std::vector<RelAnchor> newAnchors);

// Carries the light fields of the old records over to new records of airports
// that got no fresh document in this pass (`applied`): an old INOP mark
// survives, a bar stays on when either record had it on.
void MergeBarStates(std::vector<StopBar>& newBars, const std::vector<StopBar>& oldBars,
                    const std::set<std::string>& applied);
void MergeRelAnchorStates(std::vector<RelAnchor>& newAnchors, const std::vector<RelAnchor>& oldAnchors,
                          const std::set<std::string>& applied);

// Installs the worker's freshly parsed maps of every loaded airport: merges
// the old light state in, posts each airport's availability notice, keeps the
// store to `keepList`, then moves the vectors into the tables. True when the
// installed records differ from those they replaced.
bool CommitMapData(const LightKeySets& cache, std::vector<StopBar>& newBars, std::vector<RelAnchor>& newAnchors,
                   std::vector<StopBar>& barTable, std::vector<RelAnchor>& relAnchors,
                   std::map<std::string, double>& lightStatusStamps, AvailabilityStore& lightStatusCache,
                   const std::vector<std::string>& airports, const std::vector<std::string>& keepList, double now);

// Installs the airport's map held in the worker's `mapCache` into its copies
// `bars` and `anchors`, and forgets the airport's status marks and keys in
// `statusCache` and `keySet`. Works on the worker's copies only (no lock).
void CommitCachedAirportMap(std::map<std::string, AirportMapEntry>& mapCache, const std::string& airport,
                            LightKeySets& statusCache, std::vector<StopBar>& bars, std::vector<RelAnchor>& anchors,
                            std::set<std::string>& keySet);
