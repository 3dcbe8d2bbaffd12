/*
 * Manages short-lived pins and standing intents. Pins end when the service agrees or they grow
 * old; intents last until ProcessAutoReclaims finds the claim held by another controller twice
 * running, and until then it queues a new request whenever the claim is free. It reads
 * autoReclaimPass without advancing it, so the number must rise by one from check to check.
 */
#include "state/claim_intents.h"

#include <algorithm>

#include "platform/sys/clock.h"
#include "state/airport_store.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// In seconds. A pin aged exactly 10 s stays; one aged 10.1 s goes.
constexpr double kPinLifetime = 10.0;

// The action is not compared, so a queued release holds back a re-claim just as a queued claim
// does.
bool IsQueued(const std::string& airport, const std::string& runway, const std::string& kind) {
  return std::any_of(claimOutbox.begin(), claimOutbox.end(), [&](const ClaimRequest& request) {
    return request.icao == airport && request.runway == runway && request.kind == kind;
  });
}

// What the service says about this controller's claim of that kind.
bool ServiceSaysMine(const AirportState* state, const std::string& kind, const std::string& key) {
  // Without a record nothing is held, so a release pin counts as confirmed at once.
  if (!state) return false;
  const std::unordered_map<std::string, bool>& mine =
      kind == "bar" ? state->barMine : kind == "thl" ? state->thlMine : state->relMine;
  const auto it = mine.find(key);
  return it != mine.end() && it->second;
}

}  // namespace

FlagTable& ClaimIntentsOf(const std::string& kind) {
  if (kind == "thl") return thlClaimIntents;
  if (kind == "rel") return relClaimIntents;
  return barClaimIntents;
}

void SettleClaimIntents(const std::string& airport, double now) {
  const AirportState* state = FindAirportState(airport);
  std::erase_if(airportStates.claimPins, [&](const auto& entry) {
    const auto& [pinKey, pin] = entry;
    if (PinAirport(pinKey) != airport) return false;
    const std::string kind = SplitCompositeKey(pinKey);
    // Must precede ServiceSaysMine, which would read an unknown kind as "rel".
    if (kind != "bar" && kind != "thl" && kind != "rel") return true;
    return pin.wanted == ServiceSaysMine(state, kind, CompositeKeyItem(pinKey)) || now - pin.since > kPinLifetime;
  });
}

std::vector<std::string> ExpireClaimPins(double now) {
  std::vector<std::string> airports;
  std::erase_if(airportStates.claimPins, [&](const auto& entry) {
    if (now - entry.second.since <= kPinLifetime) return false;
    std::string airport = PinAirport(entry.first);
    if (std::find(airports.begin(), airports.end(), airport) == airports.end()) airports.push_back(std::move(airport));
    return true;
  });
  return airports;
}

void ProcessAutoReclaims(const std::vector<std::string>& airports, FlagTable& intents, const std::string& kind,
                         const FlagTable& mine, const TextTable& owners) {
  const std::int32_t pass = autoReclaimPass;
  std::unordered_map<std::string, std::int32_t>& seenHeld = autoReclaimState[kind];
  std::vector<std::string> drops;
  std::vector<std::string> reclaims;
  // Results are gathered first, because erasing from `intents` inside this loop would invalidate
  // its iterator.
  for (const auto& [key, wanted] : intents) {
    if (!wanted || key.find(kKeySeparator) == std::string::npos) continue;
    const KeyParts parts = SplitItemKey(key);
    if (std::find(airports.begin(), airports.end(), parts.airport) == airports.end()) continue;
    const auto owner = owners.find(key);
    // An owner on the bar item "APRON" does not count as another holder, so that claim stays open
    // to re-claiming.
    const bool heldByOther =
        owner != owners.end() && !owner->second.empty() && !(kind == "bar" && parts.item == "APRON");
    const auto mineEntry = mine.find(key);
    if ((mineEntry != mine.end() && mineEntry->second) || IsQueued(parts.airport, parts.item, kind)) {
      seenHeld.erase(key);
    } else if (heldByOther) {
      const auto seen = seenHeld.find(key);
      // First seen held in pass 7, the claim is dropped if still held in pass 8. If the next
      // sighting is pass 9, the count starts again from 9.
      if (seen != seenHeld.end() && seen->second != 0 && pass == seen->second + 1) {
        drops.push_back(key);
      } else {
        seenHeld[key] = pass;
      }
    } else {
      seenHeld.erase(key);
      reclaims.push_back(key);
    }
  }
  std::sort(drops.begin(), drops.end());
  std::sort(reclaims.begin(), reclaims.end());

  for (const std::string& key : drops) {
    // owners.at cannot throw here, since a key gets into `drops` only with an owner entry.
    WriteLogLine("auto re-claim (" + kind + ") dropped: " + KeyForDisplay(key) + " is held by " + owners.at(key) +
                 " now");
    intents.erase(key);
    autoReclaimKeys.erase(MakeCompositeKey(key, kind));
    seenHeld.erase(key);
  }
  const std::int64_t now = SteadyNanoseconds();
  for (const std::string& key : reclaims) {
    const std::string kindKey = MakeCompositeKey(key, kind);
    const auto retry = autoReclaimKeys.find(kindKey);
    // The intent stays, so a later check tries again once the retry time has passed.
    if (retry != autoReclaimKeys.end() && retry->second.nextTry > now) continue;
    const auto seq = claimRequestSeq.find(kindKey);
    const KeyParts parts = SplitItemKey(key);
    // The fifth value tells whether a retry record exists for this claim; the last is its current
    // request number, or 0 without one.
    claimOutbox.push_back(ClaimRequest{"claim", parts.airport, parts.item, kind, retry != autoReclaimKeys.end(),
                                       seq != claimRequestSeq.end() ? seq->second : 0});
    WriteLogLine("auto re-claim (" + kind + "): " + KeyForDisplay(key));
  }
}

// Intents, pins and the claim index are left as they are.
void EraseClaimRecords(const std::string& airport, const std::string& runway, const std::string& kind) {
  std::erase_if(claimList, [&](const ClaimEntry& claim) {
    return claim.icao == airport && claim.runway == runway && claim.kind == kind;
  });
}
