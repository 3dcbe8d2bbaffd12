/*
 * Keeps the process-wide registry that turns handles into live contexts, objects and windows. It
 * is built on first use together with its stock objects, and one rising counter numbers every kind
 * of entry. Context and object lookups remember recent answers as raw pointers, so entries must
 * leave through the erase functions, which forget those pointers. A new context selects stock
 * objects, raising their counts, and is then pointed at a surface; erasing it gives the counts
 * back. Functions that take the registry do no locking of their own, so callers hold its mutex.
 */
#include "platform/gdi/registry.h"

#include "platform/gdi/coordinates.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi.h"

namespace gdi_internal {
namespace {

// A negative index registers the object without a place in the stock table, so GetStockObject
// cannot return it.
Handle AddStock(Registry& reg, int index, GdiObject object) {
  const Handle h = NewHandle(reg);
  object.stock = true;
  reg.objects.emplace(h, std::move(object));
  if (index >= 0) reg.stock[index] = h;
  return h;
}

GdiObject StockBrush(bool draws, COLORREF colour) { return GdiObject{BrushData{draws, colour}}; }

GdiObject StockPen(bool draws, COLORREF colour) {
  PenData pen;
  pen.draws = draws;
  pen.style = draws ? PS_SOLID : PS_NULL;
  pen.colour = colour;
  return GdiObject{pen};
}

void AddStockObjects(Registry& reg) {
  AddStock(reg, WHITE_BRUSH, StockBrush(true, RGB(255, 255, 255)));
  AddStock(reg, LTGRAY_BRUSH, StockBrush(true, RGB(192, 192, 192)));
  AddStock(reg, GRAY_BRUSH, StockBrush(true, RGB(128, 128, 128)));
  AddStock(reg, DKGRAY_BRUSH, StockBrush(true, RGB(64, 64, 64)));
  AddStock(reg, BLACK_BRUSH, StockBrush(true, RGB(0, 0, 0)));
  AddStock(reg, NULL_BRUSH, StockBrush(false, 0));
  AddStock(reg, WHITE_PEN, StockPen(true, RGB(255, 255, 255)));
  AddStock(reg, BLACK_PEN, StockPen(true, RGB(0, 0, 0)));
  AddStock(reg, NULL_PEN, StockPen(false, 0));
  AddStock(reg, SYSTEM_FONT, GdiObject{MakeSansFont(16, true)});
  AddStock(reg, DEFAULT_GUI_FONT, GdiObject{MakeSansFont(13, false)});
  // A single pixel that gives each new memory context a valid bitmap until a real one is selected.
  BitmapData bitmap;
  bitmap.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
  bitmap.width = bitmap.height = 1;
  reg.stockBitmap = AddStock(reg, -1, GdiObject{std::move(bitmap)});
}

// For a slot's first selection: unlike Reselect in objects.cpp, there is no earlier object whose
// count must drop.
void Select(Handle& slotHandle, GdiObject*& slot, Handle h, GdiObject* object) {
  slotHandle = h;
  slot = object;
  ++object->selectCount;
}

}  // namespace

Registry& GetRegistry() {
  // Initialised once even when threads race to the first call. It is never deleted, so code
  // running during process exit can still use it.
  static Registry* registry = [] {
    auto* reg = new Registry;
    AddStockObjects(*reg);
    return reg;
  }();
  return *registry;
}

// Numbers are not handed out again, so a handle to an erased entry does not come to name a newer
// one.
Handle NewHandle(Registry& reg) { return reg.nextHandle++; }

DeviceContext* FindContext(Registry& reg, HDC dc) {
  const Handle h = ToHandle(dc);
  // Repeated calls on one context skip the map search. Zero marks the empty cache, so a null
  // handle must not match it. The remembered pointer relies on the map keeping its elements in
  // place.
  if (h != 0 && h == reg.lastContextHandle) return reg.lastContext;
  auto it = reg.contexts.find(h);
  if (it == reg.contexts.end()) return nullptr;
  reg.lastContextHandle = h;
  reg.lastContext = &it->second;
  return &it->second;
}

GdiObject* FindObject(Registry& reg, const void* handle) {
  const Handle h = ToHandle(handle);
  // Each handle has one possible slot, its remainder by the table size. Two handles with the same
  // remainder evict each other, which costs only a map search.
  Registry::FoundObject& found = reg.foundObjects[h % reg.foundObjects.size()];
  if (h != 0 && found.handle == h) return found.object;
  auto it = reg.objects.find(h);
  if (it == reg.objects.end()) return nullptr;
  found = {h, &it->second};
  return &it->second;
}

void EraseObject(Registry& reg, Handle h) {
  Registry::FoundObject& found = reg.foundObjects[h % reg.foundObjects.size()];
  // Clears the slot only when it holds this handle; another object may be using it. Left in place,
  // the entry would keep answering with a pointer to erased memory.
  if (found.handle == h) found = {};
  reg.objects.erase(h);
}

Window* FindWindowRecord(Registry& reg, HWND window) {
  auto it = reg.windows.find(ToHandle(window));
  return it == reg.windows.end() ? nullptr : &it->second;
}

void ApplyClip(DeviceContext& dc) {
  cairo_t* cr = dc.cr.get();
  // Cairo only ever narrows a clip, so the old one must be dropped before a new one is set.
  cairo_reset_clip(cr);
  if (dc.clipped) {
    cairo_new_path(cr);
    // Each edge is clamped before the subtraction, so the width and height come from bounded
    // values.
    const long left = ClampCoordinate(dc.clip.left);
    const long top = ClampCoordinate(dc.clip.top);
    cairo_rectangle(cr, left, top, ClampCoordinate(dc.clip.right) - left,
                    ClampCoordinate(dc.clip.bottom) - top);
    cairo_clip(cr);
  }
}

void RetargetContext(DeviceContext& dc, cairo_surface_t* surface, int width, int height) {
  // A new Cairo context has none of the old one's state. The remembered font and colour are
  // therefore forgotten below, so that they get applied again, and the clip is set anew at the
  // end.
  dc.cr.reset(cairo_create(surface));
  dc.target = surface;
  dc.width = width;
  dc.height = height;
  dc.appliedFont = nullptr;
  dc.sourceColour = kUnknownColour;
  dc.pixels.reset();
  dc.pixelsTried = false;
  // The platform's lines and fills are not smoothed; text has its own
  // options in the font.
  cairo_set_antialias(dc.cr.get(), CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(dc.cr.get(), CAIRO_FILL_RULE_EVEN_ODD);
  ApplyClip(dc);
}

Handle AddContext(Registry& reg, bool memory, Handle window, cairo_surface_t* surface, int width,
                  int height) {
  const Handle h = NewHandle(reg);
  DeviceContext& dc = reg.contexts[h];
  dc.memory = memory;
  dc.window = window;
  auto stock = [&reg](Handle stockHandle) { return &reg.objects.at(stockHandle); };
  Select(dc.penHandle, dc.pen, reg.stock[BLACK_PEN], stock(reg.stock[BLACK_PEN]));
  Select(dc.brushHandle, dc.brush, reg.stock[WHITE_BRUSH], stock(reg.stock[WHITE_BRUSH]));
  Select(dc.fontHandle, dc.font, reg.stock[SYSTEM_FONT], stock(reg.stock[SYSTEM_FONT]));
  // Only memory contexts hold a bitmap; a window context draws straight on its window's surface.
  if (memory) Select(dc.bitmapHandle, dc.bitmap, reg.stockBitmap, stock(reg.stockBitmap));
  RetargetContext(dc, surface, width, height);
  return h;
}

void EraseContext(Registry& reg, Handle h) {
  auto it = reg.contexts.find(h);
  if (it == reg.contexts.end()) return;
  DeviceContext& dc = it->second;
  for (GdiObject* object : {dc.pen, dc.brush, dc.font, dc.bitmap}) {
    // Without this the objects would count as selected for good, and DeleteObject would refuse
    // them. The null test covers the bitmap slot of window contexts.
    if (object) --object->selectCount;
  }
  if (reg.lastContextHandle == h) {
    reg.lastContextHandle = 0;
    reg.lastContext = nullptr;
  }
  reg.contexts.erase(it);
}

}  // namespace gdi_internal
