// What the service worker's airport phase keeps: for the thread's life the
// cached airport maps and runway data, and for one pass what its airport loop
// read and built for the one commit that installs it. Service worker thread
// only; nothing here is shared.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "service/airport_map_document.h"
#include "service/cached_document.h"
#include "service/cached_reads.h"
#include "state/light_status.h"
#include "state/map_status.h"

// Thread-lifetime: created when the worker starts.
struct AirportReads {
  DocumentCache holdsCache;          // airport -> its airport map
  RunwayDataReader runwayReader;     // the token it serves and the runway data
  // The runway data installed last; none before the first install and after
  // a token change, so the next set is installed whatever it holds.
  std::optional<RunwayDataSet> appliedRunwayData;
  std::set<std::string> lvpSeenAirports;  // active airports whose field LVP was seen once
  std::unordered_set<std::string> reportedStaleAlignments;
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
  std::unordered_map<std::string, bool> leadStates;  // key(ICAO, "LEAD-" + id) -> lit
  bool reached = false;  // a read of the loop got a current answer
};
