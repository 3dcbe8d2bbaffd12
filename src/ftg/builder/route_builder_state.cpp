/*
 * Keeps the state of the one route being built and the helpers the ways of building share. The
 * preview is held as an ordered list and as a set: the set decides which edges belong, the list
 * only gives their order. Tables guarded by stateMutex are copied or reduced to a value before the
 * lock is released, while the screen's own copies are read without it. Aircraft lookups go through
 * the plug-in and check each step for validity before using its data.
 */
#include "ftg/builder/route_builder_state.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "ftg/network/route_geometry.h"
#include "ftg/session/menu_flight.h"
#include "ftg/session/route_starts.h"
#include "ftg/session/upkeep.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "state/keys.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "util/loaded_plugin.h"
#include "util/text.h"

FtgRouteBuildState ftgRouteBuild;
std::vector<FtgJoinRoute> joinCandidates;
std::string ftgJoinCallsign;
std::string ftgJoinIcao;
std::string ftgJoinPubRev;
// 0 stands for no runway data, so a revision not yet filled in cannot pass for a match.
std::uint64_t ftgJoinRunwayRevision = 0;
// With an empty list 0 is no pick, because JoinCandidatePicked also compares with the list's size;
// once a list is filled, the same 0 picks its first entry.
std::int32_t joinPicked = 0;
std::vector<StdRouteListEntry> stdRouteList;
bool ftgStdListOpen = false;
bool ftgHoldListOpen = false;
bool ftgHandoffListOpen = false;
std::int32_t stdListScroll = 0;
std::string ftgPreviewCallsign;
std::string ftgPreviewIcao;
FtgPreviewEdges ftgPreviewEdges;
std::string ftgPreviewPubRev;
std::uint64_t ftgPreviewRunwayRevision = 0;
bool ftgStepMode = false;
std::vector<std::string> ftgStepNodes;
bool ftgStepRebuild = false;
bool ftgEndMarkRestore = false;
FtgGreensEnd ftgGreensEnd;
FtgSegmentEdit ftgSegmentEdit;

// Works in two passes, with `taken` dropping repeats. Order 7, 3, 7, 9 with ids 2, 3, 7 gives 7,
// 3, 2: the second 7 is a repeat, 9 is no longer held, and 2, which the order does not list,
// follows at the end.
std::vector<std::int32_t> PreviewRouteEdges(const FtgPreviewEdges& edges) {
  std::vector<std::int32_t> route;
  std::set<std::int32_t> taken;
  for (const std::int32_t id : edges.order) {
    if (edges.ids.count(id) && taken.insert(id).second) route.push_back(id);
  }
  for (const std::int32_t id : edges.ids) {
    if (!taken.count(id)) route.push_back(id);
  }
  return route;
}

void SetPreviewRoute(const std::vector<std::int32_t>& edges, const std::string& startNode) {
  ftgPreviewEdges.order = edges;
  ftgPreviewEdges.ids = std::set<std::int32_t>(edges.begin(), edges.end());
  ftgPreviewEdges.startNode = startNode;
}

void ClearPreviewRoute() { ftgPreviewEdges = FtgPreviewEdges{}; }

std::vector<LatLon> ChainPreviewRoute(const TaxiNetwork& network) {
  const std::vector<std::int32_t> edges = PreviewRouteEdges(ftgPreviewEdges);
  // An empty start node, or one this network does not have, falls back to the start recorded for
  // the flight. The pointer reaches into the network or that record, so it is used at once and not
  // kept.
  const auto node = network.nodes.find(ftgPreviewEdges.startNode);
  const LatLon* start = node != network.nodes.end()
                            ? &node->second
                            : FtgRouteStartOf(ftgPreviewIcao + "|" + ftgPreviewCallsign, edges);
  return ChainRouteEdges(network, edges, start);
}

// Candidates and preview are left standing; a caller that wants them gone clears them separately.
void ResetRouteBuild() {
  ftgRouteBuild = FtgRouteBuildState{};
  ftgStdListOpen = false;
  ftgHoldListOpen = false;
  stdListScroll = 0;
  stdRouteList.clear();
}

void ClearJoinCandidates() {
  joinCandidates.clear();
  ftgJoinCallsign.clear();
  ftgJoinIcao.clear();
  ftgJoinPubRev.clear();
  joinPicked = 0;
}

bool CheckRunwayDataReady(const std::string& icao, std::uint64_t& revision, const std::string& callsign) {
  bool claimed = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Written on failure too: the caller's revision becomes 0, which no later check accepts.
    revision = GetRunwayDataRevision(runwayDataRevisions, icao);
    if (revision != 0) return true;
    // The claim list is this controller's own claims.
    const std::string airport = NormalizeIcao(icao);
    // Both codes are normalised, so a claim written differently still matches the airport.
    claimed = std::any_of(claimList.begin(), claimList.end(),
                          [&](const ClaimEntry& claim) { return NormalizeIcao(claim.icao) == airport; });
  }
  SetFtgNote(icao, callsign.empty() ? ftgPanelCallsign : callsign,
             claimed ? kRunwayDataDownloading : kClaimAirportFirst, 0);
  ftgAircraftMenuOpen = true;
  return false;
}

// Both outputs are written only after the last check, so on false the caller's values stand
// unchanged.
bool GetTargetPose(const std::string& callsign, LatLon& position, double& heading) {
  RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
  if (!plugin || callsign.empty()) return false;
  const RevaDiridPlugIn::CRadarTarget target = plugin->RadarTargetSelect(callsign.c_str());
  if (!target.IsValid()) return false;
  const RevaDiridPlugIn::CRadarTargetPositionData data = target.GetPosition();
  if (!data.IsValid()) return false;  // a target without a position is nowhere to start from
  const RevaDiridPlugIn::CPosition at = data.GetPosition();
  position = LatLon{at.m_Latitude, at.m_Longitude};
  heading = static_cast<double>(data.GetReportedHeadingTrueNorth());
  return true;
}

// The copies let the searches that follow run without holding stateMutex, unaffected by changes to
// the shared table.
std::vector<RunwayGeometry> CollectAirportRunways(const std::string& icao) {
  std::vector<RunwayGeometry> runways;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (const RunwayGeometry& runway : runwayGeometries) {
    if (SameAirportCode(runway.icao, icao)) runways.push_back(runway);
  }
  return runways;
}

// The result points into the screen's copy of the set and is good only until that copy is
// replaced, so look it up again rather than store it.
const FtgStandardRoute* FindStdRoute(const ScopeScreen& screen, const std::string& icao, std::int32_t id) {
  const auto set = screen.stdRouteSetCopy.find(icao);
  if (set == screen.stdRouteSetCopy.end()) return nullptr;
  for (const FtgStandardRoute& route : set->second.routes) {
    if (route.id == id) return &route;
  }
  return nullptr;
}

const TaxiNetwork* ScreenNetwork(const ScopeScreen& screen, const std::string& icao) {
  const auto network = screen.taxiNetworkCopy.find(icao);
  return network == screen.taxiNetworkCopy.end() ? nullptr : &network->second;
}

void FlightDirectionAndRunway(const std::string& callsign, const std::string& icao, std::string& direction,
                              std::string& runway) {
  direction.clear();
  runway.clear();
  RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
  if (!plugin || callsign.empty()) return;
  const RevaDiridPlugIn::CRadarTarget target = plugin->RadarTargetSelect(callsign.c_str());
  if (!target.IsValid()) return;
  const RevaDiridPlugIn::CFlightPlan plan = target.GetCorrelatedFlightPlan();
  if (!plan.IsValid()) return;
  const RevaDiridPlugIn::CFlightPlanData data = plan.GetFlightPlanData();
  // A std::string must not be built from a null pointer, so null becomes empty text here.
  const auto text = [](const char* value) { return TrimBlanks(value ? value : ""); };
  const std::string origin = text(data.GetOrigin());
  const std::string destination = text(data.GetDestination());
  std::string designator;
  // The origin is tested first, so a flight that leaves from and returns to this airport counts as
  // "dep" with its departure runway. The comparison is exact, with no normalising of either code.
  if (origin == icao) {
    direction = "dep";
    designator = text(data.GetDepartureRwy());
  } else if (destination == icao) {
    direction = "arr";
    designator = text(data.GetArrivalRwy());
  }
  if (!designator.empty()) runway = NormalizeRunwayName(designator);
}

std::string DescribeRoute(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds, int maxNames) {
  std::unordered_map<std::int32_t, const TaxiEdge*> first;
  first.reserve(network.edges.size());
  // The first edge with an id wins. The map holds pointers into the network, which outlives it
  // within this call.
  for (const TaxiEdge& edge : network.edges) first.try_emplace(edge.id, &edge);
  std::string text;
  std::string last;
  int named = 0;
  for (const std::int32_t id : edgeIds) {
    const auto edge = first.find(id);
    // Skipped edges leave `last` alone, so an unnamed edge between two stretches of one taxiway
    // does not repeat the name. A, unnamed, A, B, A gives "A - B - A", and "A - B" with maxNames
    // 2; with maxNames 0 the text stays empty and becomes "direct".
    if (edge == first.end() || edge->second->name.empty() || edge->second->name == last) continue;
    if (named >= maxNames) break;
    if (named > 0) text += " - ";
    text += edge->second->name;
    last = edge->second->name;
    ++named;
  }
  return text.empty() ? "direct" : text;
}
