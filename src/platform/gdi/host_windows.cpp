// The host's calls on windows: creation, placement, pictures and counts.
#include "platform/gdi/host_windows.h"

#include <algorithm>
#include <cstdio>

#include "platform/gdi/registry.h"
#include "platform/gdi/surfaces.h"
#include "platform/gdi/window.h"

using namespace gdi_internal;

namespace hostwin {
namespace {

// Needs nothing from the registry, so callers run it without the mutex. Each 0..255 channel
// becomes a 0..1 fraction: 128 gives about 0.502. Null when no surface can be made.
SurfacePtr FilledSurface(int width, int height, COLORREF colour) {
  SurfacePtr surface = NewSurface(CAIRO_FORMAT_RGB24, width, height);
  if (!surface) return nullptr;
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0,
                       GetBValue(colour) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return surface;
}

// Caller holds the registry mutex.
void CopyImage(cairo_surface_t* surface, Image* image) {
  // Finishes any pending Cairo drawing first, because the loop below reads the pixels directly.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  // Without an alpha channel the top byte of a pixel carries no meaning, so it is forced to 0xFF:
  // 0x00123456 is stored as 0xFF123456.
  const bool opaque = cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32;
  image->width = width;
  image->height = height;
  image->pixels.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = ReadPixel(surface, x, y);
      // Rows are packed with no padding: in an image 4 wide, pixel (1, 2) is at index 2 * 4 + 1 =
      // 9.
      image->pixels[std::size_t(y) * width + x] = opaque ? (p | 0xFF000000u) : p;
    }
  }
}

// Draws the window's children (oldest first, each with its own children)
// over `cr`, whose origin is the window's top-left. Caller holds the
// registry mutex.
void DrawChildren(Registry& reg, Handle window, cairo_t* cr) {
  std::vector<Handle> children;
  for (const auto& [h, w] : reg.windows) {
    if (w.parent == window) children.push_back(h);
  }
  // Handles come from a rising counter, so sorting them gives creation order, and a newer sibling
  // covers an older one where they overlap.
  std::sort(children.begin(), children.end());
  for (Handle h : children) {
    const Window& child = reg.windows.at(h);
    cairo_save(cr);
    // Offsets add up through the recursion: a child at (10, 20) holding a child at (5, 5) puts the
    // inner one at (15, 25). The move must precede setting the source, whose position is fixed by
    // the transform in force at that moment. The save and restore around it keep it from shifting
    // the next sibling.
    cairo_translate(cr, child.origin.x, child.origin.y);
    cairo_set_source_surface(cr, child.surface.get(), 0, 0);
    cairo_rectangle(cr, 0, 0, child.width, child.height);
    cairo_fill(cr);
    DrawChildren(reg, h, cr);
    cairo_restore(cr);
  }
}

// A copy of the surface, so that encoding runs without the registry mutex.
// Caller holds the registry mutex.
SurfacePtr Snapshot(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  SurfacePtr copy =
      NewSurface(cairo_image_surface_get_format(surface), cairo_image_surface_get_width(surface),
                 cairo_image_surface_get_height(surface));
  if (!copy) return nullptr;
  cairo_t* cr = cairo_create(copy.get());
  // SOURCE copies alpha as it stands instead of blending it with the new surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

// Caller does not hold the registry mutex.
bool WritePng(cairo_surface_t* surface, const std::string& path) {
  // A failed Snapshot arrives here as null, so callers may pass its result on unchecked.
  if (!surface) return false;
  // The temporary file sits beside the final one ("a.png" goes through "a.png.part"), so the
  // rename stays within one directory.
  const std::string temporary = path + ".part";
  if (cairo_surface_write_to_png(surface, temporary.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::remove(temporary.c_str());
    return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

// The surface is built before the mutex is taken, which keeps the fill out of the locked section.
// The record is added only after every check has passed, so a refused call leaves nothing in the
// registry.
HWND CreateHostWindow(const WindowSpec& spec) {
  if (!SurfaceSizeAllowed(spec.width, spec.height)) return nullptr;
  SurfacePtr surface = FilledSurface(spec.width, spec.height, spec.background);
  if (!surface) return nullptr;
  LockedRegistry reg;
  if (spec.parent) {
    // Checked under the same lock that adds the child, so the parent cannot go away between the
    // check and the insertion.
    const Window* parent = FindWindowRecord(*reg, spec.parent);
    if (!parent || parent->destroying) return nullptr;
  }
  const Handle h = NewHandle(*reg);
  Window& w = reg->windows[h];
  w.parent = ToHandle(spec.parent);
  w.proc = spec.procedure ? spec.procedure : &DefWindowProcA;
  w.origin = spec.origin;
  w.width = spec.width;
  w.height = spec.height;
  w.surface = std::move(surface);
  w.background = spec.background;
  w.name = spec.name;
  return FromHandle<HWND>(h);
}

// Works in two locked steps: the first reads the background colour, the second installs a surface
// filled in between without the mutex. The old picture is not carried over. A failure leaves the
// window as it was.
bool ResizeHostWindow(HWND window, int width, int height) {
  if (!SurfaceSizeAllowed(width, height)) return false;
  COLORREF background;
  {
    LockedRegistry reg;
    const Window* w = FindWindowRecord(*reg, window);
    if (!w) return false;
    background = w->background;
  }
  SurfacePtr surface = FilledSurface(width, height, background);
  if (!surface) return false;
  LockedRegistry reg;
  // Looked up afresh, since the window may have been destroyed while the mutex was free; the
  // pointer from the first step must not be reused.
  Window* w = FindWindowRecord(*reg, window);
  if (!w) return false;
  w->surface = std::move(surface);
  w->width = width;
  w->height = height;
  // A held window context still has a Cairo context made for the old surface and must be moved to
  // the new one. Memory contexts draw on bitmaps and are left alone.
  for (auto& [h, dc] : reg->contexts) {
    if (!dc.memory && dc.window == ToHandle(window)) {
      RetargetContext(dc, w->surface.get(), width, height);
    }
  }
  return true;
}

// Changes only the stored position; no surface is redrawn. DrawChildren reads the position when a
// parent is next written as a PNG.
bool MoveHostWindow(HWND window, POINT origin) {
  LockedRegistry reg;
  Window* w = FindWindowRecord(*reg, window);
  if (!w) return false;
  w->origin = origin;
  return true;
}

void SetActiveHostWindow(HWND window) {
  LockedRegistry reg;
  reg->activeWindow = ToHandle(window);
}

bool TakeInvalidation(HWND window) {
  LockedRegistry reg;
  Window* w = FindWindowRecord(*reg, window);
  if (!w) return false;
  // Read and cleared under one lock, so an invalidation from another thread is either reported now
  // or kept for the next call. Several before one call count as one.
  const bool invalidated = w->invalidated;
  w->invalidated = false;
  return invalidated;
}

bool ReadWindowImage(HWND window, Image* image) {
  if (!image) return false;
  LockedRegistry reg;
  const Window* w = FindWindowRecord(*reg, window);
  if (!w) return false;
  CopyImage(w->surface.get(), image);
  return true;
}

// The context only points at its target surface, so the mutex is held for the whole copy. On
// failure the image is left untouched.
bool ReadContextImage(HDC dcHandle, Image* image) {
  if (!image) return false;
  LockedRegistry reg;
  const DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return false;
  CopyImage(dc->target, image);
  return true;
}

bool WriteWindowPng(HWND window, const std::string& path) {
  SurfacePtr picture;
  {
    LockedRegistry reg;
    const Window* w = FindWindowRecord(*reg, window);
    if (!w) return false;
    picture = Snapshot(w->surface.get());
    if (!picture) return false;
    // Children are painted on the snapshot, so the window's own surface keeps only its own
    // drawing. The mutex stays held because DrawChildren walks the window table and reads the
    // children's surfaces.
    cairo_t* cr = cairo_create(picture.get());
    DrawChildren(*reg, ToHandle(window), cr);
    cairo_destroy(cr);
  }
  // The mutex is free by now, so encoding and disk writes do not hold up other threads.
  return WritePng(picture.get(), path);
}

bool WriteContextPng(HDC dcHandle, const std::string& path) {
  SurfacePtr picture;
  {
    LockedRegistry reg;
    const DeviceContext* dc = FindContext(*reg, dcHandle);
    if (!dc) return false;
    picture = Snapshot(dc->target);
  }
  return WritePng(picture.get(), path);
}

bool WriteBitmapPng(HBITMAP bitmap, const std::string& path) {
  SurfacePtr picture;
  {
    LockedRegistry reg;
    const BitmapData* data = FindObjectData<BitmapData>(*reg, bitmap);
    if (!data) return false;
    picture = Snapshot(data->surface.get());
  }
  return WritePng(picture.get(), path);
}

LiveCounts CountLive() {
  LockedRegistry reg;
  LiveCounts counts;
  counts.contexts = static_cast<int>(reg->contexts.size());
  counts.windows = static_cast<int>(reg->windows.size());
  for (const auto& [h, object] : reg->objects) {
    // Stock objects stay registered throughout; counting them would keep the totals above zero
    // even with no leak.
    if (object.stock) continue;
    if (std::holds_alternative<PenData>(object.data)) ++counts.pens;
    if (std::holds_alternative<BrushData>(object.data)) ++counts.brushes;
    if (std::holds_alternative<FontData>(object.data)) ++counts.fonts;
    if (std::holds_alternative<BitmapData>(object.data)) ++counts.bitmaps;
    if (std::holds_alternative<RegionData>(object.data)) ++counts.regions;
  }
  return counts;
}

}  // namespace hostwin
