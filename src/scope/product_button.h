// The product button: a small movable box on every radar screen labelled
// "Varnoke" and the number of stop-bar claims this controller holds (at
// inactive airports too), with a status square (token and connection) and a
// yellow "LVP" badge while LVP is in force. A click opens the menu panel, a
// drag moves it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Screen-object type of the button; its id is "vrn".
inline constexpr int kProductButtonObject = 7002;

// Where the button was drawn last: its left and top are the settings btn_x
// and btn_y, its drawn width is kept here for the popup closing.
struct ProductButtonPlace {
  std::atomic<std::int32_t> width{86};  // the narrowest button, until it is drawn
};
extern ProductButtonPlace buttonPos;

// The button's rectangle as drawn last: (btn_x, btn_y, + width, + 18).
RECT ProductButtonRect();

// The number the button shows: the claims copy's entries that are this
// controller's, and this controller's bar claims at inactive airports
// (ListMyClaims). Caller holds stateMutex.
long CountButtonClaims(const std::unordered_map<std::string, bool>& claims);

// Draws the button at (btn_x, btn_y), or 12 px right of and 38 px below the
// radar area's corner while those are -1, clamped into the radar area, and
// stores the drawn place back. `claims` is the caller's copy of barClaims.
// With `registerObjects` (and the screen's overlayOnly clear) registers
// object 7002 "vrn", movable. Host thread; takes stateMutex briefly, so the
// caller must not hold it.
void DrawProductButton(ScopeScreen& screen, HDC dc,
                       const std::unordered_map<std::string, bool>& claims, bool registerObjects);
