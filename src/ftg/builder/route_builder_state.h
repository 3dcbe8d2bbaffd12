// The route builder: the one taxi route this scope is building for one
// flight, whichever way it is built (a published standard route joined from
// where the aircraft stands, a route to a clicked node, a route through
// clicked nodes), and the preview every way ends in, which the overlay draws
// and "Confirm route" sends. Also the small operations every way of building
// shares. Host thread only, no lock, but for ftgGreensEnd (below).
//
// Names: the flags the scope itself reads live in scope/ftg_overlay.h:
// ftgPreviewShown (a preview is shown for editing, its marks clickable) and
// ftgRouteBuildMode (network nodes are clickable route points). The preview
// of the route is ftgPreviewEdges; the flight and airport it belongs to are
// ftgPreviewCallsign and ftgPreviewIcao.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftg/network/join_routes.h"
#include "ftg/network/route_holds.h"
#include "ftg/network/shortest_paths.h"
#include "ftg/network/std_route_composition.h"
#include "state/records.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"

class ScopeScreen;

// ---------------------------------------------------------------- the standard route being built

// The standard route being built; its record (std_route_composition.h) is
// what laying the route returns.
extern FtgRouteBuildState ftgRouteBuild;

// ---------------------------------------------------------------- join candidates

// The join routes (or the "Route to..." alternatives) on offer, and for what
// they were computed: they count only while flight, airport and network
// publication are still these.
extern std::vector<FtgJoinRoute> joinCandidates;
extern std::string ftgJoinCallsign;
extern std::string ftgJoinIcao;
extern std::string ftgJoinPubRev;
extern std::uint64_t ftgJoinRunwayRevision;
extern std::int32_t joinPicked;  // index of the picked candidate; >= the list's size: none

// True when a candidate is picked.
inline bool JoinCandidatePicked() {
  return joinPicked >= 0 && static_cast<std::size_t>(joinPicked) < joinCandidates.size();
}

// ---------------------------------------------------------------- the aircraft menu's lists

// One standard route listed for the flight of the aircraft menu.
struct StdRouteListEntry {
  std::string icao;
  std::int32_t routeId = -1;
  std::int32_t ordinal = 0;  // 1-based among the routes matching the flight; a route without a path keeps its number
  std::string name;
  std::vector<LatLon> points;  // the route's path
  std::uint32_t colour = 0;    // COLORREF
};
extern std::vector<StdRouteListEntry> stdRouteList;
extern bool ftgStdListOpen;      // STANDARD ROUTES
extern bool ftgHoldListOpen;     // HOLDING POINTS
extern bool ftgHandoffListOpen;  // HANDOFF TO
extern std::int32_t stdListScroll;  // first row shown of the STANDARD ROUTES list

// ---------------------------------------------------------------- the preview

extern std::string ftgPreviewCallsign;  // the flight whose route is built or previewed
extern std::string ftgPreviewIcao;

// The preview route's edges: the ids in route order, and the set of the same
// ids for lookups while drawing. They are also what an edit starts from: the
// EDIT of a sent standard route sets both to the route as it went out. With
// the node the builder started the route at ("" when the preview shows a
// route built earlier).
struct FtgPreviewEdges {
  std::vector<std::int32_t> order;
  std::set<std::int32_t> ids;
  std::string startNode;
};
extern FtgPreviewEdges ftgPreviewEdges;
extern std::string ftgPreviewPubRev;                // pubRev of the network the preview was made on
extern std::uint64_t ftgPreviewRunwayRevision;      // runway data it was made under

// The route's edges as drawn: the listed ids still held, then the others in
// ascending order.
std::vector<std::int32_t> PreviewRouteEdges(const FtgPreviewEdges& edges);

// The preview becomes `edges` (order and set together), starting at
// `startNode` ("" not known), or nothing.
void SetPreviewRoute(const std::vector<std::int32_t>& edges, const std::string& startNode = "");
void ClearPreviewRoute();

// The preview route's line on `network`: a route of one edge runs from the
// node the builder started it at, else from where the flight's route was
// recorded to begin (route_starts.h); see ChainRouteEdges. Host thread;
// takes no lock (a caller chaining on taxiNetworks holds stateMutex).
std::vector<LatLon> ChainPreviewRoute(const TaxiNetwork& network);

extern bool ftgStepMode;                       // the route is built node by node
extern std::vector<std::string> ftgStepNodes;  // the nodes clicked in that mode, in order
// The next full draw of the overlay rebuilds the node-by-node route.
extern bool ftgStepRebuild;
// The EDIT of a sent route waits to restore its greens-end mark.
extern bool ftgEndMarkRestore;

// Where the greens end on the preview route (std_route_composition.h).
extern FtgGreensEnd ftgGreensEnd;  // guarded by stateMutex

// The via (or node-by-node point) being dragged.
struct FtgSegmentEdit {
  bool active = false;
  std::string icao;
  std::string dragStartNode;  // the node the drag started on
  std::string dragNode;       // the node the dragged point now sits on; "" until it moved
};
extern FtgSegmentEdit ftgSegmentEdit;

// ---------------------------------------------------------------- operations
// Host thread. The caller does not hold stateMutex; those that read shared
// tables take it themselves.

// A fresh build state; the standard-route and holding-point lists closed,
// the standard-route list emptied and scrolled back.
void ResetRouteBuild();

// No join candidates, for no flight; joinPicked 0. The runway revision they
// were computed under is left alone.
void ClearJoinCandidates();

// True with the airport's runway-data revision in `revision` when runway
// data is installed for it. Otherwise the flight's note (callsign, or the
// aircraft menu's flight when empty) says why: the data is on its way at an
// airport this controller holds claims at, else the airport must be claimed
// first; the aircraft menu opens to show it.
bool CheckRunwayDataReady(const std::string& icao, std::uint64_t& revision, const std::string& callsign);

inline constexpr const char* kRunwayDataDownloading = "Runway data unavailable - waiting for download";
inline constexpr const char* kClaimAirportFirst = "Claim this airport before drawing a route";

// The aircraft's position and reported true heading, false when it is not
// on radar.
bool GetTargetPose(const std::string& callsign, LatLon& position, double& heading);

// Copies of the runway geometry of the airport.
std::vector<RunwayGeometry> CollectAirportRunways(const std::string& icao);

// The standard route with that id in the screen's copy of the airport's
// set (the first such), or null.
const FtgStandardRoute* FindStdRoute(const ScopeScreen& screen, const std::string& icao, std::int32_t id);

// Whether the flight departs from ("dep") or arrives at ("arr") the airport,
// "" for neither, with its runway there (normalised; "" when none). Both
// empty when the aircraft or its flight plan is not known.
void FlightDirectionAndRunway(const std::string& callsign, const std::string& icao, std::string& direction,
                              std::string& runway);

// The route's taxiway names joined with " - ", at most maxNames of them; a
// name equal to the one before it is not repeated (one left and taken again
// is). "direct" when no edge has a name.
std::string DescribeRoute(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds, int maxNames);

// The screen's copy of the airport's network, or null.
const TaxiNetwork* ScreenNetwork(const ScopeScreen& screen, const std::string& icao);
// The flight's note while the screen has no usable copy of it yet.
inline constexpr const char* kNetworkDownloading = "Network still downloading - try again";
