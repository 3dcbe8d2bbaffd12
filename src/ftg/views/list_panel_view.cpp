// DrawFtgListPanel: the FTG list panel while it is open, from copies taken
// under one hold of stateMutex; its buttons are registered in a full pass,
// and a fast repaint draws it the same without them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "config/pinned_settings.h"
#include "config/settings.h"
#include "ftg/actions/list_panel_commands.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/session/upkeep.h"
#include "ftg/views/ftg_view.h"
#include "ftg/views/list_panel.h"
#include "ftg/views/overlay_pass.h"
#include "ftg/views/screen_ftg_copies.h"
#include "scope/blink.h"
#include "scope/ftg_overlay.h"
#include "scope/panel_paint.h"
#include "scope/product_button.h"
#include "scope/screen_object_types.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/loaded_plugin.h"
#include "util/log.h"

namespace {

// The button and column offsets further down are literal numbers laid out for this width, so a
// change here has to be carried into them.
constexpr int kPanelWidth = 576;
constexpr int kPanelRowHeight = 18;
constexpr COLORREF kPanelGreen = RGB(70, 200, 130);
constexpr COLORREF kPanelAmber = RGB(224, 170, 80);
constexpr COLORREF kPanelRed = RGB(224, 90, 90);
constexpr COLORREF kPanelAtEnd = RGB(255, 120, 40);
constexpr COLORREF kBoxBorder = RGB(150, 150, 154);
// Faster pilots are left out of the other traffic; sessions, requests and drafts are not tested
// for speed.
constexpr double kPanelFastKnots = 180.0;
// A row's columns, up to 4 px before the next one (the route's before the
// SHOW box).
constexpr int kCallsignWidth = 86 - 8 - 4;
// The next column's start less this one's and the gap: 190 - 86 - 4 leaves 100 px for the status.
constexpr int kStatusWidth = 190 - 86 - 4;
constexpr int kAtcWidth = 268 - 190 - 4;
constexpr int kRouteWidth = 466 - 268 - 4;

// Each screen has its own cache, made on the first draw. The cast holds only as long as
// ftgPanelKeep is given nothing but a ListedPanelRows.
ListedPanelRows& ListedRowsOf(ScopeScreen& screen) {
  if (!screen.ftgPanelKeep) screen.ftgPanelKeep = std::make_shared<ListedPanelRows>();
  return *static_cast<ListedPanelRows*>(screen.ftgPanelKeep.get());
}

// The shared tables the rows are built from, and the airports' reference
// points for pilots not listed otherwise. The states are the screen's
// copy, lent for the draw and handed back after it.
struct PanelCopies {
  explicit PanelCopies(ScopeScreen& screen) : screen_(screen) {}
  // Hands the states back however the draw ends, an exception included. Otherwise the screen would
  // be left with the empty map it got in exchange.
  ~PanelCopies() {
    if (lent_) sources.states.swap(screen_.ftgStateCopy);
  }
  // A copy would have a second destructor swapping the same screen map again.
  PanelCopies(const PanelCopies&) = delete;
  PanelCopies& operator=(const PanelCopies&) = delete;

  // The swap exchanges the two maps without copying any airport. From here until the destructor
  // runs, the screen's own map is the empty one, so the draw has to read sources.states.
  void LendStates() {
    sources.states.swap(screen_.ftgStateCopy);
    lent_ = true;
  }

  FtgPanelSources sources;
  std::vector<AirportReference> references;

 private:
  ScopeScreen& screen_;
  bool lent_ = false;
};

// Takes stateMutex.
void CopyPanelSources(ScopeScreen& screen, PanelCopies& copies) {
  FtgPanelSources& in = copies.sources;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    RefreshScreenFtgCopies(screen);
    copies.LendStates();
    in.pilots = pilotClientCallsigns;
    in.capable = ftgCapableCallsigns;
    in.me = myCallsign;
    // Only a pilot's row looks for the airport near it.
    if (!in.pilots.empty()) copies.references = CollectAirportReferencePoints();
  }
  // Drafts and saved stops are read after the lock is released, and only their edges are taken.
  for (const auto& [key, draft] : ftgDrafts) in.drafts.emplace(key, draft.edges);
  for (const auto& [key, stop] : ftgStopSavedByKey) in.stops.emplace(key, stop.edges);
}

// A flight without an entry, or with a stamp of zero, is not at its end; otherwise the stamp must
// be at least kFtgAtEndShownAfterSeconds old.
bool IsRowAtEnd(const FtgPanelRow& row, double now) {
  const auto at = ftgAtEndSince.find(row.icao + "|" + row.callsign);
  return at != ftgAtEndSince.end() && at->second > 0.0 && now - at->second >= kFtgAtEndShownAfterSeconds;
}

// The first match wins, so a handoff offered to this controller keeps its colour even on a stopped
// session. The tests after group 2 are reached by active sessions only.
COLORREF StatusColour(const FtgPanelRow& row, const std::string& me) {
  if (!me.empty() && row.ho == me) return RGB(230, 132, 245);
  if (row.draft) return RGB(110, 175, 235);
  if (row.rejected) return kPanelRed;
  if (row.group == 1) return kPanelAmber;
  if (row.group == 2) return kPanelGrey;
  if (row.disc || !row.stop.empty()) return kPanelRed;
  if (row.orphan) return kPanelAmber;
  return kPanelGreen;
}

// Horizontal arguments are offsets from the panel's left edge, while vertical ones are full window
// positions that already include the panel's top. Switch is the exception: it takes no vertical
// position and works it out from y_.
class PanelPainter {
 public:
  PanelPainter(ScopeScreen& screen, HDC dc, int x, int y) : screen_(screen), dc_(dc), x_(x), y_(y) {}

  void Text(HFONT font, int dx, int y, const std::string& text, COLORREF colour) {
    // Without a font the one selected before stays in use, so the text is still drawn.
    if (font) SelectObject(dc_, font);
    SetTextColor(dc_, colour);
    TextOutA(dc_, x_ + dx, y, text.c_str(), static_cast<int>(text.size()));
  }
  // A text of a column `width` px wide, cut to fit it (see FitToWidth).
  void ColumnText(HFONT font, int dx, int y, int width, const std::string& text, COLORREF colour,
                  const std::string& marker = "") {
    Text(font, dx, y, FitToWidth(dc_, font, text, width, marker), colour);
  }
  void Object(int type, const std::string& id, int left, int top, int right, int bottom, bool movable = false) {
    screen_.RegisterScreenObject(type, id, RECT{x_ + left, top, x_ + right, bottom}, movable);
  }
  void Box(int left, int top, int right, int bottom, COLORREF fill, COLORREF border) {
    const RECT r{x_ + left, top, x_ + right, bottom};
    FillArea(dc_, r, fill);
    DrawFrame(dc_, r, border);
  }
  void Fill(int left, int top, int right, int bottom, COLORREF colour) {
    FillArea(dc_, RECT{x_ + left, top, x_ + right, bottom}, colour);
  }

  // An ON/OFF switch of the toggle row: lit while on and not pinned.
  void Switch(int left, int right, const std::string& label, bool on, bool pinned, const std::string& id) {
    // A pinned setting still reads ON or OFF by its value but is drawn grey, and its button is
    // registered as for the others.
    const bool lit = on && !pinned;
    Fill(left, y_ + 20, right, y_ + 36, lit ? RGB(38, 70, 50) : RGB(60, 60, 62));
    Text(screen_.fontNormal13, left + 6, y_ + 22, label + (on ? "ON" : "OFF"), lit ? kPanelGreen : kPanelGrey);
    Object(kCommand, id, left, y_ + 20, right, y_ + 36);
  }

 private:
  ScopeScreen& screen_;
  HDC dc_;
  int x_;
  int y_;
};

// The panel's top-left corner: where it was put, else beside the product
// button; always inside the radar area. Kept for the next draw.
POINT PlacePanel(const RECT& area, int height) {
  int x = fp_x.load();
  int y = fp_y.load();
  // A negative value in either coordinate means the panel has no place of its own yet.
  if (x < 0 || y < 0) {
    const RECT button = ProductButtonRect();
    x = button.right + 6;
    y = button.top;
  }
  // The left and top limits are applied last, so in an area smaller than the panel its top-left
  // corner stays visible. In an area from 0 to 1000, an x of 700 becomes 1000 - 576 = 424.
  x = std::max<int>(std::min<int>(x, area.right - kPanelWidth), area.left);
  y = std::max<int>(std::min<int>(y, area.bottom - height), area.top);
  fp_x.exchange(x);
  fp_y.exchange(y);
  return POINT{x, y};
}

// Minimised, the bar is all there is of the panel: it then carries the row count in its title and
// leaves out the "Mine only" box.
void DrawTopBar(PanelPainter& p, ScopeScreen& screen, int y, std::size_t count) {
  p.Fill(1, y + 1, kPanelWidth - 1, y + 18, kPanelTitleBar);
  p.Text(screen.fontBold13, 8, y + 3, fpMin ? "FTG (" + std::to_string(count) + ")" : "FTG", kPanelText);
  p.Text(screen.fontBold13, 542, y + 3, "-", kPanelGrey);
  p.Text(screen.fontBold13, 560, y + 3, "X", kPanelGrey);
  if (!fpMin) {
    const bool mine = ftgMineOnly.load();
    p.Box(42, y + 4, 54, y + 16, mine ? kPanelGreen : kPanelBackground, kBoxBorder);
    p.Text(screen.fontBold13, 58, y + 3, "Mine only", mine ? kPanelGreen : kPanelGrey);
    p.Object(kCommand, "fpmine", 40, y, 124, y + 18);
  }
  // The movable part must not cover the buttons: it starts at 126, right of the "Mine only" area,
  // and ends at 532, left of the minimise button. Minimised, there is no such box and it starts at
  // 0.
  p.Object(kFtgListPanel, "fpbar", fpMin ? 0 : 126, y, 532, y + 18, true);
  p.Object(kCommand, "fpmin", 534, y, 552, y + 18);
  p.Object(kCommand, "fpclose", 552, y, 576, y + 18);
}

void DrawToggleRow(PanelPainter& p, ScopeScreen& screen, int y) {
  p.Fill(8, y + 20, 128, y + 36, RGB(150, 42, 42));
  p.Text(screen.fontNormal13, 22, y + 22, "EMER STOP", RGB(255, 214, 214));
  p.Object(kCommand, "fpemer", 8, y + 20, 128, y + 36);
  p.Switch(136, 266, "Rolling Window: ", ftgRollingWindow.load(), IsSettingPinned("ftgRollingWindow"), "fprollwin");
  char text[32];
  // The cast drops any fraction, so the label shows whole metres.
  std::snprintf(text, sizeof text, "Behind %dm", static_cast<int>(ftgBehind));
  p.Text(screen.fontNormal13, 272, y + 22, text, IsSettingPinned("ftgBehind") ? kPanelGrey : kPanelText);
  p.Object(kCommand, "fpbehind", 270, y + 20, 356, y + 36);
  std::snprintf(text, sizeof text, "Ahead %dm", static_cast<int>(ftgAhead));
  p.Text(screen.fontNormal13, 362, y + 22, text, IsSettingPinned("ftgAhead") ? kPanelGrey : kPanelText);
  p.Object(kCommand, "fpahead", 360, y + 20, 446, y + 36);
  p.Switch(450, 570, "Suggest join: ", ftgSuggestJoin.load(), IsSettingPinned("ftgSuggestJoin"), "fpsugjoin");

  // The first four offsets repeat the text columns of DrawRow and have to move together with them.
  for (const auto& [text, dx] : {std::pair<const char*, int>{"CALLSIGN", 8}, {"STATUS", 86}, {"ATC", 190},
                                 {"ROUTE", 268}, {"SHOW", 468}, {"STOP", 506}, {"END", 542}})
    p.Text(screen.fontBold11, dx, y + 42, text, kPanelGrey);
}

void DrawRow(PanelPainter& p, ScopeScreen& screen, const FtgPanelRow& row, int rowY, const std::string& me,
             double now) {
  // Ends the ids of all the row's objects except the SHOW box, which carries the callsign alone.
  // Other traffic has no airport, so its two separators stand side by side.
  const std::string flight = std::string(1, kKeySeparator) + row.icao + kKeySeparator + row.callsign;
  if (!me.empty() && row.ho == me) p.Fill(1, rowY, kPanelWidth - 1, rowY + kPanelRowHeight, RGB(72, 40, 82));
  // Each text is cut to its column as well, so letters of any width never
  // run into the next.
  p.ColumnText(screen.fontNormal13, 8, rowY + 2, kCallsignWidth, row.callsign.substr(0, 10),
               row.group == 0 ? kPanelGreen : kPanelText);
  p.Object(kCommand, "fpcs" + flight, 4, rowY, 78, rowY + kPanelRowHeight);

  const bool atEnd = row.group == 0 && IsRowAtEnd(row, now);
  // The notice takes turns with the normal status as blinkPhase changes. A stopped or disc session
  // keeps its own status throughout, so the notice never hides it.
  if (atEnd && !row.disc && row.stop.empty() && !row.draft && blinkPhase)
    p.Text(screen.fontNormal13, 86, rowY + 2, "AT END", kPanelAtEnd);
  else
    p.ColumnText(screen.fontNormal13, 86, rowY + 2, kStatusWidth, row.status, StatusColour(row, me));
  p.ColumnText(screen.fontNormal13, 190, rowY + 2, kAtcWidth, row.by.empty() ? "-" : row.by.substr(0, 12),
               row.by.empty() ? kPanelGrey : row.by == me ? kPanelGreen : kPanelText);
  p.ColumnText(screen.fontNormal13, 268, rowY + 2, kRouteWidth, CutRouteText(row.route), kPanelText, "..");

  // Shown routes are looked up by callsign without the airport, unlike the saved stops below.
  const bool shown = ftgShownRoutes.count(row.callsign) > 0;
  p.Box(472, rowY + 3, 484, rowY + 15, shown ? kPanelGreen : kPanelBackground, kBoxBorder);
  // Requests and other traffic usually have no route to show, so their box can be pressed only
  // while it is already lit.
  if (row.group == 0 || row.draft || shown)
    p.Object(kCommand, MakeCompositeKey("fpshow", row.callsign), 466, rowY, 488, rowY + kPanelRowHeight);

  // An empty `by` counts as this controller's. Requests and refusals carry no `by`, so they pass
  // this test and get the x button below whoever made them.
  const bool mine = row.by.empty() || row.by == me;
  if (row.group == 0 && mine) {
    // G is offered only when this scope holds a saved stop for the flight; a stopped session
    // without one gets S like a running one.
    if (!row.stop.empty() && ftgStopSavedByKey.count(row.icao + "|" + row.callsign)) {
      p.Text(screen.fontNormal13, 504, rowY + 2, "G", RGB(84, 220, 140));
      p.Object(kCommand, "fpgo" + flight, 504, rowY, 524, rowY + kPanelRowHeight);
    } else {
      p.Text(screen.fontNormal13, 504, rowY + 2, "S", kPanelAmber);
      p.Object(kCommand, "fpstop" + flight, 504, rowY, 524, rowY + kPanelRowHeight);
    }
  }
  if (row.listed && mine) {
    // The x turns orange in the same blink phase as the end notice, but also on a session that is
    // stopped or disc.
    p.Text(screen.fontNormal13, 540, rowY + 2, "x", atEnd && blinkPhase ? kPanelAtEnd : kPanelRed);
    p.Object(kCommand, "fpterm" + flight, 540, rowY, 560, rowY + kPanelRowHeight);
  }
}

void DrawScrollBar(PanelPainter& p, ScopeScreen& screen, int firstTop, int lastBottom, std::size_t count) {
  p.Text(screen.fontNormal13, 565, firstTop, "^", kPanelGrey);
  p.Text(screen.fontNormal13, 565, lastBottom - 14, "v", kPanelGrey);
  p.Object(kCommand, "fpsup", 560, firstTop, 576, firstTop + 14);
  p.Object(kCommand, "fpsdn", 560, lastBottom - 14, 576, lastBottom);
  const int track = (lastBottom - 15) - (firstTop + 15);
  // With 4 px or less between the arrows there is no room for a thumb, so only the arrows are
  // drawn.
  if (lastBottom - firstTop - 30 <= 4) return;
  p.Fill(566, firstTop + 15, 570, lastBottom - 15, RGB(66, 66, 68));
  // The caller draws the bar only for more rows than are shown, so this is at least 1 and can
  // divide below.
  const int hidden = static_cast<int>(count - kPanelRowsShown);
  // Ten rows of 18 px leave a track of 180 - 30 = 150 px. With 25 rows the thumb is 150 * 10 / 25
  // = 60 px, and at the last scroll of 15 its top lies 90 px down the track, so it ends exactly at
  // the bottom. Long lists keep a thumb of 12 px.
  const int thumb = std::max(12, static_cast<int>(track * static_cast<int>(kPanelRowsShown) / static_cast<int>(count)));
  const int top = firstTop + 15 + (track - thumb) * ftgPanelScroll / hidden;
  p.Fill(564, top, 572, top + thumb, kBoxBorder);
}

}  // namespace

// Copies the shared tables, works out the rows in view, places the panel and only then paints. The
// copies live until the function returns, so the callbacks set up here can refer to them and the
// states go back to the screen at the very end.
void DrawFtgListPanel(ScopeScreen& screen, HDC dc) {
  if (!ftgPanelOpen) return;
  PanelCopies copies(screen);
  CopyPanelSources(screen, copies);
  FtgPanelSources& in = copies.sources;
  RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
  in.routeText = [&screen](const std::string& icao, const std::vector<std::int32_t>& edges) {
    return ListRouteText(ScreenNetwork(screen, icao), edges);
  };
  in.nearbyTraffic = [&](const std::string& callsign) {
    // Without the plugin no radar target can be looked up, so the list shows no other traffic.
    if (!plugin) return false;
    const RevaDiridPlugIn::CRadarTarget target = plugin->RadarTargetSelect(callsign.c_str());
    if (!target.IsValid() || !target.GetPosition().IsValid()) return false;
    if (target.GetPosition().GetReportedGS() > kPanelFastKnots) return false;
    const RevaDiridPlugIn::CPosition at = target.GetPosition().GetPosition();
    return !NearestNamedPoint(at.m_Latitude, at.m_Longitude, copies.references, 15000.0).empty();
  };

  const bool mineOnly = ftgMineOnly.load();
  ListedPanelRows& listed = ListedRowsOf(screen);
  KeepListedPanelRows(listed, in.states, screen.ftgStateRevision, in.me, mineOnly);
  // Needs the callsigns the call above has just brought up to date.
  std::vector<FtgPanelRow> others = CollectUnlistedPanelRows(in, listed.callsigns);
  // The kept rows were filtered when they were made; these are new in each draw and have to be
  // filtered here, before they are counted.
  if (mineOnly) std::erase_if(others, [&](const FtgPanelRow& row) { return !KeepRowWhenMineOnly(row, in.states, in.me); });
  const std::size_t count = listed.rows.size() + others.size();
  // Writes the limited scroll back to ftgPanelScroll, so a list that has shrunk cannot leave the
  // thumb of the scroll bar outside its track.
  const PanelRowsView view = ViewPanelRows(count, ftgPanelScroll);
  std::vector<FtgPanelRow> shown = TakeShownPanelRows(listed.rows, others, view);
  // Done after the cut to the view, so at most ten route texts are made per draw.
  for (FtgPanelRow& row : shown) row.route = FtgPanelRouteText(in, row);

  // The rows start 56 px down and 2 px remain below them: three rows take 3 * 18 + 58 = 112 px.
  // The empty list's 76 px leave room for one line of text.
  const int height = fpMin ? 20 : count == 0 ? 76 : kPanelRowHeight * static_cast<int>(view.shown) + 58;
  const POINT corner = PlacePanel(screen.GetRadarArea(), height);
  const int x = corner.x, y = corner.y;

  // The device context belongs to the caller, so each setting changed here is remembered and put
  // back at the end.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kPanelText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  HGDIOBJ oldFont = screen.fontBold13 ? SelectObject(dc, screen.fontBold13) : nullptr;

  FillArea(dc, RECT{x, y, x + kPanelWidth, y + height}, kPanelBackground);
  DrawFrame(dc, RECT{x, y, x + kPanelWidth, y + height}, kPanelBorder);
  PanelPainter paint(screen, dc, x, y);
  DrawTopBar(paint, screen, y, count);
  if (!fpMin) {
    DrawToggleRow(paint, screen, y);
    const int firstTop = y + 56;
    if (count == 0) paint.Text(screen.fontNormal13, 8, firstTop + 2, "No FTG capable Varnoke traffic", kPanelGrey);
    // Read once, so that all rows are judged against the same moment.
    const double now = NowSeconds();
    for (std::size_t i = 0; i < shown.size(); ++i)
      DrawRow(paint, screen, shown[i], firstTop + kPanelRowHeight * static_cast<int>(i), in.me, now);
    // The shown count is the full ten here, so the bar spans all the rows.
    if (count > kPanelRowsShown)
      DrawScrollBar(paint, screen, firstTop, firstTop + kPanelRowHeight * static_cast<int>(view.shown), count);
  }

  if (oldFont) SelectObject(dc, oldFont);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}
