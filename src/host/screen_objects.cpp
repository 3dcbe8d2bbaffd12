// What the controller clicks, drags and points at on a radar screen: the
// screen objects the scope registered, by type. Everything runs on the host
// thread; each handler takes stateMutex itself where it touches shared state.
//
//   7001 stop bar          click: bar_click.h
//   7002 product button    click opens the menu; drag moves it (saved)
//   7003 menu row / button click: HandleScreenCommand
//   7004 FTG route line    click: greens-end mark       (ftg_clicks.h)
//   7005 FTG network node  click and drag               (ftg_clicks.h)
//   7006 traffic dot       click: the flight's FTG menu (ftg_clicks.h)
//   7007 FTG list panel    drag (saved)
//   7008 FTG aircraft menu drag
//   7010 mini window title drag
//   7011 LVP panel / pick window title  drag
//   7012, 7013 FTG join-route and holding-point picks   (ftg_clicks.h)
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_store.h"
#include "ftg/route_preview.h"
#include "host/bar_click.h"
#include "host/ftg_clicks.h"
#include "host/host_guard.h"
#include "host/screen.h"
#include "host/screen_windows.h"
#include "platform/gdi/window.h"
#include "scope/lead_on_windows.h"
#include "scope/lvp_panel.h"
#include "scope/menu_panel.h"
#include "scope/screen_commands.h"
#include "state/keys.h"

namespace {

enum ScreenObjectType {
  kStopBar = 7001,
  kProductButton = 7002,
  kCommand = 7003,
  kFtgRouteLine = 7004,
  kFtgNode = 7005,
  kTrafficDot = 7006,
  kFtgListPanel = 7007,
  kFtgAircraftMenu = 7008,
  kMiniWindowTitle = 7010,
  kWindowHandle = 7011,
  kFtgJoinPick = 7012,
  kFtgHoldPick = 7013,
};

// A key held at the moment of the event.
bool KeyHeld(int virtualKey) { return GetKeyState(virtualKey) < 0; }

void Click(CVrnScreen& screen, int type, const std::string& id, POINT point, RECT area, int button) {
  if (type == kStopBar) {
    ClickStopBar(screen, id, area, button, KeyHeld(VK_SHIFT));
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
    case kFtgRouteLine:
      ClickGreensEndMark(screen, id, point, KeyHeld(VK_SHIFT));
      break;
    case kFtgNode:
      ClickFtgNode(screen, id, KeyHeld(VK_CONTROL));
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
    default:  // the handles (7007, 7008, 7010, 7011) are only dragged
      break;
  }
}

void Drag(CVrnScreen& screen, int type, const std::string& id, RECT area, bool released) {
  switch (type) {
    case kProductButton:
      btn_x.exchange(area.left);
      btn_y.exchange(area.top);
      screen.RequestRefresh();
      // Once, when the button is let go: a drag has many steps.
      if (released) SaveSettings();
      break;
    case kFtgListPanel:
      fp_x.exchange(area.left);
      fp_y.exchange(area.top);
      screen.RequestRefresh();
      if (released) SaveSettings();
      break;
    case kFtgAircraftMenu:
      ftgMenuPos = FtgMenuPos{area.left, area.top, -1};
      screen.RequestRefresh();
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
        DragMiniWindow(id.substr(separator + 1), area.left, area.top, released);
      screen.RequestRefresh();
      break;
    case kFtgNode:
      DragFtgNode(screen, id, area, released, KeyHeld(VK_CONTROL));
      break;
    default:
      break;
  }
}

bool IsScopeObject(int type) { return (type >= kStopBar && type <= kFtgAircraftMenu) || (type >= kMiniWindowTitle && type <= kFtgHoldPick); }

}  // namespace

void CVrnScreen::OnScreenObjectClick(int objectType, const char* objectId, POINT pt, RECT area, int button) {
  GuardHostCall("OnScreenObjectClick", [&] { Click(*this, objectType, objectId ? objectId : "", pt, area, button); });
}

void CVrnScreen::OnScreenObjectDrag(int objectType, const char* objectId, POINT, RECT area, bool released) {
  GuardHostCall("OnScreenObjectDrag", [&] { Drag(*this, objectType, objectId ? objectId : "", area, released); });
}

void CVrnScreen::OnScreenObjectHover(int objectType, const char*, POINT, RECT) {
  GuardHostCall("OnScreenObjectHover", [&] {
    if (!IsScopeObject(objectType)) return;
    // The window procedure keeps the hand while the flag is set; the next
    // refresh clears it.
    hoverFlag.exchange(true);
    if (handCursor) SetCursor(handCursor);
  });
}
