// The host's sector file: airports with reference points, runways with both
// ends and their active flags, GEO lines and REGIONS, read from the sector
// descriptions a scenario lists (the airport data's sector.json format).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct LatLon {
  double lat = 0;
  double lon = 0;
};

struct RunwayEnd {
  std::string designator;
  LatLon position;
  double displacedMetres = 0;  // the landing threshold lies this far in from the end
  bool activeDeparture = false;
  bool activeArrival = false;
};

// One runway element (sector element type 4): both ends, index 0 and 1.
struct SectorRunway {
  std::string airport;
  std::string name;
  RunwayEnd ends[2];
  double widthMetres = 45;  // for the host's picture
};

// A gate or stand of an airport's sector description, where generated
// traffic starts or parks.
struct SectorGate {
  std::string name;
  LatLon position;
  double headingDeg = 0;  // the way a parked aircraft points
  std::string node;       // the taxi network's node nearest the gate, "" when not given
};

// One airport element (sector element type 3).
struct SectorAirport {
  std::string icao;
  std::string name;
  bool hasPosition = false;
  LatLon position;
  double elevationFt = 0;          // "elevFt"
  std::vector<SectorGate> gates;   // "gates"
  // The folder of the sector file the airport came from ("" for an inline
  // description); its taxinet.json is the airport's taxi network by default.
  std::filesystem::path folder;
};

// One GEO line (type 13) or REGIONS polygon (type 19).
struct SectorShape {
  std::string name;
  std::string colour;  // "#rrggbb", or "" for the host's default
  std::vector<LatLon> points;
};

// Runway ends active for departure and for arrival, per ICAO code.
struct ActiveEnds {
  std::vector<std::string> departure;
  std::vector<std::string> arrival;
};
using ActiveSetup = std::map<std::string, ActiveEnds>;

struct Sector {
  std::vector<SectorAirport> airports;
  std::vector<SectorRunway> runways;
  std::vector<SectorShape> geo;
  std::vector<SectorShape> regions;
  ActiveSetup ownActive;  // each airport's own "active", as its description gives it
};

// Reads "#rrggbb" (either case) into 0xRRGGBB; false for anything else.
bool ParseHexColour(const std::string& text, std::uint32_t* rgb);

// Adds the airport described by `entry` (a file name relative to
// `scenarioFolder`, or an inline object) to `sector`. `path` names the entry in
// the scenario for messages. Throws InputError.
void AddSectorEntry(Sector& sector, const nlohmann::json& entry,
                    const std::filesystem::path& scenarioFolder, const std::string& path);

// Reads an "active" map (ICAO -> {"dep": [...], "arr": [...]}) and checks every
// airport and runway end against `sector`. Throws InputError.
ActiveSetup ReadActiveSetup(const nlohmann::json& value, const std::string& path,
                            const Sector& sector);

// Sets the active flags of every runway end of the airports that `setup`
// names; airports it does not name keep theirs.
void ApplyActiveSetup(Sector& sector, const ActiveSetup& setup);

// The active ends as they stand, for the host's record.
nlohmann::json DescribeActiveSetup(const Sector& sector);

// An airport is active for departure (arrival) when any end of its runways is.
bool AirportIsActive(const Sector& sector, const std::string& icao, bool departure);
