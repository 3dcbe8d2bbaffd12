// The stop bars, IHPs, no-entry and apron bars, REL rows and lead-on
// indicators, drawn from the screen's table copies.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// The colour an out-of-service light is drawn in: the palette's INOP entry
// for the screen's bar style. Host thread.
COLORREF InopColour(const ScopeScreen& screen);

// The grey of the dashes a bar whose light state is not known yet is drawn
// in, whatever the style and palette.
inline constexpr COLORREF kUnknownBarColour = RGB(176, 176, 184);

// Draws every bar of the screen's copies with the caller's copies of
// barClaims, barClaimOwners and manualOnBars; a bar of an airport whose light
// status is not read yet as grey dashes; nothing while the view is wider
// than `minZoomNm` (0: no limit). Host thread; the caller must not hold
// stateMutex.
void DrawStopBars(ScopeScreen& screen, HDC dc, const std::unordered_map<std::string, bool>& claims,
                  const std::unordered_map<std::string, std::string>& owners,
                  const std::unordered_set<std::string>& manualOn, std::int32_t minZoomNm);
