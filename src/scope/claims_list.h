// The claims list, the scrolling lower part of the menu panel: per active
// airport its runways with BAR, THL and REL boxes that claim and release,
// then the claims this controller still holds at airports no longer active.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "scope/menu_rows.h"

class ScopeScreen;

// The airports whose runway rows are shown ("ap" toggles them); every
// airport starts collapsed. Host thread only.
extern std::set<std::string> expandedClaimAirports;

// The list's rows, in order: each active airport with bars (its title, and
// when expanded the column headers and its runways), a note when there is
// none, then the claims held at inactive airports.
std::vector<MenuRow> BuildClaimsListRows(const ClaimsView& view);

// Draws a runway row or a held-at-inactive row at `top` of a panel from
// `left` to `right`, with its boxes; with `registerObjects` (and overlayOnly
// clear) registers each box's click area. Host thread; no lock.
void DrawClaimRow(ScopeScreen& screen, HDC dc, const MenuRow& row, int left, int right, int top,
                  bool registerObjects);
