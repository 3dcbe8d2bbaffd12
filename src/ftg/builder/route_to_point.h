// Taxi routes drawn freely on the network: "Route to..." (the route from
// the aircraft to one clicked node, offered as up to four alternatives) and
// "Route node by node" (the route from the aircraft through the clicked
// nodes in order). Both fill the preview (route_builder_state.h) and tell
// the controller in the flight's note why a route could not be made. Host
// thread; the caller does not hold stateMutex.
#pragma once

#include <string>

class ScopeScreen;

inline constexpr const char* kNoRouteFound = "No route found";

// The preview becomes the best route from the aircraft to `destination`;
// the alternatives stay in joinCandidates. A route that cannot be found
// leaves the former preview and says why.
void PreviewRouteToPoint(ScopeScreen& screen, const std::string& icao, const std::string& callsign,
                         const std::string& destination);

// The preview becomes the route from the aircraft's current position through
// ftgStepNodes in order; a leg that would cross a runway is cut or left out,
// with its remark as the note.
void RebuildStepRoute(ScopeScreen& screen, const std::string& icao, const std::string& callsign);

// The first step of the overlay's full draw: a node-by-node rebuild asked
// for by ftgStepRebuild.
void RunDeferredStepRebuild(ScopeScreen& screen);
