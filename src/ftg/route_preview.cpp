#include "ftg/route_preview.h"

#include <algorithm>

#include "ftg/ftg_view.h"
#include "scope/scope_screen.h"
#include "state/shared_state.h"
#include "util/loaded_plugin.h"

std::string ftgPreviewCallsign;
std::string ftgPreviewIcao;
bool ftgStepMode = false;
std::vector<std::string> ftgStepNodes;
FtgPreviewEdges ftgPreviewEdges;
FtgGreensEnd ftgGreensEnd;
std::vector<FtgHoldPoint> ftgHoldPoints;
int ftgHoldIndex = -1;
bool ftgHoldListOpen = false;
std::string ftgJoinCallsign;
std::string ftgJoinIcao;
std::vector<std::string> routeVias;
RouteViaFlags routeViaFlags;
FtgRouteBuildState ftgRouteBuild;
FtgSegmentEdit ftgSegmentEdit;
std::string ftgPanelCallsign;
std::string ftgPanelIcao;
FtgMenuPos ftgMenuPos;
bool ftgMenuFromTag = false;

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

void OpenFtgAircraftMenu(ScopeScreen& screen, const std::string& icao, const std::string& callsign) {
  ftgPanelCallsign = callsign;
  ftgPanelIcao = icao;
  ftgAircraftMenuOpen = true;
  RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
  if (!plugin) return;
  const RevaDiridPlugIn::CRadarTarget target = plugin->RadarTargetSelect(callsign.c_str());
  if (!target.IsValid() || !target.GetPosition().IsValid()) return;
  // Until the menu is drawn, a press next to the aircraft must not close it.
  const POINT at = screen.ConvertCoordFromPositionToPixel(target.GetPosition().GetPosition());
  ftgAircraftMenuRect = RECT{at.x - 12, at.y - 12, at.x + 12, at.y + 12};
}

// The route builder's operations need route search and standard routes,
// which come with follow-the-greens; until then they leave the preview as it is.
void ClickFtgNetworkNode(ScopeScreen&, const std::string&, const std::string&, bool) {}
void ComposeStdRoutePreview(ScopeScreen&) {}
void DragFtgRoutePoint(ScopeScreen&, const std::string&, RECT, bool) {}
void PickJoinRoute(ScopeScreen&, const std::string&, int) {}
void PreviewRouteToPoint(ScopeScreen&, const std::string&, const std::string&, const std::string&) {}
void RebuildStepRoute(ScopeScreen&, const std::string&, const std::string&) {}
void SuggestJoinRoutes(const TaxiNetwork&) {}
void BuildManualJoinRoute(const TaxiNetwork&) {}
