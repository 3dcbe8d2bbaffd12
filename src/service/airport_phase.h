// What the service worker's airport phase keeps: for the thread's life the
// cached airport maps and runway data, and for one pass what its airport loop
// read and built for the one commit that installs it. Service worker thread
// only; nothing here is shared.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "service/airport_map_document.h"
#include "service/cached_document.h"
#include "service/cached_reads.h"
#include "service/server_waits.h"
#include "state/light_status.h"
#include "state/map_status.h"

// What the last installed pass was read from. A pass that reads the same
// (same airports, lanes and token; every airport map the same accepted
// document, every light status the same text) while nothing moved
// changeCounter since that install has nothing new to show: its maps are not
// read into records again and nothing is installed.
struct InstalledReads {
  bool valid = false;
  std::uint64_t tokenGeneration = 0;
  std::vector<std::string> airports;
  std::vector<std::string> legacyAirports;
  std::uint64_t changeCounter = 0;  // as the install left it
  // Airport -> its map's stamp and, without a poll lane, its light status's
  // (ReadStamps of the loop).
  std::map<std::string, std::uint64_t> mapStamps;
  std::map<std::string, std::uint64_t> statusStamps;
  std::set<std::string> statusApplied;  // as the install's light-status outcome
  std::set<std::string> statusWaiting;
  std::set<std::string> leadOffListed;  // the lead-off rows the maps list
};

// An airport whose light status names another map revision than the held
// map's (or none): the map is asked for again at once, then after 2, 4, 8 ..
// at most 60 s while the service's answer still differs.
struct MapRevisionChase {
  std::string announced;     // the revision the status names
  int misses = 0;            // forced reads whose map still had another revision
  double nextForceAt = 0.0;  // NowSeconds; no forced read before it
};

// Thread-lifetime: created when the worker starts.
struct AirportReads {
  DocumentCache holdsCache;          // airport -> its airport map
  RunwayDataReader runwayReader;     // the token it serves and the runway data
  // The waits the service asked for on the worker's plain reads (the
  // airports' light status and claims, and the reads outside the airports).
  ServerWaits serverWaits;
  // The runway data installed last; none before the first install and after
  // a token change, so the next set is installed whatever it holds.
  std::optional<RunwayDataSet> appliedRunwayData;
  std::set<std::string> lvpSeenAirports;  // active airports whose field LVP was seen once
  std::unordered_set<std::string> reportedStaleAlignments;
  std::set<std::string> reportedShortRelAnchors;  // key(ICAO, anchor id), told in the log
  std::map<std::string, MapPointCuts> reportedPointCuts;  // as last logged, per airport
  std::map<std::string, MapRevisionChase> revisionChases;  // per airport
  InstalledReads installed;
  std::uint64_t tokenAcceptedAgain = 0;  // tokenAuth.acceptedAgain as last seen
};

// One pass of the airport loop, empty at its start.
struct AirportPass {
  LightKeySets status;   // the light-status documents read and what became of them
  AirportMapPass maps;   // the records read from every held airport map
  std::set<std::string> mapAvailable;  // airports whose map (new or last good) was read
  // Airports whose status was read, with their records before it was applied:
  // installed instead when a poll lane takes the airport over meanwhile.
  std::map<std::string, AirportMapEntry> heldAirportMaps;
  std::set<std::string> appliedKeys;                 // key(ICAO, bar id) a pending command decided
  LateLandings lateLandings;                         // bars a late command of this scope may have decided
  std::unordered_map<std::string, bool> leadStates;  // key(ICAO, "LEAD-" + id) -> lit
  bool reached = false;  // a read of the loop got a current answer
  // What each airport's reads brought (see InstalledReads).
  std::map<std::string, std::uint64_t> mapStamps;
  std::map<std::string, std::uint64_t> statusStamps;
  std::set<std::string> statusStored;  // airports without a lane whose light status was stored
  // The pass read what the last install was read from: its maps were not
  // read into records and the commit installs nothing.
  bool unchanged = false;
};
