// Memory device contexts, bitmaps and the copies between them.
#include <algorithm>
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/gdi/registry.h"
#include "platform/gdi/strokes.h"
#include "platform/gdi/surfaces.h"

using namespace gdi_internal;

namespace {

// Blits are cut to the source bitmap in 64 bits, so no sum overflows.
struct Block {
  // Plain int would overflow on a sum such as x + width near INT_MAX.
  std::int64_t x, y, width, height;
};

// Cuts `block` to [0, width) x [0, height) and moves `other`, its partner
// in the copy, the same way. False when nothing is left.
bool CutBlocks(Block& block, Block& other, int width, int height) {
  // For x = -3 and width 10 against a surface 5 wide, left is 0 and right is min(7, 5) = 5: the
  // block becomes 5 wide at 0 and the partner moves right by 3.
  const std::int64_t left = std::max<std::int64_t>(block.x, 0);
  const std::int64_t top = std::max<std::int64_t>(block.y, 0);
  const std::int64_t right = std::min<std::int64_t>(block.x + block.width, width);
  const std::int64_t bottom = std::min<std::int64_t>(block.y + block.height, height);
  if (right <= left || bottom <= top) return false;
  // The shifts need the block's old corner, so they come before it is overwritten.
  other.x += left - block.x;
  other.y += top - block.y;
  block = Block{left, top, right - left, bottom - top};
  other.width = block.width;
  other.height = block.height;
  return true;
}

// The source for reading: the surface itself, or a copy of the block when
// source and destination are one surface (Cairo cannot read what it writes).
// `origin` receives where the block's top-left lies in the returned surface.
SurfacePtr SourceFor(const DeviceContext& src, const DeviceContext& dst, const Block& block,
                     Block& origin) {
  cairo_surface_mark_dirty(src.target);  // callers may have written DIB bits
  origin = block;
  // Takes an extra reference, so the returned pointer can release it without ending the context's
  // own surface.
  if (src.target != dst.target) return SurfacePtr(cairo_surface_reference(src.target));
  SurfacePtr copy(cairo_image_surface_create(cairo_image_surface_get_format(src.target),
                                             static_cast<int>(block.width),
                                             static_cast<int>(block.height)));
  cairo_t* cr = cairo_create(copy.get());
  // The negative offset brings the block's top-left corner to (0, 0) of the copy, which is why the
  // origin is reset to zero below.
  cairo_set_source_surface(cr, src.target, -double(block.x), -double(block.y));
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  origin.x = 0;
  origin.y = 0;
  return copy;
}

// Records a blit into dst at (x, y) of width x height. Caller holds the
// registry mutex and has tested dst.record.
void RecordBlock(DeviceContext& dst, gdirecord::Shape shape, int x, int y, int width, int height) {
  // The far corner is added up in 64 bits and only then narrowed to LONG.
  const POINT corners[2] = {POINT{x, y}, POINT{static_cast<LONG>(std::int64_t(x) + width),
                                               static_cast<LONG>(std::int64_t(y) + height)}};
  RecordCall(dst, shape, corners, 2);
}

}  // namespace

// A null `like` is accepted, but a handle that names no context fails. The new context starts on
// the shared 1 by 1 stock bitmap, and the call is recorded on `like`, not on the new context.
HDC CreateCompatibleDC(HDC like) {
  LockedRegistry reg;
  DeviceContext* likeContext = like ? FindContext(*reg, like) : nullptr;
  if (like && !likeContext) return nullptr;
  if (likeContext && likeContext->record) {
    RecordCall(*likeContext, gdirecord::Shape::kMemoryContext, nullptr, 0);
  }
  const auto& stock = std::get<BitmapData>(reg->objects.at(reg->stockBitmap).data);
  return FromHandle<HDC>(AddContext(*reg, true, 0, stock.surface.get(), 1, 1));
}

BOOL DeleteDC(HDC dcHandle) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  // Only memory contexts can be deleted here; others are left untouched.
  if (!dc || !dc->memory) return FALSE;
  EraseContext(*reg, ToHandle(dcHandle));
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC dcHandle, int width, int height) {
  if (!SurfaceSizeAllowed(width, height)) return nullptr;
  LockedRegistry reg;
  // The context is only checked for existence: its own format plays no part, and the bitmap is
  // always RGB24, without alpha.
  if (!FindContext(*reg, dcHandle)) return nullptr;
  SurfacePtr surface = NewSurface(CAIRO_FORMAT_RGB24, width, height);
  if (!surface) return nullptr;
  const Handle h = NewHandle(*reg);
  reg->objects.emplace(h, GdiObject{BitmapData{std::move(surface), width, height}});
  return FromHandle<HBITMAP>(h);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  // Cleared first, so every failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const long width = header.biWidth;
  // A biHeight of -20 gives 20 rows; a bottom-up bitmap with 20 gives -20 and is refused below.
  const long height = -long(header.biHeight);  // top-down rows have a negative height
  if (header.biBitCount != 32 || header.biCompression != BI_RGB || width <= 0 || height <= 0 ||
      !SurfaceSizeAllowed(width, height)) {
    return nullptr;
  }
  SurfacePtr surface = NewSurface(CAIRO_FORMAT_ARGB32, int(width), int(height));
  // Callers address the bits as rows of exactly width * 4 bytes, so a surface with padded rows
  // cannot be used.
  if (!surface || cairo_image_surface_get_stride(surface.get()) != width * 4) return nullptr;
  // Must be read before the surface is moved into the registry. The memory belongs to the surface,
  // so the pointer is good only as long as the surface lives.
  void* data = cairo_image_surface_get_data(surface.get());
  LockedRegistry reg;
  const Handle h = NewHandle(*reg);
  reg->objects.emplace(h, GdiObject{BitmapData{std::move(surface), int(width), int(height)}});
  if (bits) *bits = data;
  return FromHandle<HBITMAP>(h);
}

BOOL BitBlt(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY,
            DWORD rop) {
  if (rop != SRCCOPY) return FALSE;
  LockedRegistry reg;
  DeviceContext* dst = FindContext(*reg, dstHandle);
  DeviceContext* src = FindContext(*reg, srcHandle);
  if (!dst || !src) return FALSE;
  // Recorded before any cutting, so the record holds the size asked for, even when nothing ends up
  // drawn.
  if (dst->record) RecordBlock(*dst, gdirecord::Shape::kBitBlt, x, y, width, height);
  if (width <= 0 || height <= 0) return TRUE;
  // The blocks are cut to the source first, then to the destination. Copying 10 pixels from x = -2
  // of a 6 wide source to x = 5 of a 10 wide target leaves 6 pixels going to x = 7, then 3. The
  // second cut only shrinks the block, so the first still holds.
  Block to{x, y, width, height};
  Block from{srcX, srcY, width, height};
  // Pixels outside either surface are neither read nor written.
  if (!CutBlocks(from, to, src->width, src->height) ||
      !CutBlocks(to, from, dst->width, dst->height)) {
    return TRUE;
  }
  Block origin;
  SurfacePtr source = SourceFor(*src, *dst, from, origin);
  cairo_t* cr = dst->cr.get();
  // Drops any path left on this shared Cairo context, which the fill would otherwise include.
  cairo_new_path(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Shifts the source so that its origin pixel lands on the target corner: with origin.x = 4 and
  // to.x = 10 the offset is 6.
  cairo_set_source_surface(cr, source.get(), double(to.x - origin.x), double(to.y - origin.y));
  cairo_rectangle(cr, double(to.x), double(to.y), double(to.width), double(to.height));
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgb(cr, 0, 0, 0);  // lets go of the source surface
  // The Cairo source was replaced above, so the remembered colour no longer describes it.
  dst->sourceColour = kUnknownColour;
  return TRUE;
}

BOOL AlphaBlend(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX,
                int srcY, int srcWidth, int srcHeight, BLENDFUNCTION blend) {
  // Unlike BitBlt, a source rectangle that reaches outside its bitmap is refused rather than cut.
  // These checks come before recording, so refused calls leave no record.
  if (blend.BlendOp != AC_SRC_OVER || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0) return FALSE;
  if (width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 || srcX < 0 || srcY < 0) {
    return FALSE;
  }
  LockedRegistry reg;
  DeviceContext* dst = FindContext(*reg, dstHandle);
  DeviceContext* src = FindContext(*reg, srcHandle);
  if (!dst || !src) return FALSE;
  if (std::int64_t(srcX) + srcWidth > src->width || std::int64_t(srcY) + srcHeight > src->height) {
    return FALSE;
  }
  if (dst->record) RecordBlock(*dst, gdirecord::Shape::kAlphaBlend, x, y, width, height);
  if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return TRUE;

  Block origin;
  SurfacePtr source = SourceFor(*src, *dst, Block{srcX, srcY, srcWidth, srcHeight}, origin);
  // Without per-pixel alpha the source counts as opaque: read it as RGB24.
  if (!(blend.AlphaFormat & AC_SRC_ALPHA) &&
      cairo_image_surface_get_format(source.get()) == CAIRO_FORMAT_ARGB32) {
    source = OpaqueView(source.get());
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source.get());
  cairo_matrix_t m;
  // A pattern matrix maps target positions to source positions, and the step added last applies
  // first. With x = 100, width 20, srcWidth 10 and origin.x = 4, target 110 becomes 10, then 5,
  // then 9.
  cairo_matrix_init_translate(&m, double(origin.x), double(origin.y));
  cairo_matrix_scale(&m, double(srcWidth) / width, double(srcHeight) / height);
  cairo_matrix_translate(&m, -double(x), -double(y));
  cairo_pattern_set_matrix(pattern, &m);
  // Takes single source pixels, so neighbours outside the block do not bleed in at the edges when
  // scaling.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);

  cairo_t* cr = dst->cr.get();
  // Save and restore undo the clip and the source, so the remembered colour needs no reset here.
  cairo_save(cr);
  cairo_new_path(cr);
  // The size is the difference of the clamped edges, not a clamped width, so the far edge stays
  // right when the near one is moved.
  cairo_rectangle(cr, ClampCoordinate(x), ClampCoordinate(y),
                  ClampCoordinate(std::int64_t(x) + width) - ClampCoordinate(x),
                  ClampCoordinate(std::int64_t(y) + height) - ClampCoordinate(y));
  cairo_clip(cr);
  cairo_set_source(cr, pattern);
  if (blend.SourceConstantAlpha == 255) {
    cairo_paint(cr);
  } else {
    // The constant multiplies whatever alpha the source has: 128 gives about 0.5.
    cairo_paint_with_alpha(cr, blend.SourceConstantAlpha / 255.0);
  }
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  return TRUE;
}

COLORREF GetPixel(HDC dcHandle, int x, int y) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc || x < 0 || y < 0 || x >= dc->width || y >= dc->height) return CLR_INVALID;
  const std::uint32_t pixel = ReadPixel(dc->target, x, y);
  // COLORREF keeps red in the low byte, so the pixel 0x112233 comes back as 0x332211.
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// The size is that of the context asked about, while depth, planes and resolution are fixed. An
// unknown handle or index gives 0.
int GetDeviceCaps(HDC dcHandle, int index) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return 0;
  switch (index) {
    case HORZRES: return dc->width;
    case VERTRES: return dc->height;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}
