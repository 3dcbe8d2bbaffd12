// The active runways grouped by airport, as the state push and the panel
// pairing send them: {ICAO: {"dep": [...], "arr": [...]}}.
#pragma once

#include <nlohmann/json.hpp>

// From activeDepartureRunways, then activeArrivalRunways, in set order;
// entries without a separator or with an empty part are skipped. Caller
// holds stateMutex.
nlohmann::json BuildRunwaysDocument();
