// The two drawing phases of a radar screen. Each takes its snapshot of the
// shared state under one short hold of stateMutex and draws from copies, so
// drawing never holds the lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "config/settings.h"
#include "ftg/ftg_view.h"
#include "host/screen.h"
#include "host/screen_image.h"
#include "host/screen_windows.h"
#include "scope/lead_on_asks.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "scope/pick_windows.h"
#include "scope/product_button.h"
#include "scope/scope_marks.h"
#include "scope/screen_copies.h"
#include "scope/screen_fonts.h"
#include "scope/stop_bars.h"
#include "state/shared_state.h"

void CVrnScreen::RefreshBeforeTags(HDC dc) {
  EnsureScreenFonts(*this);
  SubclassTopWindow();
  SubclassRadarWindow(*this, dc);
  hoverFlag.exchange(false);

  std::unordered_map<std::string, bool> claims;
  std::unordered_map<std::string, std::string> owners;
  std::unordered_set<std::string> manualOn;
  std::int32_t zoom = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    RefreshScreenCopies(*this);
    claims = barClaims;
    owners = barClaimOwners;
    manualOn = manualOnBars;
    zoom = minZoom;
    RefreshScreenStyle(*this);
  }

  DrawFtgRoutePreview(*this, dc);
  DrawStopBars(*this, dc, claims, owners, manualOn, zoom);
  DrawThlLights(*this, dc);
  DrawProductButton(*this, dc, claims, true);
  DrawMenuPanel(*this, dc, claims, true);
  DrawLvpPanel(*this, dc, true);
  UpdateCachedRadarImage(*this, dc);
}

void CVrnScreen::RefreshAfterLists(HDC dc) {
  EnsureScreenFonts(*this);
  SubclassRadarWindow(*this, dc);

  DrawTrafficDots(*this, dc);
  DrawFtgListPanel(*this, dc);
  ProcessLeadOnAsks(*this);
  DrawFtgSessionPanel(*this, dc);
  DrawMiniWindows(*this, dc);
  DrawPickWindows(*this, dc);

  std::unordered_map<std::string, bool> claims;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    claims = barClaims;
  }
  // Again, so the panels lie above the lists as well as the bars.
  DrawProductButton(*this, dc, claims, true);
  DrawMenuPanel(*this, dc, claims, true);
  DrawLvpPanel(*this, dc, true);
}
