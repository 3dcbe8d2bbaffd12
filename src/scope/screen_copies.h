// Each screen draws from its own copies of the shared lighting tables and of
// the palette, so drawing never holds stateMutex and never sees a table
// change half way; and it caches solid brushes and pens by colour, because
// the lights select the same few colours many times per refresh.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Copies barTable, relAnchors, leadOnLines, thlDisplayRunways,
// refusedThlLights and lightStatusUnread into the screen when changeCounter
// moved since the last copy. Caller holds stateMutex.
void RefreshScreenCopies(ScopeScreen& screen);

// Copies lightPalette and the bar style (anything outside 0..6 counts as 1)
// into the screen; when paletteGeneration moved, deletes the cached brushes.
// Caller holds stateMutex.
void RefreshScreenStyle(ScopeScreen& screen);

// The shared tables a picture of the stop bars needs besides the screen's own
// copies, taken in the same locked look.
struct BarDrawCopies {
  std::unordered_map<std::string, bool> claims;        // barClaims
  std::unordered_map<std::string, std::string> owners;  // barClaimOwners
  std::unordered_set<std::string> manualOn;             // manualOnBars
  std::int32_t zoom = 0;                                // minZoom
};

// Takes stateMutex once: refreshes the screen's copies and style and answers
// the rest of what the bars are drawn from.
BarDrawCopies RefreshScreenForBars(ScopeScreen& screen);

// A copy of barClaims, for the panels. Takes stateMutex.
std::unordered_map<std::string, bool> CopyBarClaims();

// The screen's cached brush or pen of that colour (and width), made on the
// first request; the screen owns it, the caller never deletes it. A failed
// creation is cached as null like any other handle. Host thread; no lock.
HBRUSH GetSolidBrush(ScopeScreen& screen, COLORREF colour);
HPEN GetSolidPen(ScopeScreen& screen, COLORREF colour, int width);
HPEN GetDashedPen(ScopeScreen& screen, COLORREF colour, int width);
