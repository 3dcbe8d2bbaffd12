// The check before a route goes out: the airport's light status is fresh, so
// the greens the service lights are drawn against stop bars as they stand.
#pragma once

#include <string>

// True when the airport's light status arrived within the last 30 s.
// Otherwise the flight's note (callsign, or the aircraft menu's flight when
// empty) says to wait, and the aircraft menu opens to show it. Host thread;
// takes stateMutex, so the caller must not hold it.
bool CheckLightStatusFresh(const std::string& icao, const std::string& callsign);
