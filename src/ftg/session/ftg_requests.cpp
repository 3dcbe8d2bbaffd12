/*
 * Erases by flight key, so repeating the call changes nothing.
 */
#include "ftg/session/ftg_requests.h"

#include "ftg/session/upkeep.h"

void ClearFtgPending(const std::string& icao, const std::string& callsign) {
  ftgPending.erase(icao + "|" + callsign);
}
