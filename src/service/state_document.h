// The documents that tell the service what this scope has active: the active
// airports and runway ends, as the state push and the panel pairing both send
// them, and the whole state push body. They read the shared state as it
// stands; the caller holds stateMutex.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// {ICAO: {"arr": [...], "dep": [...]}} for every airport with an active
// runway end, from activeDepartureRunways and activeArrivalRunways in set
// order; entries without a separator or with an empty part are skipped.
// Caller holds stateMutex.
nlohmann::json BuildRunwaysJson();

// "icaos" (activeAirports in list order), "primary" (its first, or "") and
// "runways" (BuildRunwaysJson): the members the state push and the panel
// pairing share. Caller holds stateMutex.
nlohmann::json BuildActiveAirportsDocument();

// The state push body: "icaos", "primary", "runways", "v", "leadOffMode",
// "leadAuto", "controlling", "cfgRev", and "traffic" and "ftg" as the parsed
// values of trafficJson and ftgStateJson when those hold JSON (left out
// otherwise). Caller holds stateMutex.
nlohmann::json BuildStateDocument();

// The state push body's parts, copied from the shared state in one look:
// every member of BuildStateDocument but "traffic" and "ftg", and the texts
// of trafficJson and ftgStateJson as they stand.
struct StatePushParts {
  nlohmann::json members;
  std::string traffic;
  std::string ftg;
};

// Copies the parts. Caller holds stateMutex.
StatePushParts TakeStatePushParts();

// The body as BuildStateDocument().dump() writes it, byte for byte, without
// parsing the prepared documents into values and writing them out again:
// each text that parses is spliced in as it stands (both hold the compact
// form the JSON library writes, keys in byte order), one that is empty or
// does not parse is left out. Throws json::type_error when a member holds
// text that is not UTF-8. Takes no lock.
std::string WriteStatePushBody(const StatePushParts& parts);
