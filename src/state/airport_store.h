// Operations on the airport state store (airportStates): the service's
// ownership documents and claim list, this controller's accepted claim
// requests, and the store's revisions and clean-up. Every operation expects
// the caller to hold stateMutex. None throws on malformed input: a document
// that breaks its form changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/airport_state.h"

// What applying an ownership document changed for this controller's bar
// claims. Runway keys, sorted.
struct ClaimChanges {
  int applied = 0;  // 1 when the document was applied
  std::vector<std::string> gained;
  std::vector<std::string> lost;
};

// A pin key: kind 0x1F airport 0x1F runway. Pure.
std::string MakePinKey(std::string_view kind, std::string_view airport, std::string_view runway);
// The airport of a pin key: the text between its first and second 0x1F (all
// of it after the first without a second); "" without any. Pure.
std::string PinAirport(std::string_view pinKey);

// The airport's record (exact code), created empty when missing.
AirportState& GetAirportState(const std::string& airport);
// The airport's record or nullptr; never creates one.
AirportState* FindAirportState(const std::string& airport);

// Empties the whole store: index, names, records and pins.
void ClearAirportStates();
// Empties the claim index and its names; records and pins stay.
void ClearClaimIndex();

// Records the service's acceptance of one of this controller's claim
// ("claimed") or release requests, `owner` being this controller's callsign.
// A bar release keeps its key as not mine with no owner; a THL or REL release
// removes it. Other kinds count as bars.
void SetClaimState(const std::string& airport, const std::string& runway, const std::string& kind,
                   bool claimed, const std::string& owner);

// One claim index edit; ignored for an empty airport or runway and for kinds
// other than "bar", "thl" and "rel".
void UpdateClaimIndex(const std::string& airport, const std::string& runway, const std::string& kind,
                      bool claimed);

// Checks an ownership document ({runway: {"callsign", "mine", "thl": {...},
// "rel": {...}}}) and rebuilds the airport's claim index entry from it. False,
// changing nothing, when the document is not an object or any entry breaks
// the form ("mine" not a boolean, "callsign" not text, "thl"/"rel" not
// objects).
bool IndexOwnershipDocument(const std::string& airport, const nlohmann::json& document);

// Replaces the airport's six claim maps by the document's (after
// IndexOwnershipDocument accepted it) and reports the bar claims this
// controller gained and lost since the previous document.
ClaimChanges ApplyOwnershipDocument(const std::string& airport, const nlohmann::json& document);

// The claim list answer ({"claims": [{"icao", "runway", "kind"}...]}): false,
// changing nothing, for a malformed list. Otherwise rebuilds the claim index
// from it, except for the airports of `keep` (normalised codes), whose index
// stays exactly as it was.
bool ParseClaimList(const nlohmann::json& document, const std::set<std::string>& keep);

// ParseClaimList keeping every airport whose revision moved since
// `revisionsAtRequest` was taken (or that had none then): claims that changed
// while the list was in flight keep their newer index.
bool ApplyClaimList(const nlohmann::json& document, const std::map<std::string, std::uint64_t>& revisionsAtRequest);

// The airport's revision, 0 without a record.
std::uint64_t GetAirportRevision(const std::string& airport);
bool AirportRevisionIs(const std::string& airport, std::uint64_t revision);
// airport -> revision of every record.
std::map<std::string, std::uint64_t> SnapshotAirportRevisions();

// Keeps the records of the listed airports (exact codes) and the pins whose
// airport is listed; an empty list empties both.
void PruneAirportStates(const std::vector<std::string>& airports);

// The store's airports as it holds them (the codes the claims and the
// INOP keys are made of, so also the runway records'), sorted.
std::vector<std::string> ListStateAirports();
