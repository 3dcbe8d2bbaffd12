// The library's process-wide state: every GDI object, device context and
// window, keyed by handle value, under one mutex. Internal to varnoke-gdi.
//
// Handles are numbers from one counter that never goes back, cast to the
// handle types, so a freed handle never names a later object. Objects live in
// node-based maps, so a pointer to one stays valid until it is erased; a
// selected object cannot be erased (DeleteObject refuses), which lets a device
// context keep plain pointers to its selections.
#pragma once

#include <cairo.h>
#include <pixman.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/gdi/font_data.h"
#include "platform/gdi/record_types.h"
#include "platform/gdi/wintypes.h"

namespace gdi_internal {

using Handle = std::uintptr_t;

// No colour a COLORREF of the layer holds (they keep the low 24 bits only).
inline constexpr COLORREF kUnknownColour = 0xFFFFFFFF;

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, CairoContextDeleter>;
struct CairoPatternDeleter {
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternDeleter>;
struct PixmanImageDeleter {
  void operator()(pixman_image_t* i) const { pixman_image_unref(i); }
};
using PixmanImagePtr = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

struct PenData {
  bool draws = true;       // false for the null pen
  int style = 0;           // the style bits it was made with, for the drawing record
  bool geometric = false;  // dashes scale with the width
  int width = 1;           // pixels, at least 1; 1-pixel lines leave out their last point
  COLORREF colour = 0;
  int dashStyle = 0;  // PS_SOLID .. PS_DASHDOTDOT
  cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
  cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND;
};

struct BrushData {
  bool draws = true;  // false for the null brush
  COLORREF colour = 0;
};

struct BitmapData {
  SurfacePtr surface;
  int width = 0;
  int height = 0;
};

struct RegionData {
  RECT rect{};  // normalised; empty when left == right or top == bottom
};

struct GdiObject {
  std::variant<PenData, BrushData, FontData, BitmapData, RegionData> data;
  bool stock = false;
  int selectCount = 0;  // contexts holding it; a bitmap is held by one at most
};

struct DeviceContext {
  bool memory = true;                 // else a window context from GetDC
  Handle window = 0;                  // window contexts only
  ContextPtr cr;                      // draws on the selected bitmap's or the window's surface
  cairo_surface_t* target = nullptr;  // cr's surface (owned by a bitmap or window)
  int width = 0;
  int height = 0;

  // Selections, never null: the stock defaults until the caller selects others.
  Handle penHandle = 0, brushHandle = 0, fontHandle = 0, bitmapHandle = 0;
  GdiObject* pen = nullptr;
  GdiObject* brush = nullptr;
  GdiObject* font = nullptr;
  GdiObject* bitmap = nullptr;  // memory contexts only

  COLORREF textColour = 0x000000;
  COLORREF bkColour = 0xFFFFFF;
  int bkMode = 2;  // OPAQUE
  UINT textAlign = 0;
  POINT position{};
  bool clipped = false;
  RECT clip{};

  // The scaled font last set on cr, so a repeated selection costs nothing.
  cairo_scaled_font_t* appliedFont = nullptr;
  // The colour SetColour last made cr's source; kUnknownColour when cr is
  // new or something else set its source since.
  COLORREF sourceColour = kUnknownColour;

  // The target's pixels as pixman sees them, for the ellipse stamps
  // (ellipse_stamps.h); made on first use, null when the target is no image
  // surface of 32-bit pixels. RetargetContext drops it.
  PixmanImagePtr pixels;
  bool pixelsTried = false;

  // The calls drawn since gdirecord::Start; null while not recording, which
  // is all a drawing call tests.
  std::unique_ptr<std::vector<gdirecord::Call>> record;
};

struct Window {
  Handle parent = 0;
  WNDPROC proc = nullptr;
  POINT origin{};  // top-left in the parent's client pixels (screen for a top level)
  int width = 0;
  int height = 0;
  SurfacePtr surface;
  COLORREF background = 0;
  std::string name;
  bool destroying = false;  // WM_DESTROY is on its way; still a window until erased
  bool invalidated = false;
};

// The coverage of one small ellipse shape as A8 masks (ellipse_stamps.h):
// null where the shape has no fill or no outline. Each mask twice: as a
// Cairo pattern and as a pixman image of the same bits (which the pattern
// keeps alive).
struct EllipseStamp {
  PatternPtr fill;
  PatternPtr outline;
  PixmanImagePtr fillBits;
  PixmanImagePtr outlineBits;
};

struct Registry {
  std::mutex mutex;
  Handle nextHandle = 0x10000;  // small numbers are never handles
  std::unordered_map<Handle, GdiObject> objects;
  std::unordered_map<Handle, DeviceContext> contexts;
  std::unordered_map<Handle, Window> windows;
  Handle activeWindow = 0;
  POINT cursorPos{};
  HCURSOR cursor = nullptr;
  std::function<void(HCURSOR)> cursorHook;
  Handle stock[18] = {};   // by stock index; 0 where there is none
  Handle stockBitmap = 0;  // the 1x1 bitmap of every new memory context
  std::string text;        // scratch for text conversion
  std::unordered_map<std::uint64_t, EllipseStamp> ellipseStamps;  // by shape (ellipse_stamps.cpp)
  // The shape stamped last, with its key: a row of lights is one shape.
  // Forgotten whenever ellipseStamps is emptied.
  std::uint64_t lastStampKey = 0;
  EllipseStamp* lastStamp = nullptr;
  std::unordered_map<COLORREF, PixmanImagePtr> solidColours;      // the stamps' paints, by colour
  // The context FindContext found last: a refresh makes hundreds of calls on
  // one context. Contexts live in a node map, so the pointer holds until
  // EraseContext drops that context (and forgets it here).
  Handle lastContextHandle = 0;
  DeviceContext* lastContext = nullptr;
  // Objects FindObject found lately, by handle modulo their number: a
  // refresh selects the same few pens and brushes over and over. A pointer
  // holds until DeleteObject erases its object (and forgets it here).
  struct FoundObject {
    Handle handle = 0;
    GdiObject* object = nullptr;
  };
  std::array<FoundObject, 16> foundObjects{};
};

// The one registry, created on first use and never destroyed, so calls made
// while the process exits stay safe. Caller does not hold its mutex.
Registry& GetRegistry();

// Holds the registry's mutex for its lifetime.
class LockedRegistry {
 public:
  LockedRegistry() : reg_(GetRegistry()), guard_(reg_.mutex) {}
  Registry* operator->() { return &reg_; }
  Registry& operator*() { return reg_; }

 private:
  Registry& reg_;
  std::lock_guard<std::mutex> guard_;
};

// Lookups and helpers below: caller holds the registry mutex.

inline Handle ToHandle(const void* h) { return reinterpret_cast<Handle>(h); }
template <class T>
T FromHandle(Handle h) {
  return reinterpret_cast<T>(h);
}

Handle NewHandle(Registry& reg);
DeviceContext* FindContext(Registry& reg, HDC dc);
GdiObject* FindObject(Registry& reg, const void* handle);
// Erases the object; its handle then names nothing.
void EraseObject(Registry& reg, Handle h);
Window* FindWindowRecord(Registry& reg, HWND window);

// The object's data of kind T, or null when the handle is dead or another kind.
template <class T>
T* FindObjectData(Registry& reg, const void* handle) {
  GdiObject* object = FindObject(reg, handle);
  return object ? std::get_if<T>(&object->data) : nullptr;
}

// Points dc's cairo context at `surface` (width x height), keeping the
// context's own state (selections, colours, clip) and re-applying the clip.
void RetargetContext(DeviceContext& dc, cairo_surface_t* surface, int width, int height);

// Re-applies dc's clip rectangle (or none) to its cairo context.
void ApplyClip(DeviceContext& dc);

// Adds a device context with the platform's defaults and returns its handle.
Handle AddContext(Registry& reg, bool memory, Handle window, cairo_surface_t* surface, int width,
                  int height);

// Drops dc's selections (their select counts) and erases it.
void EraseContext(Registry& reg, Handle dc);

// Appends one call to dc's record with the selected pen and brush; callers
// test dc.record first, so a context that is not recording pays nothing more.
// `count` points are copied.
gdirecord::Call& RecordCall(DeviceContext& dc, gdirecord::Shape shape, const POINT* points,
                            int count);

}  // namespace gdi_internal
