// What one pass of the follow-the-greens overlay hands from airport to
// airport and to the route editor's marks: the screen, its context, the
// settings read once for the pass, and per airport what is built or edited
// there. Host thread only.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "ftg/builder/route_builder_state.h"
#include "platform/gdi/gdi.h"
#include "scope/scope_screen.h"
#include "state/ftg_state.h"
#include "state/taxi_network.h"

struct KeptAirport;

struct OverlayPass {
  ScopeScreen& screen;
  HDC dc;
  RECT area;           // the radar area
  bool full = true;    // a full refresh: objects are registered
  bool close = false;  // the screen is 8 NM wide or less
  int width = 2;       // ftgRouteWidth
  COLORREF draftColour = 0;
  COLORREF routeColour = 0;
  double behind = 30.0;  // ftgBehind, metres
  std::string me;        // myCallsign
  FtgGreensEnd greensEnd;  // the preview's mark as the snapshot found it
  // The aircraft on the radar by callsign (none: no valid position), walked
  // once a pass, when the first airport with many routes needs it.
  std::optional<std::unordered_map<std::string, std::optional<LatLon>>> radarPoses;
};

// One airport of the pass with what the route builder does there.
struct OverlayAirport {
  const std::string& icao;
  const TaxiNetwork& network;
  const FtgServerState* state;  // null: the service reported none
  bool routeHere = false;  // its network nodes are route points (node pick or node by node)
  bool editHere = false;   // its preview is shown for editing
  bool stdHere = false;    // the aircraft menu lists standard routes here
};

// Selects `object` into the context for the guard's life, then the one it
// replaced.
class ScopedSelect {
 public:
  ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelect() {
    if (previous_) SelectObject(dc_, previous_);
  }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The pixel of a network position on the pass's screen.
inline POINT PixelOf(ScopeScreen& screen, const LatLon& at) {
  RevaDiridPlugIn::CPosition position;
  position.m_Latitude = at.lat;
  position.m_Longitude = at.lon;
  return screen.ConvertCoordFromPositionToPixel(position);
}

// The route editor's marks of one airport, after its edges and ticks
// (route_editor_marks.cpp).
void DrawRouteEditorMarks(OverlayPass& pass, const OverlayAirport& airport);

// Registers a drawn network edge as clickable while its route is edited on a
// close screen (route_editor_marks.cpp).
void RegisterEdgeObject(OverlayPass& pass, const OverlayAirport& airport, std::int32_t edgeId, RECT box);

// The airport's network edges with their marks in `kept`, lit and held runs
// along the route windows laid there, registered for the route editor on a
// close screen (overlay_edges.cpp).
void DrawAirportEdges(OverlayPass& pass, const OverlayAirport& airport, KeptAirport& kept);
