// Pens, brushes, fonts, regions and their selection into device contexts.
#include <algorithm>
#include <optional>

#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/registry.h"

using namespace gdi_internal;

namespace {

// Wider pens only fill the surface; the cap keeps Cairo's geometry in range.
constexpr int kWidestPen = 1000;

// Takes the mutex itself, so the caller must not hold it. The new object starts unselected and can
// be deleted at once.
template <class Data>
Handle AddObject(Data data) {
  LockedRegistry reg;
  const Handle h = NewHandle(*reg);
  reg->objects.emplace(h, GdiObject{std::move(data)});
  return h;
}

// Drops the top byte, which is no part of the colour: 0x02112233 becomes 0x00112233.
COLORREF Rgb(COLORREF colour) { return colour & 0x00FFFFFF; }

// Zero and negative widths become 1, and 5000 becomes 1000.
int PenWidth(long width) { return static_cast<int>(std::clamp<long>(width, 1, kWidestPen)); }

// Moves one selection slot of `dc` to `object`; returns the previous handle.
// Caller holds the registry mutex.
Handle Reselect(Handle& slotHandle, GdiObject*& slot, Handle h, GdiObject* object) {
  const Handle previous = slotHandle;
  // The old object gives up its count before the new one gains it, so selecting the same object
  // again leaves its count unchanged.
  --slot->selectCount;
  ++object->selectCount;
  slotHandle = h;
  slot = object;
  return previous;
}

// An absent cap flag means round, as PS_ENDCAP_ROUND is zero. Bits inside the mask that match no
// known cap give nullopt, which makes ExtCreatePen refuse the style.
std::optional<cairo_line_cap_t> CapOf(int style) {
  switch (style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_ROUND: return CAIRO_LINE_CAP_ROUND;
    case PS_ENDCAP_SQUARE: return CAIRO_LINE_CAP_SQUARE;
    case PS_ENDCAP_FLAT: return CAIRO_LINE_CAP_BUTT;
    default: return std::nullopt;
  }
}

std::optional<cairo_line_join_t> JoinOf(int style) {
  switch (style & PS_JOIN_MASK) {
    case PS_JOIN_ROUND: return CAIRO_LINE_JOIN_ROUND;
    case PS_JOIN_BEVEL: return CAIRO_LINE_JOIN_BEVEL;
    case PS_JOIN_MITER: return CAIRO_LINE_JOIN_MITER;
    default: return std::nullopt;
  }
}

// Caller holds the registry mutex.
int SetClip(DeviceContext& dc, const RegionData* region) {
  dc.clipped = region != nullptr;
  // The rectangle is copied, so the region gains no selection count and can be deleted while its
  // clip stays in force.
  if (region) dc.clip = region->rect;
  ApplyClip(dc);
  if (!region) return SIMPLEREGION;
  // CreateRectRgn sorts the edges, so a region is empty exactly when two opposite edges are equal.
  const bool empty =
      region->rect.left == region->rect.right || region->rect.top == region->rect.bottom;
  return empty ? NULLREGION : SIMPLEREGION;
}

}  // namespace

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  PenData pen;
  pen.draws = style != PS_NULL;
  pen.style = style;
  // Limited before the dash test below, so a dashed pen of width 0 counts as width 1 and keeps its
  // dashes.
  pen.width = PenWidth(width);
  pen.colour = Rgb(colour);
  // The platform draws a wide cosmetic pen solid, whatever its style.
  pen.dashStyle = (pen.width == 1 && style <= PS_DASHDOTDOT) ? style : PS_SOLID;
  return FromHandle<HPEN>(AddObject(pen));
}

// Accepts solid or null brushes and no custom dash table; anything else gives null before an
// object is registered.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styleTable) {
  if (!brush || styleCount != 0 || styleTable != nullptr) return nullptr;
  if (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL) return nullptr;
  const int type = static_cast<int>(style) & PS_TYPE_MASK;
  const int dash = static_cast<int>(style) & PS_STYLE_MASK;
  if (dash > PS_INSIDEFRAME || dash == PS_USERSTYLE) return nullptr;
  if (type != PS_COSMETIC && type != PS_GEOMETRIC) return nullptr;
  if (type == PS_COSMETIC && width != 1) return nullptr;

  PenData pen;
  // A null style or a null brush each make a pen that draws nothing but can still be selected.
  pen.draws = dash != PS_NULL && brush->lbStyle == BS_SOLID;
  pen.style = static_cast<int>(style);
  pen.geometric = type == PS_GEOMETRIC;
  // The cap is applied while the width is still unsigned. Where long has 32 bits, 0xFFFFFFFF would
  // otherwise turn into -1 and end up as width 1 instead of 1000.
  pen.width = PenWidth(static_cast<long>(std::min<DWORD>(width, kWidestPen)));
  pen.colour = Rgb(brush->lbColor);
  pen.dashStyle = dash == PS_INSIDEFRAME ? PS_SOLID : dash;
  // Only geometric pens have their cap and join bits read; cosmetic pens keep the defaults of
  // PenData.
  if (pen.geometric) {
    const auto cap = CapOf(static_cast<int>(style));
    const auto join = JoinOf(static_cast<int>(style));
    if (!cap || !join) return nullptr;
    pen.cap = *cap;
    pen.join = *join;
  }
  return FromHandle<HPEN>(AddObject(pen));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  return FromHandle<HBRUSH>(AddObject(BrushData{true, Rgb(colour)}));
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, DWORD, LPCSTR) {
  // Only height and weight matter; the other arguments are ignored. Weights from 600 up give the
  // bold face, so 400 is regular and 700 bold.
  FontData font = MakeSansFont(height, weight >= 600);
  if (!font.font || cairo_scaled_font_status(font.font.get()) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  return FromHandle<HFONT>(AddObject(std::move(font)));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  RegionData region;
  // Corners may come in any order: (10, 20, 0, 5) is stored as left 0, top 5, right 10, bottom 20.
  region.rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                     std::max(top, bottom)};
  return FromHandle<HRGN>(AddObject(region));
}

HGDIOBJ GetStockObject(int index) {
  LockedRegistry reg;
  if (index < 0 || index >= static_cast<int>(std::size(reg->stock))) return nullptr;
  return FromHandle<HGDIOBJ>(reg->stock[index]);
}

// The type of the object decides which slot of the context changes. Pens, brushes, fonts and
// bitmaps return the handle they replace, which the caller can select again later to restore the
// context.
HGDIOBJ SelectObject(HDC dcHandle, HGDIOBJ objectHandle) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  GdiObject* object = FindObject(*reg, objectHandle);
  if (!dc || !object) return nullptr;
  const Handle h = ToHandle(objectHandle);
  if (std::holds_alternative<PenData>(object->data)) {
    return FromHandle<HGDIOBJ>(Reselect(dc->penHandle, dc->pen, h, object));
  }
  if (std::holds_alternative<BrushData>(object->data)) {
    return FromHandle<HGDIOBJ>(Reselect(dc->brushHandle, dc->brush, h, object));
  }
  if (std::holds_alternative<FontData>(object->data)) {
    return FromHandle<HGDIOBJ>(Reselect(dc->fontHandle, dc->font, h, object));
  }
  if (auto* region = std::get_if<RegionData>(&object->data)) {
    // A region returns its clip result code in place of a handle, since it takes no slot and has
    // no predecessor to hand back.
    return FromHandle<HGDIOBJ>(static_cast<Handle>(SetClip(*dc, region)));
  }
  auto& bitmap = std::get<BitmapData>(object->data);
  if (!dc->memory) return nullptr;
  // Must come before the count test, which would otherwise refuse a bitmap because this very
  // context holds it.
  if (h == dc->bitmapHandle) return objectHandle;
  // The stock bitmap is exempt because every new memory context starts with it selected, so many
  // can share it.
  if (object->selectCount > 0 && !object->stock) return nullptr;  // held by another context
  const Handle previous = Reselect(dc->bitmapHandle, dc->bitmap, h, object);
  // Drawing goes through a Cairo context tied to one surface, so changing the bitmap handle alone
  // would leave drawing on the old bitmap.
  RetargetContext(*dc, bitmap.surface.get(), bitmap.width, bitmap.height);
  return FromHandle<HGDIOBJ>(previous);
}

BOOL DeleteObject(HGDIOBJ objectHandle) {
  LockedRegistry reg;
  GdiObject* object = FindObject(*reg, objectHandle);
  if (!object) return FALSE;
  if (object->stock) return TRUE;
  // Contexts keep raw pointers to their selected objects, so erasing one still in use would leave
  // them dangling. Select another object or erase the context first.
  if (object->selectCount > 0) return FALSE;
  EraseObject(*reg, ToHandle(objectHandle));
  return TRUE;
}

int SelectClipRgn(HDC dcHandle, HRGN regionHandle) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return RGN_ERROR;
  // A null region removes the clip, whereas an empty region clips everything away.
  if (!regionHandle) return SetClip(*dc, nullptr);
  const auto* region = FindObjectData<RegionData>(*reg, regionHandle);
  return region ? SetClip(*dc, region) : RGN_ERROR;
}
