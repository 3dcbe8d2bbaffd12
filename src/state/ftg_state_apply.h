// Installing an airport's FTG state as the service reported it, and squaring
// the local FTG tables with it: a taxi network the state shows outdated goes,
// runway revisions of flights no longer active go, and a flight whose cancel
// or clear is still queued or on its way keeps its local view until the
// service has it,
// and so does a flight stopped here whose stop the state does not show yet.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "state/ftg_state.h"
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
  const std::deque<FtgOp>& outbox;
  std::set<std::string>& stopsUnseen;
  // Flight keys whose cancel or clear has left the outbox and is on its way.
  const std::multiset<std::string>& cancelsSending;
  std::map<std::string, double>& routesLanded;
  // When the read that brought the state began (NowSeconds); kNoReadTime
  // for a state that is no newer read.
  double readBegan;
};

inline constexpr double kNoReadTime = -1e300;

// Installs `state` as the airport's FTG state in the given tables after
// reconciling them with it. Returns true only when it dropped the airport's
// network because the state names another published revision (the route
// preview is then worthless). `differs`, when given, tells whether the state
// installed differs from the one it replaced (or there was none). Pure over
// its arguments.
bool ApplyFtgAirportState(const std::string& icao, FtgServerState state, FtgTables tables,
                          bool* differs = nullptr);

// ApplyFtgAirportState on the shared tables; raises ftgPreviewInvalidated
// when it reports a change, and moves changeCounter when the installed state
// differs from the one before. Caller holds stateMutex.
void ApplyFtgState(const std::string& icao, FtgServerState state, double readBegan);

// The flight as a clear or end just queued leaves it, until the service's
// state has it: no route lit, not stopped (a stop shown before, taken or
// not, is no longer this controller's word). Caller holds stateMutex.
void ShowFtgGreensDown(const std::string& icao, const std::string& callsign);

// Shows the flight again as `served`, the service's last state of the
// airport, has it (its lists, session, route and end), the other flights as
// they are, and squares the tables with it as ApplyFtgState does. Nothing
// without an installed state for the airport. Caller holds stateMutex.
void ShowServedFtgFlight(const std::string& icao, const std::string& callsign, const FtgServerState& served);
