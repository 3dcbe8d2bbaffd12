// The follow-the-greens route being built or previewed on the radar screen,
// and the aircraft menu (session panel) of one flight: the state the screen
// objects' clicks and drags read and write, and the route-editing operations
// they call. Host thread only, except ftgGreensEnd.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ftg/route_geometry.h"
#include "platform/gdi/wintypes.h"
#include "state/records.h"

class ScopeScreen;

// ---------------------------------------------------------------- the preview

extern std::string ftgPreviewCallsign;  // the flight whose route is built or previewed
extern std::string ftgPreviewIcao;
extern bool ftgStepMode;                     // the route is built node by node
extern std::vector<std::string> ftgStepNodes;  // the nodes clicked in that mode

// The preview route's edges: the ids in route order, and the set of ids the
// preview holds (which may have lost or gained ids since the list was made).
struct FtgPreviewEdges {
  std::vector<std::int32_t> order;
  std::set<std::int32_t> ids;
};
extern FtgPreviewEdges ftgPreviewEdges;

// The route's edges as drawn: the listed ids still held, then the others in
// ascending order.
std::vector<std::int32_t> PreviewRouteEdges(const FtgPreviewEdges& edges);

// Where the greens end on the preview route: the lights beyond stay dark.
struct FtgGreensEnd {
  double along = -1.0;  // metres along the route; -1 none
  LatLon point;
  double bearing = 0.0;  // route direction at the point, radians
};
extern FtgGreensEnd ftgGreensEnd;  // guarded by stateMutex

// ---------------------------------------------------------------- standard routes

// A holding point offered as the end of a standard route.
struct FtgHoldPoint {
  std::string node;
  std::string barId;
  std::string label;
};
extern std::vector<FtgHoldPoint> ftgHoldPoints;
extern int ftgHoldIndex;  // chosen point; -1 the route's own end
extern bool ftgHoldListOpen;

extern std::string ftgJoinCallsign;  // the flight the join candidates were computed for
extern std::string ftgJoinIcao;

// The vias drawn by hand for the join route, and the flags kept with them.
extern std::vector<std::string> routeVias;
struct RouteViaFlags {
  bool joinFixed = false;
  bool manualJoin = false;
  bool joinChosen = false;
};
extern RouteViaFlags routeViaFlags;

// The standard route being assembled.
struct FtgRouteBuildState {
  int routeIndex = -1;  // -1 none
  std::string icao;
  std::string callsign;
};
extern FtgRouteBuildState ftgRouteBuild;

// The route point being dragged.
struct FtgSegmentEdit {
  bool active = false;
  std::string icao;
  std::string node;
  std::string detail;
};
extern FtgSegmentEdit ftgSegmentEdit;

// ---------------------------------------------------------------- the aircraft menu

extern std::string ftgPanelCallsign;
extern std::string ftgPanelIcao;
struct FtgMenuPos {
  int x = -1;
  int y = -1;
  int anchorTop = -1;  // the tag's top; -1 once dragged
};
extern FtgMenuPos ftgMenuPos;
extern bool ftgMenuFromTag;  // a tag function opened the menu

// ---------------------------------------------------------------- operations
// Host thread; the caller does not hold stateMutex.

// Opens the aircraft menu of the flight: selects its radar target, keeps
// callsign and airport, marks the menu open and anchors its hit rectangle
// 12 px around the target.
void OpenFtgAircraftMenu(ScopeScreen& screen, const std::string& icao, const std::string& callsign);

// A node click while a standard route is assembled: a via removed or added,
// a holding point or the greens end picked; the preview is rebuilt.
void ClickFtgNetworkNode(ScopeScreen& screen, const std::string& icao, const std::string& node, bool ctrl);

// Composes the preview from the join route and the standard route up to the
// chosen end.
void ComposeStdRoutePreview(ScopeScreen& screen);

// Drags the via or greens-end mark named by ftgSegmentEdit to `area`.
void DragFtgRoutePoint(ScopeScreen& screen, const std::string& icao, RECT area, bool released);

// Takes join candidate `candidate` as the preview's join route.
void PickJoinRoute(ScopeScreen& screen, const std::string& icao, int candidate);

// Shows the route from the aircraft to `node` as the preview.
void PreviewRouteToPoint(ScopeScreen& screen, const std::string& icao, const std::string& callsign,
                         const std::string& node);

// Rebuilds the node-by-node route through ftgStepNodes.
void RebuildStepRoute(ScopeScreen& screen, const std::string& icao, const std::string& callsign);

// Recomputes the join candidates, or the hand-drawn join through routeVias.
void SuggestJoinRoutes(const TaxiNetwork& network);
void BuildManualJoinRoute(const TaxiNetwork& network);
