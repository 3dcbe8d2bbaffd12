/*
 * Holds this controller's claims in two forms: per-airport maps keyed by airport and runway, and
 * an index from normalised code to kind and runway entries. Single accepted requests come in
 * through SetClaimState, a whole airport through ApplyOwnershipDocument, and the list for all
 * airports through ApplyClaimList, which rewrites the index but not the maps. Documents are
 * checked in full before the first write. Writing an airport's claim maps raises its revision; the
 * caller snapshots the revisions before asking for the list and hands them back with the answer,
 * so an older list cannot overwrite newer claims.
 */
#include "state/airport_store.h"

#include <algorithm>
#include <iterator>

#include "state/keys.h"
#include "state/shared_state.h"

namespace {

using nlohmann::json;

using ClaimIndex = std::map<std::string, std::set<std::string>>;
using AirportNames = std::map<std::string, std::string>;

bool IsClaimKind(const std::string& kind) { return kind == "bar" || kind == "thl" || kind == "rel"; }

// Takes the index and names as arguments so that it serves both the live store and the copy
// ParseClaimList builds aside.
void EditIndex(ClaimIndex& index, AirportNames& names, const std::string& airport, const std::string& runway,
               const std::string& kind, bool claimed) {
  if (airport.empty() || runway.empty() || !IsClaimKind(kind)) return;
  const std::string code = NormalizeIcao(airport);
  // The latest spelling wins, and a release records it too, even when the airport has no claim
  // left.
  names[code] = airport;
  const std::string entry = MakeCompositeKey(kind, runway);
  if (claimed) {
    index[code].insert(entry);
    return;
  }
  auto it = index.find(code);
  if (it == index.end()) return;
  it->second.erase(entry);
  // The set goes with its last entry, so a code found in the index has at least one claim.
  // ParseClaimList relies on this when it prunes the names.
  if (it->second.empty()) index.erase(it);
}

// A member that may be absent but, when present, must have the given type.
bool OptionalBoolean(const json& object, const char* key) {
  // A JSON null counts as present, so "mine": null is refused, not read as absent.
  const auto it = object.find(key);
  return it == object.end() || it->is_boolean();
}
bool OptionalText(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_string();
}

bool FlagOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}
std::string TextOf(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The holder's part of an entry ("callsign", "mine") and of its "thl" and
// "rel" objects. Checked before anything is read, so reading never throws.
bool IsValidHolder(const json& holder) {
  return holder.is_object() && OptionalBoolean(holder, "mine") && OptionalText(holder, "callsign");
}

// The entry itself must prove to be an object before "thl" and "rel" are looked up in it. One bad
// part refuses the entry, and with it the whole document.
bool IsValidOwnershipEntry(const json& entry) {
  if (!IsValidHolder(entry)) return false;
  for (const char* kind : {"thl", "rel"}) {
    const auto it = entry.find(kind);
    if (it != entry.end() && !IsValidHolder(*it)) return false;
  }
  return true;
}

// Each type test stands before its get_ref, which throws on a mismatch. An unknown kind passes
// here and is dropped later by EditIndex; an absent one is read as "bar".
bool IsValidClaimListElement(const json& element) {
  if (!element.is_object()) return false;
  const auto icao = element.find("icao");
  const auto runway = element.find("runway");
  if (icao == element.end() || !icao->is_string() || icao->get_ref<const std::string&>().empty()) return false;
  if (runway == element.end() || !runway->is_string() || runway->get_ref<const std::string&>().empty()) {
    return false;
  }
  return OptionalText(element, "kind");
}

// Keys true in `now` that are not true in `before`, sorted.
std::vector<std::string> NewlyTrue(const std::unordered_map<std::string, bool>& now,
                                   const std::unordered_map<std::string, bool>& before) {
  std::vector<std::string> keys;
  for (const auto& [key, mine] : now) {
    if (!mine) continue;
    const auto it = before.find(key);
    // A key missing from `before` counts as false. With now {A: true, B: false} and before {B:
    // true} the result is A; with the arguments swapped it is B.
    if (it == before.end() || !it->second) keys.push_back(key);
  }
  // The map's own order is unspecified, so sorting gives the callers a stable one.
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

// The nesting leaves a plain runway key after the first separator, which SettleClaimIntents uses
// to look into the airport's claim maps.
std::string MakePinKey(std::string_view kind, std::string_view airport, std::string_view runway) {
  return MakeCompositeKey(kind, MakeCompositeKey(airport, runway));
}

std::string PinAirport(std::string_view pinKey) {
  const auto first = pinKey.find(kKeySeparator);
  if (first == std::string_view::npos) return {};
  return SplitCompositeKey(pinKey.substr(first + 1));
}

// Inserts on a miss, with revision 0, so a mere query should go through FindAirportState. The
// reference stays valid while other airports are added, but not once this record is pruned or the
// store cleared.
AirportState& GetAirportState(const std::string& airport) { return airportStates.airports[airport]; }

AirportState* FindAirportState(const std::string& airport) {
  const auto it = airportStates.airports.find(airport);
  return it == airportStates.airports.end() ? nullptr : &it->second;
}

void ClearAirportStates() { airportStates = AirportStateStore{}; }

void ClearClaimIndex() {
  airportStates.claimIndex.clear();
  airportStates.claimAirportNames.clear();
}

void SetClaimState(const std::string& airport, const std::string& runway, const std::string& kind, bool claimed,
                   const std::string& owner) {
  // The index is edited separately because its keys use the normalised code, while the maps below
  // use the code as passed in.
  UpdateClaimIndex(airport, runway, kind, claimed);
  AirportState& state = GetAirportState(airport);
  const std::string key = MakeCompositeKey(airport, runway);
  auto setOrErase = [&](std::unordered_map<std::string, bool>& mine, std::unordered_map<std::string, std::string>& owners) {
    if (claimed) {
      mine[key] = true;
      owners[key] = owner;
    } else {
      mine.erase(key);
      owners.erase(key);
    }
  };
  if (kind == "thl") {
    setOrErase(state.thlMine, state.thlOwner);
  } else if (kind == "rel") {
    setOrErase(state.relMine, state.relOwner);
  } else {
    // barMineBefore is left alone, so a claim accepted here still counts as gained when the next
    // ownership document confirms it.
    state.barMine[key] = claimed;
    state.barOwner[key] = claimed ? owner : std::string();
  }
  // Raised even when the values were already the same. A claim list asked for before this point
  // will then leave the airport's index alone.
  ++state.revision;
}

// Changes neither the airport's maps nor its revision, so ApplyClaimList does not see an edit made
// through here as a newer claim.
void UpdateClaimIndex(const std::string& airport, const std::string& runway, const std::string& kind, bool claimed) {
  EditIndex(airportStates.claimIndex, airportStates.claimAirportNames, airport, runway, kind, claimed);
}

bool IndexOwnershipDocument(const std::string& airport, const json& document) {
  if (!document.is_object() || airport.empty()) return false;
  // A separate first pass, so that a bad entry late in the document cannot leave the index half
  // rebuilt. An empty object passes and clears the airport's claims.
  for (const auto& [runway, entry] : document.items()) {
    if (!IsValidOwnershipEntry(entry)) return false;
  }
  std::set<std::string> gathered;
  for (const auto& [runway, entry] : document.items()) {
    // Such an entry is skipped without refusing the document, although its form was still checked
    // above.
    if (!IsPlausibleRunwayName(runway)) continue;
    if (FlagOf(entry, "mine")) gathered.insert(MakeCompositeKey("bar", runway));
    for (const char* kind : {"thl", "rel"}) {
      const auto it = entry.find(kind);
      if (it != entry.end() && FlagOf(*it, "mine")) gathered.insert(MakeCompositeKey(kind, runway));
    }
  }
  const std::string code = NormalizeIcao(airport);
  airportStates.claimAirportNames[code] = airport;
  if (gathered.empty()) {
    airportStates.claimIndex.erase(code);
  } else {
    // Replaces the set instead of merging, so a claim the document no longer shows as this
    // controller's disappears.
    airportStates.claimIndex[code] = std::move(gathered);
  }
  return true;
}

ClaimChanges ApplyOwnershipDocument(const std::string& airport, const json& document) {
  ClaimChanges changes;
  if (!IndexOwnershipDocument(airport, document)) return changes;
  // Filled aside, then moved over map by map. Assigning the whole record instead would wipe the
  // revision, the INOP names and the other map state.
  AirportState fresh;
  for (const auto& [runway, entry] : document.items()) {
    // A key no runway has is neither kept nor logged.
    if (!IsPlausibleRunwayName(runway)) continue;
    const std::string key = MakeCompositeKey(airport, runway);
    // Bars keep a key for each accepted runway, with "" when free, whereas the THL and REL maps
    // below leave out unknown holders and false flags.
    fresh.barOwner[key] = TextOf(entry, "callsign");
    fresh.barMine[key] = FlagOf(entry, "mine");
    if (const auto thl = entry.find("thl"); thl != entry.end()) {
      if (std::string holder = TextOf(*thl, "callsign"); !holder.empty()) fresh.thlOwner[key] = std::move(holder);
      if (FlagOf(*thl, "mine")) fresh.thlMine[key] = true;
    }
    if (const auto rel = entry.find("rel"); rel != entry.end()) {
      if (std::string holder = TextOf(*rel, "callsign"); !holder.empty()) fresh.relOwner[key] = std::move(holder);
      if (FlagOf(*rel, "mine")) fresh.relMine[key] = true;
    }
  }
  AirportState& state = GetAirportState(airport);
  changes.applied = 1;
  // Both comparisons need the old barMineBefore, so they come before it is overwritten. With 09L
  // true before and a document giving 09L false and 27R true, gained is 27R and lost is 09L. A
  // runway missing from the document also counts as lost.
  changes.gained = NewlyTrue(fresh.barMine, state.barMineBefore);
  changes.lost = NewlyTrue(state.barMineBefore, fresh.barMine);
  // Copied here because the next line moves the map away.
  state.barMineBefore = fresh.barMine;
  state.barMine = std::move(fresh.barMine);
  state.thlMine = std::move(fresh.thlMine);
  state.relMine = std::move(fresh.relMine);
  state.barOwner = std::move(fresh.barOwner);
  state.thlOwner = std::move(fresh.thlOwner);
  state.relOwner = std::move(fresh.relOwner);
  ++state.revision;
  return changes;
}

bool ParseClaimList(const json& document, const std::set<std::string>& keep) {
  if (!document.is_object()) return false;
  const auto claims = document.find("claims");
  if (claims == document.end() || !claims->is_array()) return false;
  for (const json& element : *claims) {
    if (!IsValidClaimListElement(element)) return false;
  }
  ClaimIndex index;
  AirportNames names;
  for (const json& element : *claims) {
    // Indexing a const JSON object requires the key to exist, which the validation loop has
    // established.
    const std::string& icao = element["icao"].get_ref<const std::string&>();
    const std::string& runway = element["runway"].get_ref<const std::string&>();
    // What could be no airport or runway is not kept.
    if (!IsPlausibleAirportCode(icao) || !IsPlausibleRunwayName(runway)) continue;
    EditIndex(index, names, icao, runway, element.value("kind", std::string("bar")), true);
  }
  // emplace does not overwrite, so a spelling already in the store outlives the one in the list.
  for (auto& [code, name] : names) airportStates.claimAirportNames.emplace(code, name);
  for (const std::string& code : keep) {
    const auto kept = airportStates.claimIndex.find(code);
    if (kept != airportStates.claimIndex.end()) {
      index[code] = kept->second;
    } else {
      // A kept airport without an index entry must stay without one. If its last claim was
      // released while the list was in flight, the list may still name it, and this removes it
      // again.
      index.erase(code);
    }
  }
  airportStates.claimIndex = std::move(index);
  // Names are kept for the airports listed, not for every code ever seen.
  for (auto it = airportStates.claimAirportNames.begin(); it != airportStates.claimAirportNames.end();) {
    // Has to follow the move above, since it tests against the new index. erase returns the next
    // element, which keeps the loop valid while it deletes.
    it = airportStates.claimIndex.count(it->first) ? std::next(it) : airportStates.claimAirportNames.erase(it);
  }
  return true;
}

bool ApplyClaimList(const json& document, const std::map<std::string, std::uint64_t>& revisionsAtRequest) {
  std::set<std::string> keep;
  for (const auto& [airport, state] : airportStates.airports) {
    const auto then = revisionsAtRequest.find(airport);
    // With revision 4 at the request and 5 now, the airport is kept; with 4 both times, the list
    // decides. The revisions go by the code as passed in, but the index by the normalised one,
    // hence the conversion.
    if (then == revisionsAtRequest.end() || then->second != state.revision) keep.insert(NormalizeIcao(airport));
  }
  return ParseClaimList(document, keep);
}

std::uint64_t GetAirportRevision(const std::string& airport) {
  const AirportState* state = FindAirportState(airport);
  return state ? state->revision : 0;
}

// Revision 0 matches both a missing record and one whose claims were never changed.
bool AirportRevisionIs(const std::string& airport, std::uint64_t revision) {
  return GetAirportRevision(airport) == revision;
}

std::map<std::string, std::uint64_t> SnapshotAirportRevisions() {
  std::map<std::string, std::uint64_t> revisions;
  for (const auto& [airport, state] : airportStates.airports) revisions[airport] = state.revision;
  return revisions;
}

void PruneAirportStates(const std::vector<std::string>& airports) {
  const auto listed = [&](const std::string& airport) {
    return std::find(airports.begin(), airports.end(), airport) != airports.end();
  };
  std::erase_if(airportStates.airports, [&](const auto& entry) { return !listed(entry.first); });
  // Pins are matched by the same exact code as the records. The claim index is not pruned here.
  std::erase_if(airportStates.claimPins, [&](const auto& pin) { return !listed(PinAirport(pin.first)); });
}

std::vector<std::string> ListStateAirports() {
  std::vector<std::string> airports;
  airports.reserve(airportStates.airports.size());
  for (const auto& [airport, state] : airportStates.airports) airports.push_back(airport);
  return airports;
}
