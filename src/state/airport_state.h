// The airport state store: per-airport claim holders and revisions, the claim
// index and the optimistic claim pins. Guarded by stateMutex.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

// One airport's view of the service's claims and map state.
struct AirportState {
  // kind ("bar", "thl", "rel") -> runway -> the claim is this controller's
  std::map<std::string, std::map<std::string, bool>> mine;
  // kind -> runway -> holder's callsign
  std::map<std::string, std::map<std::string, std::string>> holders;
  std::uint64_t revision = 0;
  std::string mapRevision;              // "mapRev" of the last light status
  std::set<std::string> inopNames;      // INOP names of the last light status applied
  std::set<std::string> knownInopNames;  // INOP names of the installed airport map
  std::uint64_t mapFingerprint = 0;     // of the installed airport map; 0 none
};

// A claim or release asked for from the scope, shown until the service agrees
// or it gets old.
struct ClaimPin {
  bool wanted = false;
  double since = 0.0;  // NowSeconds
};

struct AirportStateStore {
  std::map<std::string, std::set<std::string>> claimIndex;  // normalised ICAO -> names
  std::map<std::string, std::string> claimAirportNames;     // normalised ICAO -> name
  std::map<std::string, AirportState> airports;             // airport code -> state
  std::unordered_map<std::string, ClaimPin> claimPins;      // pin key -> pin
};
