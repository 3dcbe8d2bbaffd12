// ScopeScreen: the drawing half of one radar screen. It keeps the screen's
// GDI objects (fonts, outline pen, brush and pen caches), its copies of the
// shared lighting tables and of the palette, and the cached radar image the
// fast repaint restores. CVrnScreen (host/screen.h) derives from it and adds
// the host callbacks; the scope drawing works on this half only.
//
// Everything here is host-thread data: no lock, and never touched by the
// worker threads.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/palette.h"
#include "platform/gdi/wintypes.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/ground_shapes.h"
#include "scope/screen_polygons.h"
#include "state/ftg_state.h"
#include "state/records.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"
#include "state/thl_display.h"

// A copy of the radar area taken at the end of the before-tags refresh while
// an FTG preview is on the screen, so the window procedure can restore the
// radar picture with one blit.
struct CachedRadarImage {
  HDC dc = nullptr;              // memory context, made on first use, kept for the screen's life
  HBITMAP bitmap = nullptr;      // selected into dc
  HGDIOBJ dcOwnBitmap = nullptr;  // dc's bitmap before ours; selected back before ours is deleted
  int width = 0;
  int height = 0;
  bool valid = false;  // the last copy succeeded
  RECT rect{0, 0, 0, 0};  // the radar area the image was copied from
};

class ScopeScreen : public RevaDiridPlugIn::CRadarScreen {
 public:
  // Registers a clickable area with the host, with an empty message; does
  // nothing while overlayOnly is set (the fast repaint registers nothing).
  void RegisterScreenObject(int type, const std::string& id, RECT area, bool movable);

  bool widthLogged = false;  // the stop-bar drawing logged this screen's width once
  bool overlayOnly = false;  // set while a window procedure repaints directly
  CachedRadarImage cachedRadarImage;

  // "Tahoma" fonts and the outline pen, made together by EnsureScreenFonts;
  // fontNormal13 set means all six exist.
  HFONT fontNormal13 = nullptr;
  HFONT fontBold13 = nullptr;
  HFONT fontBold11 = nullptr;
  HFONT fontBold14 = nullptr;
  HFONT fontBold16 = nullptr;
  HPEN outlinePen = nullptr;

  std::unordered_map<COLORREF, HBRUSH> brushCache;  // emptied when the palette generation moves
  LightPalette paletteCopy;
  int barStyleCopy = 1;  // always 0..6
  std::uint32_t paletteGenerationSeen = 0;
  std::unordered_map<std::uint64_t, HPEN> penCache;  // (colour << 8) | width; bit 63 dashed

  std::vector<StopBar> barCopy;
  std::vector<RelAnchor> relAnchorCopy;
  std::vector<LeadOnLine> leadOnLineCopy;
  std::vector<ThlRunway> thlDisplayCopy;
  std::set<std::string> thlRefusedCopy;  // of refusedThlLights
  std::set<std::string> unreadStatusCopy;  // of lightStatusUnread
  std::uint64_t copyCounter = 0;  // changeCounter at the last copy; 0 copies at the first refresh
  // The taxi networks the FTG views draw and edit on, by ICAO code; copied
  // from taxiNetworks by the FTG drawing (RefreshScreenFtgCopies).
  std::unordered_map<std::string, TaxiNetwork> taxiNetworkCopy;
  // The standard routes published for those networks, by ICAO code; the
  // route builder lists and builds them from here.
  std::unordered_map<std::string, FtgStandardRouteSet> stdRouteSetCopy;
  // The FTG states the overlay and the list panel draw from, by ICAO code;
  // synced with ftgStateByAirport by the FTG drawing (RefreshScreenFtgCopies)
  // once changeCounter moved, an airport copied only when its state differs.
  // ftgStateRevision moves whenever the copy changed, so what the views work
  // out of it is kept until then.
  std::unordered_map<std::string, FtgServerState> ftgStateCopy;
  std::uint64_t ftgStateCounter = 0;  // changeCounter at the last sync; 0 syncs at the first refresh
  std::uint64_t ftgStateRevision = 0;
  // What the FTG overlay keeps between passes (its geometry and chained
  // routes); ftg/ owns the type, the screen only frees it.
  std::shared_ptr<void> ftgOverlayKeep;
  // What the FTG list panel keeps between draws (the rows of the states);
  // ftg/ owns the type, the screen only frees it.
  std::shared_ptr<void> ftgPanelKeep;

  // The sector's ground shapes around the airport of the mini window drawn
  // last, and the lead-on lines the mini windows drew in the last full
  // refresh (emptied at its start).
  GroundShapeCache groundShapes;
  std::vector<ScreenPolygon> leadOnPolygons;

 protected:
  ScopeScreen() = default;
  // Deletes the fonts, the pen, every cached brush and pen, then the image's
  // memory context and bitmap.
  ~ScopeScreen() override;
};
