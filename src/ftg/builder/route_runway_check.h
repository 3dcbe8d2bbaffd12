// The check every later step of a route build makes: the airport's runway
// data is still the data the route was built under.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kRunwayDataChanged = "Runway data changed - edit the route to rebuild it";
inline constexpr const char* kRunwayDataUnavailable = "Runway data unavailable - wait for download or claim the airport";

// True when `runwayRevision` is not 0 and is the airport's installed
// runway-data revision. Otherwise the flight's note (callsign, or the
// aircraft menu's flight when empty) says whether the data changed or is
// missing, and the aircraft menu opens to show it. Host thread; takes
// stateMutex, so the caller must not hold it.
bool CheckRouteRunwayData(const std::string& icao, std::uint64_t runwayRevision, const std::string& callsign);
