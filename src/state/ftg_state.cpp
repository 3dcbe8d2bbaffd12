#include "state/ftg_state.h"

std::unordered_map<std::string, FtgServerState> ftgStateByAirport;
std::deque<FtgOp> ftgOutbox;
std::set<std::string> ftgRequestedKeys;
std::map<std::string, std::uint64_t> ftgRouteRunwayRevisions;
std::set<std::string> ftgStopsUnseen;
std::map<std::string, double> ftgRoutesLanded;
std::multiset<std::string> ftgCancelsSending;
std::set<std::string> ftgFlightsAsServed;
std::atomic<bool> ftgPreviewInvalidated{false};
