/*
 * Draws the scope's panels again straight into a radar window, outside the host's own refresh.
 * RepaintOverlays rebuilds the map from the cached radar image during FTG previews and route
 * building, while RepaintPanels draws panels over whatever the window shows. Both hold their
 * window context through RepaintContext, which also switches the screen's overlayOnly flag. Later
 * calls paint over earlier ones, so the order of the draw calls is the stacking order.
 */
#include "scope/fast_repaint.h"

#include <string>
#include <unordered_map>

#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "scope/ftg_overlay.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "scope/mini_windows.h"
#include "scope/pick_windows.h"
#include "scope/product_button.h"
#include "scope/scope_marks.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "scope/screen_hooks.h"
#include "scope/stop_bars.h"
#include "state/shared_state.h"

namespace {

// A window context held for one repaint, with the screen's overlayOnly set
// for as long as `overlay` says; both undone on every way out.
class RepaintContext {
 public:
  RepaintContext(ScopeScreen& screen, HWND window) : screen_(screen), window_(window), dc_(GetDC(window)) {}
  // Clears overlayOnly instead of restoring an earlier value, so these contexts must not be nested
  // on one screen. A failed GetDC leaves dc_ null, and there is then nothing to release.
  ~RepaintContext() {
    screen_.overlayOnly = false;
    if (dc_) ReleaseDC(window_, dc_);
  }
  RepaintContext(const RepaintContext&) = delete;
  RepaintContext& operator=(const RepaintContext&) = delete;

  HDC dc() const { return dc_; }
  void Overlay(bool on) { screen_.overlayOnly = on; }

 private:
  ScopeScreen& screen_;
  HWND window_;
  HDC dc_;
};

}  // namespace

void RepaintOverlays(ScopeScreen& screen, HWND window) {
  const CachedRadarImage& image = screen.cachedRadarImage;
  // Either flag is enough, but image and fonts must both be there; the test comes before the
  // context is fetched.
  if (!(ftgPreviewShown || ftgRouteBuildMode) || !image.valid || !image.dc || !screen.fontNormal13)
    return;
  RepaintContext paint(screen, window);
  if (!paint.dc()) return;
  paint.Overlay(true);
  // The radar picture as the last before-tags refresh left it.
  BitBlt(paint.dc(), image.rect.left, image.rect.top, image.width, image.height, image.dc, 0, 0, SRCCOPY);

  // Taken after the image is restored and before any layer, so all bars of this repaint are drawn
  // from one set of copies.
  const BarDrawCopies bars = RefreshScreenForBars(screen);
  DrawHookedLayer(screenHooks.drawRoutePreview, screen, paint.dc());
  DrawStopBars(screen, paint.dc(), bars.claims, bars.owners, bars.manualOn, bars.zoom);
  DrawTrafficDots(screen, paint.dc());
  DrawHookedLayer(screenHooks.drawListPanel, screen, paint.dc());
  DrawHookedLayer(screenHooks.drawSessionPanel, screen, paint.dc());
  DrawMiniWindows(screen, paint.dc());
  DrawPickWindows(screen, paint.dc());
  DrawLvpPanel(screen, paint.dc(), false);
}

void RepaintPanels(ScopeScreen& screen, HWND window) {
  if (!screen.fontNormal13) return;
  RepaintContext paint(screen, window);
  if (!paint.dc()) return;
  // One copy serves both the product button and the menu, so the two agree within a repaint.
  const std::unordered_map<std::string, bool> claims = CopyBarClaims();
  paint.Overlay(true);
  DrawHookedLayer(screenHooks.drawListPanel, screen, paint.dc());
  DrawHookedLayer(screenHooks.drawSessionPanel, screen, paint.dc());
  DrawMiniWindows(screen, paint.dc());
  DrawPickWindows(screen, paint.dc());
  // The flag covers only the layers above; button, menu and LVP panel are drawn with it clear.
  paint.Overlay(false);
  DrawProductButton(screen, paint.dc(), claims, false);
  DrawMenuPanel(screen, paint.dc(), claims, false);
  DrawLvpPanel(screen, paint.dc(), false);
}
