/*
 * Passes clickable areas to the host and, at the end of the screen's life, frees the GDI objects
 * it gathered, whether made as fonts, cached on demand or held for the radar image.
 */
#include "scope/scope_screen.h"

#include "platform/gdi/gdi.h"

void ScopeScreen::RegisterScreenObject(int type, const std::string& id, RECT area, bool movable) {
  if (overlayOnly) return;
  AddScreenObject(type, id.c_str(), area, movable, "");
}

ScopeScreen::~ScopeScreen() {
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(fontNormal13), static_cast<HGDIOBJ>(fontBold13),
                         static_cast<HGDIOBJ>(fontBold11), static_cast<HGDIOBJ>(fontBold14),
                         static_cast<HGDIOBJ>(fontBold16), static_cast<HGDIOBJ>(outlinePen)})
    if (object) DeleteObject(object);
  // A brush or pen that could not be created stays cached as null, hence the test.
  for (const auto& [colour, brush] : brushCache)
    if (brush) DeleteObject(brush);
  for (const auto& [key, pen] : penCache)
    if (pen) DeleteObject(pen);
  // The context first: it lets go of the bitmap, which can then be freed.
  if (cachedRadarImage.dc) DeleteDC(cachedRadarImage.dc);
  if (cachedRadarImage.bitmap) DeleteObject(cachedRadarImage.bitmap);
}
