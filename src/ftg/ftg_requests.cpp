#include "ftg/ftg_requests.h"

#include "ftg/upkeep.h"

std::deque<FtgOp> ftgOutbox;
std::set<std::string> ftgRequestedKeys;
std::unordered_set<std::string> ftgCapableCallsigns;

void ClearFtgPending(const std::string& icao, const std::string& callsign) {
  ftgPending.erase(icao + "|" + callsign);
}
