/*
 * Turns left clicks and drags on the FTG objects of the radar screen into changes of the menu, the
 * previewed route and the route being built. ClickFtgObject and DragFtgObject choose a handler by
 * object type and pass on the modifier key it needs. Handlers for route objects split the id into
 * airport and item, and the click handlers drop it when it does not match the flight now previewed
 * or built. Route changes are followed by a rebuild of the preview. stateMutex is taken here in
 * two short blocks and released before the screen is asked to repaint.
 */
#include "ftg/views/ftg_clicks.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <vector>

#include "config/settings.h"
#include "config/settings_store.h"
#include "ftg/builder/join_builder.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/builder/route_to_point.h"
#include "ftg/builder/std_route_preview.h"
#include "ftg/session/upkeep.h"
#include "ftg/views/ftg_view.h"
#include "platform/gdi/window.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/scope_screen.h"
#include "scope/screen_object_types.h"
#include "scope/screen_objects.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/target_airport.h"
#include "util/loaded_plugin.h"

namespace {

// The id's airport and item; nothing for an id without 0x1F.
std::optional<KeyParts> SplitObjectId(const std::string& id) {
  if (id.find(kKeySeparator) == std::string::npos) return std::nullopt;
  return SplitItemKey(id);
}

// A whole non-negative decimal number, or nothing.
std::optional<int> ReadIndex(const std::string& text) {
  // "12" gives 12. Empty text, "12a", "-1" and a number too large for int all give nothing: the
  // end pointer catches trailing characters, the error code the overflow.
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end || value < 0) return std::nullopt;
  return value;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Decides under the lock whether the menu may open, then sets the menu's own variables after
// releasing it.
void ClickTrafficDot(ScopeScreen& screen, const std::string& callsign, RECT area) {
  RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
  if (callsign.empty() || !plugin) return;
  const RevaDiridPlugIn::CRadarTarget target = plugin->RadarTargetSelect(callsign.c_str());
  if (!target.IsValid()) return;
  const std::string airport = AirportOfTarget(target);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (airport.empty()) {
      AddFtgNotice("FTG: " + callsign + " is not at an active airport");
      return;
    }
    const auto state = ftgStateByAirport.find(airport);
    const bool requesting = state != ftgStateByAirport.end() && Contains(state->second.requests, callsign);
    const bool active = state != ftgStateByAirport.end() && Contains(state->second.active, callsign);
    const auto network = taxiNetworks.find(airport);
    // An airport without a network entry does not count as unavailable, so the menu still opens
    // there.
    const bool unavailable = network != taxiNetworks.end() && !network->second.available;
    // Recorded before the test below, so the airport is noted even when the menu is then refused.
    ftgRequestedKeys.insert(airport);
    // A flight already in FTG stays reachable even where the network went away.
    if (unavailable && !requesting && !active) {
      AddFtgNotice("FTG is not available at " + airport + " - no published taxi network");
      return;
    }
  }
  ftgPanelCallsign = callsign;
  ftgPanelIcao = airport;
  // The menu hangs 2 pixels below the dot; the dot's top goes along so that PlaceMenu can move the
  // menu above it near the bottom of the screen.
  ftgMenuPos = FtgMenuPos{area.left, area.bottom + 2, area.top};
  ftgMenuFromTag = false;
  ftgAircraftMenuOpen = true;
  screen.RequestRefresh();
}

void ClickGreensEndMark(ScopeScreen& screen, const std::string& id, POINT point, bool shift) {
  if (!ftgPreviewShown || !shift) return;
  const std::optional<KeyParts> parts = SplitObjectId(id);
  if (!parts || parts->airport != ftgPreviewIcao) return;
  const auto network = screen.taxiNetworkCopy.find(parts->airport);
  if (network == screen.taxiNetworkCopy.end()) return;
  const std::vector<LatLon> route = ChainPreviewRoute(network->second);

  const RevaDiridPlugIn::CPosition clicked = screen.ConvertCoordFromPixelToPosition(point);
  // Starts far beyond the 40 m limit, so an offset that was not filled in would count as off the
  // line.
  double offset = 1e18;
  LatLon foot;
  double bearing = 0.0;
  const double along = ProjectOntoPolyline(route, LatLon{clicked.m_Latitude, clicked.m_Longitude}, &offset, &foot, &bearing);
  if (along < 0.0) return;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The order of the tests matters. A click within 15 m of the present mark removes it before
    // the start and end limits are looked at, so a mark can be taken away wherever it sits. On a
    // 1000 m route, 3 m and 999 m are ignored, while 500 m sets the mark.
    if (offset > 40.0) {
      AddFtgNotice("FTG: greens-end mark - Shift+click ON the route line (within 40 m of it)");
    } else if (ftgGreensEnd.along >= 0.0 && DistanceMetres(foot, ftgGreensEnd.point) < 15.0) {
      // A negative distance means that no mark is set.
      ftgGreensEnd.along = -1.0;
      AddFtgNotice("FTG: greens-end mark removed - " + ftgPreviewCallsign + "'s route lights to its end");
    } else if (along < 5.0) {
      AddFtgNotice("FTG: greens-end mark ignored - it sits at the very start of the route");
    } else if (along > RouteLengthMetres(route) - 2.0) {
      AddFtgNotice("FTG: greens-end mark ignored - it sits at the route's end already (no cap needed)");
    } else {
      // Stores the foot on the route, not the clicked point, so the mark lies on the line even
      // when the click was up to 40 m beside it.
      ftgGreensEnd = FtgGreensEnd{along, foot, bearing};
    }
  }
  screen.RequestRefresh();
}

void ClickFtgNode(ScopeScreen& screen, const std::string& id, bool ctrl) {
  if (!ftgRouteBuildMode || ftgPreviewCallsign.empty()) return;
  const std::optional<KeyParts> parts = SplitObjectId(id);
  if (!parts || parts->airport != ftgPreviewIcao) return;
  // Copies: the route builder may move on to another flight.
  const std::string airport = parts->airport;
  const std::string node = parts->item;
  const std::string callsign = ftgPreviewCallsign;

  // The same click means three things: a standard route being built for this very flight takes it
  // first, then step mode, and otherwise the node becomes the destination.
  if (ftgRouteBuild.Building() && ftgRouteBuild.icao == airport && ftgRouteBuild.callsign == callsign) {
    ClickFtgNetworkNode(screen, airport, node, ctrl);
  } else if (ftgStepMode) {
    // A plain click adds a node once and Ctrl takes it out; a click that changes nothing still
    // rebuilds the route from the same list.
    const auto listed = std::find(ftgStepNodes.begin(), ftgStepNodes.end(), node);
    if (ctrl && listed != ftgStepNodes.end()) ftgStepNodes.erase(listed);
    if (!ctrl && listed == ftgStepNodes.end()) ftgStepNodes.push_back(node);
    RebuildStepRoute(screen, airport, callsign);
  } else {
    // One node is enough for a route to a point, so build mode ends with this click.
    ftgRouteBuildMode = false;
    PreviewRouteToPoint(screen, airport, callsign, node);
    OpenFtgAircraftMenu(screen, airport, callsign);
    return;
  }
  OpenFtgAircraftMenu(screen, airport, callsign);
  screen.RequestRefresh();
}

void ClickJoinRoutePick(ScopeScreen& screen, const std::string& id) {
  if (!ftgPreviewShown || ftgPreviewCallsign.empty()) return;
  const std::optional<KeyParts> parts = SplitObjectId(id);
  // The number in the id is a position in the join candidates, so it means something only while
  // they and the preview belong to the same airport and flight.
  if (!parts || parts->airport != ftgPreviewIcao || parts->airport != ftgJoinIcao ||
      ftgJoinCallsign != ftgPreviewCallsign)
    return;
  const std::optional<int> candidate = ReadIndex(parts->item);
  if (candidate) PickJoinRoute(screen, parts->airport, *candidate);
}

void ClickHoldPointPick(ScopeScreen& screen, const std::string& id) {
  if (!ftgPreviewShown || ftgPreviewCallsign.empty() || !ftgRouteBuild.Building()) return;
  const std::optional<KeyParts> parts = SplitObjectId(id);
  if (!parts || parts->airport != ftgRouteBuild.icao) return;
  const std::optional<int> index = ReadIndex(parts->item);
  // With three holding points "2" selects the last; "3" or unreadable text gives -1, which is no
  // holding point. It is set before ComposeStdRoutePreview so that the new preview is made with
  // it.
  ftgRouteBuild.holdIndex = index && *index < static_cast<int>(ftgRouteBuild.holds.size()) ? *index : -1;
  ftgHoldListOpen = false;
  ComposeStdRoutePreview(screen);
  OpenFtgAircraftMenu(screen, ftgRouteBuild.icao, ftgPreviewCallsign);
  screen.RequestRefresh();
}

void DragFtgNode(ScopeScreen& screen, const std::string& id, RECT area, bool released, bool ctrl) {
  const std::optional<KeyParts> parts = SplitObjectId(id);
  if (!parts) return;
  const std::string& airport = parts->airport;
  const std::string& node = parts->item;

  if (!ctrl) {
    // A drag comes in many steps. The edit record is started afresh only when the airport or the
    // starting node changes, so later steps of the same drag keep what it holds.
    if (!ftgSegmentEdit.active || ftgSegmentEdit.icao != airport || ftgSegmentEdit.dragStartNode != node)
      ftgSegmentEdit = FtgSegmentEdit{true, airport, node, ""};
    DragFtgRoutePoint(screen, airport, area, released);
    return;
  }
  // Ctrl+drag takes a via out once the button is let go.
  if (!released) return;
  std::vector<std::string>& routeVias = ftgRouteBuild.routeVias;
  // Decided before the erase and kept: taking out the last via empties the list, yet the branch
  // below must still treat it as a via and not as a step node.
  const bool vias = ftgRouteBuild.Building() && ftgRouteBuild.icao == airport && !routeVias.empty();
  std::vector<std::string>& list = vias ? routeVias : ftgStepNodes;
  const auto listed = std::find(list.begin(), list.end(), node);
  if (listed != list.end()) {
    list.erase(listed);
    if (vias) {
      // Without vias there is no manual join left, so its flags are cleared before new joins are
      // suggested. With two vias, removing one keeps the flags and rebuilds the manual join
      // through the other.
      if (routeVias.empty()) ftgRouteBuild.joinFixed = ftgRouteBuild.manualJoin = ftgRouteBuild.joinChosen = false;
      const auto network = screen.taxiNetworkCopy.find(airport);
      if (network != screen.taxiNetworkCopy.end()) {
        if (routeVias.empty()) SuggestJoinRoutes(screen, network->second);
        else BuildManualJoinRoute(screen, network->second);
      }
      ComposeStdRoutePreview(screen);
    } else {
      RebuildStepRoute(screen, airport, ftgPreviewCallsign);
    }
  }
  // Ends the edit even when the node was in neither list, so no half-finished drag is left behind.
  ftgSegmentEdit = FtgSegmentEdit{};
  screen.RequestRefresh();
}

bool IsFtgObject(int type) {
  // The first test relies on the numeric order of the types: a new type numbered between these two
  // would be taken for an FTG object as well.
  return (type >= kFtgRouteLine && type <= kFtgAircraftMenu) || type == kFtgJoinPick || type == kFtgHoldPick;
}

void ClickFtgObject(ScopeScreen& screen, int type, const std::string& id, POINT point, RECT area, int button) {
  if (button != RevaDiridPlugIn::BUTTON_LEFT) return;
  switch (type) {
    case kFtgRouteLine:
      ClickGreensEndMark(screen, id, point, IsKeyHeld(VK_SHIFT));
      break;
    case kFtgNode:
      ClickFtgNode(screen, id, IsKeyHeld(VK_CONTROL));
      break;
    case kTrafficDot:
      ClickTrafficDot(screen, id, area);
      break;
    case kFtgJoinPick:
      ClickJoinRoutePick(screen, id);
      break;
    case kFtgHoldPick:
      ClickHoldPointPick(screen, id);
      break;
    default:  // the handles (7007, 7008) are only dragged
      break;
  }
}

void DragFtgObject(ScopeScreen& screen, int type, const std::string& id, RECT area, bool released) {
  switch (type) {
    case kFtgListPanel:
      // The position follows every step, so the panel moves with the mouse; the old values that
      // exchange returns are not needed.
      fp_x.exchange(area.left);
      fp_y.exchange(area.top);
      screen.RequestRefresh();
      // Once, when the panel is let go: a drag has many steps.
      if (released) SaveSettings();
      break;
    case kFtgAircraftMenu:
      // The handle starts at the menu's top left corner, so the dragged area gives the new
      // position directly. The -1 says that there is no tag to move above.
      ftgMenuPos = FtgMenuPos{area.left, area.top, -1};
      screen.RequestRefresh();
      break;
    case kFtgNode:
      DragFtgNode(screen, id, area, released, IsKeyHeld(VK_CONTROL));
      break;
    default:
      break;
  }
}
