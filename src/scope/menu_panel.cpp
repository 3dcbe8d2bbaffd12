/*
 * Draws the settings and claims menu and records where it stood. Each draw copies the shared state
 * into one snapshot, has the row builders turn it into rows, marks the pinned ones and cuts the
 * claims part to the scrolled window; only then is the panel measured and placed, since its size
 * follows from the rows that are left. The rows are painted from top to bottom, and those with a
 * command id become clickable objects when registration is asked for. menuOpen, menuScroll and
 * openMenuSections steer the next draw, while menuRect is its result.
 */
#include "scope/menu_panel.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "scope/claims_list.h"
#include "scope/ftg_overlay.h"
#include "scope/lead_on_windows.h"
#include "scope/menu_rows.h"
#include "scope/panel_paint.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "scope/screen_object_types.h"
#include "state/claims.h"
#include "state/geometry.h"
#include "state/lvp.h"
#include "state/shared_state.h"

bool menuOpen = false;
RECT menuRect{0, 0, 0, 0};
int menuScroll = 0;
std::set<std::string> openMenuSections;

namespace {

// Used for the row step, the click areas and the panel's height alike. The text offsets and the
// separator's 9 px are fitted to it, so they have to change together.
constexpr int kMenuRowHeight = 18;
constexpr int kMenuMinWidth = 226;

// Copies what the rows show: the shared tables under one short hold of
// stateMutex, the settings (atomics and host-thread values) without it.
MenuSnapshot TakeMenuSnapshot(ScopeScreen& screen, const std::unordered_map<std::string, bool>& claims) {
  MenuSnapshot s;
  ClaimsView& view = s.claims;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Called with stateMutex held and before the runway lists below, which read screen.barCopy
    // once the lock is released.
    RefreshScreenCopies(screen);
    view.activeAirports = activeAirports;
    view.barOwners = barClaimOwners;
    view.thlClaims = thlClaims;
    view.thlOwners = thlClaimOwners;
    view.relClaims = relClaims;
    view.relOwners = relClaimOwners;
    view.heldInactive = ListMyClaims();
    s.autoMode = autoMode;
    s.autoModeTime = autoMode_time;
    s.showVrnTags = showVrnTags;
    s.hasToken = !authToken.empty();
    s.lvpAirports = ListBarClaimAirports();
    CopyLightState(s.lvp);
    // Extra rows the service configures for this scope (empty until it does).
    s.serviceRows = esConfig.menu;
    s.miniWindows = leadOnMiniWindows.size();
    s.deviceLinkShortCode = deviceLinkShortCode;
  }
  view.barClaims = claims;
  view.expanded = expandedClaimAirports;
  // Works on copies, so it needs no lock. An active airport gets an entry even when no runway is
  // found for it.
  for (const std::string& airport : view.activeAirports)
    view.runways[airport] = ListAirportBarRunways(screen.barCopy, airport);

  s.ftgPanelOpen = ftgPanelOpen;
  s.openSections = openMenuSections;
  s.barStyle = barStyle.load();
  s.barSize = barSize.load();
  s.cat23OnlyInLvp = cat23OnlyInLvp.load();
  s.apronDim = apronDim.load();
  s.hideNoentry = hideNoentry.load();
  s.hideUnclaimedBars = hideUnclaimedBars.load();
  s.hideIhp = hideIhp.load();
  s.hideUnclaimedIhp = hideUnclaimedIhp.load();
  s.ihpDisplay = ihpDisplay.load();
  s.ihpSize = ihpSize.load();
  s.thlHorizon = thlEngine.horizon;
  s.thlSound = thlSound.load();
  s.relCantic = relEngine.relCantic;
  s.relAirborne = relEngine.relAirborne;
  s.relDepSpd = relEngine.relDepSpd;
  s.relArrWin = relEngine.relArrWin;
  s.relShow = relShow.load();
  s.leadShow = leadShow.load();
  s.leadAuto = leadAuto.load();
  s.leadOffMode = leadOffMode.load();
  s.leadMiniSec = leadMiniSec.load();
  // A start tick of 0 stands for no sign-in under way.
  s.deviceLinkRunning = deviceLinkStartTick.load() != 0;
  return s;
}

// Whether the row is drawn as a label on the left and a value on the right.
bool HasLabelAndValue(const MenuRow& row) {
  // These are the kinds that DrawMenuRow paints in its default branch, with the value
  // right-aligned. The other kinds have their own layout and do not count towards the panel's
  // width.
  switch (row.kind) {
    case kMenuPlain:
    case kMenuSetting:
    case kMenuGroupTitle:
    case kMenuNote:
      return !row.value.empty();
    default:
      return false;
  }
}

// Where a row's label starts, from the panel's left edge.
int LabelIndent(const MenuRow& row) { return row.kind == kMenuSetting ? 20 : 8; }

// 226 px, or as wide as the widest row needs for its label and its value
// side by side with 8 px between them: the stand-in font for "Tahoma" is
// wider than the platform's, and a pinned value grows by " (vACC)".
int MenuPanelWidth(ScopeScreen& screen, HDC dc, const std::vector<MenuRow>& rows) {
  int width = kMenuMinWidth;
  for (const MenuRow& row : rows) {
    if (!HasLabelAndValue(row)) continue;
    // Measured in the fonts DrawMenuRow paints with; if the two differ, label and value can
    // overlap.
    HFONT labelFont = row.kind == kMenuGroupTitle ? screen.fontBold13 : screen.fontNormal13;
    const int label = MeasureText(dc, labelFont, row.label, SIZE{0, 0}).cx;
    const int value = MeasureText(dc, screen.fontNormal13, row.value, SIZE{0, 0}).cx;
    // A setting with a 150 px label and a 70 px value needs 20 + 150 + 8 + 70 + 8 = 256 px and so
    // widens the panel.
    width = std::max(width, LabelIndent(row) + label + 8 + value + 8);
  }
  return width;
}

// Below the button; above it when there is no room below; pushed up from
// the radar area's bottom when neither fits, never above its top.
RECT MenuPanelPlace(const RECT& radar, int width, int height) {
  // The left edge wins: a panel wider than the radar area starts at its left and runs over on the
  // right.
  const int x = std::max<int>(radar.left, std::min<int>(btn_x.load(), radar.right - width));
  int y = btn_y.load() + 21;
  if (y + height > radar.bottom) {
    // With the area's bottom at 1000, the button at y 900 and a 200 px menu, 921 + 200 runs over,
    // so the panel starts at 900 - 200 - 3 = 697.
    y = btn_y.load() - height - 3;
    // With the area from 0 to 1000, the button at 100 and a height of 950, neither side fits and
    // the panel starts at 1000 - 950 = 50.
    if (y < radar.top) y = std::max<int>(radar.top, radar.bottom - height);
  }
  return RECT{x, y, x + width, y + height};
}

// Uses the alignment currently set in dc, so x is the left edge, centre or right edge of the text
// depending on the caller.
void DrawMenuText(HDC dc, int x, int y, const std::string& text) {
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// A missing font leaves the one selected before in place.
void SelectFont(HDC dc, HFONT font) {
  if (font) SelectObject(dc, font);
}

// A branch that breaks reaches the shared registration at the end; one that returns skips it.
// Branches that change the alignment set it back to left, because the next row counts on it.
void DrawMenuRow(ScopeScreen& screen, HDC dc, const MenuRow& row, const RECT& panel, int top, bool registerObjects) {
  const int x = panel.left;
  const int width = panel.right - panel.left;
  // One pixel in from each side, so that a group title's fill does not paint over the panel's
  // frame, which is drawn first.
  const RECT click{x + 1, top, x + width - 1, top + kMenuRowHeight};
  switch (row.kind) {
    case kMenuSeparator:
      DrawLine(dc, POINT{x + 6, top + 9}, POINT{x + width - 6, top + 9}, kPanelBorder);
      return;
    case kMenuSection:
      SelectFont(dc, screen.fontBold11);
      SetTextColor(dc, kPanelGrey);
      // In a section header barMine means open.
      DrawMenuText(dc, x + 8, top + 4, row.barMine ? "v" : ">");
      DrawMenuText(dc, x + 18, top + 4, row.label);
      break;
    case kMenuScrollUp:
    case kMenuScrollDown:
      SelectFont(dc, screen.fontNormal13);
      SetTextColor(dc, row.colour);
      SetTextAlign(dc, TA_CENTER | TA_TOP);
      DrawMenuText(dc, x + width / 2, top + 2, row.label);
      SetTextAlign(dc, TA_LEFT | TA_TOP);
      break;
    case kMenuColumnHeaders:
      SelectFont(dc, screen.fontBold11);
      SetTextColor(dc, kPanelGrey);
      DrawMenuText(dc, x + width - 89, top + 4, "BAR");
      DrawMenuText(dc, x + width - 59, top + 4, "THL");
      DrawMenuText(dc, x + width - 29, top + 4, "REL");
      return;
    case kMenuClaimRow:
    case kMenuHeldInactive:
      // Gets registerObjects passed on, because a claim row returns before the shared registration
      // below.
      DrawClaimRow(screen, dc, row, x, x + width, top, registerObjects);
      return;
    default:
      if (row.kind == kMenuGroupTitle) FillArea(dc, click, kPanelTitleBar);
      SelectFont(dc, row.kind == kMenuGroupTitle ? screen.fontBold13 : screen.fontNormal13);
      SetTextColor(dc, row.colour);
      DrawMenuText(dc, x + LabelIndent(row), top + 2, row.label);
      if (!row.value.empty()) {
        SelectFont(dc, screen.fontNormal13);
        SetTextColor(dc, kPanelGrey);
        SetTextAlign(dc, TA_RIGHT | TA_TOP);
        DrawMenuText(dc, x + width - 8, top + 2, row.value);
        SetTextAlign(dc, TA_LEFT | TA_TOP);
      }
      break;
  }
  if (registerObjects && !row.id.empty()) screen.RegisterScreenObject(kCommand, row.id, click, false);
}

}  // namespace

void DrawMenuPanel(ScopeScreen& screen, HDC dc, const std::unordered_map<std::string, bool>& claims,
                   bool registerObjects) {
  if (!menuOpen) return;
  const MenuSnapshot snapshot = TakeMenuSnapshot(screen, claims);
  std::vector<MenuRow> rows = BuildFixedMenuRows(snapshot);
  // Counted before the claims are appended: SelectVisibleRows keeps this many rows in place and
  // scrolls the rest.
  const std::size_t fixed = rows.size();
  std::vector<MenuRow> list = BuildClaimsListRows(snapshot.claims);
  rows.insert(rows.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  // Comes before the rows are copied by the selection and before the width is measured, because
  // the mark makes values longer.
  MarkPinnedRows(rows);
  // Also writes menuScroll back, so a position left over from a longer list corrects itself here.
  const std::vector<MenuRow> shown = SelectVisibleRows(rows, fixed, menuScroll);

  const int width = MenuPanelWidth(screen, dc, shown);
  // 20 rows give 20 * 18 + 4 = 364 px, with 2 px free above the first row and below the last.
  const int height = static_cast<int>(shown.size()) * kMenuRowHeight + 4;
  const RECT panel = MenuPanelPlace(screen.GetRadarArea(), width, height);
  menuRect = panel;

  FillArea(dc, panel, kPanelBackground);
  DrawFrame(dc, panel, kPanelBorder);
  HGDIOBJ oldFont = screen.fontNormal13 ? SelectObject(dc, screen.fontNormal13) : nullptr;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kPanelText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  int top = panel.top + 2;
  for (const MenuRow& row : shown) {
    DrawMenuRow(screen, dc, row, panel, top, registerObjects);
    top += kMenuRowHeight;
  }
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}
