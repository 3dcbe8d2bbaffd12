// Window handles, their procedures, their device contexts and coordinates.
#include <algorithm>
#include <vector>

#include "platform/gdi/registry.h"
#include "platform/gdi/window.h"

using namespace gdi_internal;

namespace {

// The window's top-left corner in screen pixels. Caller holds the registry
// mutex; `w` is live.
POINT ScreenOrigin(Registry& reg, const Window* w) {
  POINT origin{0, 0};
  // Each origin is relative to the parent's client area, so they add up along the chain: a child
  // at (5, 5) in a window at (100, 200) gives (105, 205).
  while (w) {
    origin.x += w->origin.x;
    origin.y += w->origin.y;
    w = w->parent ? FindWindowRecord(reg, FromHandle<HWND>(w->parent)) : nullptr;
  }
  return origin;
}

// The live windows whose parent is `parent`, oldest first. Caller holds the
// registry mutex.
std::vector<Handle> ChildrenOf(Registry& reg, Handle parent) {
  std::vector<Handle> children;
  for (const auto& [h, w] : reg.windows) {
    if (w.parent == parent) children.push_back(h);
  }
  // The order of reg.windows isn't relied on; sorting by handle gives age as long as newer windows
  // have larger handles.
  std::sort(children.begin(), children.end());
  return children;
}

// The newest of `candidates` (0 for the desktop's top-level windows)
// containing `point` in the parent's client pixels, or 0. Caller holds the
// registry mutex.
Handle TopmostAt(Registry& reg, Handle parent, POINT point) {
  const std::vector<Handle> children = ChildrenOf(reg, parent);
  // Newest first, so the first hit lies on top. Left and top edges are inside, right and bottom
  // outside: x = 10 with a width of 5 covers 10 to 14.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const Window& w = reg.windows.at(*it);
    if (point.x >= w.origin.x && point.x < w.origin.x + w.width && point.y >= w.origin.y &&
        point.y < w.origin.y + w.height) {
      return *it;
    }
  }
  return 0;
}

// The pointer is copied out and the mutex released on return, so SendMessageA runs the procedure
// unlocked and it can call back into these functions without deadlock.
WNDPROC CurrentProcedure(HWND window) {
  LockedRegistry reg;
  const Window* w = FindWindowRecord(*reg, window);
  return w ? w->proc : nullptr;
}

}  // namespace

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
  if (index != GWL_WNDPROC || value == 0) return 0;
  LockedRegistry reg;
  Window* w = FindWindowRecord(*reg, window);
  if (!w) return 0;
  const WNDPROC previous = w->proc;
  w->proc = reinterpret_cast<WNDPROC>(value);
  return reinterpret_cast<LONG_PTR>(previous);
}

LONG_PTR GetWindowLongA(HWND window, int index) {
  if (index != GWL_WNDPROC) return 0;
  return reinterpret_cast<LONG_PTR>(CurrentProcedure(window));
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_SETCURSOR && LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    return TRUE;
  }
  return 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Looked up afresh for each message, so a replacement made while one is handled takes effect
  // from the next.
  const WNDPROC procedure = CurrentProcedure(window);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

BOOL IsWindow(HWND window) {
  LockedRegistry reg;
  return FindWindowRecord(*reg, window) != nullptr;
}

BOOL DestroyWindow(HWND window) {
  // Parents before children, as the platform sends WM_DESTROY.
  std::vector<Handle> doomed;
  {
    LockedRegistry reg;
    Window* w = FindWindowRecord(*reg, window);
    // A procedure that calls DestroyWindow on its own window while handling WM_DESTROY ends here
    // instead of recursing.
    if (!w || w->destroying) return FALSE;
    doomed.push_back(ToHandle(window));
    // The list grows while it is walked, hence the index: push_back may move the storage. If A
    // holds B and then C, and B holds D, the order is A, B, C, D.
    for (size_t i = 0; i < doomed.size(); ++i) {
      for (Handle child : ChildrenOf(*reg, doomed[i])) {
        // A child already marked belongs to an earlier DestroyWindow still under way, which will
        // erase it.
        if (!reg->windows.at(child).destroying) doomed.push_back(child);
      }
    }
    // The whole tree is marked before the mutex is released, so a nested call can't take one of
    // these windows a second time.
    for (Handle h : doomed) reg->windows.at(h).destroying = true;
  }
  // Sent without the mutex and with the records still present, so handlers can still use their
  // windows; erasing first would make SendMessageA find no procedure.
  for (Handle h : doomed) SendMessageA(FromHandle<HWND>(h), WM_DESTROY, 0, 0);
  LockedRegistry reg;
  for (Handle h : doomed) {
    reg->windows.erase(h);
    if (reg->activeWindow == h) reg->activeWindow = 0;
  }
  return TRUE;
}

HWND GetActiveWindow() {
  LockedRegistry reg;
  const Handle active = reg->activeWindow;
  return reg->windows.count(active) ? FromHandle<HWND>(active) : nullptr;
}

HWND GetAncestor(HWND window, UINT flags) {
  LockedRegistry reg;
  const Window* w = FindWindowRecord(*reg, window);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return FromHandle<HWND>(w->parent);
  if (flags != GA_ROOT && flags != GA_ROOTOWNER) return nullptr;
  Handle root = ToHandle(window);
  while (w->parent) {
    root = w->parent;
    w = FindWindowRecord(*reg, FromHandle<HWND>(root));
  }
  return FromHandle<HWND>(root);
}

HWND WindowFromDC(HDC dcHandle) {
  LockedRegistry reg;
  const DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc || dc->memory || !reg->windows.count(dc->window)) return nullptr;
  return FromHandle<HWND>(dc->window);
}

HDC GetDC(HWND window) {
  LockedRegistry reg;
  Window* w = FindWindowRecord(*reg, window);
  if (!w) return nullptr;
  return FromHandle<HDC>(
      AddContext(*reg, false, ToHandle(window), w->surface.get(), w->width, w->height));
}

int ReleaseDC(HWND window, HDC dcHandle) {
  LockedRegistry reg;
  const DeviceContext* dc = FindContext(*reg, dcHandle);
  // A mismatched window leaves the context alive, so it must be released with the window it came
  // from.
  if (!dc || dc->memory || dc->window != ToHandle(window)) return 0;
  EraseContext(*reg, ToHandle(dcHandle));
  return 1;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  LockedRegistry reg;
  if (!window) {
    for (auto& [h, w] : reg->windows) w.invalidated = true;
    return TRUE;
  }
  Window* w = FindWindowRecord(*reg, window);
  if (!w) return FALSE;
  w->invalidated = true;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  LockedRegistry reg;
  const Window* w = FindWindowRecord(*reg, window);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->width, w->height};
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!point) return FALSE;
  LockedRegistry reg;
  const Window* w = FindWindowRecord(*reg, window);
  if (!w) return FALSE;
  const POINT origin = ScreenOrigin(*reg, w);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!point) return FALSE;
  LockedRegistry reg;
  const Window* w = FindWindowRecord(*reg, window);
  if (!w) return FALSE;
  const POINT origin = ScreenOrigin(*reg, w);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

HWND WindowFromPoint(POINT point) {
  LockedRegistry reg;
  Handle found = 0;
  POINT local = point;
  // Goes down one level at a time, with the point made relative to the window just entered: (130,
  // 240) over a window at (100, 200) becomes (30, 40), and a child at (20, 30) makes it (10, 10).
  // A part of a child outside its parent is never hit.
  for (Handle h = TopmostAt(*reg, 0, local); h; h = TopmostAt(*reg, h, local)) {
    const Window& w = reg->windows.at(h);
    local.x -= w.origin.x;
    local.y -= w.origin.y;
    found = h;
  }
  return FromHandle<HWND>(found);
}
