/*
 * Draws the button from a snapshot: token, LVP and claim count are read under one lock, then the
 * text is measured, the box sized and clamped, and everything painted without the lock. The final
 * place goes into btn_x, btn_y and buttonPos.width, from which ProductButtonRect rebuilds the
 * rectangle for hit tests between draws.
 */
#include "scope/product_button.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "scope/panel_paint.h"
#include "scope/scope_screen.h"
#include "state/claims.h"
#include "state/lvp.h"
#include "state/shared_state.h"

ProductButtonPlace buttonPos;

namespace {

constexpr int kButtonHeight = 18;
constexpr int kButtonMinWidth = 86;
constexpr COLORREF kButtonText = RGB(208, 214, 222);
constexpr COLORREF kConnected = RGB(70, 200, 130);
constexpr COLORREF kNotConnected = RGB(220, 170, 70);
constexpr COLORREF kNoToken = RGB(130, 136, 144);
constexpr COLORREF kLvpBadge = RGB(255, 221, 0);

// LVP in force at any airport: declared by this scope, flagged by the
// service's map, or served on the field by the service (also at an airport
// known only from its field list). Caller holds stateMutex.
bool AnyLvpInForce() {
  // The airport lists can differ, so each is walked; the first hit ends the search.
  for (const std::string& airport : lvpAirports)
    if (IsLvpOnAt(airport)) return true;
  for (const auto& [airport, on] : lvpState.lvpReported)
    if (IsLvpOnAt(airport)) return true;
  for (const auto& [airport, request] : lvpState.lvpStates)
    if (request.on) return true;
  return false;
}

}  // namespace

// ListMyClaims also yields other kinds, so only "bar" entries count; in the map an entry counts
// when its value is true. Two held and three true show as 5.
long CountButtonClaims(const std::unordered_map<std::string, bool>& claims) {
  const std::vector<ClaimEntry> held = ListMyClaims();
  return static_cast<long>(std::count_if(held.begin(), held.end(), [](const ClaimEntry& c) { return c.kind == "bar"; }) +
                           std::count_if(claims.begin(), claims.end(), [](const auto& c) { return c.second; }));
}

RECT ProductButtonRect() {
  const int left = btn_x.load(), top = btn_y.load();
  return RECT{left, top, left + buttonPos.width.load(), top + kButtonHeight};
}

void DrawProductButton(ScopeScreen& screen, HDC dc,
                       const std::unordered_map<std::string, bool>& claims, bool registerObjects) {
  bool hasToken = false;
  bool lvp = false;
  long held = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    hasToken = !authToken.empty();
    lvp = AnyLvpInForce();
    held = CountButtonClaims(claims);
  }
  const std::string text = held < 1 ? std::string("Varnoke") : "Varnoke " + std::to_string(held);

  const SIZE textSize = MeasureText(dc, screen.fontNormal13, text, SIZE{60, 13});
  const int lvpWidth = lvp ? MeasureText(dc, screen.fontBold11, "LVP", SIZE{23, 11}).cx : 0;
  // With text 60 wide and no LVP, 60 + 6 + 17 = 83 is raised to 86. With a 23 wide badge, 60 + 37
  // + 17 = 114: the badge spans 83 to 106 and the strip starts at 109.
  const int extra = lvp ? lvpWidth + 14 : 6;
  const int width = std::max<int>(textSize.cx + extra + 17, kButtonMinWidth);

  const RECT radar = screen.GetRadarArea();
  int left = btn_x.load(), top = btn_y.load();
  // One negative coordinate is enough to reset both to the default corner.
  if (left < 0 || top < 0) {
    left = radar.left + 12;
    top = radar.top + 38;
  }
  // The outer max wins when the radar area is smaller than the button, which then keeps its left
  // and top edges inside.
  left = std::max<int>(radar.left, std::min<int>(left, radar.right - width));
  top = std::max<int>(radar.top, std::min<int>(top, radar.bottom - kButtonHeight));
  btn_x.store(left);
  btn_y.store(top);
  buttonPos.width.store(width);

  const RECT box{left, top, left + width, top + kButtonHeight};
  FillArea(dc, box, kPanelBackground);
  DrawFrame(dc, box, kPanelBorder);

  // A missing token outranks the connection state, so the square is grey even while the server is
  // reachable.
  const COLORREF status = !hasToken ? kNoToken : serverReachable.load() ? kConnected : kNotConnected;
  FillArea(dc, RECT{left + 7, top + 7, left + 12, top + 12}, status);

  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kButtonText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  HGDIOBJ oldFont = screen.fontNormal13 ? SelectObject(dc, screen.fontNormal13) : nullptr;
  TextOutA(dc, left + 17, top + 2, text.c_str(), static_cast<int>(text.size()));
  if (lvp) {
    // oldFont must hold the font the context came with: it is taken here only if the normal font
    // was not selected before.
    if (screen.fontBold11) {
      HGDIOBJ previous = SelectObject(dc, screen.fontBold11);
      if (!oldFont) oldFont = previous;
    }
    SetTextColor(dc, kLvpBadge);
    TextOutA(dc, left + textSize.cx + 23, top + 3, "LVP", 3);
    FillArea(dc, RECT{left + width - 5, top + 1, left + width - 1, top + 17}, kLvpBadge);
  }
  if (oldFont) SelectObject(dc, oldFont);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);

  if (registerObjects) screen.RegisterScreenObject(kProductButtonObject, "vrn", box, true);
}
