/*
 * Defines the tables the host thread, service worker and poll thread share; they start empty, the
 * preview flag lowered.
 */
#include "state/ftg_state.h"

std::unordered_map<std::string, FtgServerState> ftgStateByAirport;
std::deque<FtgOp> ftgOutbox;
std::deque<FtgOp> ftgUrgentOutbox;
std::set<std::string> ftgRequestedKeys;
std::map<std::string, std::uint64_t> ftgRouteRunwayRevisions;
std::set<std::string> ftgFlightsAsServed;
std::set<std::string> ftgStatesToReadAgain;
std::atomic<bool> ftgPreviewInvalidated{false};
