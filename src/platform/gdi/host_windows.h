// The host's side of the simulated windows: making, placing and sizing them,
// the input state the plug-in reads (keys, cursor position, active window),
// what the plug-in did with them (cursor changes, invalidation) and the
// pictures they hold. The simulated host and tests use this; the plug-in
// never does. Everything is safe from any thread.
//
// Each window has its own image surface of its size; GetDC(window) gives a
// context drawing on it (WindowFromDC names the window for it), and the host
// delivers messages with SendMessageA, so they pass through every procedure
// the plug-in installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"

namespace hostwin {

struct WindowSpec {
  std::string name;       // for diagnostics
  HWND parent = nullptr;  // null: a top-level window
  POINT origin{};         // top-left in the parent's client pixels (screen pixels for a top level)
  int width = 0;
  int height = 0;
  COLORREF background = 0;      // a new or resized surface starts in this colour
  WNDPROC procedure = nullptr;  // the window's own procedure; null: DefWindowProcA
};

// A new window; null when a side is not 1..16384 or the parent is not a live
// window (or is being destroyed).
HWND CreateHostWindow(const WindowSpec& spec);

// Gives the window a new surface of the size, in its background colour.
// Contexts from GetDC that are still held draw on the new surface.
bool ResizeHostWindow(HWND window, int width, int height);

// Moves the window's top-left corner (in its parent's client pixels).
bool MoveHostWindow(HWND window, POINT origin);

// What GetActiveWindow answers from now on; null for none.
void SetActiveHostWindow(HWND window);

// True when InvalidateRect named the window since the last call; clears it.
bool TakeInvalidation(HWND window);

// Holds a virtual key (VK_SHIFT, VK_CONTROL, ...) down or lets it go.
void SetHostKeyDown(int virtualKey, bool down);

// Where GetCursorPos puts the cursor, in screen pixels.
void SetHostCursorPos(POINT screen);

// Receives every successful SetCursor with the new cursor, on the caller's
// thread, after the change and with no lock held. Empty to remove.
using CursorHook = std::function<void(HCURSOR)>;
void SetCursorHook(CursorHook hook);

// The cursor last set (null before any).
HCURSOR CurrentCursor();

// "arrow", "hand", "ibeam", "wait", "cross" or "sizeall"; "" for null and
// "?" for a handle that is no cursor.
const char* CursorName(HCURSOR cursor);

// A copy of pixels, row by row, each 0xAARRGGBB (premultiplied; opaque
// surfaces read with alpha 0xFF).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t Argb(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  COLORREF Colour(int x, int y) const {
    const std::uint32_t p = Argb(x, y);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
};

// The window's own surface (children not included); false for a dead window.
bool ReadWindowImage(HWND window, Image* image);

// The surface a context draws on (its bitmap, or its window's surface).
bool ReadContextImage(HDC dc, Image* image);

// PNG files, written to a temporary name and then renamed, so a reader never
// sees half a file. A window is written with its children drawn over it at
// their places, as a person would see it.
bool WriteWindowPng(HWND window, const std::string& path);
bool WriteContextPng(HDC dc, const std::string& path);
bool WriteBitmapPng(HBITMAP bitmap, const std::string& path);

// Live non-stock objects and windows, for leak checks.
struct LiveCounts {
  int contexts = 0;
  int pens = 0;
  int brushes = 0;
  int fonts = 0;
  int bitmaps = 0;
  int regions = 0;
  int windows = 0;
};
LiveCounts CountLive();

}  // namespace hostwin
