/*
 * Puts the plug-in's own procedures in front of those of the host's windows and passes on the
 * messages it does not use up itself. The refresh installs them and records which screen draws in
 * which window; the message handlers then use these tables to find the host's procedure and the
 * screen to repaint. An entry goes when its window is destroyed, and its screen link also when the
 * screen is. At shutdown the former procedures are put back.
 */
#include "scope/screen_windows.h"

#include "platform/gdi/window.h"
#include "scope/fast_repaint.h"
#include "scope/menu_panel.h"
#include "scope/popup_closing.h"
#include "scope/scope_screen.h"
#include "util/host_guard.h"

std::unordered_map<HWND, WNDPROC> prevWndProcs;
std::unordered_map<HWND, ScopeScreen*> screenByWindow;
HWND topWindow = nullptr;
WNDPROC topWindowPrevProc = nullptr;
bool topWindowSubclassed = false;
HCURSOR arrowCursor = nullptr;
HCURSOR handCursor = nullptr;
std::atomic<bool> hoverFlag{false};

namespace {

WNDPROC PreviousProcedure(HWND window) {
  const auto it = prevWndProcs.find(window);
  return it == prevWndProcs.end() ? nullptr : it->second;
}

// A window without a saved procedure gets the platform's default handling, so no message is left
// unanswered.
LRESULT PassOn(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                  : DefWindowProcA(window, message, wParam, lParam);
}

// A point in screen pixels as the client pixels of the radar window under it,
// the pixels the panels were drawn in; `fallback`'s client pixels elsewhere.
// (The top-level window's own client pixels are off by the radar window's
// offset inside it.)
POINT RadarClientPoint(POINT screenPoint, HWND fallback) {
  HWND under = WindowFromPoint(screenPoint);
  HWND window = under && screenByWindow.count(under) ? under : fallback;
  ScreenToClient(window, &screenPoint);
  return screenPoint;
}

POINT MessagePoint(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

LRESULT RadarMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read before the message is handled, because WM_DESTROY erases the table entry and still needs
  // the procedure for its last call.
  const WNDPROC previous = PreviousProcedure(window);
  switch (message) {
    case WM_DESTROY:
      screenByWindow.erase(window);
      if (!previous) return DefWindowProcA(window, message, wParam, lParam);
      // The host's procedure goes back before the entry is erased; a later window that gets the
      // same handle value is then subclassed afresh.
      SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      prevWndProcs.erase(window);
      return CallWindowProcA(previous, window, message, wParam, lParam);
    case WM_PAINT: {
      // The host paints first, so that the overlays and panels land on top of its picture.
      const LRESULT painted = PassOn(previous, window, message, wParam, lParam);
      // Looked up after the host's paint, which may have closed the screen.
      const auto it = screenByWindow.find(window);
      if (it != screenByWindow.end()) {
        ScopeScreen* screen = it->second;
        RepaintOverlays(*screen, window);
        RepaintPanels(*screen, window);
      }
      return painted;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // The state before and after is compared, so that a repaint is asked for only when this
      // press closed the last open popup.
      const bool wasOpen = AnyPopupOpen();
      ClosePopupsOutside(MessagePoint(lParam));
      if (wasOpen && !AnyPopupOpen()) InvalidateRect(window, nullptr, FALSE);
      return PassOn(previous, window, message, wParam, lParam);
    }
    default:
      return PassOn(previous, window, message, wParam, lParam);
  }
}

LRESULT TopMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      if (hoverFlag.load() && handCursor) {
        SetCursor(handCursor);
        // TRUE ends the handling of the message; passed on, it could let the host set its own
        // cursor over the hand.
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      POINT point = MessagePoint(lParam);
      ClientToScreen(window, &point);
      ClosePopupsOutside(RadarClientPoint(point, window));
      break;
    }
    case WM_MOUSEWHEEL:
      if (menuOpen) {
        // The wheel's point is in screen pixels.
        const POINT point = RadarClientPoint(MessagePoint(lParam), window);
        if (PtInRect(&menuRect, point)) {
          // Three rows for a message whatever the size of its delta. Wheel up from row 2 gives -1,
          // which the next line brings back to 0; the lower end is not limited here.
          menuScroll += GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -3 : 3;
          if (menuScroll < 0) menuScroll = 0;
          InvalidateRect(window, nullptr, FALSE);
          return 0;
        }
      }
      break;
    default:
      break;
  }
  return PassOn(topWindowPrevProc, window, message, wParam, lParam);
}

}  // namespace

LRESULT RadarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The result stays 0 when the handler throws before it is assigned.
  GuardHostCall("RadarWindowProc", [&] { result = RadarMessage(window, message, wParam, lParam); });
  return result;
}

LRESULT TopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  GuardHostCall("TopWindowProc", [&] { result = TopMessage(window, message, wParam, lParam); });
  return result;
}

void SubclassTopWindow() {
  // A second installation would save TopWindowProc as its own predecessor, and PassOn would then
  // call it without end.
  if (topWindowSubclassed) return;
  if (!arrowCursor) {
    arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    handCursor = LoadCursorA(nullptr, IDC_HAND);
  }
  // Null while no window of this thread is active, for example when another application is in
  // front.
  HWND active = GetActiveWindow();
  topWindow = active ? GetAncestor(active, GA_ROOT) : nullptr;
  if (!topWindow) return;  // tried again at the next refresh
  topWindowPrevProc = reinterpret_cast<WNDPROC>(
      SetWindowLongA(topWindow, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&TopWindowProc)));
  topWindowSubclassed = true;
}

void SubclassRadarWindow(ScopeScreen& screen, HDC dc) {
  // Memory contexts belong to no window and give null here.
  HWND window = WindowFromDC(dc);
  if (!window) return;
  // Checked for the same reason as in SubclassTopWindow: the saved procedure must never be
  // RadarWindowProc itself.
  if (!prevWndProcs.count(window)) {
    const LONG_PTR previous =
        SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&RadarWindowProc));
    // 0: nothing changed; the next refresh tries again.
    if (previous) prevWndProcs[window] = reinterpret_cast<WNDPROC>(previous);
  }
  // Set at each call, so when two screens share a window, WM_PAINT repaints the one that drew
  // last.
  screenByWindow[window] = &screen;
}

void ForgetScreenWindows(const ScopeScreen* screen) {
  // The table holds plain pointers, so this has to run before the screen's memory is gone. The
  // window stays subclassed and its messages still reach the host.
  std::erase_if(screenByWindow, [screen](const auto& entry) { return entry.second == screen; });
}

void RestoreWindowProcedures() {
  if (topWindowSubclassed && topWindow && topWindowPrevProc && IsWindow(topWindow))
    SetWindowLongA(topWindow, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(topWindowPrevProc));
  // Reset so that a later SubclassTopWindow call would install from the start.
  topWindowSubclassed = false;
  topWindow = nullptr;
  topWindowPrevProc = nullptr;
  // A window destroyed meanwhile is skipped: its handle is dead for good.
  for (const auto& [window, previous] : prevWndProcs)
    if (IsWindow(window)) SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  prevWndProcs.clear();
  screenByWindow.clear();
}
