/*
 * Drops a flight's pending FTG action by its "icao|callsign" key.
 */
#include "ftg/ftg_requests.h"

#include "ftg/upkeep.h"

void ClearFtgPending(const std::string& icao, const std::string& callsign) {
  ftgPending.erase(icao + "|" + callsign);
}
