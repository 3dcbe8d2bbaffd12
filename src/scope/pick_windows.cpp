/*
 * Draws the open pick windows as lists of clickable rows and drops those that no longer name a
 * bar. One locked copy of the claims, picks and light states serves the whole pass; for each
 * window DescribeBar condenses it into facts, BuildPickRows turns those into rows, and the rows
 * decide the window's size. The rectangle drawn is stored in the window itself, which is what the
 * point test at the end reads. Row ids are joined to a prefix naming the airport and bar, so a
 * click carries its target with it.
 */
#include "scope/pick_windows.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "scope/bar_rules.h"
#include "scope/lead_on_geometry.h"
#include "scope/lead_on_windows.h"
#include "scope/panel_paint.h"
#include "scope/pick_window_rows.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "scope/screen_fonts.h"
#include "scope/screen_object_types.h"
#include "scope/stop_bars.h"
#include "state/bar_table.h"
#include "state/claims.h"
#include "state/keys.h"
#include "state/lead_on_display.h"
#include "state/light_status.h"
#include "state/lvp.h"
#include "state/shared_state.h"

namespace {

constexpr int kRowHeight = 18;
constexpr int kLeastWidth = 132;
constexpr int kMostWidth = 300;

// What the windows are drawn from besides the screen's table copies, taken
// under one hold of stateMutex.
struct PickWindowCopies {
  std::unordered_map<std::string, bool> claims;         // barClaims
  std::unordered_map<std::string, std::string> owners;  // barClaimOwners
  std::unordered_map<std::string, bool> lineStates;     // leadOnServerStates
  std::map<std::string, std::uint32_t> picks;           // leadOnPicks
  std::map<std::string, std::string> subjects;          // leadOnSubjects
  std::unordered_set<std::string> inopLines;             // key(ICAO, line id) of the open windows' INOP lines
  LightStateSnapshot lvp;
};

// The screen's own copies are refreshed under the same lock, and before the loop below reads the
// line copy, so both sets describe the same moment.
PickWindowCopies TakeCopies(ScopeScreen& screen) {
  PickWindowCopies copies;
  std::lock_guard<std::mutex> lock(stateMutex);
  RefreshScreenCopies(screen);
  copies.claims = barClaims;
  copies.owners = barClaimOwners;
  copies.lineStates = leadOnServerStates;
  copies.picks = leadOnPicks;
  copies.subjects = leadOnSubjects;
  // Out-of-service lines are worked out here while inopKeys is protected by the lock. Just the
  // open windows' lines are tested, and the results are kept as keys for DescribeBar to look up.
  for (const LeadOnPickWindow& window : pickWindows)
    for (const LeadOnLine& line : screen.leadOnLineCopy)
      if (line.airport == window.airport && line.bar == window.barId && IsLeadOnLineInop(line, inopKeys))
        copies.inopLines.insert(MakeCompositeKey(line.airport, line.id));
  CopyLightState(copies.lvp);
  return copies;
}

// The bar as its window shows it. A bar no longer on the map shows as one on
// a runway this controller has not claimed: the lines that still name it,
// greyed, and no IHP.
// `name`: the bar's name for the title; `subject`: the callsign its choice
// is for ("-" when none).
void DescribeBar(const ScopeScreen& screen, const PickWindowCopies& copies, const LeadOnPickWindow& window,
                 PickWindowBar& facts, std::string& name, std::string& subject) {
  // With no bar found, the facts keep their defaults: not claimed and without an IHP.
  const StopBar* bar = FindStopBar(screen.barCopy, window.airport, window.barId);
  if (bar) {
    facts.mine = IsBarRunwayMine(*bar, copies.claims);
    facts.noEntry = bar->noentry;
    facts.hasIhp = IsSpecialRecord(*bar);
    facts.ihpOnly = bar->type == "ihp";
    facts.ihpControllable = bar->ihpControllable;
    facts.ihpState = bar->ihpState;
  }
  // The order matters: a line's place in this list is its bit in `picked`, its index in `lit` and
  // `inop`, and the number in its row's id.
  for (const LeadOnLine& line : screen.leadOnLineCopy)
    if (line.airport == window.airport && line.bar == window.barId) facts.lines.push_back(line);
  const bool lvpOn = IsLvpOnInSnapshot(copies.lvp, window.airport);
  for (const LeadOnLine& line : facts.lines) {
    // Pushed together with the flag below, once per line, so both lists end up as long as the line
    // list.
    facts.lit.push_back(
        BarGeometryForMenu(line, screen.leadOnLineCopy, screen.barCopy, copies.owners, copies.lineStates, lvpOn));
    facts.inop.push_back(copies.inopLines.count(MakeCompositeKey(line.airport, line.id)) > 0);
  }
  facts.inopColour = InopColour(screen);
  const std::string key = MakeCompositeKey(window.airport, window.barId);
  if (const auto picked = copies.picks.find(key); picked != copies.picks.end()) facts.picked = picked->second;
  const auto chosenFor = copies.subjects.find(key);
  // Falls back to the bar's id when the bar is gone or has no name.
  name = bar && !bar->name.empty() ? bar->name : window.barId;
  subject = chosenFor == copies.subjects.end() || chosenFor->second.empty() ? std::string("-") : chosenFor->second;
}

// Draws one window; false when it is to be closed.
bool DrawPickWindow(ScopeScreen& screen, HDC dc, const PickWindowCopies& copies, LeadOnPickWindow& window) {
  if (window.airport.empty() || window.barId.empty()) return false;
  PickWindowBar facts;
  std::string name, subject;
  DescribeBar(screen, copies, window, facts, name, subject);
  std::vector<PickRow> rows = BuildPickRows(facts);
  const auto titleWidth = [&](const std::string& text) {
    return static_cast<int>(MeasureText(dc, screen.fontBold13, text, SIZE{0, 0}).cx);
  };

  // Each label is measured once, for the width and for its cut below; the
  // title widens the window too, so its callsign is read whole.
  std::vector<int> labelWidths;
  labelWidths.reserve(rows.size());
  // The 28 px added here are the ones taken off again when the title is fitted. A 150 px title
  // gives a 178 px window with 150 px of room, so it is cut only when the widest window is too
  // narrow.
  int width = std::max(kLeastWidth, titleWidth(name + " | " + subject) + 28);
  for (const PickRow& row : rows) {
    labelWidths.push_back(MeasureText(dc, screen.fontNormal13, row.label, SIZE{0, 0}).cx);
    width = std::max(width, labelWidths.back() + 26);
  }
  width = std::min(width, kMostWidth);
  // Twenty pixels above the first row and two below the last: three rows need 3 * 18 + 22 = 76.
  const int height = static_cast<int>(rows.size()) * kRowHeight + 22;
  const RECT area = screen.GetRadarArea();
  // Keeps the window inside the radar area. With an area from 0 to 1000 and a width of 200, x =
  // 900 is drawn at 800. If the window is larger than the area, the left and top edges win, which
  // keeps the title in reach. The stored x and y are not changed.
  const int left = std::max<int>(area.left, std::min<int>(window.x, area.right - width));
  const int top = std::max<int>(area.top, std::min<int>(window.y, area.bottom - height));
  // Saved for IsPointInPickWindow, which tests against the place last drawn.
  window.area = RECT{left, top, left + width, top + height};

  FillRect(dc, &window.area, GetSolidBrush(screen, kPanelBackground));
  // The border and the separators share the screen's cached pen.
  const HGDIOBJ oldPen = SelectObject(dc, GetSolidPen(screen, kPanelBorder, 1));
  const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, window.area.left, window.area.top, window.area.right, window.area.bottom);
  SelectObject(dc, oldBrush);
  const RECT titleBar{left + 1, top + 1, left + width - 1, top + 18};
  FillRect(dc, &titleBar, GetSolidBrush(screen, kPanelTitleBar));
  SelectObject(dc, screen.fontBold13);
  DrawPanelText(dc, left + 8, top + 3, FitPickWindowTitle(name, subject, width - 28, titleWidth), kPanelText);
  DrawPanelText(dc, left + width - 14, top + 3, "X", kPanelCloseMark);
  // Ends in the separator so that "drag", "close" or a row's id can be appended directly.
  const std::string prefix = MakeCompositeKey(MakeCompositeKey("lom", window.airport), window.barId) + kKeySeparator;
  // The drag area stops two pixels before the close area begins, so the two do not overlap.
  screen.RegisterScreenObject(kWindowHandle, prefix + "drag", RECT{left, top, left + width - 20, top + 18}, true);
  screen.RegisterScreenObject(kCommand, prefix + "close", RECT{left + width - 18, top + 1, left + width - 1, top + 18},
                              false);

  SelectObject(dc, screen.fontNormal13);
  int y = top + 20;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PickRow& row = rows[i];
    if (row.id == kPickRowSeparator) {
      // Uses the border pen, which is why that pen stays selected until the rows are done.
      MoveToEx(dc, left + 8, y + 9, nullptr);
      LineTo(dc, left + width - 8, y + 9);
    } else {
      // A label wider than the widest window is cut rather than spilled.
      DrawPanelText(dc, left + 12, y + 2,
                    labelWidths[i] <= width - 14 ? row.label
                                                 : ShortenToWidth(dc, screen.fontNormal13, row.label, width - 14, 4),
                    PickRowTextColour(row));
      // Inert rows are drawn but register nothing, so a click on one sends no command.
      if (row.id != kPickRowInert)
        screen.RegisterScreenObject(kCommand, prefix + row.id, RECT{left + 1, y, left + width - 1, y + kRowHeight},
                                    false);
    }
    // Separators take a full row too; the height computed above counts them that way.
    y += kRowHeight;
  }
  SelectObject(dc, oldPen);
  return true;
}

}  // namespace

void DrawPickWindows(ScopeScreen& screen, HDC dc) {
  if (pickWindows.empty()) return;
  EnsureScreenFonts(screen);
  // Taken once for all windows, after the fonts are ensured and before the context is changed.
  const PickWindowCopies copies = TakeCopies(screen);
  const HGDIOBJ oldFont = SelectObject(dc, screen.fontNormal13);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kPanelText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  // The index moves on only after a window is kept. Erasing shifts the next window into the same
  // slot, and advancing then would skip it.
  for (std::size_t i = 0; i < pickWindows.size();) {
    if (DrawPickWindow(screen, dc, copies, pickWindows[i])) {
      ++i;
    } else {
      pickWindows.erase(pickWindows.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

// PtInRect counts the left and top edges as inside and the right and bottom edges as outside.
bool IsPointInPickWindow(POINT point) {
  for (const LeadOnPickWindow& window : pickWindows)
    if (PtInRect(&window.area, point)) return true;
  return false;
}
