/*
 * Keeps a copy of the radar area's pixels in a memory bitmap that stays selected into its own
 * context. The context is made once and reused, and the bitmap is replaced when the area changes
 * size.
 */
#include "scope/screen_image.h"

#include "platform/gdi/gdi.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"

namespace {

// Frees the image's bitmap. The context's own bitmap goes back in first: a
// bitmap still selected cannot be freed and would leak.
void DropBitmap(CachedRadarImage& image) {
  if (image.dcOwnBitmap) SelectObject(image.dc, image.dcOwnBitmap);
  DeleteObject(image.bitmap);
  image.bitmap = nullptr;
  image.dcOwnBitmap = nullptr;
  image.width = image.height = 0;
}

}  // namespace

void UpdateCachedRadarImage(ScopeScreen& screen, HDC dc) {
  CachedRadarImage& image = screen.cachedRadarImage;
  // Cleared first, so that each early return below leaves the image marked invalid.
  image.valid = false;
  if (!ftgPreviewShown && !ftgRouteBuildMode) return;
  const RECT area = screen.GetRadarArea();
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return;

  if (!image.dc) image.dc = CreateCompatibleDC(dc);
  if (!image.dc) return;
  if (image.bitmap && (image.width != width || image.height != height)) DropBitmap(image);
  if (!image.bitmap) {
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (!bitmap) return;
    HGDIOBJ own = SelectObject(image.dc, bitmap);
    if (!own) {
      DeleteObject(bitmap);
      return;
    }
    // Stored only once the selection has succeeded, so a bitmap held here comes with the context's
    // own one to put back.
    image.bitmap = bitmap;
    image.dcOwnBitmap = own;
    image.width = width;
    image.height = height;
  }
  image.valid = BitBlt(image.dc, 0, 0, width, height, dc, area.left, area.top, SRCCOPY) != FALSE;
  image.rect = area;
}
