// The cached radar image of a screen, kept while an FTG route is previewed or
// built so the window procedure can restore the radar picture with one blit.
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// At the end of the before-tags refresh: while ftgPreviewShown or
// ftgRouteBuildMode is set and the radar area is not empty, copies the area
// from `dc` into the screen's image, making its memory context once and its
// bitmap again only when the area's size changed; valid says whether the copy
// succeeded. In every other case the image is marked invalid. Host thread.
void UpdateCachedRadarImage(ScopeScreen& screen, HDC dc);
