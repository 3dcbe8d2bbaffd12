#include "ftg/ftg_requests.h"

#include "ftg/upkeep.h"

std::deque<FtgOp> ftgOutbox;
std::set<std::string> ftgRequestedKeys;

void ClearFtgPending(const std::string& icao, const std::string& callsign) {
  ftgPending.erase(icao + "|" + callsign);
}
