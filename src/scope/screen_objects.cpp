#include "scope/screen_objects.h"

#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_store.h"
#include "platform/gdi/window.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/bar_click.h"
#include "scope/lead_on_windows.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "scope/scope_screen.h"
#include "scope/screen_commands.h"
#include "scope/screen_object_types.h"
#include "scope/screen_windows.h"
#include "state/keys.h"

namespace {

bool IsPluginObject(int type) {
  return (type >= kStopBar && type <= kFtgAircraftMenu) || (type >= kMiniWindowTitle && type <= kFtgHoldPick);
}

}  // namespace

bool IsKeyHeld(int virtualKey) { return GetKeyState(virtualKey) < 0; }

void ClickScopeObject(ScopeScreen& screen, int type, const std::string& id, POINT point, RECT area, int button) {
  if (type == kStopBar) {
    ClickStopBar(screen, id, area, button, IsKeyHeld(VK_SHIFT));
    return;
  }
  if (button != RevaDiridPlugIn::BUTTON_LEFT) return;
  switch (type) {
    case kProductButton:
      menuOpen = !menuOpen;
      if (menuOpen) menuScroll = 0;
      screen.RequestRefresh();
      break;
    case kCommand:
      HandleScreenCommand(screen, id, area, point);
      break;
    default:  // the handles (7010, 7011) are only dragged
      break;
  }
}

void DragScopeObject(ScopeScreen& screen, int type, const std::string& id, RECT area, bool released) {
  switch (type) {
    case kProductButton:
      btn_x.exchange(area.left);
      btn_y.exchange(area.top);
      screen.RequestRefresh();
      // Once, when the button is let go: a drag has many steps.
      if (released) SaveSettings();
      break;
    case kWindowHandle:
      if (id == "lvpdrag") {
        lvpPanelPos = POINT{area.left, area.top};
      } else if (const std::vector<std::string> fields = SplitKeyFields(id); fields.size() >= 4) {
        // "lom" 0x1F airport 0x1F bar 0x1F "drag": a pick window's title.
        if (LeadOnPickWindow* window = FindPickWindow(fields[1], fields[2])) {
          window->x = area.left;
          window->y = area.top;
        }
      }
      screen.RequestRefresh();
      break;
    case kMiniWindowTitle:
      // A prefix, 0x1F, then the mini window's key.
      if (const size_t separator = id.find(kKeySeparator); separator != std::string::npos)
        DragMiniWindow(id.substr(separator + 1), area.left, area.top);
      screen.RequestRefresh();
      break;
    default:
      break;
  }
}

void HoverScreenObject(int type) {
  if (!IsPluginObject(type)) return;
  // The window procedure keeps the hand while the flag is set; the next
  // refresh clears it.
  hoverFlag.exchange(true);
  if (handCursor) SetCursor(handCursor);
}
