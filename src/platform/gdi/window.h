// Windows with the platform's names: handles holding a window procedure, the
// messages the drawing code handles with their parameter packing, and the
// input state (keys, cursor) it reads. The host makes the windows and sets the
// input state through host_windows.h.
//
// Window procedures are called on the calling thread with no lock held, so a
// procedure may call anything here, including DestroyWindow. A destroyed
// window's handle is never reused, so a stale handle stays invalid.
#pragma once

#include <cstdint>

#include "platform/gdi/wintypes.h"

// ------------------------------------------------------------- messages

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;

// Keys and buttons held during a mouse message (low word of its wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// One notch of the wheel (WM_MOUSEWHEEL's delta; forward is positive).
constexpr int WHEEL_DELTA = 120;

// WM_SETCURSOR's lParam: hit-test code in the low word (the client area
// here), the mouse message that caused it in the high word.
constexpr int HTCLIENT = 1;

constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }

// Two 16-bit halves in one parameter, low first; negative values keep their
// 16-bit form and come back with GET_X_LPARAM / GET_Y_LPARAM.
constexpr DWORD MAKELONG(int low, int high) {
  return static_cast<DWORD>(low & 0xFFFF) | (static_cast<DWORD>(high & 0xFFFF) << 16);
}
constexpr LPARAM MAKELPARAM(int low, int high) { return static_cast<LPARAM>(MAKELONG(low, high)); }
constexpr WPARAM MAKEWPARAM(int low, int high) { return static_cast<WPARAM>(MAKELONG(low, high)); }

// A mouse message's point: signed x in the low word, signed y in the high.
constexpr int GET_X_LPARAM(LPARAM lp) {
  return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
  return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp)));
}

// WM_MOUSEWHEEL's wParam: the signed delta in the high word, MK_ keys low.
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<SHORT>(HIWORD(wp)); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }

// ------------------------------------------------------------ procedures

constexpr int GWL_WNDPROC = -4;

// Replaces the window procedure (index GWL_WNDPROC only) and returns the
// previous one as a number; 0 when the window is dead, the index another or
// the new procedure null, and nothing changes. The value is pointer-wide
// here, so a procedure survives the cast both ways.
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);

// The current window procedure as a number (GWL_WNDPROC only); 0 on failure.
LONG_PTR GetWindowLongA(HWND window, int index);

// Calls `procedure` with the message; 0 when it is null.
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The platform's default handling: WM_SETCURSOR over the client area shows
// the arrow and answers TRUE; everything else answers 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers the message through the window's current procedure and returns
// its answer; 0 for a dead window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --------------------------------------------------------------- windows

constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// True from creation until DestroyWindow has finished (also while its
// WM_DESTROY runs).
BOOL IsWindow(HWND window);

// Sends WM_DESTROY through the window's current procedure, then through its
// children's (parents first), then frees them all. FALSE for a dead window or
// one already being destroyed.
BOOL DestroyWindow(HWND window);

// The window the host made active; null when there is none.
HWND GetActiveWindow();

// GA_PARENT: the parent (null for a top-level window); GA_ROOT and
// GA_ROOTOWNER: the top-level window holding it (itself when it is one).
HWND GetAncestor(HWND window, UINT flags);

// The window a context from GetDC draws on; null for a memory context or
// when the window is gone.
HWND WindowFromDC(HDC dc);

// A device context drawing on the window's own surface, with client pixels
// as coordinates and the platform's defaults. Free it with ReleaseDC.
HDC GetDC(HWND window);

// Frees a context from GetDC(window); 1 on success, 0 otherwise.
int ReleaseDC(HWND window, HDC dc);

// Marks the window for repainting (the host reads the mark); a null window
// marks every window. The rectangle and erase flag are accepted and ignored.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);

// (0, 0, width, height) of the window.
BOOL GetClientRect(HWND window, RECT* rect);

// Converts between screen pixels and the window's client pixels.
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);

// The innermost window under a screen point (later windows lie above earlier
// ones); null when none is.
HWND WindowFromPoint(POINT point);

// ------------------------------------------------------------------ input

// Virtual keys for GetKeyState.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;

// The cursor's position in screen pixels, as the host last set it.
BOOL GetCursorPos(POINT* point);

// Left and top edges inside, right and bottom outside; FALSE for null.
BOOL PtInRect(const RECT* rect, POINT point);

// High bit set (a negative value) while the host holds the key down.
SHORT GetKeyState(int virtualKey);

// System cursors for LoadCursorA, named by number as on the platform.
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(std::uintptr_t{32512});
inline const LPCSTR IDC_IBEAM = reinterpret_cast<LPCSTR>(std::uintptr_t{32513});
inline const LPCSTR IDC_WAIT = reinterpret_cast<LPCSTR>(std::uintptr_t{32514});
inline const LPCSTR IDC_CROSS = reinterpret_cast<LPCSTR>(std::uintptr_t{32515});
inline const LPCSTR IDC_SIZEALL = reinterpret_cast<LPCSTR>(std::uintptr_t{32646});
inline const LPCSTR IDC_HAND = reinterpret_cast<LPCSTR>(std::uintptr_t{32649});

// A system cursor (null instance and one of the IDC_ names); null otherwise.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Shows the cursor (null hides it) and returns the previous one; the host
// records the change. An unknown handle changes nothing and returns null.
HCURSOR SetCursor(HCURSOR cursor);
