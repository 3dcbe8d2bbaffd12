/*
 * Brings a screen's private copies up to date with the shared tables, so drawing can go on after
 * stateMutex is released, and hands out cached brushes and pens. The getters create an object on
 * first request and keep ownership in the screen, so callers must not delete what they receive.
 */
#include "scope/screen_copies.h"

#include <cstdint>
#include <mutex>

#include "config/palette.h"
#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "scope/scope_screen.h"
#include "state/shared_state.h"
#include "state/thl_display.h"
#include "state/unread_light_status.h"

namespace {

constexpr std::uint64_t kDashedBit = std::uint64_t{1} << 63;

// Colour 0x0000FF at width 2 gives 0xFF02. Only the low 8 bits of the width are kept, so widths
// must stay within 0..255 to be distinct; bit 63 stays free for kDashedBit.
std::uint64_t PenKey(COLORREF colour, int width) {
  return (static_cast<std::uint64_t>(colour) << 8) | static_cast<std::uint8_t>(width);
}

}  // namespace

// Takes no lock itself; RefreshScreenForBars calls it with stateMutex held.
void RefreshScreenCopies(ScopeScreen& screen) {
  if (screen.copyCounter == changeCounter) return;
  screen.barCopy = barTable;
  screen.relAnchorCopy = relAnchors;
  screen.leadOnLineCopy = leadOnLines;
  screen.thlDisplayCopy = thlDisplayRunways;
  screen.thlRefusedCopy = refusedThlLights;
  screen.unreadStatusCopy = lightStatusUnread;
  screen.copyCounter = changeCounter;
}

BarDrawCopies RefreshScreenForBars(ScopeScreen& screen) {
  // The returned copies are built before this lock is released, so they match the tables copied
  // above.
  std::lock_guard<std::mutex> lock(stateMutex);
  RefreshScreenCopies(screen);
  RefreshScreenStyle(screen);
  return {barClaims, barClaimOwners, manualOnBars, minZoom};
}

std::unordered_map<std::string, bool> CopyBarClaims() {
  std::lock_guard<std::mutex> lock(stateMutex);
  return barClaims;
}

void RefreshScreenStyle(ScopeScreen& screen) {
  screen.paletteCopy = lightPalette;
  // Read as an index later: a style from settings outside the table is the
  // default circle, never an index beyond it.
  screen.barStyleCopy = DrawnBarStyle(barStyle.load());
  // Brushes handed out earlier are invalid once the generation moves. Pens stay, being keyed by
  // their colour.
  if (paletteGeneration == screen.paletteGenerationSeen) return;
  screen.paletteGenerationSeen = paletteGeneration;
  for (const auto& [colour, brush] : screen.brushCache)
    if (brush) DeleteObject(brush);
  screen.brushCache.clear();
}

HBRUSH GetSolidBrush(ScopeScreen& screen, COLORREF colour) {
  auto [it, added] = screen.brushCache.try_emplace(colour, nullptr);
  if (added) it->second = CreateSolidBrush(colour);
  return it->second;
}

HPEN GetSolidPen(ScopeScreen& screen, COLORREF colour, int width) {
  auto [it, added] = screen.penCache.try_emplace(PenKey(colour, width), nullptr);
  if (added) it->second = CreatePen(PS_SOLID, width, colour);
  return it->second;
}

HPEN GetDashedPen(ScopeScreen& screen, COLORREF colour, int width) {
  auto [it, added] = screen.penCache.try_emplace(PenKey(colour, width) | kDashedBit, nullptr);
  if (added) {
    const LOGBRUSH brush{BS_SOLID, colour, 0};
    // A geometric pen, because CreatePen draws dashes only up to width 1.
    it->second = ExtCreatePen(PS_GEOMETRIC | PS_DASH, static_cast<DWORD>(width), &brush, 0, nullptr);
  }
  return it->second;
}
