// The documents that tell the service what this scope has active: the active
// runway ends and the whole state push body. Both read the shared state as
// it stands; the caller holds stateMutex.
#pragma once

#include <nlohmann/json.hpp>

// {ICAO: {"arr": [...], "dep": [...]}} for every airport with an active
// runway end, from activeDepartureRunways and activeArrivalRunways in set
// order; entries without a separator or with an empty part are skipped.
// Caller holds stateMutex.
nlohmann::json BuildRunwaysJson();

// The state push body: "icaos", "primary", "runways", "v", "leadOffMode",
// "leadAuto", "controlling", "cfgRev", and "traffic" and "ftg" as the parsed
// values of trafficJson and ftgStateJson when those hold JSON (left out
// otherwise). Caller holds stateMutex.
nlohmann::json BuildStateDocument();
