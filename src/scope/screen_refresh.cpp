#include "scope/screen_refresh.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "config/settings.h"
#include "scope/lead_on_asks.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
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
  hoverFlag.exchange(false);

  std::unordered_map<std::string, bool> claims;
  std::unordered_map<std::string, std::string> owners;
  std::unordered_set<std::string> manualOn;
  std::int32_t zoom = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    RefreshScreenCopies(screen);
    claims = barClaims;
    owners = barClaimOwners;
    manualOn = manualOnBars;
    zoom = minZoom;
    RefreshScreenStyle(screen);
  }

  DrawHookedLayer(screenHooks.drawRoutePreview, screen, dc);
  DrawStopBars(screen, dc, claims, owners, manualOn, zoom);
  DrawThlLights(screen, dc);
  DrawProductButton(screen, dc, claims, true);
  DrawMenuPanel(screen, dc, claims, true);
  DrawLvpPanel(screen, dc, true);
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

  std::unordered_map<std::string, bool> claims;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    claims = barClaims;
  }
  // Again, so the panels lie above the lists as well as the bars.
  DrawProductButton(screen, dc, claims, true);
  DrawMenuPanel(screen, dc, claims, true);
  DrawLvpPanel(screen, dc, true);
}
