// DrawFtgSessionPanel: the FTG aircraft menu of the menu flight, drawn from
// the flight's facts as they stand at each pass, and the one list opened
// beside it. Its rows, buttons and chips are registered in a full pass; a
// fast repaint draws it the same and registers nothing.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "config/settings.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/network/std_route_composition.h"
#include "ftg/session/upkeep.h"
#include "ftg/views/aircraft_menu.h"
#include "ftg/views/aircraft_menu_lists.h"
#include "ftg/views/ftg_view.h"
#include "ftg/views/overlay_pass.h"
#include "scope/ftg_overlay.h"
#include "scope/panel_paint.h"
#include "scope/screen_copies.h"
#include "scope/screen_object_types.h"
#include "state/keys.h"
#include "state/shared_state.h"

namespace {

// The menu has a fixed width: the offsets below, such as 222, 232, 234 and 239, are written out
// against 240, so changing it alone would leave the close mark, frame and clip behind.
constexpr int kMenuWidth = 240;
constexpr COLORREF kCloseMark = RGB(230, 150, 150);
constexpr COLORREF kDisabled = RGB(96, 96, 100);
constexpr COLORREF kOnChip = RGB(20, 20, 22);
constexpr COLORREF kOnArmed = RGB(24, 12, 12);
// Left edges and widths of the five buttons, indexed by the same slot number, so the two arrays
// must change together. Buttons stand 3 pixels apart: the second ends at 57 + 54 = 111 and the
// third starts at 114. The last ends at 232, where the separator line ends too.
constexpr int kSlotLeft[] = {8, 57, 114, 147, 190};
constexpr int kSlotWidth[] = {46, 54, 30, 40, 42};

bool MenuFlightListed(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Rectangles that only touch do not overlap: one ending at x 10 and one starting at x 10 give
// false, in keeping with GDI's exclusive right and bottom edges.
bool RectsOverlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// What the menu reads of the shared state, copied under one hold.
struct SharedFacts {
  std::vector<std::string> atcs;
  // Empty both for a flight without a route and for a route without edges; hasRoute tells the two
  // apart.
  std::vector<std::int32_t> sentRoute;
};

// The menu's facts of its flight. Takes stateMutex once for the service's
// state and the pilot roster; the rest is this thread's.
FtgMenuFacts GatherFacts(ScopeScreen& screen, SharedFacts& shared) {
  FtgMenuFacts f;
  f.icao = ftgPanelIcao;
  f.callsign = ftgPanelCallsign;
  const std::string& cs = f.callsign;
  {
    // The lock covers this block alone. What is needed later is copied out, because the iterators
    // into the shared maps must not be used once it is released. An airport without state leaves
    // the flags at their defaults and both lists empty.
    std::lock_guard<std::mutex> lock(stateMutex);
    if (const auto it = ftgStateByAirport.find(f.icao); it != ftgStateByAirport.end()) {
      const FtgServerState& state = it->second;
      f.requested = MenuFlightListed(state.requests, cs);
      f.active = MenuFlightListed(state.active, cs);
      if (const auto session = state.sessions.find(cs); session != state.sessions.end()) {
        f.by = session->second.by;
        f.ho = session->second.ho;
        f.stopped = !session->second.stop.empty();
        f.disc = session->second.disc;
        f.orphan = session->second.orphan;
      }
      shared.atcs = state.atcs;
      if (const auto route = state.routes.find(cs); route != state.routes.end()) {
        f.hasRoute = true;
        shared.sentRoute = route->second;
      }
    }
    f.pilotClient = pilotClientCallsigns.count(cs) > 0;
    f.capable = ftgCapableCallsigns.count(cs) > 0;
    f.me = myCallsign;
  }
  const std::string key = f.icao + "|" + cs;
  const TaxiNetwork* network = ScreenNetwork(screen, f.icao);
  // The preview variables describe one flight at a time, so callsign and airport must both match.
  // Otherwise another flight's preview would show up in this menu.
  f.editing = (ftgPreviewShown || ftgRouteBuildMode) && ftgPreviewCallsign == cs && ftgPreviewIcao == f.icao;
  const auto draft = ftgDrafts.find(key);
  f.hasDraft = draft != ftgDrafts.end();
  f.draftUnsent = IsFtgDraftUnsent(key);
  f.remembered = ftgRememberedRoutes.count(key) > 0;
  // No network copy at all is not the same as an unavailable one: a null network leaves this
  // false.
  f.networkUnavailable = network && !network->available;
  const auto set = screen.stdRouteSetCopy.find(f.icao);
  // Routes count only when they were made for the same network revision as the one on screen.
  // SplitStdRoutes applies the same test, so the menu and its list agree.
  f.hasStdRoutes = network && set != screen.stdRouteSetCopy.end() && set->second.pubRev == network->pubRev &&
                   !set->second.routes.empty();
  f.suggestJoin = ftgSuggestJoin.load();

  if (const auto stop = ftgStopSavedByKey.find(key); stop != ftgStopSavedByKey.end())
    f.stopRoute = ScreenRouteNames(network, stop->second.edges, 7, 24);
  f.sentRoute = ScreenRouteNames(network, shared.sentRoute, 7, 24);
  // hasDraft guards the iterator, which is the end iterator when the flight has no draft.
  if (f.hasDraft) f.draftRoute = ScreenRouteNames(network, draft->second.edges, 7, 23);
  if (f.editing) {
    f.previewHasEdges = !ftgPreviewEdges.ids.empty();
    f.previewRoute = ScreenRouteNames(network, PreviewRouteEdges(ftgPreviewEdges), 7, 23);
  }

  const FtgRouteBuildState& build = ftgRouteBuild;
  f.stdBuild = build.Building() && build.icao == f.icao && build.callsign == cs && f.editing;
  f.stdRouteName = build.routeName;
  // The null test comes first because pubRev is read through the pointer. joinCount,
  // firstJoinEmpty and joinPicked are filled without this test, so they say something about this
  // flight only when joinCandidatesHere is true.
  f.joinCandidatesHere = network && ftgJoinIcao == f.icao && ftgJoinCallsign == cs &&
                         ftgJoinPubRev == network->pubRev && !joinCandidates.empty();
  f.joinCount = joinCandidates.size();
  f.firstJoinEmpty = !joinCandidates.empty() && joinCandidates.front().edges.empty();
  f.joinPicked = joinPicked;
  f.viasEmpty = build.routeVias.empty();
  f.manualJoin = build.manualJoin;
  f.joinChosen = build.joinChosen;
  f.endChosen = build.endChosen;
  f.holdCount = build.holds.size();
  f.holdIndex = build.holdIndex;
  f.noHoldCandidates = build.holdCandidates.empty();
  return f;
}

// The standard routes of the screen's copy for the flight: those that fit
// its direction and runway, then the others. Both empty while the copy
// does not belong to the screen's network.
void SplitStdRoutes(ScopeScreen& screen, const FtgMenuFacts& f, std::vector<const FtgStandardRoute*>& matching,
                    std::vector<const FtgStandardRoute*>& others) {
  // The pointers handed out refer to entries of the screen's copy, so they hold only until that
  // copy changes. DrawOpenList uses them up within the same pass.
  const TaxiNetwork* network = ScreenNetwork(screen, f.icao);
  const auto set = screen.stdRouteSetCopy.find(f.icao);
  if (!network || set == screen.stdRouteSetCopy.end() || set->second.pubRev != network->pubRev) return;
  std::string direction;
  std::string runway;
  FlightDirectionAndRunway(f.callsign, f.icao, direction, runway);
  for (const FtgStandardRoute& route : set->second.routes)
    (MatchesStdRouteRunway(route, direction, runway) ? matching : others).push_back(&route);
}

// Where the menu goes: below the anchor, above the tag when it does not fit
// below and there is room above, always inside the radar area.
RECT PlaceMenu(const FtgMenuPos& anchor, int height, const RECT& area) {
  // With an area from 0 to 800, a height of 105, anchor.y 750 and anchorTop 730, the menu would
  // end at 855. As 730 exceeds 105 it moves above the tag, to 730 - 105 - 2 = 623. After a drag
  // anchorTop is -1, so in such an area there is no flip and the clamp below gives 695.
  int y = anchor.y;
  if (y + height > area.bottom && anchor.anchorTop > area.top + height) y = anchor.anchorTop - height - 2;
  // The outer max decides last: in an area narrower or lower than the menu, the left and top edges
  // stay visible and the rest runs over.
  const int x = std::max<int>(area.left, std::min<int>(anchor.x, area.right - kMenuWidth));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
  return RECT{x, y, x + kMenuWidth, y + height};
}

// One pass of drawing the menu: the screen, its context and the fonts'
// measures.
class MenuPainter {
 public:
  MenuPainter(ScopeScreen& screen, HDC dc, const RECT& box)
      : screen_(screen), dc_(dc), box_(box), x_(box.left), y_(box.top) {}

  // The returned function holds this painter's address, so it may be used only while the painter
  // lives. It yields -1, not 0, when the font is missing or GDI cannot measure, which keeps a
  // failure apart from an empty text.
  TextMeasure MeasureIn(HFONT font) const {
    return [this, font](const std::string& text) {
      if (!font) return -1;
      ScopedSelect selected(dc_, font);
      SIZE size{0, 0};
      if (!GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size)) return -1;
      return static_cast<int>(size.cx);
    };
  }

  // Leaves its font and colour selected in the device context; DrawFtgSessionPanel puts the
  // earlier ones back after the last drawing. A null font keeps whichever is selected.
  void Text(HFONT font, int x, int y, const std::string& text, COLORREF colour) {
    if (font) SelectObject(dc_, font);
    SetTextColor(dc_, colour);
    TextOutA(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
  }

  // Has to run before Clip, whose region starts below the title bar and would cut the bar and the
  // border away.
  void Frame(const std::string& title) {
    FillArea(dc_, box_, kPanelBackground);
    DrawFrame(dc_, box_, kPanelBorder);
    FillArea(dc_, RECT{x_ + 1, y_ + 1, x_ + 239, y_ + 18}, kPanelTitleBar);
    Text(screen_.fontBold13, x_ + 8, y_ + 3, title.substr(0, 17), kPanelText);
    Text(screen_.fontBold13, x_ + 226, y_ + 3, "X", kCloseMark);
    screen_.RegisterScreenObject(kCommand, MakeCompositeKey("fam", "close"), RECT{x_ + 222, y_ + 1, x_ + 239, y_ + 18},
                                 false);
    // The drag handle ends at x 222, exactly where the close mark's area begins, so no point of
    // the title bar belongs to both.
    screen_.RegisterScreenObject(kFtgAircraftMenu, "amdrag", RECT{x_, y_, x_ + 222, y_ + 18}, true);
  }

  // Keeps rows, buttons and messages off the title bar and the border. SelectClipRgn works on a
  // copy of the region, so the handle can be deleted at once.
  void Clip() {
    HRGN clip = CreateRectRgn(x_ + 1, y_ + 18, x_ + 239, box_.bottom - 1);
    SelectClipRgn(dc_, clip);
    DeleteObject(clip);
  }

  // Starts at the top of the box, but is painted after Clip, so the strip shows only below the
  // title bar.
  void Accent(COLORREF colour) { FillArea(dc_, RECT{x_ + 1, y_ + 1, x_ + 4, box_.bottom - 1}, colour); }

  // Draws row m, 18 pixels below the one before. Chip widths are added up first, the value is then
  // fitted into what they leave, and the chips follow the value. The third row's chips end at 36 +
  // 35 = 71, above the separator at 75.
  void Row(int m, const MenuRowLine& row) {
    const int top = y_ + 18 * m;
    const bool filled = !row.value.empty() || !row.chips.empty();
    Text(screen_.fontBold11, x_ + 9, top + 22, row.label, filled ? kPanelGrey : kDisabled);

    const TextMeasure chipMeasure = MeasureIn(screen_.fontBold11);
    std::vector<int> widths;
    int room = 0;
    for (const MenuChip& chip : row.chips) {
      // Labels of one or two characters share a fixed width of 20, so short chips line up whatever
      // their letters; longer ones get 12 pixels around the text.
      widths.push_back(chip.label.size() > 2 ? TextWidth(chipMeasure, chip.label) + 12 : 20);
      // Must match the spacing of the drawing loop below: 3 pixels after each chip, and 12 more
      // before NO HOLD. If the two differ, the value is cut too early or chips fall off the end.
      room += widths.back() + (IsNoHold(chip) ? 15 : 3);
    }
    std::string value;
    int valueWidth = 0;
    if (!row.value.empty()) {
      // Without chips the value still has to stay inside the menu.
      const TextMeasure valueMeasure = MeasureIn(screen_.fontNormal13);
      // The value starts at 50 and the chips 10 pixels after it, so 60 + (174 - room) + room gives
      // 234, the loop's right limit. Two short chips make room 46 and leave 128 for the value; the
      // chips then run from 188 to 208 and from 211 to 231.
      value = FitRowValue(row.value, valueMeasure, 174 - room);
      valueWidth = TextWidth(valueMeasure, value);
      // Colour 0 means none was given and becomes white, so black cannot be asked for here; Chip
      // treats its colour the same way.
      Text(screen_.fontNormal13, x_ + 50, top + 21, value, row.colour ? row.colour : kMenuWhite);
    }

    int cx = value.empty() ? x_ + 50 : x_ + 60 + valueWidth;
    std::size_t drawn = 0;
    for (; drawn < row.chips.size(); ++drawn) {
      const MenuChip& chip = row.chips[drawn];
      // The extra gap sets NO HOLD apart from what stands before it, and is left out when it is
      // the first thing in the row.
      if (IsNoHold(chip) && cx != x_ + 50) cx += 12;
      // Stops at the first chip that does not fit, even if a later one is narrower, so the chips
      // keep their order and the count below covers one unbroken tail: three of five drawn gives
      // "+2".
      if (cx + widths[drawn] > x_ + 234) break;
      Chip(chip, RECT{cx, top + 19, cx + widths[drawn], top + 35});
      cx += widths[drawn] + 3;
    }
    if (drawn < row.chips.size()) {
      std::string more(1, '+');  // appended: GCC 12 warns falsely on "+" + std::string in Release
      more += std::to_string(row.chips.size() - drawn);
      Text(screen_.fontBold11, std::min(x_ + 218, cx), top + 22, more, kPanelGrey);
    }
  }

  void Separator() { DrawLine(dc_, POINT{x_ + 8, y_ + 75}, POINT{x_ + 232, y_ + 75}, kPanelBorder); }

  // A disabled slot keeps its grey frame with a dash and takes no clicks. An armed one, waiting
  // for its second click, is filled red with a dark label.
  void Slot(int i, const MenuSlot& slot, bool armed) {
    const RECT r{x_ + kSlotLeft[i], y_ + 81, x_ + kSlotLeft[i] + kSlotWidth[i], y_ + 98};
    const COLORREF colour = slot.enabled ? slot.colour : kDisabled;
    if (slot.enabled && armed) FillArea(dc_, r, kMenuRed);
    DrawFrame(dc_, r, colour);
    // A label too wide for its button takes the smaller font before it is
    // cut.
    std::string label = slot.enabled ? slot.label : "-";
    HFONT font = screen_.fontNormal13;
    // Two pixels go to the frame, so the 30-pixel slot has 28 for its text. The cutting loop
    // measures in the font chosen here and leaves at least one character.
    if (!TextFits(MeasureIn(font), label, kSlotWidth[i] - 2)) font = screen_.fontBold11;
    const TextMeasure measure = MeasureIn(font);
    while (label.size() > 1 && !TextFits(measure, label, kSlotWidth[i] - 2)) label.pop_back();
    CentredText(font, (r.left + r.right) / 2, y_ + 82, label, armed && slot.enabled ? kOnArmed : colour);
    // Only a button that can act is registered. With fullId the id is already a complete command;
    // otherwise "fam" is put in front of it.
    if (slot.enabled && !slot.id.empty() && RectsOverlap(r, box_))
      screen_.RegisterScreenObject(kCommand, slot.fullId ? slot.id : MakeCompositeKey("fam", slot.id), r, false);
  }

  // The step of 14 pixels per line is the one DrawFtgSessionPanel counts into the menu's height;
  // both must change together.
  void Message(const std::vector<std::string>& lines, int top, COLORREF colour) {
    for (std::size_t i = 0; i < lines.size(); ++i) Text(screen_.fontBold11, x_ + 10, top + 14 * static_cast<int>(i), lines[i], colour);
  }

 private:
  static bool IsNoHold(const MenuChip& chip) { return chip.label == "NO HOLD"; }

  void CentredText(HFONT font, int x, int y, const std::string& text, COLORREF colour) {
    // With TA_CENTER x is the middle of the text. The old alignment is put back because the
    // painter's other texts count on x being their left edge.
    const UINT align = SetTextAlign(dc_, TA_CENTER | TA_TOP);
    Text(font, x, y, text, colour);
    SetTextAlign(dc_, align);
  }

  void Chip(const MenuChip& chip, const RECT& r) {
    const COLORREF c = chip.colour ? chip.colour : kMenuWhite;
    // A selected chip is filled even when it cannot be clicked: its dark
    // label would not be read on the panel's background.
    if (chip.selected) FillArea(dc_, r, c);
    if (chip.enabled) {
      ScopedSelect pen(dc_, IsNoHold(chip) ? GetDashedPen(screen_, c, 1) : GetSolidPen(screen_, c, 1));
      // Rectangle fills with the current brush, so without the null brush the outline would paint
      // over the fill of a selected chip.
      ScopedSelect brush(dc_, GetStockObject(NULL_BRUSH));
      Rectangle(dc_, r.left, r.top, r.right, r.bottom);
    }
    // Selected comes first: a chip that is selected and disabled gets the dark label on its fill,
    // not grey.
    const COLORREF label = chip.selected ? kOnChip : chip.enabled ? c : kPanelGrey;
    CentredText(screen_.fontBold11, (r.left + r.right) / 2, r.top + 1, chip.label, label);
    if (chip.enabled && !chip.id.empty() && RectsOverlap(r, box_))
      screen_.RegisterScreenObject(kCommand, MakeCompositeKey("fam", chip.id), r, false);
  }

  ScopeScreen& screen_;
  HDC dc_;
  RECT box_;
  int x_;
  int y_;
};

void CloseMenuLists() {
  ftgStdListOpen = false;
  ftgHoldListOpen = false;
  ftgHandoffListOpen = false;
  stdRouteList.clear();
}

// The one list beside the menu, after the rules that close a list whose
// reason went; widens the menu's rectangle by it.
void DrawOpenList(ScopeScreen& screen, HDC dc, const FtgMenuFacts& facts, const SharedFacts& shared, bool hasRows,
                  RECT& menuRect) {
  // These rules clear the flags themselves, not just this pass's choice, so a list closed here
  // does not reappear when its condition holds again.
  if (!hasRows) ftgStdListOpen = false;
  if (!hasRows || !facts.stdBuild) ftgHoldListOpen = false;
  if (!hasRows || !facts.active) ftgHandoffListOpen = false;
  RECT list{0, 0, 0, 0};
  // If more than one flag is set, holding points win over handoff, and handoff over standard
  // routes.
  if (ftgHoldListOpen) {
    // The 54 lines the list up with the third row, whose chips start at 55; 79 below belongs to
    // the buttons at 81, and 18 to the first row at 19.
    list = DrawFtgMenuList(screen, dc, menuRect, menuRect.top + 54, "HOLDING POINTS",
                           HoldingPointItems(ftgRouteBuild.holds, ftgRouteBuild.holdIndex));
  } else if (ftgHandoffListOpen) {
    list = DrawFtgMenuList(screen, dc, menuRect, menuRect.top + 79, "HANDOFF TO", HandoffItems(shared.atcs, facts.me));
  } else if (ftgStdListOpen) {
    std::vector<const FtgStandardRoute*> matching;
    std::vector<const FtgStandardRoute*> others;
    SplitStdRoutes(screen, facts, matching, others);
    list = DrawFtgMenuList(screen, dc, menuRect, menuRect.top + 18, "STANDARD ROUTES", StdRouteItems(matching, others));
  } else {
    return;
  }
  // The union of menu and list: a menu from 100 to 340 with a list from 340 to 500 gives 100 to
  // 500. Without a list the caller's value, the menu alone, stands.
  ftgAircraftMenuRect = RECT{std::min(menuRect.left, list.left), std::min(menuRect.top, list.top),
                             std::max(menuRect.right, list.right), std::max(menuRect.bottom, list.bottom)};
}

}  // namespace

// Works in a fixed order: gather the facts, build the menu, wrap the message, size and place the
// box, paint, then draw the list beside it.
void DrawFtgSessionPanel(ScopeScreen& screen, HDC dc) {
  if (!ftgAircraftMenuOpen) {
    CloseMenuLists();
    return;
  }
  if (ftgPanelCallsign.empty() || ftgPanelIcao.empty()) {
    // The lists' flags stay as they are here; the next pass finds the menu closed and clears them
    // in the branch above.
    ftgAircraftMenuOpen = false;
    return;
  }
  SharedFacts shared;
  const FtgMenuFacts facts = GatherFacts(screen, shared);
  const FtgAircraftMenu menu = BuildFtgAircraftMenu(facts);

  const std::string key = facts.icao + "|" + facts.callsign;
  const auto note = ftgNotes.find(key);
  // True only when the pending second click belongs to this flight, so a command armed for another
  // aircraft does not turn a button red here.
  const bool armed = IsClickAgain(clickAgain.command, facts.icao, facts.callsign);
  const MenuMessage message =
      ResolveMenuMessage(menu.message, note != ftgNotes.end() ? &note->second.text : nullptr,
                         note != ftgNotes.end() ? note->second.kind : 0, armed ? clickAgain.command : "");

  // Font, background mode, colour and alignment are remembered here and put back at the end, since
  // the painter changes them freely on a context it does not own.
  HGDIOBJ oldFont = screen.fontBold11 ? SelectObject(dc, screen.fontBold11) : nullptr;
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kPanelText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);

  std::vector<std::string> lines;
  if (!message.text.empty()) {
    // The box depends on the number of wrapped lines, so the text is measured before the real
    // painter can exist. This one has an empty box and draws nothing.
    MenuPainter measuring(screen, dc, RECT{0, 0, 0, 0});
    const TextMeasure measure = measuring.MeasureIn(screen.fontBold11);
    // A note reads whole, also beneath the armed line.
    lines = message.textIsNote ? WrapMenuNote(message.text, measure, 220) : WrapMenuMessage(message.text, measure, 220);
    for (std::string& line : WrapMenuNote(message.beneath, measure, 220)) lines.push_back(std::move(line));
  }
  const bool blocked = !menu.blocking.empty();
  // A note under a blocking line gets room too, rather than being cut off.
  const int height = (blocked ? 40 : 105) + 14 * static_cast<int>(lines.size());
  const RECT box = PlaceMenu(ftgMenuPos, height, screen.GetRadarArea());
  ftgAircraftMenuRect = box;

  MenuPainter paint(screen, dc, box);
  paint.Frame(facts.callsign + "  " + facts.icao);
  paint.Clip();
  paint.Accent(menu.accent);
  const COLORREF messageColour = message.warns ? kMenuAmber : kPanelGrey;
  if (blocked) {
    paint.Text(screen.fontNormal13, box.left + 12, box.top + 21, menu.blocking, kPanelGrey);
    paint.Message(lines, box.top + 37, messageColour);
  } else {
    for (int m = 0; m < 3; ++m) paint.Row(m, menu.rows[m]);
    paint.Separator();
    // The armed command is compared with each slot's id, so only the button that was clicked first
    // is shown armed.
    for (int i = 0; i < 5; ++i) paint.Slot(i, menu.slots[i], armed && menu.slots[i].id == clickAgain.command);
    paint.Message(lines, box.top + 102, messageColour);
  }
  // The list lies outside the menu's box, so the clip has to go before DrawOpenList or nothing of
  // it would show.
  SelectClipRgn(dc, nullptr);

  RECT menuRect = box;
  DrawOpenList(screen, dc, facts, shared, !blocked, menuRect);

  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}
