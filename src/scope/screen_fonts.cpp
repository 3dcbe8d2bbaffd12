/*
 * Creates the GDI fonts and the outline pen that a screen keeps and draws with.
 */
#include "scope/screen_fonts.h"

#include "platform/gdi/gdi.h"
#include "scope/scope_screen.h"

namespace {

// A positive height asks GDI for that cell height, internal leading included.
HFONT Tahoma(int height, int weight) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "Tahoma");
}

}  // namespace

void EnsureScreenFonts(ScopeScreen& screen) {
  // A set fontNormal13 stands for the whole group, so later calls return here.
  if (screen.fontNormal13) return;
  screen.fontNormal13 = Tahoma(13, FW_NORMAL);
  screen.fontBold13 = Tahoma(13, FW_BOLD);
  screen.fontBold11 = Tahoma(11, FW_BOLD);
  screen.fontBold14 = Tahoma(14, FW_BOLD);
  screen.fontBold16 = Tahoma(16, FW_BOLD);
  screen.outlinePen = CreatePen(PS_SOLID, 1, RGB(28, 30, 34));
}
