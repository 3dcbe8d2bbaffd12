/*
 * Derives the claim maps that are shown from the stored airport records, the pins and the revoked
 * state. Rebuild does the work on a copy of the record, so the store itself never takes on pins or
 * revocation, and it compares the airport's entries before and after to tell what moved. The
 * refresh functions run it on the shared maps and turn the result into change signals. A poll
 * answer enters through ApplyClaimsFromPoll, which updates the store and settles the pins before
 * refreshing, because the rebuild reads both.
 */
#include "state/ownership_maps.h"

#include <mutex>

#include "state/airport_store.h"
#include "state/claim_intents.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// Scans the whole table and returns an ordered map, so two selections can be compared with ==
// whatever order the table iterates in.
template <typename Table>
std::map<std::string, typename Table::mapped_type> SelectEntries(const std::string& airport, const Table& table) {
  std::map<std::string, typename Table::mapped_type> selected;
  for (const auto& [key, value] : table) {
    if (SplitCompositeKey(key) == airport) selected.emplace(key, value);
  }
  return selected;
}

// Shows every claim of the copy as not this controller's.
void RevokeClaims(AirportState& copy) {
  // Bar keys stay in place with false and an empty holder, whereas THL and REL entries are
  // removed. Bars not marked as this controller's keep their holder.
  for (auto& [key, mine] : copy.barMine) {
    if (!mine) continue;
    mine = false;
    copy.barOwner[key] = "";
  }
  // The holders must be erased before the flag maps are cleared below, since those flags tell
  // which holders to drop.
  for (const auto& [key, mine] : copy.thlMine) {
    if (mine) copy.thlOwner.erase(key);
  }
  for (const auto& [key, mine] : copy.relMine) {
    if (mine) copy.relOwner.erase(key);
  }
  copy.thlMine.clear();
  copy.relMine.clear();
}

// One airport's entries of the six maps, for telling what a rebuild changed.
struct AirportEntries {
  std::map<std::string, bool> bar, thl, rel;
  std::map<std::string, std::string> barOwners, thlOwners, relOwners;
  bool operator==(const AirportEntries&) const = default;
};

// The argument order pairs each flag map with its holders, while the result lists the three flag
// maps first.
AirportEntries TakeEntries(const std::string& airport, const FlagTable& barMap, const TextTable& barOwners,
                           const FlagTable& thlMap, const TextTable& thlOwners, const FlagTable& relMap,
                           const TextTable& relOwners) {
  return {SelectEntries(airport, barMap),    SelectEntries(airport, thlMap),    SelectEntries(airport, relMap),
          SelectEntries(airport, barOwners), SelectEntries(airport, thlOwners), SelectEntries(airport, relOwners)};
}

struct RebuildResult {
  bool thlRelChanged = false;
  bool anyChanged = false;
};

RebuildResult Rebuild(const std::string& airport, const std::string& callsign, FlagTable& barMap,
                      TextTable& barOwners, FlagTable& thlMap, TextTable& thlOwners, FlagTable& relMap,
                      TextTable& relOwners, bool claimsRevoked) {
  const AirportState* record = FindAirportState(airport);
  // Without a record the copy starts empty, so the airport's entries disappear from the maps
  // unless a pin adds some.
  AirportState copy = record ? *record : AirportState{};
  for (const auto& [pinKey, pin] : airportStates.claimPins) {
    if (PinAirport(pinKey) != airport) continue;
    // A pin key is the kind followed by the claim's own key, so the split that elsewhere yields
    // the airport yields the kind here.
    const std::string kind = SplitCompositeKey(pinKey);
    const std::string key = CompositeKeyItem(pinKey);
    if (kind == "bar") {
      copy.barMine[key] = pin.wanted;
      // An unwanted bar pin also blanks the holder, even when the record names another one. THL
      // and REL pins leave the holders as recorded.
      copy.barOwner[key] = pin.wanted ? callsign : std::string();
    } else if (kind == "thl") {
      copy.thlMine[key] = pin.wanted;
    } else if (kind == "rel") {
      copy.relMine[key] = pin.wanted;
    }
  }
  // Must follow the pins: run earlier, a wanted pin would show the claim as this controller's
  // again despite the revocation.
  if (claimsRevoked) RevokeClaims(copy);

  // Taken before the replacements below, which overwrite the airport's entries in place.
  const AirportEntries before = TakeEntries(airport, barMap, barOwners, thlMap, thlOwners, relMap, relOwners);
  ReplaceAirportFlags(barMap, airport, copy.barMine);
  ReplaceAirportFlags(thlMap, airport, copy.thlMine);
  ReplaceAirportFlags(relMap, airport, copy.relMine);
  ReplaceAirportKeys(barOwners, airport, copy.barOwner);
  ReplaceAirportKeys(thlOwners, airport, copy.thlOwner);
  ReplaceAirportKeys(relOwners, airport, copy.relOwner);
  const AirportEntries after = TakeEntries(airport, barMap, barOwners, thlMap, thlOwners, relMap, relOwners);

  RebuildResult result;
  // Compares flags only. When just the holder of a THL claim changes, this stays false and
  // `anyChanged` becomes true.
  result.thlRelChanged = before.thl != after.thl || before.rel != after.rel;
  result.anyChanged = !(before == after);
  return result;
}

}  // namespace

bool RebuildOwnershipMaps(const std::string& airport, const std::string& callsign, FlagTable& barMap,
                          TextTable& barOwners, FlagTable& thlMap, TextTable& thlOwners, FlagTable& relMap,
                          TextTable& relOwners, bool claimsRevoked) {
  return Rebuild(airport, callsign, barMap, barOwners, thlMap, thlOwners, relMap, relOwners, claimsRevoked)
      .thlRelChanged;
}

std::map<std::string, bool> SelectAirportFlags(const std::string& airport, const FlagTable& flags) {
  return SelectEntries(airport, flags);
}

void RefreshAirportOwnership(const std::string& airport) {
  const RebuildResult result = Rebuild(airport, myCallsign, barClaims, barClaimOwners, thlClaims, thlClaimOwners,
                                       relClaims, relClaimOwners, tokenAuth.claimsRevoked);
  // Only ever raised here; a rebuild without changes does not lower a flag that is already set.
  if (result.thlRelChanged) ownershipChanged.store(true);
  if (result.anyChanged) ++changeCounter;
}

void RefreshAllOwnership() {
  // The names are gathered in full before the first rebuild, because rebuilding alters the maps
  // they come from. The set keeps an airport found in several maps from being rebuilt twice.
  std::set<std::string> airports(activeAirports.begin(), activeAirports.end());
  CollectKeyAirports(airports, barClaims);
  CollectKeyAirports(airports, barClaimOwners);
  CollectKeyAirports(airports, thlClaims);
  CollectKeyAirports(airports, thlClaimOwners);
  CollectKeyAirports(airports, relClaims);
  CollectKeyAirports(airports, relClaimOwners);
  for (const std::string& airport : airports) RefreshAirportOwnership(airport);
}

void CollectKeyAirports(std::set<std::string>& airports, const FlagTable& map) {
  for (const auto& [key, value] : map) airports.insert(SplitCompositeKey(key));
}

void CollectKeyAirports(std::set<std::string>& airports, const TextTable& map) {
  for (const auto& [key, value] : map) airports.insert(SplitCompositeKey(key));
}

std::vector<std::string> DescribeClaimChanges(const ClaimChanges& changes) {
  std::vector<std::string> lines;
  for (const std::string& key : changes.gained) lines.push_back("claim GAINED: " + KeyForDisplay(key));
  for (const std::string& key : changes.lost) lines.push_back("claim LOST: " + KeyForDisplay(key));
  return lines;
}

void ApplyClaimsFromPoll(const std::string& airport, const nlohmann::json& answer, double now, bool logChanges) {
  // Filled under the lock and written after it is released, so log output does not hold up other
  // users of the shared state.
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!answer.is_object()) return;
    const auto claims = answer.find("claims");
    if (claims == answer.end() || !claims->is_object()) return;
    const ClaimChanges changes = ApplyOwnershipDocument(airport, *claims);
    // An answer that was not applied leaves the receipt time, the pins and the maps as they were.
    if (!changes.applied) return;
    ownershipReceivedAt[airport] = now;
    // The airport has just been read, so the pending read is cancelled. The lookup can find no
    // record, hence the test.
    if (AirportState* state = FindAirportState(airport)) state->claimsReadDue = false;
    SettleClaimIntents(airport, now);
    RefreshAirportOwnership(airport);
    if (logChanges && logEnabled.load()) lines = DescribeClaimChanges(changes);
  }
  for (const std::string& line : lines) WriteLogLine(line);
}
