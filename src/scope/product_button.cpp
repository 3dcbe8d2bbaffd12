#include "scope/product_button.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "scope/scope_screen.h"
#include "state/lvp.h"
#include "state/shared_state.h"

ProductButtonPlace buttonPos;

namespace {

constexpr int kHeight = 18;
constexpr int kMinWidth = 86;
constexpr COLORREF kBackground = RGB(52, 52, 54);
constexpr COLORREF kBorder = RGB(110, 110, 114);
constexpr COLORREF kText = RGB(208, 214, 222);
constexpr COLORREF kConnected = RGB(70, 200, 130);
constexpr COLORREF kNotConnected = RGB(220, 170, 70);
constexpr COLORREF kNoToken = RGB(130, 136, 144);
constexpr COLORREF kLvpBadge = RGB(255, 221, 0);

// LVP in force at any airport: declared by this scope or served on the
// field. Caller holds stateMutex.
bool AnyLvpInForce() {
  for (const std::string& airport : lvpAirports)
    if (IsLvpOnAt(airport)) return true;
  for (const auto& [airport, request] : lvpState.lvpStates)
    if (request.on) return true;
  return false;
}

SIZE TextSize(HDC dc, HFONT font, const char* text, SIZE fallback) {
  if (!font) return fallback;
  HGDIOBJ before = SelectObject(dc, font);
  SIZE size{0, 0};
  if (!GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size) ||
      size.cx <= 0)
    size = fallback;
  SelectObject(dc, before);
  return size;
}

void Fill(HDC dc, RECT area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

}  // namespace

RECT ProductButtonRect() {
  const int left = btn_x.load(), top = btn_y.load();
  return RECT{left, top, left + buttonPos.width.load(), top + kHeight};
}

void DrawProductButton(ScopeScreen& screen, HDC dc,
                       const std::unordered_map<std::string, bool>& claims, bool registerObjects) {
  bool hasToken = false;
  bool lvp = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    hasToken = !authToken.empty();
    lvp = AnyLvpInForce();
  }

  const auto held = std::count_if(claims.begin(), claims.end(), [](const auto& c) { return c.second; });
  const std::string label = held < 1 ? std::string("Varnoke") : "Varnoke " + std::to_string(held);
  const char* text = label.c_str();

  const SIZE textSize = TextSize(dc, screen.fontNormal13, text, SIZE{60, 13});
  const int lvpWidth = lvp ? TextSize(dc, screen.fontBold11, "LVP", SIZE{23, 11}).cx : 0;
  const int extra = lvp ? lvpWidth + 14 : 6;
  const int width = std::max<int>(textSize.cx + extra + 17, kMinWidth);

  const RECT radar = screen.GetRadarArea();
  int left = btn_x.load(), top = btn_y.load();
  if (left < 0 || top < 0) {
    left = radar.left + 12;
    top = radar.top + 38;
  }
  left = std::max<int>(radar.left, std::min<int>(left, radar.right - width));
  top = std::max<int>(radar.top, std::min<int>(top, radar.bottom - kHeight));
  btn_x.store(left);
  btn_y.store(top);
  buttonPos.width.store(width);

  const RECT box{left, top, left + width, top + kHeight};
  Fill(dc, box, kBackground);
  HPEN border = CreatePen(PS_SOLID, 1, kBorder);
  HGDIOBJ oldPen = SelectObject(dc, border);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, box.left, box.top, box.right, box.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(border);

  const COLORREF status = !hasToken ? kNoToken : serverReachable.load() ? kConnected : kNotConnected;
  Fill(dc, RECT{left + 7, top + 7, left + 12, top + 12}, status);

  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  HGDIOBJ oldFont = screen.fontNormal13 ? SelectObject(dc, screen.fontNormal13) : nullptr;
  TextOutA(dc, left + 17, top + 2, text, static_cast<int>(std::strlen(text)));
  if (lvp) {
    if (screen.fontBold11) SelectObject(dc, screen.fontBold11);
    SetTextColor(dc, kLvpBadge);
    TextOutA(dc, left + textSize.cx + 23, top + 3, "LVP", 3);
    Fill(dc, RECT{left + width - 5, top + 1, left + width - 1, top + 17}, kLvpBadge);
  }
  if (oldFont) SelectObject(dc, oldFont);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);

  if (registerObjects) screen.RegisterScreenObject(kProductButtonObject, "vrn", box, true);
}
