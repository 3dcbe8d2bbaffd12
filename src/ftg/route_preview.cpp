#include "ftg/route_preview.h"

#include "ftg/ftg_view.h"
#include "scope/scope_screen.h"
#include "state/shared_state.h"
#include "util/loaded_plugin.h"

std::string ftgPanelCallsign;
std::string ftgPanelIcao;
FtgMenuPos ftgMenuPos;
bool ftgMenuFromTag = false;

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

// Picking a join route belongs to the aircraft menu's actions, which are
// not built yet; until then a pick leaves the preview as it is.
void PickJoinRoute(ScopeScreen&, const std::string&, int) {}
