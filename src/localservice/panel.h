// The lighting control panel's side of the service: the pairings scopes asked
// for and the airport ground maps they uploaded. Part of ServiceState, under
// its stateMutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct PanelPairing {
  std::string account;  // whose token asked
  nlohmann::json icaos;
  std::string primary;
  nlohmann::json runways;
  std::string path;  // the panel page the reply named
};

// The ground map the service holds for one airport.
struct StoredGroundMap {
  std::string hash;
  std::size_t bytes = 0;  // the upload's body
  std::size_t maps = 0;   // entries of "maps"
  std::size_t sector = 0; // entries of "sector"
  int uploads = 0;        // uploads stored so far
};

struct PanelState {
  std::vector<PanelPairing> pairings;
  std::map<std::string, StoredGroundMap> groundMaps;  // by ICAO code as sent
  std::map<std::string, int> probes;                  // probes per ICAO code
};

// The fingerprint the plug-in puts in a ground-map document: FNV-1a 64 from
// the basis 0x14650FB0739D0383 over the document written without "hash", the
// byte 0x1F and the ICAO code, as 16 lower-case hexadecimal digits.
std::string GroundMapFingerprint(std::string_view documentText, std::string_view icao);

// The panel part of the test controls' state dump. Caller holds stateMutex.
nlohmann::json DumpPanelState(const PanelState& panel);
