/*
 * Sets the order in which a screen is painted: what is drawn later covers what was drawn earlier.
 * Both phases first make sure of the fonts and of the window's procedure, then draw from copies of
 * the shared tables.
 */
#include "scope/screen_refresh.h"

#include <string>
#include <unordered_map>

#include "config/settings.h"
#include "scope/lead_on_asks.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "scope/mini_windows.h"
#include "scope/pick_windows.h"
#include "scope/product_button.h"
#include "scope/scope_marks.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "scope/screen_fonts.h"
#include "scope/screen_hooks.h"
#include "scope/screen_image.h"
#include "scope/screen_windows.h"
#include "scope/stop_bars.h"
#include "state/shared_state.h"

void RefreshBeforeTags(ScopeScreen& screen, HDC dc) {
  EnsureScreenFonts(screen);
  SubclassTopWindow();
  SubclassRadarWindow(screen, dc);
  // HoverScreenObject sets it again if the pointer is still reported over an object.
  hoverFlag.exchange(false);
  // The mini windows draw their lines again in this refresh's last phase.
  screen.leadOnPolygons.clear();

  // Must come before the drawing, which reads the copies this call refreshes inside the screen.
  const BarDrawCopies bars = RefreshScreenForBars(screen);

  DrawHookedLayer(screenHooks.drawRoutePreview, screen, dc);
  DrawStopBars(screen, dc, bars.claims, bars.owners, bars.manualOn, bars.zoom);
  DrawThlLights(screen, dc);
  DrawProductButton(screen, dc, bars.claims, true);
  DrawMenuPanel(screen, dc, bars.claims, true);
  DrawLvpPanel(screen, dc, true);
  // Last in the phase, so the image also holds the bars and panels just drawn.
  UpdateCachedRadarImage(screen, dc);
}

void RefreshAfterLists(ScopeScreen& screen, HDC dc) {
  EnsureScreenFonts(screen);
  SubclassRadarWindow(screen, dc);

  DrawTrafficDots(screen, dc);
  DrawHookedLayer(screenHooks.drawListPanel, screen, dc);
  ProcessLeadOnAsks(screen);
  DrawHookedLayer(screenHooks.drawSessionPanel, screen, dc);
  DrawMiniWindows(screen, dc);
  DrawPickWindows(screen, dc);

  // Copied anew, as the first phase's claims lived only as long as that call.
  const std::unordered_map<std::string, bool> claims = CopyBarClaims();
  // Again, so the panels lie above the lists as well as the bars.
  DrawProductButton(screen, dc, claims, true);
  DrawMenuPanel(screen, dc, claims, true);
  DrawLvpPanel(screen, dc, true);
}
