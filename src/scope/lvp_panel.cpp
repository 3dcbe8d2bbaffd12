/*
 * Paints the low-visibility panel, one row per airport with a bar claim, and closes it when no
 * airport is left. The airports and light state are copied under stateMutex, and all drawing works
 * on the copies after its release. Clicks arrive through the screen objects registered while
 * painting, whose rectangles must therefore match what is drawn.
 */
#include "scope/lvp_panel.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "scope/panel_paint.h"
#include "scope/scope_screen.h"
#include "scope/screen_object_types.h"
#include "state/keys.h"
#include "state/lvp.h"
#include "state/shared_state.h"

bool lvpPanelOpen = false;
RECT lvpPanelRect{0, 0, 0, 0};
// A negative coordinate means not dragged; x and y are tested separately.
POINT lvpPanelPos{-1, -1};

namespace {

constexpr int kLvpWidth = 150;
constexpr int kLvpRowHeight = 18;
constexpr COLORREF kLvpClose = RGB(230, 150, 150);
constexpr COLORREF kLvpOn = RGB(255, 221, 0);

// The panel's top-left corner: where it was dragged, or just below the
// product button (above it when there is no room), inside the radar area.
POINT LvpPanelCorner(const RECT& radar, int height) {
  const int wantedX = lvpPanelPos.x >= 0 ? lvpPanelPos.x : btn_x.load();
  // The left edge is applied last, so in a radar area narrower than the panel the left side stays
  // visible and the right side is cut off.
  const int x = std::max<int>(radar.left, std::min<int>(wantedX, radar.right - kLvpWidth));
  int y = 0;
  if (lvpPanelPos.y < 0) {
    y = btn_y.load() + 21;
    // With the button at y 500, a height of 58 and a radar bottom of 520, the panel would end at
    // 579, so it moves above the button to 500 - 58 - 3 = 439. If that is above the radar's top,
    // it goes to the bottom edge instead.
    if (y + height > radar.bottom) {
      y = btn_y.load() - height - 3;
      if (y < radar.top) y = std::max<int>(radar.top, radar.bottom - height);
    }
  } else {
    y = std::max<int>(radar.top, std::min<int>(lvpPanelPos.y, radar.bottom - height));
  }
  return POINT{x, y};
}

void DrawLvpText(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

void DrawLvpPanel(ScopeScreen& screen, HDC dc, bool registerObjects) {
  if (!lvpPanelOpen) return;
  std::vector<std::string> airports;
  LightStateSnapshot lvp;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    airports = ListBarClaimAirports();
    CopyLightState(lvp);
  }
  // The last claim ended while the panel was open.
  if (airports.empty()) {
    lvpPanelOpen = false;
    return;
  }

  // The 22 is the 20 px above the first row plus 2 px below the last: two airports give 58.
  const int height = kLvpRowHeight * static_cast<int>(airports.size()) + 22;
  const POINT corner = LvpPanelCorner(screen.GetRadarArea(), height);
  const int x = corner.x, y = corner.y;
  lvpPanelRect = RECT{x, y, x + kLvpWidth, y + height};

  FillArea(dc, lvpPanelRect, kPanelBackground);
  DrawFrame(dc, lvpPanelRect, kPanelBorder);
  FillArea(dc, RECT{x + 1, y + 1, x + kLvpWidth - 1, y + 18}, kPanelTitleBar);
  HGDIOBJ oldFont = screen.fontBold13 ? SelectObject(dc, screen.fontBold13) : nullptr;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kPanelText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  DrawLvpText(dc, x + 8, y + 3, "LOW VISIBILITY", kPanelText);
  DrawLvpText(dc, x + 136, y + 3, "X", kLvpClose);
  if (registerObjects) {
    // The drag area ends 2 px before the close box begins, so the two never overlap.
    screen.RegisterScreenObject(kWindowHandle, "lvpdrag", RECT{x, y, x + 130, y + 18}, true);
    screen.RegisterScreenObject(kCommand, "lvpclose", RECT{x + 132, y + 1, x + 149, y + 18}, false);
  }

  if (screen.fontNormal13) SelectObject(dc, screen.fontNormal13);
  int row = y + 20;
  for (const std::string& airport : airports) {
    const bool on = IsLvpOn(lvp.lvp, airport, lvp.activeAirports, lvp.lvpAirports);
    DrawLvpText(dc, x + 12, row + 2, airport, on ? kLvpOn : kPanelText);
    // Right alignment ends "on" and "off" at the same column; the next airport name needs left
    // alignment back.
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    DrawLvpText(dc, x + 140, row + 2, on ? "on" : "off", kPanelGrey);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    if (registerObjects)
      screen.RegisterScreenObject(kCommand, MakeCompositeKey("lvpap", airport), RECT{x + 1, row, x + 149, row + 18},
                                  false);
    row += kLvpRowHeight;
  }

  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}
