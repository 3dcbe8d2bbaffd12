// The light fixture with what the claim tests ask of it: whose claim a
// runway is, and the scope menu's claim and release clicks as the menu makes
// them (intent, pin, request number, queued request).
#pragma once

#include <algorithm>
#include <string>

#include "lights_fixture.h"
#include "state/airport_store.h"

class ClaimsEndToEnd : public LightsEndToEnd {
 protected:
  static bool Mine(const std::string& key) {
    return Locked([&] {
      const auto it = barClaims.find(key);
      return it != barClaims.end() && it->second;
    });
  }
  static std::string Holder(const std::string& key) {
    return Locked([&] {
      const auto it = barClaimOwners.find(key);
      return it == barClaimOwners.end() ? std::string("(none)") : it->second;
    });
  }
  static void WaitTokenAccepted() {
    ASSERT_TRUE(WaitFor([] { return Locked([] { return tokenAuth.authState == 1; }); }));
  }

  std::size_t ChatCount(const std::string& text) const {
    const auto chat = Chat();
    return static_cast<std::size_t>(std::count(chat.begin(), chat.end(), text));
  }

  // The menu's claim toggle claiming or releasing a bar claim. Caller holds
  // stateMutex.
  static void QueueMenuClick(const std::string& runway, bool claim) {
    const std::string key = MakeCompositeKey("EDDF", runway);
    const std::string kindKey = MakeCompositeKey(key, "bar");
    if (claim) {
      barClaimIntents[key] = true;
    } else {
      barClaimIntents.erase(key);
    }
    airportStates.claimPins[MakePinKey("bar", "EDDF", runway)] = ClaimPin{claim, NowSeconds()};
    autoReclaimKeys.erase(kindKey);
    claimOutbox.push_back({claim ? "claim" : "release", "EDDF", runway, "bar", true, ++claimRequestSeq[kindKey]});
    ++changeCounter;
  }

  static void ClaimFromMenu(const std::string& runway) {
    Locked([&] {
      QueueMenuClick(runway, true);
      return 0;
    });
  }

  // The bodies the service received on `path` since `since`, parsed.
  std::vector<nlohmann::json> Bodies(const std::string& path, std::uint64_t since = 0) const {
    std::vector<nlohmann::json> bodies;
    for (const nlohmann::json& request : service_.RequestsTo("POST", path, since)) {
      bodies.push_back(nlohmann::json::parse(request["body"].get<std::string>()));
    }
    return bodies;
  }
};
