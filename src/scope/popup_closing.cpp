/*
 * Tests each popup's rectangle against a press and closes those it misses, by clearing an open
 * flag or, for pick windows, by erasing the list entry.
 */
#include "scope/popup_closing.h"

#include <algorithm>

#include "platform/gdi/window.h"
#include "scope/ftg_overlay.h"
#include "scope/lead_on_windows.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "scope/pick_windows.h"
#include "scope/product_button.h"
#include "scope/screen_hooks.h"

// Pinned pick windows count too, so this can stay true after a press outside everything.
bool AnyPopupOpen() { return menuOpen || ftgAircraftMenuOpen || lvpPanelOpen || !pickWindows.empty(); }

void ClosePopupsOutside(POINT point) {
  const RECT button = ProductButtonRect();
  if (menuOpen && !PtInRect(&menuRect, point) && !PtInRect(&button, point)) menuOpen = false;
  if (ftgAircraftMenuOpen && !PtInRect(&ftgAircraftMenuRect, point) && !IsPointInPickWindow(point)) {
    ftgAircraftMenuOpen = false;
    if (screenHooks.sessionPanelClosed) screenHooks.sessionPanelClosed();
  }
  if (lvpPanelOpen && !PtInRect(&lvpPanelRect, point)) lvpPanelOpen = false;
  // Last to first, as the windows lie over each other.
  for (auto it = pickWindows.rbegin(); it != pickWindows.rend();) {
    // std::next(it).base() is the forward iterator of this same window; reversing what erase
    // returns resumes at the window before it.
    if (!it->pinned && !PtInRect(&it->area, point))
      it = std::make_reverse_iterator(pickWindows.erase(std::next(it).base()));
    else
      ++it;
  }
}
