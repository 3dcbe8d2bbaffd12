// The airport state store: what the service says about each airport's claims
// (who holds each kind on each runway, and whether it is this controller),
// the claim index of this controller's claims, and the optimistic claim pins.
// Guarded by stateMutex; the operations are in airport_store.h.
//
// Keys of the per-kind maps are runway keys: key(airport as passed in,
// runway name as the service names it).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

// One airport's view of the service's claims and map state.
struct AirportState {
  std::unordered_map<std::string, bool> barMine;  // released bar claims stay as false
  std::unordered_map<std::string, bool> thlMine;  // true entries only
  std::unordered_map<std::string, bool> relMine;  // true entries only
  std::unordered_map<std::string, std::string> barOwner;  // "" when free
  std::unordered_map<std::string, std::string> thlOwner;  // present only when known
  std::unordered_map<std::string, std::string> relOwner;
  // barMine after the previous ownership document: what gained and lost
  // claims are measured against.
  std::unordered_map<std::string, bool> barMineBefore;
  bool claimsReadDue = false;  // the airport's claims must be read again
  std::uint64_t revision = 0;  // +1 on every change of the claims above
  std::string mapRevision;               // "mapRev" of the last light status
  std::set<std::string> inopNames;       // INOP names of the last light status applied
  std::set<std::string> knownInopNames;  // INOP names of the installed airport map
  std::uint64_t mapFingerprint = 0;      // of the installed airport map; 0 none
};

// A claim or release asked for from the scope, shown until the service agrees
// or it gets old.
struct ClaimPin {
  bool wanted = false;  // true: claim, false: release
  double since = 0.0;   // NowSeconds when asked
};

struct AirportStateStore {
  // normalised ICAO -> kind 0x1F runway: the claims the service says this
  // controller holds ("bar", "thl" and "rel" only; no empty sets).
  std::map<std::string, std::set<std::string>> claimIndex;
  std::map<std::string, std::string> claimAirportNames;  // normalised ICAO -> code last passed in
  std::map<std::string, AirportState> airports;          // airport code as passed in -> state
  std::unordered_map<std::string, ClaimPin> claimPins;   // kind 0x1F runway key -> pin
};
