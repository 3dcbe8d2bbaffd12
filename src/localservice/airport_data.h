// The airports the service serves, loaded once at start from the --data
// folder (one folder per ICAO code: holds.json, runways.json, status.json,
// taxinet.json, stdroutes.json).
// Loaded data never changes; what changes lives in state.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What kind of light a light-status name switches; decides which claim
// kind guards it.
enum class LightKind { Bar, Ihp, Rel, LeadOn, Thl };

struct LightInfo {
  LightKind kind = LightKind::Bar;
  std::string itemId;                // the map item's id (without "IHP-", "REL-", "LEAD-")
  std::vector<std::string> runways;  // runways whose claim guards the light
  std::string link;                  // bars only: bars with the same link switch together
  bool noEntry = false;              // bars only
};

// A taxi network as the service publishes it: the document served as
// stored, its revisions, and the length of each edge.
struct PublishedTaxiNetwork {
  std::string text;     // "" when the airport has none
  std::string pubRev;   // its "pubRev"
  std::string geomRev;  // its "geomRev"
  std::map<std::int32_t, double> edgeLengths;  // edge id -> metres along its polyline
};

// The network `document` as the service publishes it.
PublishedTaxiNetwork PublishTaxiNetwork(const nlohmann::json& document);

struct AirportData {
  std::string icao;
  nlohmann::json holds;          // the airport-map document as stored
  std::string mapRevision;       // its "mapRev" ("" when it has none)
  std::string runwaysText;       // the runway-data document, served as stored
  std::string runwaysEtag;
  nlohmann::json initialStatus;  // the light-status document to start from
  // Every switchable light by its light-status name: bar ids, "IHP-" + id of
  // IHP records, "REL-" + anchor id, "LEAD-" + lead-on line id.
  std::map<std::string, LightInfo> lights;
  // The follow-the-greens taxi network (taxinet.json) the service starts
  // with, and the standard routes (stdroutes.json), served as stored; ""
  // when the airport has none.
  PublishedTaxiNetwork taxiNetwork;
  std::string standardRoutesText;
};

// Loads every airport folder of `dataDir`. False with `error` naming the
// file and the fault when a folder cannot be read; folders whose name is not
// an airport code, or that have no holds.json, are skipped.
bool LoadAirports(const std::string& dataDir, std::vector<AirportData>& airports,
                  std::string& error);

// Metres of each edge of a taxi network document (its nodes, "shape" and
// nodes again), on the flat earth the plug-in measures routes on; edges
// whose id or nodes are missing are left out.
std::map<std::int32_t, double> EdgeLengths(const nlohmann::json& network);

// Builds the light index of an airport map document (see AirportData::lights).
std::map<std::string, LightInfo> IndexLights(const nlohmann::json& holds);
