// Installing an airport's FTG state as the service reported it, and squaring
// the local FTG tables with it: a taxi network the state shows outdated goes,
// runway revisions of flights no longer active go, and each flight the
// controller gave a word is shown as the word leaves it until a state read
// after the service took it decides (state/ftg_words.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/ftg_state.h"
#include "state/ftg_words.h"
#include "state/taxi_network.h"

// True when `op` cancels its flight or clears its route: kind "cancel", or
// "route" without edges. Pure.
bool CancelsFtgFlight(const FtgOp& op);
// True when an operation of `outbox` cancels the flight or clears its route
// (kind "cancel", or "route" without edges) for exactly that airport and
// callsign. Pure.
bool HasQueuedFtgCancel(const std::deque<FtgOp>& outbox, const std::string& icao, const std::string& callsign);
// The same over the operations [first, last) of a queue.
bool HasQueuedFtgCancel(std::deque<FtgOp>::const_iterator first, std::deque<FtgOp>::const_iterator last,
                        const std::string& icao, const std::string& callsign);

// The tables the reconciliation works on.
struct FtgTables {
  std::unordered_map<std::string, FtgServerState>& states;
  std::unordered_map<std::string, TaxiNetwork>& networks;
  std::set<std::string>& networkAirports;
  std::map<std::string, std::uint64_t>& routeRunwayRevisions;
  // The controller's words and those in doubt (state/ftg_words.h).
  std::map<std::string, FtgWordList>& words;
  std::vector<FtgWordInDoubt>& wordsInDoubt;
  // When the read that brought the state began (NowSeconds); kNoReadTime
  // for a state that is no newer read.
  double readBegan;
  double now;  // NowSeconds
};

// What installing a state came to.
struct FtgStateInstall {
  bool republished = false;  // the airport's network went: the state names another published revision
  bool differs = false;      // the state installed differs from the one it replaced (or there was none)
  bool readAgain = false;    // read too early to decide a word it differs from: a later read can
  std::vector<std::string> told;  // chat texts of words in doubt that landed after a newer one
};

// Installs `state` as the airport's FTG state in the given tables after
// reconciling them with it: the network check, the runway revisions of
// flights no longer active, and the controller's words (ApplyFtgWords).
// Pure over its arguments.
FtgStateInstall ApplyFtgAirportState(const std::string& icao, FtgServerState state, FtgTables tables);

// ApplyFtgAirportState on the shared tables; raises ftgPreviewInvalidated
// when the network was republished, moves changeCounter when the installed
// state differs from the one before, and tells the controller (ftgNotice)
// of each landing. Returns the product log's lines, for the caller to write
// once it let go of the lock, and whether the state must be read again.
// Caller holds stateMutex.
struct FtgStateApplied {
  bool readAgain = false;
  std::vector<std::string> logLines;
};
FtgStateApplied ApplyFtgState(const std::string& icao, FtgServerState state, double readBegan);

// Shows the flight again as `served`, the service's last state of the
// airport, has it (its lists, session, route and end), with the words left
// of it (its failed one is gone already), the other flights as they are with
// theirs. Nothing without an installed state for the airport. Caller holds
// stateMutex.
void ShowServedFtgFlight(const std::string& icao, const std::string& callsign, const FtgServerState& served);
