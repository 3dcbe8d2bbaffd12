// Keys, the cursor and its position: set by the host, read by the plug-in.
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/gdi/host_windows.h"
#include "platform/gdi/registry.h"
#include "platform/gdi/window.h"

using namespace gdi_internal;

namespace {

// Kept outside the registry so that key reads need no mutex. Relaxed order is enough because each
// key is a separate flag that guards no other data.
std::array<std::atomic<bool>, 256> keysDown{};

struct SystemCursor {
  std::uintptr_t id;  // the IDC_ number
  const char* name;
};

// Their addresses are the cursor handles.
SystemCursor systemCursors[] = {{32512, "arrow"}, {32513, "ibeam"},   {32514, "wait"},
                                {32515, "cross"}, {32646, "sizeall"}, {32649, "hand"}};

// Compares addresses without following the handle, so a stray value can be tested too.
const SystemCursor* FindCursor(HCURSOR cursor) {
  for (SystemCursor& c : systemCursors) {
    if (reinterpret_cast<HCURSOR>(&c) == cursor) return &c;
  }
  return nullptr;
}

}  // namespace

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  LockedRegistry reg;
  *point = reg->cursorPos;
  return TRUE;
}

// Left and top are inside, right and bottom are not: a rectangle from 0 to 10 holds 9 but not 10,
// and an empty one holds no point.
BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey >= int(keysDown.size())) return 0;
  // Down sets only the top bit, which makes the result negative; the low toggle bit is not
  // reported.
  return keysDown[virtualKey].load(std::memory_order_relaxed) ? SHORT(-0x8000) : SHORT(0);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance) return nullptr;  // no resources of our own
  for (SystemCursor& c : systemCursors) {
    // The name is an IDC_ number carried in a pointer, so it is compared as a number and never
    // read as text.
    if (reinterpret_cast<std::uintptr_t>(name) == c.id) return reinterpret_cast<HCURSOR>(&c);
  }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  if (cursor && !FindCursor(cursor)) return nullptr;
  HCURSOR previous;
  std::function<void(HCURSOR)> hook;
  {
    LockedRegistry reg;
    previous = reg->cursor;
    reg->cursor = cursor;
    // The hook is copied under the mutex and called after its release, so it may itself call
    // functions that lock the registry, such as CurrentCursor.
    hook = reg->cursorHook;
  }
  if (hook) hook(cursor);
  return previous;
}

namespace hostwin {

void SetHostKeyDown(int virtualKey, bool down) {
  if (virtualKey >= 0 && virtualKey < int(keysDown.size())) {
    keysDown[virtualKey].store(down, std::memory_order_relaxed);
  }
}

void SetHostCursorPos(POINT screen) {
  LockedRegistry reg;
  reg->cursorPos = screen;
}

// A SetCursor already under way on another thread may still call its copy of the old hook after
// this returns.
void SetCursorHook(CursorHook hook) {
  LockedRegistry reg;
  reg->cursorHook = std::move(hook);
}

HCURSOR CurrentCursor() {
  LockedRegistry reg;
  return reg->cursor;
}

const char* CursorName(HCURSOR cursor) {
  if (!cursor) return "";
  const SystemCursor* c = FindCursor(cursor);
  return c ? c->name : "?";
}

}  // namespace hostwin
